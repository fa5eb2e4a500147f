// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// Where the command's output goes, written so that nothing is lost.
//
// A regular file named with -o (new or existing) is written to a temporary
// file beside it, "NAME.zidizaz-unfinished-XXXXXX", and renamed over it only
// once the run has succeeded; a failed run leaves no new file and an
// existing one untouched. A run killed outright (SIGKILL, a power cut) can
// leave that temporary file behind: its name says what it is.
//
// Symbolic links are followed to the file they name, which is written
// beside and replaced, so that the link stays a link (a dangling link gets
// its target created). A replaced file keeps its permissions and, where the
// system allows, its owner and group; other hard links to it keep the old
// contents (a warning says so). A replacement that the directory would
// refuse (a sticky directory, a file that may not be written) is refused
// before anything is filtered.
//
// Streams are written directly: "-" (standard output), /dev/stdout,
// /dev/stderr, /dev/fd/N and /proc/self/fd/N (the descriptor itself, so a
// shell redirection with >> keeps appending), other character devices,
// pipes and sockets. A terminal is refused: binary video would only garble
// it.

#include <string>

namespace zidizaz::cli {

class OutputFile {
public:
    // Opens `path` ("-" for standard output). Refuses the output when it is
    // the same file as `inputFd` (writing it would destroy the input) or a
    // terminal. Throws CliError.
    OutputFile(const std::string& path, int inputFd);
    ~OutputFile();  // without commit(): removes the temporary file
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    int fd() const { return fd_; }
    // How messages refer to the output: "standard output" or the path.
    const std::string& name() const { return name_; }

    // Makes the output final: the temporary file is synced and renamed over
    // the target. Call after the last byte has been written (and flushed).
    void commit();

private:
    void open(const std::string& path, int inputFd);
    void openStream(int fd, bool ownsFd);
    void openDescriptor(int number);
    void replaceRegularFile(const std::string& target, bool exists);
    void discard();

    int fd_ = -1;
    bool ownsFd_ = false;
    std::string name_;
    std::string target_;         // the file the temporary file becomes
    std::string temporaryPath_;  // empty when writing directly
};

// The suffix that marks an unfinished output file, for finding leftovers.
inline constexpr char kUnfinishedMarker[] = ".zidizaz-unfinished-";

}  // namespace zidizaz::cli
