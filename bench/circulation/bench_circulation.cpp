// The desk's operations on a big library, per operation the median and the 99th percentile
// of the wall time: lend, renew and return for a reader with few loans and for one with
// 200 open loans, and the lookups behind a scan (a copy's barcode; a reader's card with
// the loan grid and the photo).
//   bench_circulation --connection "<connection string>" [--rounds N] [--sync-normal]
// Writes into the database: use a copy of the demo library. On the file engine each commit
// waits for the disk; --sync-normal shows the figures with SQLite's synchronous = NORMAL
// (safe against a crash of the program, not of the machine).

#include "support/BenchSupport.h"

#include "catalogue/Books.h"
#include "circulation/CirculationService.h"
#include "foundation/Database.h"
#include "foundation/Dialect.h"
#include "foundation/Errors.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTextStream>
#include <algorithm>
#include <functional>

namespace {

// Shared stdout stream; report() and main() both write to it, and report() flushes after each line
// so results appear while later series still run.
QTextStream out(stdout);

// One timed operation: its label and one wall time in milliseconds per round.
struct Series
{
    QString name;
    QList<double> ms;
};

// Prints the median and 99th percentile by position in a sorted copy, leaving the caller's samples
// unsorted.
void report(const Series& s)
{
    QList<double> sorted = s.ms;
    std::sort(sorted.begin(), sorted.end());
    const auto at = [&](double q) {
        // Picks index q·n, clamped to the last element. For example, with n = 300 the median is
        // sorted[150] and p99 is sorted[297]; with n = 1 both are sorted[0]; an empty series
        // prints 0.
        return sorted.isEmpty() ? 0.0 : sorted[qMin(sorted.size() - 1, qsizetype(q * sorted.size()))];
    };
    out << QStringLiteral("%1  n=%2  median %3 ms  p99 %4 ms\n")
               .arg(s.name, -34)
               .arg(sorted.size(), 4)
               .arg(at(0.5), 7, 'f', 3)
               .arg(at(0.99), 7, 'f', 3);
    out.flush();
}

template <class F>
double timed(F&& work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    // nsecsElapsed keeps sub-millisecond resolution, which the three decimals in report() need.
    return double(timer.nsecsElapsed()) / 1e6;
}

// Removes any reader already holding this card before inserting, so a rerun leaves a single row
// per card for the SELECT to find. The new reader's ID is then read back by card.
qint64 makeReader(Database& db, qint64 category, const QString& card)
{
    db.exec(QStringLiteral("DELETE FROM Readers_tab WHERE CardID = %1").arg(Dialect::quote(card)));
    db.exec(
        QStringLiteral("INSERT INTO Readers_tab (ReaderName, CardID, ReaderCateID, Sex) VALUES ('压测读者', %1, %2, 1)")
            .arg(Dialect::quote(card))
            .arg(category));
    return db.scalar(QStringLiteral("SELECT ReaderID FROM Readers_tab WHERE CardID = %1").arg(Dialect::quote(card)))
        .toLongLong();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString connection = bench::option(args, QStringLiteral("--connection"));
    const int rounds = bench::option(args, QStringLiteral("--rounds"), QStringLiteral("300")).toInt();
    // A non-numeric --rounds converts to 0 and is rejected here along with negative values.
    if (connection.isEmpty() || rounds <= 0) {
        QTextStream(stderr) << "usage: bench_circulation --connection \"<connection string>\" [--rounds N]\n";
        return 2;
    }
    try {
        auto db = Database::open(connection);
        if (args.contains(QStringLiteral("--sync-normal")) && db->isFileDatabase())
            db->exec(QStringLiteral("PRAGMA synchronous = NORMAL"));
        // Libraries made before the open-loan index existed get it here.
        db->exec(QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS UX_LoanList_tab_OpenCopy ON LoanList_tab (CopyID) "
                                "WHERE IsReturn = 0"));
        // Replaces any category left by an earlier run. Its LimitBooksCount and ReLoanTimes of
        // 10000 are far above the 200 loans and one renewal per copy used here.
        db->exec(QStringLiteral("DELETE FROM ReaderCate_tab WHERE ReaderCateName = '压测'"));
        db->exec(QStringLiteral(
            "INSERT INTO ReaderCate_tab (ReaderCateName, LimitBooksCount, LimitDays, ReLoanTimes, ReLoanDays) "
            "VALUES ('压测', 10000, 30, 10000, 15)"));
        const qint64 category = db->scalar(QStringLiteral(
                                               "SELECT ReaderCateID FROM ReaderCate_tab WHERE ReaderCateName = '压测'"))
                                    .toLongLong();
        const qint64 light = makeReader(*db, category, QStringLiteral("BENCH-LIGHT"));
        const qint64 heavy = makeReader(*db, category, QStringLiteral("BENCH-HEAVY"));

        // Lendable copies spread over the library.
        const qint64 maxCopy = db->scalar(QStringLiteral("SELECT MAX(CopyID) FROM Copies_tab")).toLongLong();
        QList<qint64> copies;
        QList<QString> barcodes;
        // 200 copies stay with the heavy reader, then one block of `rounds` copies for each
        // reader's rounds. With rounds = 300 that is 800 copies: indices 0–199 held, 200–499 for
        // the light reader, 500–799 for the heavy one.
        const int wanted = 200 + 2 * rounds;
        // Probes start points spread over the ID range. For example, maxCopy 300000 and wanted 800
        // give step 125. Each probe takes the first lendable copy at or above the point. The
        // contains() check drops a copy that an earlier probe already took when a run of
        // unlendable copies spans several points.
        for (qint64 step = qMax<qint64>(1, maxCopy / (wanted * 3)), id = 1; id <= maxCopy && copies.size() < wanted;
             id += step) {
            QSqlQuery q = db->exec(
                QStringLiteral("SELECT CopyID, BookBarCode FROM Copies_tab WHERE CopyID >= %1 AND BookState = '可借' "
                               "ORDER BY CopyID LIMIT 1")
                    .arg(id));
            if (q.next() && !copies.contains(q.value(0).toLongLong())) {
                copies.append(q.value(0).toLongLong());
                barcodes.append(q.value(1).toString());
            }
        }
        if (copies.size() < wanted)
            throw AppError(QStringLiteral("not enough lendable copies"));
        // The lowest reader with an open loan stands in for an ordinary reader in the scan timings
        // below.
        const qint64 someReader =
            db->scalar(QStringLiteral("SELECT MIN(ReaderID) FROM LoanList_tab WHERE IsReturn = 0")).toLongLong();
        const QString someCard =
            db->scalar(QStringLiteral("SELECT CardID FROM Readers_tab WHERE ReaderID = %1").arg(someReader)).toString();

        CirculationService desk(*db, QStringLiteral("bench"));
        out << "engine " << db->dialect().engineName() << ", " << rounds << " rounds\n";
        // The heavy reader holds 200 loans throughout.
        for (int i = 0; i < 200; ++i)
            if (!desk.Lend(copies[i], heavy))
                throw AppError(QStringLiteral("could not lend the heavy reader's copies"));
        out << "reader BENCH-HEAVY holds " << desk.OpenLoanCount(heavy) << " open loans\n";

        // `first` selects each reader's own block of copies, so no copy is lent twice in one run.
        for (const auto& [name, reader, first] : {std::tuple {QStringLiteral("few loans"), light, 200},
                                                  std::tuple {QStringLiteral("200 loans"), heavy, 200 + rounds}}) {
            Series lend {QStringLiteral("lend (%1)").arg(name), {}};
            Series renew {QStringLiteral("renew (%1)").arg(name), {}};
            Series back {QStringLiteral("return (%1)").arg(name), {}};
            // Each round lends, renews and returns the same copy. The heavy reader therefore goes
            // back to exactly 200 open loans after every round.
            for (int i = 0; i < rounds; ++i) {
                const qint64 copy = copies[first + i];
                TCirculationResult r;
                // The result is captured inside the lambda, so the success check below is not part
                // of the timed span.
                lend.ms.append(timed([&] { r = desk.Lend(copy, reader); }));
                if (!r)
                    throw AppError(r.Warning);
                renew.ms.append(timed([&] { r = desk.Renew(copy, reader); }));
                if (!r)
                    throw AppError(r.Warning);
                // the few-loans reader keeps up to a handful: return at once
                back.ms.append(timed([&] { r = desk.Return(copy, reader); }));
                if (!r)
                    throw AppError(r.Warning);
            }
            report(lend);
            report(renew);
            report(back);
        }

        Series scanCopy {QStringLiteral("scan to display: copy"), {}};
        Series scanReader {QStringLiteral("scan to display: reader"), {}};
        Series scanHeavy {QStringLiteral("scan to display: 200-loan reader"), {}};
        const QString photoSql = QStringLiteral(
            "SELECT * FROM Pictures_tab WHERE PictureCate = 'Reader' AND JoinID = %1");
        // Does what displaying a scanned reader does: the card lookup, the open-loan grid read to
        // its last row, and the first row of the photo. It returns the grid's row count so callers
        // can check it.
        auto showReader = [&](const QString& card) {
            const auto reader = desk.FindReaderByCardID(card);
            if (!reader)
                throw AppError(QStringLiteral("no reader ") + card);
            QSqlQuery grid = db->exec(LoanListSql(
                db->dialect(), QStringLiteral("IsReturn = 0 AND ReaderID = %1").arg(reader->ReaderID), false));
            int rows = 0;
            while (grid.next())
                ++rows;
            QSqlQuery photo = db->exec(photoSql.arg(reader->ReaderID));
            photo.next();
            return rows;
        };
        // Scans barcodes[i]. Indices below 200 are copies still lent to BENCH-HEAVY, so BorrowerOf
        // finds a borrower there. With rounds above 200, the later scans hit copies returned in
        // the rounds above.
        for (int i = 0; i < rounds; ++i) {
            scanCopy.ms.append(timed([&] {
                const auto copy = desk.FindCopyByBarCode(barcodes[i]);
                if (!copy)
                    throw AppError(QStringLiteral("no copy ") + barcodes[i]);
                desk.BorrowerOf(copy->CopyID);
            }));
            scanReader.ms.append(timed([&] { showReader(someCard); }));
            scanHeavy.ms.append(timed([&] {
                // After the rounds the heavy reader again holds exactly the first 200 copies, so
                // any other count means the loans did not come back to their starting state.
                if (showReader(QStringLiteral("BENCH-HEAVY")) != 200)
                    throw AppError(QStringLiteral("the heavy reader's grid is not 200 rows"));
            }));
        }
        report(scanCopy);
        report(scanReader);
        report(scanHeavy);

        // Leave the library as it was.
        for (int i = 0; i < 200; ++i)
            desk.Return(copies[i], heavy);
        // Rows go in the order they reference each other: loans name the readers, and readers name
        // the category.
        db->exec(QStringLiteral("DELETE FROM LoanList_tab WHERE ReaderID IN (%1, %2)").arg(light).arg(heavy));
        db->exec(QStringLiteral("DELETE FROM Readers_tab WHERE ReaderID IN (%1, %2)").arg(light).arg(heavy));
        db->exec(QStringLiteral("DELETE FROM ReaderCate_tab WHERE ReaderCateID = %1").arg(category));
        out << "peak memory " << bench::peakMemoryMiB() << " MiB\n";
        return 0;
    } catch (const AppError& error) {
        QTextStream(stderr) << error.message() << '\n';
        return 1;
    }
}
