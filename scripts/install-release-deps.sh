#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Installs, when missing, what scripts/make-release.sh and the tests of the
# release need: debhelper, dpkg-dev and fakeroot to build the Debian
# packages, lintian to check them, zip for the Windows plug-in's zip,
# python3-pefile to read the DLL's version resource, man-db and
# bash-completion for the tests of the manual page and the completion, and
# GNU parallel for the test of the README's batch recipe.
set -euo pipefail
source "$(dirname "$0")/apt-install.sh"
apt_install_missing debhelper dpkg-dev fakeroot lintian zip unzip python3-pefile man-db bash-completion parallel \
  pkg-config
