#!/usr/bin/env bash
# The rename cascade of a book room that bench_classification times, as the same three
# UPDATEs and the dictionary row in one transaction through the command-line clients,
# there and back. Writes into the database: run it on a copy. Wall clock, client start-up
# included.
#   compare-clients.sh sqlite <database file> [room]
#   compare-clients.sh postgres <socket folder> <port> <database> [room] [user]
set -euo pipefail
engine=${1:?sqlite|postgres}
case "$engine" in
  sqlite) db=${2:?database file}; room=${3:-综合书库} ;;
  postgres) sock=${2:?socket folder}; port=${3:?port}; dbname=${4:?database}; room=${5:-综合书库}; user=${6:-postgres} ;;
  *) echo "usage: $0 sqlite <file> [room] | postgres <socket folder> <port> <database> [room] [user]" >&2; exit 2 ;;
esac
cascade() {  # from to
  printf "BEGIN;\nUPDATE Copies_tab SET BookRoom = '%s' WHERE BookRoom = '%s';\nUPDATE Readers_tab SET HomePhone = '%s' WHERE HomePhone = '%s';\nUPDATE Users_tab SET Title = '%s' WHERE Title = '%s';\nUPDATE Items_tab SET ItemName = '%s' WHERE ItemCate = 3 AND ItemName = '%s';\nCOMMIT;\n" \
    "$2" "$1" "$2" "$1" "$2" "$1" "$2" "$1"
}
run() {
  case "$engine" in
    sqlite) sqlite3 "$db" ;;
    postgres) psql -X -q -v ON_ERROR_STOP=1 -h "$sock" -p "$port" -U "$user" -d "$dbname" ;;
  esac
}
for pair in "$room|${room}新" "${room}新|$room"; do
  from=${pair%%|*}; to=${pair#*|}
  start=$(date +%s%N)
  cascade "$from" "$to" | run >/dev/null
  end=$(date +%s%N)
  awk -v l="rename $from -> $to" -v ns="$((end - start))" 'BEGIN { printf "%-34s %8.1f ms\n", l, ns / 1e6 }'
done
