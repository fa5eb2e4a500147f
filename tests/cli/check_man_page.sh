#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# The manual page against the command: every option zidizaz --help lists has
# an entry (.TP) in the page, the page has an entry for no option --help does
# not list, and it names no other long option anywhere; the --isa entry names
# every level; man formats it without a warning (as lintian checks it).
#   check_man_page.sh ZIDIZAZ MAN_PAGE
set -euo pipefail
zidizaz=$1
page=$2

# "  -o, --output F  write ..." -> -o and --output
help_options=$("$zidizaz" --help | grep -oE '^  (-[A-Za-z], )?--[a-z0-9-]+' | tr -d ' ' | tr ',' '\n' | sort -u)
# The tag line after each .TP of the page, with roff's \- as -.
page_text=$(sed 's/\\-/-/g' "$page")
page_entries=$(awk 'tag { print; tag = 0 } /^\.TP/ { tag = 1 }' <<<"$page_text" |
  grep -oE '(^|[^A-Za-z0-9-])--?[A-Za-z][a-z0-9-]*' | grep -oE -- '--?[A-Za-z][a-z0-9-]*' | sort -u)
page_mentions=$(grep -v '^\.\\"' <<<"$page_text" | grep -oE -- '--[a-z0-9][a-z0-9-]*' | sort -u)

failed=0
missing=$(comm -23 <(echo "$help_options") <(echo "$page_entries"))
if [ -n "$missing" ]; then
  echo "zidizaz --help lists options the manual page ($page) has no entry for:"
  echo "$missing" | sed 's/^/  /'
  echo "document each under OPTIONS (a .TP entry) in docs/zidizaz.1.in"
  failed=1
fi
extra=$(comm -13 <(echo "$help_options") <(echo "$page_entries" | grep -E '^-'))
if [ -n "$extra" ]; then
  echo "the manual page has entries for options zidizaz --help does not list:"
  echo "$extra" | sed 's/^/  /'
  failed=1
fi
unknown=$(comm -13 <(echo "$help_options") <(echo "$page_mentions"))
if [ -n "$unknown" ]; then
  echo "the manual page names options zidizaz does not have:"
  echo "$unknown" | sed 's/^/  /'
  failed=1
fi

# The --isa entry names every level the command takes.
isa_entry=$(awk '/^\.TP/ { inside = 0 } inside { print } /^\.BI --isa / { inside = 1 }' <<<"$page_text")
for level in $("$zidizaz" __complete values --isa); do
  grep -qw -- "$level" <<<"$isa_entry" || {
    echo "the manual page's --isa entry does not name the level $level"
    failed=1
  }
done

warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null || true)
if [ -n "$warnings" ]; then
  echo "man warns about $page:"
  echo "$warnings"
  failed=1
fi
[ "$failed" -eq 0 ] || exit 1
echo "manual page: $(wc -l <<<"$help_options") option names, each in --help and in the page, no other; no warnings"
