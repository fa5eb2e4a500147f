#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Runs the tuner's page test where playwright-core can be found (npm ci in
# this folder: scripts/install-browser-deps.sh); says so in one line and
# exits 77, which ctest counts as skipped, where it cannot.
#   run_tune_page_test.sh NODE
set -euo pipefail
node=$1
cd "$(dirname "$0")"
if ! "$node" --input-type=module -e 'await import("playwright-core")' >/dev/null 2>&1; then
  echo "tune_page_in_a_browser: not run, playwright-core is missing (scripts/install-browser-deps.sh installs it)"
  exit 77
fi
exec "$node" --test tune_page.test.mjs
