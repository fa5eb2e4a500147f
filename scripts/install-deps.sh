#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Installs the build tools and libraries the engine and its tests need, when
# missing. The ThreadSanitizer build and the fuzz targets need clang's
# sanitizer and libFuzzer runtimes, libclang-rt-dev, which clang does not
# bring with it.
set -euo pipefail
source "$(dirname "$0")/apt-install.sh"
apt_install_missing cmake g++ clang libclang-rt-dev make libgtest-dev libgmock-dev libbenchmark-dev
