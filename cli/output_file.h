#pragma once
// Where the command's output goes, written so that nothing is lost: a regular
// output file is written to a temporary file beside it and renamed over the
// target only once the whole stream has succeeded. A failed or interrupted
// run leaves no new file behind and an existing file untouched. "-" is
// standard output; devices and pipes named with -o are written directly.

#include <string>

namespace zidizaz::cli {

class OutputFile {
public:
    // Opens `path` ("-" for standard output). Refuses the file (or standard
    // output) when it is the same file as `inputFd`: writing it would destroy
    // the input; refuses standard output when it is a terminal, which binary
    // video would only garble. Throws CliError.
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
    void discard();

    int fd_ = -1;
    std::string name_;
    std::string path_;
    std::string temporaryPath_;  // empty when writing directly
    bool ownsFd_ = false;
};

}  // namespace zidizaz::cli
