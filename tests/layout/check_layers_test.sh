#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# The layer check itself: a tree whose command reaches past the public
# interface must fail, naming the file and the include; one that keeps to its
# layers must pass.
#   check_layers_test.sh
set -euo pipefail
check="$(dirname "$0")/check_layers.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

status=0
tree() {  # tree NAME: a small source tree with a command on the public interface
  mkdir -p "$work/$1"/{cli/run,engine,common,include/zidizaz,preview,tune}
  printf '#pragma once\n' >"$work/$1/engine/thread_pool.h"
  printf '#pragma once\n' >"$work/$1/common/settings.h"
  printf '#pragma once\n' >"$work/$1/include/zidizaz/zidizaz.h"
  printf '#include "zidizaz/zidizaz.h"\n#include <zidizaz/zidizaz.h>\n#include "preview/png_encoder.h"\n#include "tune/tune_server.h"\n#include "cli/run/progress.h"\n#include <vector>\n' \
    >"$work/$1/cli/run/frame_pipeline.cpp"
}

tree good
if ! output=$(bash "$check" "$work/good" 2>&1); then
  echo "a command on the public interface was refused: $output"
  status=1
fi

for breach in threads/thread_pool.h common/settings.h; do
  name=${breach%%/*}
  tree "$name"
  printf '  #  include "%s"\n' "$breach" >>"$work/$name/cli/run/frame_pipeline.cpp"
  if output=$(bash "$check" "$work/$name" 2>&1); then
    echo "cli/ including $breach passed the layer check: $output"
    status=1
  elif [[ $output != *"cli/run/frame_pipeline.cpp includes \"$breach\": cli/ may include only preview tune include"* ]]; then
    echo "cli/ including $breach failed without naming it: $output"
    status=1
  fi
done
[ "$status" -eq 0 ] && echo "the layer check passes a command on the public interface and fails one that reaches past it"
exit $status
