// SPDX-License-Identifier: BSD-2-Clause
#include "cli/process/standard_descriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace zidizaz::cli {
namespace {

bool wasClosed[3] = {false, false, false};

}  // namespace

void secureStandardDescriptors() {
    for (int fd = 0; fd < 3; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        wasClosed[fd] = true;
        // open() takes the lowest free number, which is this one: the lower
        // ones are open (or have just been filled).
        const int filler = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (filler >= 0 && filler != fd) ::close(filler);
    }
}

bool standardDescriptorWasClosed(int fd) { return fd >= 0 && fd < 3 && wasClosed[fd]; }

}  // namespace zidizaz::cli
