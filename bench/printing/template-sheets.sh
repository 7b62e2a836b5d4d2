#!/usr/bin/env bash
# One printed-to-PDF sheet of every delivered template, as PNG, from a small demo library:
#   bench/printing/template-sheets.sh [build folder] [output folder]
set -euo pipefail
build=${1:-build}
out=${2:-/tmp/velmora-template-sheets}
admin=$build/bin/velmora-admin
mkdir -p "$out"
db="$out/Codexa.DB"
rm -f "$db" "$db"-*
cs="Provider = SQLite; Data Source = $db"
"$admin" init-db --connection "$cs" >/dev/null
"$admin" demo-data --connection "$cs" --titles 100 --readers 30 --loans 0 >/dev/null 2>&1
corp="星河中学图书馆"
print() { "$admin" print --connection "$cs" --corp-name "$corp" --pdf "$out/$1.pdf" --template "$@"; }
print BookBarCode --where "CopyID <= 24"
print BookLabel --where "CopyID <= 45"
print BookLabelCard --where "CopyID <= 8"
print ReaderCard --where "ReaderID <= 10"
print BookBarCodeCDS --prefix B --start 0000201 --step 1 --count 24
print BookLabelCDS --prefix I247. --start 1 --step 1 --count 45
print ReaderBarCodeCDS --prefix R --start 000001 --step 1 --count 24
for pdf in "$out"/*.pdf; do
  pdftoppm -r 100 -f 1 -l 1 -singlefile -png "$pdf" "${pdf%.pdf}"
done
ls "$out"/*.png
