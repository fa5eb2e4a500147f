/*
 * Opens the command's output and decides whether bytes go straight to a descriptor or first to a
 * temporary file beside the target. The constructor picks the route and temporaryPath_ records it:
 * while that is empty, commit() just closes a descriptor it owns; otherwise it syncs, closes and
 * renames. Destroying the object without a commit() removes the temporary file through discard().
 * A process-wide copy of the path lets a signal handler remove it too, so the guard is released
 * only after the rename or the unlink.
 */
#include "cli/output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "cli/cli_error.h"

namespace zidizaz::cli {
namespace {

// The temporary file an interrupt (Ctrl-C, kill) has to remove. Plain static
// storage, as the signal handler may only make async-signal-safe calls.
char pendingTemporaryPath[PATH_MAX] = {};
constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void removeTemporaryAndDie(int signalNumber) {
    if (pendingTemporaryPath[0] != '\0') ::unlink(pendingTemporaryPath);
    // The handler was installed with SA_RESETHAND: the signal now ends the
    // process with its usual status.
    ::raise(signalNumber);
}

void guardTemporary(const std::string& path) {
    if (path.size() >= sizeof pendingTemporaryPath) return;
    // The path and its terminating zero are in place before the handlers are installed, so they
    // cannot meet a half-copied one. There is a single slot: one temporary file can be guarded at
    // a time.
    std::memcpy(pendingTemporaryPath, path.c_str(), path.size() + 1);
    struct sigaction action {};
    action.sa_handler = removeTemporaryAndDie;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int signalNumber : kCleanupSignals) ::sigaction(signalNumber, &action, nullptr);
}

void releaseTemporaryGuard() {
    // The default actions come back first, so no cleanup handler runs while the path is being
    // cleared.
    for (int signalNumber : kCleanupSignals) ::signal(signalNumber, SIG_DFL);
    pendingTemporaryPath[0] = '\0';
}

std::string systemError() { return std::strerror(errno); }

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Device and inode are compared, so another hard link to the input is caught as well. Pipes and
// devices pass, as does an inputFd that fstat cannot examine.
void refuseInputFile(const struct stat& output, int inputFd, const std::string& what) {
    struct stat input {};
    if (::fstat(inputFd, &input) == 0 && S_ISREG(input.st_mode) && S_ISREG(output.st_mode) && sameFile(input, output)) {
        throw CliError(what + " is the input file; writing it would destroy the input. Write to another file.");
    }
}

// The mask can only be read by setting it, so it is zeroed and put back at once. A mask of 022
// gives 0666 & ~022 = 0644.
mode_t newFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace

OutputFile::OutputFile(const std::string& path, int inputFd) : path_(path) {
    if (path == "-") {
        // ownsFd_ stays false on this route, so neither commit() nor discard() closes standard
        // output.
        fd_ = STDOUT_FILENO;
        name_ = "standard output";
        if (::isatty(fd_) == 1) {
            throw UsageError("standard output is a terminal; write to a file with -o FILE or pipe the output on");
        }
        struct stat output {};
        if (::fstat(fd_, &output) == 0) refuseInputFile(output, inputFd, "standard output");
        return;
    }
    name_ = "'" + path + "'";
    struct stat existing {};
    const bool exists = ::stat(path.c_str(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode)) throw CliError("output " + name_ + " is a directory");
    if (exists) refuseInputFile(existing, inputFd, "output " + name_);

    if (exists && !S_ISREG(existing.st_mode)) {
        // A device or a named pipe: there is nothing to replace, write to it.
        fd_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd_ < 0) throw CliError("cannot open output " + name_ + ": " + systemError());
        ownsFd_ = true;
        return;
    }

    const std::size_t slash = path.rfind('/');
    const std::string directory = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    // "out/film.mkv" gives "out/.film.mkv.zidizaz-XXXXXX": staying in the target's directory lets
    // rename() work without crossing file systems.
    std::string pattern = directory + "." + base + ".zidizaz-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    fd_ = ::mkstemp(buffer.data());
    if (fd_ < 0) {
        throw CliError("cannot create output " + name_ + " (a temporary file in " +
                       (directory.empty() ? std::string("the current directory") : "'" + directory + "'") +
                       "): " + systemError());
    }
    ownsFd_ = true;
    temporaryPath_ = buffer.data();
    guardTemporary(temporaryPath_);
    // A replaced file keeps its permissions; a new one gets the usual ones.
    ::fchmod(fd_, exists ? (existing.st_mode & 07777) : newFileMode());
}

OutputFile::~OutputFile() { discard(); }

void OutputFile::discard() {
    if (ownsFd_ && fd_ >= 0) ::close(fd_);
    fd_ = -1;
    ownsFd_ = false;
    if (!temporaryPath_.empty()) {
        ::unlink(temporaryPath_.c_str());
        temporaryPath_.clear();
        releaseTemporaryGuard();
    }
}

void OutputFile::commit() {
    if (temporaryPath_.empty()) {
        if (ownsFd_ && ::close(fd_) != 0) throw CliError("cannot finish writing " + name_ + ": " + systemError());
        ownsFd_ = false;
        fd_ = -1;
        return;
    }
    // The data is synced before the rename, so that the target's name does not pass to contents
    // still missing on disk.
    if (::fsync(fd_) != 0 || ::close(fd_) != 0) {
        const std::string error = systemError();
        ownsFd_ = false;
        discard();
        throw CliError("cannot finish writing " + name_ + ": " + error);
    }
    ownsFd_ = false;
    fd_ = -1;
    if (::rename(temporaryPath_.c_str(), path_.c_str()) != 0) {
        // The message is built before discard(), whose own calls may change errno.
        const std::string error = systemError();
        discard();
        throw CliError("cannot rename the finished output to " + name_ + ": " + error);
    }
    temporaryPath_.clear();
    releaseTemporaryGuard();
}

}  // namespace zidizaz::cli
