#!/bin/sh
# Runs the plain statements bench_titles wrote (--sql-out) through the engines' own clients.
#   compare-cli.sh sqlite <database file> <statements file>
#   compare-cli.sh postgres "<psql connection>" <statements file>
set -e
engine=$1 target=$2 statements=$3
case $engine in
  sqlite) { echo ".timer on"; sed 's/ LIMIT 200;/ LIMIT 200;/' "$statements"; } | sqlite3 "$target" | grep -E '^Run Time' ;;
  postgres) { echo '\timing on'; echo '\o /dev/null'; cat "$statements"; } | psql -X -q "$target" | grep -E '^Time' ;;
  *) echo "compare-cli.sh sqlite|postgres <target> <statements>" >&2; exit 2 ;;
esac
