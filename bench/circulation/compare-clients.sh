#!/usr/bin/env bash
# The statements of a lend and of a return, as the desk issues them, run through the
# command-line clients for comparison with bench_circulation: N lends to one reader, then
# N returns, each operation its own transaction, in one client session. Prints the mean
# wall time per operation (the client's start-up included once). Writes into the database
# and takes the loans back afterwards: use a copy of the demo library.
#   compare-clients.sh sqlite <database file> [N]
#   compare-clients.sh postgres <socket folder> <port> <database> [N]
set -euo pipefail
engine=${1:?sqlite|postgres}
case "$engine" in
  sqlite) db=${2:?database file}; n=${3:-300}
          run() { sqlite3 -bail "$db"; }
          begin="BEGIN IMMEDIATE;"; today="date('now','localtime')" ;;
  postgres) sock=${2:?socket folder}; port=${3:?port}; dbname=${4:?database}; n=${5:-300}
          run() { psql -X -q -v ON_ERROR_STOP=1 -h "$sock" -p "$port" -U postgres -d "$dbname" >/dev/null; }
          begin="BEGIN;"; today="CURRENT_DATE" ;;
  *) echo "usage: $0 sqlite <file> [N] | postgres <socket folder> <port> <database> [N]" >&2; exit 2 ;;
esac
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
query() { echo "$1" | case "$engine" in sqlite) sqlite3 -bail "$db" ;; postgres) psql -X -q -At -h "$sock" -p "$port" -U postgres -d "$dbname" ;; esac; }

query "INSERT INTO ReaderCate_tab (ReaderCateName, LimitBooksCount, LimitDays, ReLoanTimes, ReLoanDays) VALUES ('压测客户端', 10000, 30, 5, 15);
INSERT INTO Readers_tab (ReaderName, CardID, ReaderCateID, Sex) SELECT '客户端读者', 'BENCH-CLIENT', ReaderCateID, 1 FROM ReaderCate_tab WHERE ReaderCateName = '压测客户端';" >/dev/null
reader=$(query "SELECT ReaderID FROM Readers_tab WHERE CardID = 'BENCH-CLIENT';")
query "SELECT CopyID FROM Copies_tab WHERE BookState = '可借' AND CopyID % 997 = 5 ORDER BY CopyID LIMIT $n;" >"$work/copies"

lock=""
[ "$engine" = postgres ] && lock="SELECT ReaderID FROM Readers_tab WHERE ReaderID = $reader FOR UPDATE;"
while read -r copy; do
  cat <<SQL
$begin
$lock
UPDATE Copies_tab SET BookState = '借出' WHERE CopyID = $copy AND BookState = '可借';
SELECT LimitBooksCount, LimitDays, ReLoanTimes, ReLoanDays FROM ReaderCate_tab WHERE ReaderCateID = (SELECT ReaderCateID FROM Readers_tab WHERE ReaderID = $reader);
SELECT COUNT(LoanListID) FROM LoanList_tab WHERE IsReturn = 0 AND ReaderID = $reader;
SELECT BookID FROM Copies_tab WHERE CopyID = $copy;
INSERT INTO LoanList_tab(CopyID, BookID, ReaderID, LoanDate, LoanTime, ShouldReturnDate, LoanOperator) SELECT $copy, BookID, $reader, '2026-01-05', '10:00:00', '2026-02-04', 'bench' FROM Copies_tab WHERE CopyID = $copy;
UPDATE Books_tab SET LoanCount = LoanCount + 1 WHERE BookID = (SELECT BookID FROM Copies_tab WHERE CopyID = $copy);
SELECT LoanListID FROM LoanList_tab WHERE IsReturn = 0 AND CopyID = $copy;
COMMIT;
SQL
done <"$work/copies" >"$work/lend.sql"
while read -r copy; do
  cat <<SQL
$begin
SELECT LoanListID, CopyID, BookID, ReaderID FROM LoanList_tab WHERE IsReturn = 0 AND CopyID = $copy AND ReaderID = $reader;
UPDATE LoanList_tab SET IsReturn = 1, FactReturnDate = '2026-01-06', FactReturnTime = '10:00:00', ReturnOperator = 'bench' WHERE CopyID = $copy AND IsReturn = 0;
UPDATE Books_tab SET LoanCount = LoanCount - 1 WHERE BookID = (SELECT BookID FROM Copies_tab WHERE CopyID = $copy);
UPDATE Copies_tab SET BookState = '可借' WHERE CopyID = $copy;
COMMIT;
SQL
done <"$work/copies" >"$work/return.sql"

count=$(wc -l <"$work/copies")
for op in lend return; do
  start=$(date +%s%N)
  run <"$work/$op.sql" >/dev/null
  end=$(date +%s%N)
  awk -v op="$op" -v ns="$((end - start))" -v n="$count" 'BEGIN { printf "%-8s %4d ops  mean %.3f ms per operation (%s client)\n", op, n, ns / n / 1e6, "'"$engine"'" }'
done
query "DELETE FROM LoanList_tab WHERE ReaderID = $reader; DELETE FROM Readers_tab WHERE ReaderID = $reader;
DELETE FROM ReaderCate_tab WHERE ReaderCateName = '压测客户端';" >/dev/null
