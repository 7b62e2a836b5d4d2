#!/usr/bin/env bash
# The statements bench_loans times, through the command-line clients, for comparison: each
# list's first page (200 rows) and its count. The statements come from bench_loans itself
# (--print-sql 1), so both engines run exactly what the windows run. Wall clock, client
# start-up included.
#   compare-clients.sh <bench_loans> sqlite <database file> [--today YYYY-MM-DD] [--year N]
#   compare-clients.sh <bench_loans> postgres <socket folder> <port> <database> [--today …] [--year N]
set -euo pipefail
bench=${1:?bench_loans}
engine=${2:?sqlite|postgres}
case "$engine" in
  sqlite) db=${3:?database file}; shift 3; connection="Provider = SQLite; Data Source = $db" ;;
  postgres) sock=${3:?socket folder}; port=${4:?port}; dbname=${5:?database}; shift 5
            connection="Provider = PostgreSQL; Data Source = $sock; Port = $port; Initial Catalog = $dbname; User ID = postgres" ;;
  *) echo "usage: see the head of $0" >&2; exit 2 ;;
esac
run() {  # sql
  case "$engine" in
    sqlite) sqlite3 "$db" "$1" ;;
    postgres) psql -X -q -h "$sock" -p "$port" -U postgres -d "$dbname" -c "$1" ;;
  esac
}
label=
QT_QPA_PLATFORM=offscreen "$bench" --connection "$connection" --print-sql 1 --generate 0 "$@" | while IFS= read -r line; do
  case "$line" in
    "-- "*) label=${line#-- } ;;
    *";")
      start=$(date +%s%N)
      run "$line" >/dev/null
      end=$(date +%s%N)
      awk -v l="$label" -v ns="$((end - start))" 'BEGIN { printf "%-44s %9.1f ms\n", l, ns / 1e6 }' ;;
  esac
done
