// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// The command's input: a named file or standard input ("-").

#include <cstdint>
#include <optional>
#include <string>

namespace zidizaz::cli {

class InputFile {
public:
    // Throws CliError when the file cannot be opened or is a directory, and
    // UsageError for standard input on a terminal.
    explicit InputFile(const std::string& path);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    int fd() const { return fd_; }
    const std::string& name() const { return name_; }
    // Bytes from the current position to the end, for regular files (a file
    // argument or a file redirected to standard input); otherwise unknown.
    std::optional<std::uint64_t> remainingBytes() const;

private:
    int fd_ = -1;
    bool ownsFd_ = false;
    std::string name_;
};

}  // namespace zidizaz::cli
