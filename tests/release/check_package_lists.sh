#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# The Debian packages a build needs are written in debian/control's
# Build-Depends; the install scripts (scripts/install-deps.sh, install-*-deps.sh), which set up
# a machine for the build and the tests, must install every one of them, so
# that a machine the scripts made builds the release packages too.
#   check_package_lists.sh SOURCE_DIR
set -euo pipefail
cd "$1"
# Build-Depends: the field and its continuation lines, without versions.
needed=$(awk '/^Build-Depends:/ { on = 1; sub(/^Build-Depends:/, "") } on && /^[A-Z]/ && !/^Build-Depends:/ { on = 0 }
              on { print }' debian/control | tr ',' '\n' | sed -E 's/\(.*\)//; s/^[[:space:]]+//; s/[[:space:]]+$//' |
         grep -v -E '^(debhelper-compat)?$' | sort -u)
installed=$(cat scripts/install-deps.sh scripts/install-*-deps.sh | sed -n '/apt_install_missing/,/[^\\]$/p' | tr ' \\' '\n\n' |
            grep -E '^[a-z0-9][a-z0-9.+-]*(:[a-z0-9]+)?$' | sed 's/:.*//' | sort -u)
missing=$(comm -23 <(echo "$needed") <(echo "$installed"))
if [ -n "$missing" ]; then
  echo "debian/control's Build-Depends names packages no install script installs:" $missing
  exit 1
fi
echo "$(echo "$needed" | wc -l) Build-Depends packages, each installed by scripts/install-*-deps.sh"
