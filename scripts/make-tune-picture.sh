#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Remakes docs/tune.png, the README's picture of the zidizaz tune page: the
# screenshot the browser test takes at its end (the bundled sample, frame 10,
# settings for heavy blocking, a wipe at 4x zoom).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-cli-deps.sh
bash scripts/install-browser-deps.sh

cmake --preset command >/dev/null
cmake --build --preset command -j "${ZIDIZAZ_JOBS:-$(nproc)}" >/dev/null
rm -rf build/command/artefacts
ZIDIZAZ="$(pwd)/build/command/cli/zidizaz" ZIDIZAZ_SAMPLES="$(pwd)/samples" ZIDIZAZ_ARTEFACTS="$(pwd)/build/command/artefacts" \
  node --test tests/browser/tune_page.test.mjs
mkdir -p docs
cp build/command/artefacts/tune-page.png docs/tune.png
echo "docs/tune.png remade"
