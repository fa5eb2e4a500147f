#!/usr/bin/env bash
# Creates the Wine prefix the host tests run in, once: the first start of
# Wine in a new prefix takes a while, and parallel tests must not race it.
# Headless: no display, no add-on installers.
set -euo pipefail
: "${WINEPREFIX:?WINEPREFIX must name the prefix directory}"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  echo "creating Wine prefix $WINEPREFIX"
  wineboot --init >/dev/null 2>&1 || true
  wineserver --wait || true
fi
[ -f "$WINEPREFIX/system.reg" ] || { echo "FAILED: could not create Wine prefix $WINEPREFIX"; exit 1; }
