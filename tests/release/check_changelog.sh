#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# The release is written once, in project(): debian/changelog's top entry
# (kept with dch) and NEWS.md's must name the same version.
#   check_changelog.sh SOURCE_DIR
set -euo pipefail
cd "$1"
project=$(sed -n 's/^project(zidizaz VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
changelog=$(sed -n '1s/^zidizaz (\([^)]*\)).*/\1/p' debian/changelog)
news=$(sed -n 's/^## \([0-9][0-9.]*\).*/\1/p' NEWS.md | head -n 1)
status=0
[ -n "$project" ] || { echo "no version in CMakeLists.txt's project()"; exit 1; }
[ "$changelog" = "$project" ] || { echo "debian/changelog's top entry is $changelog, project() says $project (dch -v $project)"; status=1; }
[ "$news" = "$project" ] || { echo "NEWS.md's top entry is $news, project() says $project"; status=1; }
[ "$status" -eq 0 ] && echo "release $project: debian/changelog and NEWS.md agree"
exit $status
