#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# The release files of dist/ (scripts/make-release.sh) as users get them:
# - every file is named with the project() version and SHA256SUMS checks;
# - lintian finds no error and no warning that is not overridden in debian/;
# - no path of the build machine is in any binary;
# - the packages install with dpkg -i (this needs root: CI runs as root) and
#   work: /usr/bin/zidizaz --version, the bundled sample filtered to its
#   pinned digest, man -w zidizaz, the completion, pkg-config --modversion,
#   the C example of the -dev package built with pkg-config and with CMake
#   and giving the command's bytes, gst-inspect-1.0 zidizaz without
#   GST_PLUGIN_PATH; dpkg --purge then leaves no file of theirs behind;
# - the zip holds LICENSE.txt, README.txt (CRLF line ends) and zidizaz.dll,
#   which imports only KERNEL32.dll and msvcrt.dll, says the version in its
#   version resource and is byte for byte the DLL the Wine tests passed.
#   tests/release/check_release.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
source_dir=$PWD
dist=$PWD/dist
version=$(sed -nE 's/^project\(zidizaz VERSION ([0-9]+\.[0-9]+\.[0-9]+)[ )].*/\1/p' CMakeLists.txt)
arch=$(dpkg --print-architecture)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
packages=(zidizaz libzidizaz1 libzidizaz-dev gstreamer1.0-zidizaz)
work=$(mktemp -d)
installed=0
cleanup() {
  if [ "$installed" = 1 ]; then
    dpkg --purge "${packages[@]}" >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
failed=0
fail() {
  echo "FAILED: $*"
  failed=1
}
pass() { echo "  ok: $*"; }

echo "== the files of dist/"
expected=(SHA256SUMS "zidizaz-$version.tar.gz" "zidizaz-$version-win32.zip")
for package in "${packages[@]}"; do expected+=("${package}_${version}_$arch.deb"); done
got=$(cd "$dist" && ls | sort)
want=$(printf '%s\n' "${expected[@]}" | sort)
[ "$got" = "$want" ] || fail "dist/ holds [$(echo $got)], expected [$(echo $want)]"
(cd "$dist" && sha256sum --quiet -c SHA256SUMS) && pass "sha256sum -c SHA256SUMS" || fail "sha256sum -c SHA256SUMS"
for package in "${packages[@]}"; do
  deb=$dist/${package}_${version}_$arch.deb
  [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "$deb: version $(dpkg-deb -f "$deb" Version)"
done
tar -tzf "$dist/zidizaz-$version.tar.gz" "zidizaz-$version/CMakeLists.txt" >/dev/null &&
  pass "the tarball unpacks into zidizaz-$version/" || fail "the tarball has no zidizaz-$version/CMakeLists.txt"

echo "== lintian"
# (lintian warns on standard error of running as root, which CI does.)
if lintian --fail-on error,warning "$dist"/*.deb >"$work/lintian.txt" 2>"$work/lintian-errors.txt"; then
  pass "lintian: no error, no warning$( [ -s "$work/lintian.txt" ] && echo "; notes: $(cut -d' ' -f2,3 "$work/lintian.txt" | sort -u | tr '\n' ' ')")"
else
  cat "$work/lintian.txt" "$work/lintian-errors.txt"
  fail "lintian reports errors or warnings (above)"
fi

echo "== no build path in the binaries"
for deb in "$dist"/*.deb; do dpkg-deb -x "$deb" "$work/contents"; done
unzip -q "$dist/zidizaz-$version-win32.zip" -d "$work/zip"
build_paths=$(grep -rlaF -e "$source_dir" -e "/build/release/" "$work/contents" "$work/zip" || true)
[ -z "$build_paths" ] && pass "neither $source_dir nor the package build's folder appears" ||
  fail "build paths in: $build_paths"

echo "== the Windows zip"
zip_members=$(unzip -Z1 "$dist/zidizaz-$version-win32.zip" | tr '\n' ' ')
[ "$zip_members" = "LICENSE.txt README.txt zidizaz.dll " ] && pass "members: $zip_members" ||
  fail "the zip holds $zip_members"
for text in README.txt LICENSE.txt; do
  lines=$(wc -l <"$work/zip/$text")
  crlf=$(grep -c $'\r$' "$work/zip/$text" || true)
  [ "$lines" -gt 0 ] && [ "$lines" = "$crlf" ] && pass "$text: $lines lines, each ending in CRLF" ||
    fail "$text: $crlf of $lines lines end in CRLF"
done
grep -q "Zidizaz $version" "$work/zip/README.txt" || fail "README.txt does not name the release $version"
/usr/bin/python3 tests/plugin/host/check_version_resource.py "$work/zip/zidizaz.dll" "$version" || failed=1
tested=$(cat build/mingw/tested-zidizaz.dll.sha256 2>/dev/null || echo none)
[ "$(sha256sum <"$work/zip/zidizaz.dll" | cut -d' ' -f1)" = "$tested" ] &&
  pass "zidizaz.dll is byte for byte the DLL the Wine tests passed (SHA-256 $tested)" ||
  fail "zidizaz.dll is not the DLL the Wine tests passed (build/mingw/tested-zidizaz.dll.sha256: $tested)"

echo "== the packages installed"
if [ "$(id -u)" -ne 0 ]; then
  fail "installing the packages needs root (CI runs as root)"
else
  # What the packages would leave behind is judged against the system before them.
  for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" &&
      fail "$package is installed already: the test installs and removes it itself"
  done
  installed=1
  dpkg -i "$dist"/*.deb >"$work/dpkg.txt" 2>&1 || { cat "$work/dpkg.txt"; fail "dpkg -i"; }
  for package in "${packages[@]}"; do dpkg -L "$package" >>"$work/files.txt"; done

  got=$(/usr/bin/zidizaz --version | head -1)
  [[ $got == "zidizaz $version "* ]] && pass "/usr/bin/zidizaz --version: $got" || fail "/usr/bin/zidizaz --version: $got"

  # The bundled sample at the default settings, to the digest tests/pinned holds.
  pinned=$(sed -nE 's/^  "default +[0-9]+ +[0-9]+ +[0-9]+ +[0-9]+ ([0-9a-f]{64})"$/\1/p' tests/pinned/check_pinned_results.sh)
  ffmpeg -v error -flags +bitexact -idct simple -i samples/astronaut-blocky.m2v -f yuv4mpegpipe "$work/sample.y4m"
  /usr/bin/zidizaz -q "$work/sample.y4m" -o "$work/filtered.y4m"
  ffmpeg -v error -i "$work/filtered.y4m" -f rawvideo -pix_fmt yuv420p "$work/filtered.yuv"
  digest=$(sha256sum <"$work/filtered.yuv" | cut -d' ' -f1)
  [ -n "$pinned" ] && [ "$digest" = "$pinned" ] && pass "the installed command filters the sample to the pinned digest" ||
    fail "the installed command's sample digest is $digest, pinned ${pinned:-(not found)}"

  # A film goes through the installed module, frame for frame as through a pipe.
  ffmpeg -v error -i samples/astronaut-blocky.m2v -f yuv4mpegpipe - | /usr/bin/zidizaz -q - -o "$work/piped.y4m"
  /usr/bin/zidizaz -q samples/astronaut-blocky.m2v -o "$work/from-film.y4m" &&
    cmp -s "$work/piped.y4m" "$work/from-film.y4m" && pass "the installed command reads a film through its module" ||
    fail "the installed command on a film (through $(dpkg -L zidizaz | grep zidizaz-media.so || echo 'no module'))"

  page=$(man -w zidizaz 2>&1 || true)
  [ "$page" = /usr/share/man/man1/zidizaz.1.gz ] && pass "man -w zidizaz: $page" || fail "man -w zidizaz: $page"
  bash tests/cli/check_completion.sh /usr/bin/zidizaz /usr/share/bash-completion/completions/zidizaz >"$work/completion.txt" &&
    pass "the installed completion completes for the installed command" || { cat "$work/completion.txt"; fail "completion"; }

  got=$(pkg-config --modversion zidizaz 2>&1 || true)
  [ "$got" = "$version" ] && pass "pkg-config --modversion zidizaz: $got" || fail "pkg-config --modversion zidizaz: $got"
  examples=/usr/share/doc/libzidizaz-dev/examples
  ffmpeg -v error -i "$work/sample.y4m" -f rawvideo -pix_fmt yuv420p "$work/sample.yuv"
  /usr/bin/zidizaz -q --strength 90 --threshold 80 "$work/sample.y4m" -o "$work/expected.y4m"
  ffmpeg -v error -i "$work/expected.y4m" -f rawvideo -pix_fmt yuv420p "$work/expected.yuv"
  # shellcheck disable=SC2046
  cc -std=c99 -Wall -Wextra -Werror -O2 "$examples/filter_i420.c" $(pkg-config --cflags --libs zidizaz) \
    -o "$work/filter_i420" && pass "the C example builds with pkg-config" || fail "the C example does not build"
  cmake -S "$examples" -B "$work/examples" -DCMAKE_BUILD_TYPE=Release >/dev/null &&
    cmake --build "$work/examples" >/dev/null && pass "the examples build with find_package(zidizaz)" ||
    fail "the examples do not build with CMake"
  for program in "$work/filter_i420" "$work/examples/filter_i420"; do
    [ -x "$program" ] || continue
    "$program" 448 336 --strength 90 --threshold 80 <"$work/sample.yuv" >"$work/example.yuv"
    cmp -s "$work/example.yuv" "$work/expected.yuv" && pass "${program#"$work"/} gives the command's bytes" ||
      fail "${program#"$work"/} differs from the command"
  done

  inspect=$(env -u GST_PLUGIN_PATH -u GST_PLUGIN_SYSTEM_PATH GST_REGISTRY="$work/registry.bin" \
    gst-inspect-1.0 zidizaz 2>&1 || true)
  filename=$(awk '$1 == "Filename" {print $2}' <<<"$inspect")
  gst_version=$(awk '$1 == "Version" {print $2; exit}' <<<"$inspect")
  # (On a merged /usr, GStreamer may name it by /lib.)
  [ -n "$filename" ] && [ "$(realpath "$filename")" = "$(realpath "/usr/lib/$multiarch/gstreamer-1.0/libgstzidizaz.so")" ] &&
    [ "$gst_version" = "$version" ] &&
    pass "gst-inspect-1.0 zidizaz: $filename, version $gst_version" ||
    fail "gst-inspect-1.0 zidizaz without GST_PLUGIN_PATH: ${filename:-not found} ${gst_version}"

  dpkg --purge "${packages[@]}" >"$work/purge.txt" 2>&1 || { cat "$work/purge.txt"; fail "dpkg --purge"; }
  installed=0
  left=()
  while IFS= read -r path; do
    # Folders the system shares (/usr/lib/..., /usr/share/man/man1) stay.
    if [ -e "$path" ] || [ -L "$path" ]; then
      if [ ! -d "$path" ] || [[ $path == *zidizaz* ]]; then left+=("$path"); fi
    fi
  done <"$work/files.txt"
  [ ${#left[@]} -eq 0 ] && pass "dpkg --purge leaves none of the $(wc -l <"$work/files.txt") paths of the packages" ||
    fail "left after dpkg --purge: ${left[*]}"
fi

[ "$failed" -eq 0 ] || exit 1
echo "the release files of zidizaz $version: all checks passed"
