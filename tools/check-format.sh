#!/usr/bin/env bash
# Checks that C++ sources follow .clang-format.
#   tools/check-format.sh            every tracked source
#   tools/check-format.sh <rev>      the sources changed since <rev> (e.g. origin/main)
#   tools/check-format.sh --fix ...  rewrites them instead
set -euo pipefail
cd "$(dirname "$0")/.."
fix=0
if [ "${1:-}" = "--fix" ]; then fix=1; shift; fi
if [ $# -gt 0 ]; then
  files=$(git diff --name-only --diff-filter=d "$1" -- '*.cpp' '*.h')
else
  files=$(git ls-files -- '*.cpp' '*.h')
fi
# The pinyin table is generated.
files=$(printf '%s\n' $files | grep -v '^src/catalogue/inputcode/PinyinTable.cpp$' || true)
[ -n "$files" ] || exit 0
if [ $fix = 1 ]; then
  printf '%s\n' $files | xargs clang-format -i
  exit 0
fi
if ! printf '%s\n' $files | xargs clang-format --dry-run --Werror 2>/tmp/check-format.$$; then
  grep -o '^[^:]*:[0-9]*' /tmp/check-format.$$ | sort -u -t: -k1,1 | sed 's/^/not formatted: /' >&2
  rm -f /tmp/check-format.$$
  echo "Run tools/check-format.sh --fix${1:+ $1} to format them." >&2
  exit 1
fi
rm -f /tmp/check-format.$$
