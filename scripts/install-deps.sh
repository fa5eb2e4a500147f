#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Installs the build tools and libraries the engine and its tests need, when missing.
set -euo pipefail
source "$(dirname "$0")/apt-install.sh"
apt_install_missing cmake g++ clang make libgtest-dev libgmock-dev libbenchmark-dev
