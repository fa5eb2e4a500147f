#!/usr/bin/env bash
# Runs every test: installs what is missing, builds the engine, the command and
# the tests natively, runs them, runs them again under AddressSanitizer and
# UndefinedBehaviorSanitizer, then cross-builds the Windows plug-in and runs
# its host tests under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

for installer in scripts/install-deps.sh scripts/install-*-deps.sh; do
  [ -f "$installer" ] && bash "$installer"
done

echo "== native build and tests"
cmake -S . -B build/native -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/native -j "$jobs"
ctest --test-dir build/native --output-on-failure -j "$jobs"

echo "== sanitizer build and tests (address, undefined)"
cmake -S . -B build/sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZIDIZAZ_SANITIZE=ON -DZIDIZAZ_BENCH=OFF >/dev/null
cmake --build build/sanitize -j "$jobs"
ctest --test-dir build/sanitize --output-on-failure -j "$jobs"

if [ -f scripts/test-plugin.sh ]; then
  echo "== Windows plug-in under Wine"
  bash scripts/test-plugin.sh build/native
fi
