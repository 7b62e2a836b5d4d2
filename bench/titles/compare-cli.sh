#!/bin/sh
# Runs the plain statements bench_titles wrote (--sql-out) through the engines' own clients.
#   compare-cli.sh sqlite <database file> <statements file>
#   compare-cli.sh postgres "<psql connection>" <statements file>
set -e
engine=$1 target=$2 statements=$3
case $engine in
  sqlite) { echo ".timer on"; echo ".output /dev/null"; cat "$statements"; } | sqlite3 "$target" 2>&1 | grep -E '^Run Time' ;;
  postgres) { printf '%s\n' '\timing on' '\o /dev/null'; cat "$statements"; } | psql -X -q "$target" | grep -E '^Time' ;;
  *) echo "compare-cli.sh sqlite|postgres <target> <statements>" >&2; exit 2 ;;
esac
