// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// Failures the command reports to its user. Every message says what went wrong
// and where (option, header field, frame number, byte offset); main() prints
// it after "zidizaz: " and exits with the status the failure carries.

#include <stdexcept>
#include <string>

namespace zidizaz::cli {

inline constexpr int kExitFailure = 1;          // bad input, unreadable or unwritable files
inline constexpr int kExitUsage = 2;            // bad options or option values
inline constexpr int kExitIncompleteInput = 3;  // the input ended inside a frame; the whole frames were kept
inline constexpr int kExitInterrupted = 130;    // stopped by SIGINT; the frames done were kept (ends by SIGINT)

class CliError : public std::runtime_error {
public:
    explicit CliError(const std::string& message, int exitStatus = kExitFailure)
        : std::runtime_error(message), exitStatus_(exitStatus) {}

    int exitStatus() const { return exitStatus_; }

private:
    int exitStatus_;
};

// The input ends inside a frame (a capture cut short). The filter command
// keeps the whole frames before it and says so; elsewhere it is an error.
class TruncatedInput : public CliError {
public:
    explicit TruncatedInput(const std::string& message) : CliError(message) {}
};

// A mistake on the command line: the message is followed by a hint to --help.
class UsageError : public CliError {
public:
    explicit UsageError(const std::string& message) : CliError(message, kExitUsage) {}
};

// The reader of our output went away (a closed pipe). Not an error to report:
// the run ends quietly, as the conventional tools do.
class BrokenPipe : public std::exception {
public:
    explicit BrokenPipe(std::string streamName) : streamName_(std::move(streamName)) {}
    const char* what() const noexcept override { return "broken pipe"; }
    const std::string& streamName() const { return streamName_; }

private:
    std::string streamName_;
};

}  // namespace zidizaz::cli
