// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// A pipe that one thread makes readable to wake another out of a poll():
// how a run tells its reader, which may be waiting for input that never
// comes, to give up (see InputStream::setWakeDescriptors).

namespace zidizaz::cli {

class WakePipe {
public:
    WakePipe();  // throws CliError when no pipe can be made
    ~WakePipe();
    WakePipe(const WakePipe&) = delete;
    WakePipe& operator=(const WakePipe&) = delete;

    int readFd() const { return fds_[0]; }
    void wake();

private:
    int fds_[2] = {-1, -1};
};

}  // namespace zidizaz::cli
