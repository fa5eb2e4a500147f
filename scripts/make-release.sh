#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Writes every file of a release into dist/, from the commit checked out:
#   zidizaz-VERSION.tar.gz            the source (git archive)
#   zidizaz_VERSION_ARCH.deb, libzidizaz1_..., libzidizaz-dev_...,
#   gstreamer1.0-zidizaz_...           the Debian packages (debian/, dpkg-buildpackage)
#   zidizaz-VERSION-win32.zip         the Windows plug-in: zidizaz.dll, README.txt, LICENSE.txt
#   SHA256SUMS                        over all of them
# VERSION is the project() version of CMakeLists.txt, the only place it is
# written. The same commit gives the same bytes: every date is the commit's
# (SOURCE_DATE_EPOCH), archive members are sorted with fixed owners and
# modes, and no path of the build machine gets into a binary. The DLL is the
# very file whose tests passed under Wine (scripts/test-plugin.sh runs them
# unless that DLL is what the cross build gives, with its test frames from
# build/release-files, the release-files preset). Needs a tree without
# uncommitted changes, as the release is of a commit.
#   scripts/make-release.sh
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${ZIDIZAZ_JOBS:-$(nproc)}
fail() {
  echo "make-release: $*" >&2
  exit 1
}

git rev-parse --verify -q HEAD >/dev/null || fail "not a git checkout: the release is made from a commit"
if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
  git status --short --untracked-files=no >&2
  fail "the tree has uncommitted changes (above): commit them first, as the release is of a commit"
fi
version=$(sed -nE 's/^project\(zidizaz VERSION ([0-9]+\.[0-9]+\.[0-9]+)[ )].*/\1/p' CMakeLists.txt)
[ -n "$version" ] || fail "no project(zidizaz VERSION X.Y.Z ...) line in CMakeLists.txt"
commit=$(git rev-parse HEAD)
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct HEAD)
export SOURCE_DATE_EPOCH TZ=UTC LC_ALL=C.UTF-8
echo "== zidizaz $version, commit $commit ($(date -d "@$SOURCE_DATE_EPOCH" -R))"

for installer in scripts/install-deps.sh scripts/install-cli-deps.sh scripts/install-gstreamer-deps.sh \
  scripts/install-release-deps.sh; do
  bash "$installer"
done

dist=$PWD/dist
work=$PWD/build/release
rm -rf "$dist" "$work"
mkdir -p "$dist" "$work"

echo "-- source tarball"
tarball=zidizaz-$version.tar.gz
# git archive gives the members in tree order with the commit's time; gzip
# -n leaves out the name and time of its own.
git archive --format=tar --prefix="zidizaz-$version/" "$commit" | gzip -9n >"$dist/$tarball"

echo "-- Debian packages"
# Built from the tarball, so that they hold what was committed and nothing else.
tar -xzf "$dist/$tarball" -C "$work"
source_tree=$work/zidizaz-$version
# debian/changelog is committed (kept with dch); tests/release/check_changelog.sh
# holds its top entry to project()'s version and NEWS.md's.
(cd "$source_tree" && DEB_BUILD_OPTIONS="parallel=$jobs" dpkg-buildpackage -b --no-sign >"$work/dpkg-buildpackage.log" 2>&1) || {
  tail -40 "$work/dpkg-buildpackage.log" >&2
  fail "dpkg-buildpackage failed (the whole log: $work/dpkg-buildpackage.log)"
}
mv "$work"/*.deb "$dist/"

echo "-- Windows plug-in"
# The test frames and the native engine's outputs for them come from a tree
# of the release's own (the release-files preset), configured here with the
# settings it needs whatever build/native happens to be configured with.
cmake --preset release-files >/dev/null
bash scripts/test-plugin.sh --reuse-tested build/release-files
plugin_files=build/mingw/bin
zip_name=zidizaz-$version-win32.zip
zip_tree=$work/win32
mkdir -p "$zip_tree"
cp "$plugin_files/zidizaz.dll" "$plugin_files/README.txt" "$plugin_files/LICENSE.txt" "$zip_tree/"
chmod 0644 "$zip_tree"/*
touch -d "@$SOURCE_DATE_EPOCH" "$zip_tree"/*
# -X: no owners or extra time stamps; the members in a fixed order.
(cd "$zip_tree" && zip -q -X -9 "$dist/$zip_name" LICENSE.txt README.txt zidizaz.dll)

echo "-- SHA256SUMS"
(cd "$dist" && sha256sum -- *.deb "$tarball" "$zip_name" >SHA256SUMS)
echo "== dist/:"
(cd "$dist" && ls -l --time-style=+ -- * | awk '{print "  " $5 "\t" $NF}')
