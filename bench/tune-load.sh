#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# zidizaz tune on a 1080p clip under the load of the README's tuner section:
# the page's requests one at a time, then beside 100 connections that never
# finish a request, then 1,000 requests 32 at a time beside them; prints the
# peak memory and the times of the answers (tests/tune/tune_load.cpp, which
# CI runs on a 720p clip). Not part of the tests.
#   bench/tune-load.sh [tune_load options, e.g. --threads 1 or --hostile 0]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/install-cli-deps.sh

work=build/bench-tune-load
cmake -S . -B "$work" --toolchain cmake/clang.cmake -DCMAKE_BUILD_TYPE=Release -DZIDIZAZ_BENCH=OFF >/dev/null
cmake --build "$work" -j 8 --target zidizaz_command tune_load >/dev/null
"$work/tests/tune/tune_load" "$work/cli/zidizaz" --size 1920x1080 --requests 1000 --at-once 32 --hostile 100 "$@"
