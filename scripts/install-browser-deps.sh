#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Installs what the tuner's browser test needs, when missing: Debian's
# Chromium (driven headless; no browser is ever downloaded), a Japanese font
# for the plug-in's labels on the page, Node.js with npm, and the npm
# packages of tests/browser exactly as its lock file pins them.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/apt-install.sh
apt_install_missing chromium fonts-ipafont-gothic ffmpeg
command -v node >/dev/null || apt_install_missing nodejs
command -v npm >/dev/null || apt_install_missing npm

# npm ci only when the installed packages are not those of the lock file.
stamp=tests/browser/node_modules/.installed-lock
if ! cmp -s tests/browser/package-lock.json "$stamp" 2>/dev/null; then
  (cd tests/browser && npm ci --no-audit --no-fund --loglevel=error)
  cp tests/browser/package-lock.json "$stamp"
fi
