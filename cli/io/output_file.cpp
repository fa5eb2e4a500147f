// SPDX-License-Identifier: BSD-2-Clause
#include "cli/io/output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "cli/base/cli_error.h"
#include "cli/process/diagnostics.h"
#include "cli/process/standard_descriptors.h"
#include "cli/process/termination_signals.h"

namespace zidizaz::cli {
namespace {

// As the kernel counts them (MAXSYMLINKS).
constexpr int kMaxSymlinkHops = 40;
// Room left in a file name for the marker and mkstemp's six characters.
constexpr std::size_t kMaxBaseInTemporaryName = 200;

std::string systemError(int error = errno) { return std::strerror(error); }

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

void refuseInputFile(const struct stat& output, int inputFd, const std::string& what) {
    struct stat input {};
    if (::fstat(inputFd, &input) == 0 && S_ISREG(input.st_mode) && S_ISREG(output.st_mode) && sameFile(input, output)) {
        throw CliError(what + " is the input file; writing it would destroy the input. Write to another file.");
    }
}

mode_t newFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

std::string directoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string baseOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::optional<int> descriptorNumber(std::string_view digits) {
    int number = -1;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || number < 0) return std::nullopt;
    return number;
}

// The names under which a process reaches its own descriptors. Writing to
// the descriptor itself, rather than to the file it leads to, is what the
// name means: a pipe stays the same pipe, a file opened with >> keeps
// appending at its end.
std::optional<int> ownDescriptorName(std::string_view path) {
    if (path == "/dev/stdout") return 1;
    if (path == "/dev/stderr") return 2;
    for (std::string prefix : {std::string("/dev/fd/"), std::string("/proc/self/fd/"), std::string("/proc/thread-self/fd/"),
                               "/proc/" + std::to_string(::getpid()) + "/fd/"}) {
        if (path.substr(0, prefix.size()) == prefix) return descriptorNumber(path.substr(prefix.size()));
    }
    return std::nullopt;
}

// /proc/PID/fd/N of another process: its links lead to pipes and sockets
// that have no path, so they are opened as they are.
bool otherProcessDescriptorName(std::string_view path) {
    constexpr std::string_view kProc = "/proc/";
    if (path.substr(0, kProc.size()) != kProc) return false;
    const std::size_t fd = path.find("/fd/");
    return fd != std::string_view::npos && descriptorNumber(path.substr(fd + 4)).has_value();
}

struct Destination {
    enum class Kind { kOwnDescriptor, kOpenAsItIs, kPath } kind;
    int descriptor = -1;
    std::string path;
};

// Follows symbolic links in the last component of `path` to the file that
// will really be written.
Destination resolve(const std::string& path, const std::string& name) {
    std::string current = path;
    for (int hop = 0; hop <= kMaxSymlinkHops; ++hop) {
        if (const std::optional<int> fd = ownDescriptorName(current)) return {Destination::Kind::kOwnDescriptor, *fd, {}};
        if (otherProcessDescriptorName(current)) return {Destination::Kind::kOpenAsItIs, -1, current};
        struct stat status {};
        if (::lstat(current.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
            return {Destination::Kind::kPath, -1, current};
        }
        std::vector<char> target(PATH_MAX + 1);
        const ssize_t length = ::readlink(current.c_str(), target.data(), target.size());
        if (length < 0 || static_cast<std::size_t>(length) >= target.size()) {
            throw CliError("cannot follow the symbolic link " + name + ": " +
                           systemError(length < 0 ? errno : ENAMETOOLONG));
        }
        const std::string next(target.data(), static_cast<std::size_t>(length));
        current = next.front() == '/' ? next : directoryOf(current) + next;
    }
    throw CliError("cannot open output " + name + ": " + systemError(ELOOP));
}

// Whether the directory lets this process rename a file over `existing`:
// in a sticky directory (such as /tmp) only the owner of the file or of the
// directory may, or a privileged process.
bool stickyDirectoryRefuses(const std::string& directory, const struct stat& existing) {
    struct stat status {};
    if (::stat(directory.empty() ? "." : directory.c_str(), &status) != 0 || (status.st_mode & S_ISVTX) == 0) {
        return false;
    }
    const uid_t me = ::geteuid();
    return me != 0 && existing.st_uid != me && status.st_uid != me;
}

// The new file takes the owner, group and permissions of the one it
// replaces; chown first, as it may clear the set-id bits.
void keepIdentity(int fd, const struct stat& existing, const std::string& name) {
    if (::fchown(fd, existing.st_uid, existing.st_gid) != 0) {
        // Only a privileged process may give a file away; a group the user
        // belongs to can still be kept.
        [[maybe_unused]] const int groupOnly = ::fchown(fd, static_cast<uid_t>(-1), existing.st_gid);
        struct stat now {};
        if (::fstat(fd, &now) == 0 && (now.st_uid != existing.st_uid || now.st_gid != existing.st_gid)) {
            warn("the new " + name + " belongs to user " + std::to_string(now.st_uid) + ", group " +
                 std::to_string(now.st_gid) + ", not to user " + std::to_string(existing.st_uid) + ", group " +
                 std::to_string(existing.st_gid) + " like the file it replaces: only a privileged user can keep them");
        }
    }
    ::fchmod(fd, existing.st_mode & 07777);
}

}  // namespace

OutputFile::OutputFile(const std::string& path, int inputFd) {
    // A constructor that throws runs no destructor.
    try {
        open(path, inputFd);
    } catch (...) {
        discard();
        throw;
    }
}

void OutputFile::open(const std::string& path, int inputFd) {
    name_ = path == "-" ? std::string("standard output") : "'" + path + "'";
    const Destination destination =
        path == "-" ? Destination{Destination::Kind::kOwnDescriptor, STDOUT_FILENO, {}} : resolve(path, name_);
    if (destination.kind == Destination::Kind::kOwnDescriptor) {
        openDescriptor(destination.descriptor);
    } else if (destination.kind == Destination::Kind::kOpenAsItIs) {
        const int fd = ::open(destination.path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) throw CliError("cannot open output " + name_ + ": " + systemError());
        openStream(fd, true);
    } else {
        struct stat existing {};
        const bool exists = ::stat(destination.path.c_str(), &existing) == 0;
        if (exists && S_ISDIR(existing.st_mode)) throw CliError("output " + name_ + " is a directory");
        if (exists && !S_ISREG(existing.st_mode)) {
            // A device, a named pipe, a socket: there is nothing to replace, write to it.
            const int fd = ::open(destination.path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
            if (fd < 0) throw CliError("cannot open output " + name_ + ": " + systemError());
            openStream(fd, true);
        } else {
            if (exists) refuseInputFile(existing, inputFd, "output " + name_);
            replaceRegularFile(destination.path, exists);
        }
    }
    struct stat output {};
    if (temporaryPath_.empty() && ::fstat(fd_, &output) == 0) {
        refuseInputFile(output, inputFd, name_ == "standard output" ? name_ : "output " + name_);
    }
}

void OutputFile::openDescriptor(int number) {
    if (standardDescriptorWasClosed(number) || ::fcntl(number, F_GETFD) == -1) {
        throw CliError(number == STDOUT_FILENO && name_ == "standard output"
                           ? "standard output is closed; write to a file with -o FILE, or give the command an output "
                             "(> FILE or a pipe)"
                           : "output " + name_ + " is descriptor " + std::to_string(number) + ", which is closed");
    }
    const int fd = ::fcntl(number, F_DUPFD_CLOEXEC, 3);
    if (fd < 0) throw CliError("cannot write " + name_ + ": " + systemError());
    openStream(fd, true);
}

void OutputFile::openStream(int fd, bool ownsFd) {
    fd_ = fd;
    ownsFd_ = ownsFd;
    if (::isatty(fd_) == 1) {
        throw UsageError(name_ == "standard output"
                             ? "standard output is a terminal; write to a file with -o FILE or pipe the output on"
                             : "output " + name_ + " is a terminal; write to a file or pipe the output on");
    }
}

void OutputFile::replaceRegularFile(const std::string& target, bool exists) {
    target_ = target;
    const std::string directory = directoryOf(target);
    const std::string where = directory.empty() ? std::string("the current directory") : "'" + directory + "'";
    struct stat existing {};
    if (exists) {
        ::stat(target.c_str(), &existing);
        // A file this process may not write is not replaced behind its
        // owner's back, even though the directory would allow it.
        if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
            throw CliError("cannot write output " + name_ + ": " + systemError());
        }
        if (stickyDirectoryRefuses(directory, existing)) {
            throw CliError("cannot replace output " + name_ + ": it belongs to another user and " + where +
                           " is a sticky directory, where only the owner may replace it (" + systemError(EPERM) + ")");
        }
    }
    std::string pattern = directory + baseOf(target).substr(0, kMaxBaseInTemporaryName) + kUnfinishedMarker + "XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    int fd = -1;
    int createError = 0;
    {
        const TerminationSignalsHeld held;
        fd = ::mkostemp(buffer.data(), O_CLOEXEC);
        if (fd >= 0) setTemporaryFile(buffer.data());
        createError = errno;
    }
    if (fd < 0) {
        throw CliError("cannot create output " + name_ + " (a temporary file in " + where + "): " + systemError(createError));
    }
    fd_ = fd;
    ownsFd_ = true;
    temporaryPath_ = buffer.data();
    if (exists) {
        keepIdentity(fd_, existing, name_);
        if (existing.st_nlink > 1) {
            warn(name_ + " has " + std::to_string(existing.st_nlink - 1) +
                 (existing.st_nlink == 2 ? " other name (hard link)" : " other names (hard links)") +
                 ", which will keep the old contents: the output replaces this name only");
        }
    } else {
        ::fchmod(fd_, newFileMode());
    }
}

OutputFile::~OutputFile() { discard(); }

void OutputFile::discard() {
    if (ownsFd_ && fd_ >= 0) ::close(fd_);
    fd_ = -1;
    ownsFd_ = false;
    if (!temporaryPath_.empty()) {
        ::unlink(temporaryPath_.c_str());
        temporaryPath_.clear();
        clearTemporaryFile();
    }
}

void OutputFile::commit() {
    if (temporaryPath_.empty()) {
        if (ownsFd_ && ::close(fd_) != 0) throw CliError("cannot finish writing " + name_ + ": " + systemError());
        ownsFd_ = false;
        fd_ = -1;
        markOutputWhole();
        return;
    }
    if (::fsync(fd_) != 0 || ::close(fd_) != 0) {
        const std::string error = systemError();
        ownsFd_ = false;
        discard();
        throw CliError("cannot finish writing " + name_ + ": " + error);
    }
    ownsFd_ = false;
    fd_ = -1;
    if (::rename(temporaryPath_.c_str(), target_.c_str()) != 0) {
        const std::string error = systemError();
        discard();
        throw CliError("cannot rename the finished output to " + name_ + ": " + error);
    }
    // A signal from here on finds nothing to remove and nothing to spoil.
    markOutputWhole();
    temporaryPath_.clear();
    clearTemporaryFile();
    // The rename itself survives a power cut only once the directory is on disk.
    const std::string directory = directoryOf(target_);
    const int directoryFd = ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directoryFd >= 0) {
        ::fsync(directoryFd);
        ::close(directoryFd);
    }
}

}  // namespace zidizaz::cli
