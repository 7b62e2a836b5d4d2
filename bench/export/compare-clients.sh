#!/usr/bin/env bash
# The clients' plain dumps of the rows bench_export exports, for comparison: the same SELECT
# with the same LIMITs written to a file as tab-separated text (sqlite3 -tabs; psql -At and
# COPY … TO STDOUT). Wall clock, client start-up included.
#   compare-clients.sh sqlite <database file> [--sql "SELECT …"] [--rows 100000,1000000]
#   compare-clients.sh postgres <socket folder> <port> <database> [--sql …] [--rows …]
set -euo pipefail
engine=${1:?sqlite|postgres}
case "$engine" in
  sqlite) db=${2:?database file}; shift 2 ;;
  postgres) sock=${2:?socket folder}; port=${3:?port}; dbname=${4:?database}; shift 4 ;;
  *) echo "usage: see the head of $0" >&2; exit 2 ;;
esac
sql="SELECT * FROM Books_view"; rows="100000,1000000"
while [ $# -gt 0 ]; do
  case "$1" in
    --sql) sql=$2; shift 2 ;;
    --rows) rows=$2; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
out=$(mktemp)
trap 'rm -f "$out"' EXIT
time_it() {  # label command…
  local label=$1; shift
  local start end
  start=$(date +%s%N)
  "$@" >"$out"
  end=$(date +%s%N)
  awk -v l="$label" -v ns="$((end - start))" -v b="$(stat -c %s "$out")" \
    'BEGIN { printf "%-34s %8.2f s %8.1f MiB\n", l, ns / 1e9, b / 1048576 }'
}
for n in ${rows//,/ }; do
  limited="$sql LIMIT $n"
  case "$engine" in
    sqlite) time_it "sqlite3 -tabs, $n rows" sqlite3 -tabs "$db" "$limited" ;;
    postgres)
      time_it "psql -At, $n rows" psql -X -q -At -F $'\t' -h "$sock" -p "$port" -U postgres -d "$dbname" -c "$limited"
      time_it "psql COPY TO STDOUT, $n rows" psql -X -q -h "$sock" -p "$port" -U postgres -d "$dbname" \
        -c "COPY ($limited) TO STDOUT" ;;
  esac
done
