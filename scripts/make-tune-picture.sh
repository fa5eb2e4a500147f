#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Remakes docs/tune.png, the README's picture of the zidizaz tune page: the
# screenshot the browser test takes at its end (the bundled sample, frame 10,
# settings for heavy blocking, a wipe at 4x zoom).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-cli-deps.sh
bash scripts/install-browser-deps.sh

cmake -S . -B build/picture -DCMAKE_BUILD_TYPE=Release -DZIDIZAZ_TESTS=OFF -DZIDIZAZ_BENCH=OFF >/dev/null
cmake --build build/picture -j 8 --target zidizaz_command >/dev/null
rm -rf build/picture/artefacts
ZIDIZAZ="$(pwd)/build/picture/cli/zidizaz" ZIDIZAZ_SAMPLES="$(pwd)/samples" ZIDIZAZ_ARTEFACTS="$(pwd)/build/picture/artefacts" \
  node --test tests/browser/tune_page.test.mjs
mkdir -p docs
cp build/picture/artefacts/tune-page.png docs/tune.png
echo "docs/tune.png remade"
