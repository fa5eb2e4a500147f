#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# The source folders form layers, and an include may only point down (or
# stay inside its own folder). The library's are under src/ (its headers
# reached as "common/...", "engine/..."); the front ends at the top:
#   src/common/                  pixel and frame types, arithmetic, vector wrappers, CPU detection
#   src/low_band/, src/deblock/  the passes: reference code, x86/ twins beside it; not each other
#   src/planar/                  planar frames to and from YcPixel frames
#   src/threads/ (over src/engine/)   the thread pool and the bands a frame is filtered in
#   src/engine/                  kernel table, work frames, frame driver
#   src/api/                     the C interface of include/zidizaz/
#   preview/                     pictures and figures of filtered frames, over the public interface only
#   tune/                        the web tuner: its server, renderer and page, over preview/ and the public interface
#   plugin/                      the Windows host's front end, over the engine (of the public
#                                header only the controls' ranges and defaults, its macros)
#   cli/                         the command, over the public interface, preview/ and tune/ only
#   examples/                    programs for the library's users: the public face only
#   gstreamer/                   the GStreamer element: the public face only
#   python/                      the Python module: the public face only
# include/zidizaz/ is the public face: it includes only itself; src/ (which
# implements it) and the front ends that use it may include it as "zidizaz/...".
#   check_layers.sh SOURCE_DIR
set -euo pipefail
cd "$1"

# What each folder may include besides itself.
declare -A allowed=(
  [common]=""
  [low_band]="common"
  [deblock]="common"
  [planar]="common"
  [engine]="common low_band deblock planar include"
  [threads]="common low_band deblock planar engine include"
  [api]="common low_band deblock planar engine threads include"
  [plugin]="common planar engine include"
  [preview]="include"
  [tune]="preview include"
  [cli]="preview tune include"
  [gstreamer]="include"
  [python]="include"
  [include]=""
  [examples]="include"
)
# Where each folder is.
folderPath() { if [ -d "src/$1" ]; then echo "src/$1"; else echo "$1"; fi; }

status=0
checked=0
for folder in "${!allowed[@]}"; do
  path=$(folderPath "$folder")
  [ -d "$path" ] || continue
  while IFS= read -r -d '' file; do
    checked=$((checked + 1))
    while IFS= read -r target; do
      top=${target%%/*}
      # The public headers are reached as zidizaz/... from every folder.
      [ "$top" = zidizaz ] && top=include
      [ "$top" = "$folder" ] && continue
      case " ${allowed[$folder]} " in *" $top "*) continue ;; esac
      # Only our own folders count; system and third-party headers are not layers.
      [ -n "${allowed[$top]+set}" ] || continue
      echo "$file includes \"$target\": $path/ may include only ${allowed[$folder]:-itself}"
      status=1
    done < <(sed -n -e 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' \
                    -e 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*<\(zidizaz\/[^>]*\)>.*/\1/p' "$file")
  done < <(find "$path" -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.hpp' -o -name '*.c' \) -print0)
done
# Inside cli/ the folders form layers of their own; the commands at its top
# may include any of them, and none of them what is at the top.
#   base/      errors, the words of messages, the memory estimate
#   process/   signals, descriptors, what is said on standard error
#   io/        files and byte streams
#   y4m/       YUV4MPEG2 and raw YcPixel frames
#   run/       the stages between reader and writer, the output's container, the table of FFmpeg's side
#   media/     video files through FFmpeg's libraries (the module zidizaz-media.so)
declare -A cliAllowed=(
  [base]=""
  [process]="base"
  [io]="base process"
  [y4m]="base process io"
  [run]="base process io y4m"
  [media]="base process io y4m run"
)
for folder in "${!cliAllowed[@]}"; do
  [ -d "cli/$folder" ] || continue
  while IFS= read -r -d '' file; do
    while IFS= read -r target; do
      rest=${target#cli/}
      inner=${rest%%/*}
      [ "$inner" = "$folder" ] && continue
      case " ${cliAllowed[$folder]} " in *" $inner "*) continue ;; esac
      echo "$file includes \"$target\": cli/$folder/ may include only ${cliAllowed[$folder]:-itself} of cli/"
      status=1
    done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\(cli\/[^"]*\)".*/\1/p' "$file")
  done < <(find "cli/$folder" -type f \( -name '*.h' -o -name '*.cpp' \) -print0)
done

[ "$checked" -gt 0 ] || { echo "no sources found under $1"; exit 1; }
[ "$status" -eq 0 ] && echo "$checked files: every include points down the layers"
exit $status
