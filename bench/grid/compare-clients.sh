#!/usr/bin/env bash
# The statements bench_grid times, through the command-line clients, for comparison: the
# first screen (200 rows) after opening, sorting by BookName, sorting by two columns, the
# LIKE filter (with the two-column sort still on, as in bench_grid), the value list of
# BookType and three footer sums. Time is wall clock, client start-up included.
#   compare-clients.sh sqlite <database file>
#   compare-clients.sh postgres <socket folder> <port> <database> [user]
set -euo pipefail
engine=${1:?sqlite|postgres}
cols="BookID, BookName, Author, BookType, Publisher, BookPrice, TotalCount, LoanCount"
two="BookType ASC NULLS FIRST, BookName DESC NULLS LAST, BookID"
statements=(
  "open|SELECT $cols FROM Books_tab ORDER BY BookID LIMIT 200"
  "sort BookName|SELECT $cols FROM Books_tab ORDER BY BookName ASC NULLS FIRST, BookID LIMIT 200"
  "sort BookType, BookName DESC|SELECT $cols FROM Books_tab ORDER BY $two LIMIT 200"
  "filter LIKE '%数学%'|SELECT $cols FROM Books_tab WHERE BookName LIKE '%数学%' ESCAPE '!' ORDER BY $two LIMIT 200"
  "value list BookType|SELECT DISTINCT BookType FROM Books_tab WHERE BookType IS NOT NULL ORDER BY BookType"
  "three footer sums|SELECT SUM(BookPrice), SUM(TotalCount), SUM(LoanCount) FROM Books_tab"
)
run() {  # sql
  case "$engine" in
    sqlite) sqlite3 "$db" "$1" ;;
    postgres) psql -X -q -h "$sock" -p "$port" -U "$user" -d "$dbname" -c "$1" ;;
  esac
}
case "$engine" in
  sqlite) db=${2:?database file} ;;
  postgres) sock=${2:?socket folder}; port=${3:?port}; dbname=${4:?database}; user=${5:-postgres} ;;
  *) echo "usage: $0 sqlite <file> | postgres <socket folder> <port> <database> [user]" >&2; exit 2 ;;
esac
for entry in "${statements[@]}"; do
  label=${entry%%|*}; sql=${entry#*|}
  start=$(date +%s%N)
  run "$sql" >/dev/null
  end=$(date +%s%N)
  awk -v l="$label" -v ns="$((end - start))" 'BEGIN { printf "%-34s %8.1f ms\n", l, ns / 1e6 }'
done
