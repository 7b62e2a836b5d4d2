// The reader register over a large library: opening the reader list (first screen and exact
// count), searching it by name and by input code, and saving a reader through the record
// rules (edit and new), each beside the plain statement on a connection of its own. Run once
// per engine:
//
//   QT_QPA_PLATFORM=offscreen bench_readers --connection "<connection string>" [--runs 3] [--saves 50]

#include "../support/BenchSupport.h"
#include "../support/BenchTiming.h"
#include "catalogue/Books.h"
#include "foundation/DataModule.h"
#include "foundation/DataSet.h"
#include "foundation/Database.h"
#include "foundation/Dialect.h"
#include "foundation/SQLBuilder.h"
#include "foundation/UserInfo.h"
#include "readers/Readers.h"
#include "shell/GridView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTextStream>

namespace {

using bench::option;
using bench::rawMs;
using bench::timed;

// The first screen's statement: the list's text with its order and a LIMIT.
QString firstPage(const QString& sql, int page)
{
    // The list's text is passed through TSQLBuilder::OrderBy with an empty order, then given a
    // fixed order and limit. A page of 200 appends " ORDER BY ReaderID LIMIT 200".
    return TSQLBuilder::OrderBy(sql, {}) + QStringLiteral(" ORDER BY ReaderID LIMIT %1").arg(page);
}

QString countOf(const QString& sql)
{
    // The list becomes a derived table, which PostgreSQL requires to carry an alias, here
    // "counted".
    return QStringLiteral("SELECT COUNT(*) FROM (%1) AS counted").arg(TSQLBuilder::OrderBy(sql, {}));
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString connection = option(args, QStringLiteral("--connection"));
    const int runs = option(args, QStringLiteral("--runs"), QStringLiteral("3")).toInt();
    const int saves = option(args, QStringLiteral("--saves"), QStringLiteral("50")).toInt();
    if (connection.isEmpty()) {
        QTextStream(stderr) << "bench_readers --connection \"<connection string>\" [--runs 3] [--saves 50]\n";
        return 2;
    }
    TDM1 dataModule;
    dataModule.UseConnection(Database::open(connection));
    DM1 = &dataModule;
    CurrentUser.UserID = 1;
    CurrentUser.UserCode = QStringLiteral("bench");
    CurrentUser.UserName = QStringLiteral("bench");
    Database& shared = dataModule.CodexaConn();
    // A second connection opened from the same string carries the plain statements, so their
    // timings do not share the grid's connection.
    std::unique_ptr<Database> raw = Database::open(connection);

    // Search texts taken from the library itself: a reader in the middle of the table.
    const qint64 readers = shared.scalar(QStringLiteral("SELECT COUNT(*) FROM Readers_tab")).toLongLong();
    // A reader roughly in the middle: IDs starting at 1 with 20,000 readers give 10,001. The edit
    // saves later touch IDs middle to middle + saves − 1.
    const qint64 middle = shared.scalar(QStringLiteral("SELECT MIN(ReaderID) FROM Readers_tab")).toLongLong() +
        readers / 2;
    const QString name =
        shared.scalar(QStringLiteral("SELECT ReaderName FROM Readers_tab WHERE ReaderID = %1").arg(middle)).toString();
    const QString code =
        shared.scalar(QStringLiteral("SELECT ReaderInputCode FROM Readers_tab WHERE ReaderID = %1").arg(middle))
            .toString();
    // Five searches, each a label and a WHERE condition. Exact matches are quoted by
    // Dialect::quote. The prefix and contains cases use the name's first or last character and the
    // input code's first two characters.
    const QList<QPair<QString, QString>> searches {
        {QStringLiteral("name = '%1'").arg(name), QStringLiteral("ReaderName = ") + Dialect::quote(name)},
        {QStringLiteral("name starts '%1'").arg(name.left(1)),
         Dialect::likeCondition(QStringLiteral("ReaderName"), name.left(1), LikeMatch::StartsWith)},
        {QStringLiteral("name contains '%1'").arg(name.right(1)),
         Dialect::likeCondition(QStringLiteral("ReaderName"), name.right(1), LikeMatch::Contains)},
        {QStringLiteral("input code = '%1'").arg(code), QStringLiteral("ReaderInputCode = ") + Dialect::quote(code)},
        {QStringLiteral("input code starts '%1'").arg(code.left(2)),
         Dialect::likeCondition(QStringLiteral("ReaderInputCode"), code.left(2), LikeMatch::StartsWith)},
    };

    QTextStream out(stdout);
    out << "engine: " << (shared.isFileDatabase() ? "SQLite" : "PostgreSQL") << ", readers: " << readers
        << ", loans: " << shared.scalar(QStringLiteral("SELECT COUNT(*) FROM LoanList_tab")).toLongLong() << "\n";
    // The operation is left-aligned in 36 columns (negative width), followed by two 10-wide
    // millisecond figures with one decimal and then the note.
    const auto report = [&](const QString& operation, double listMs, double plainMs, const QString& note = {}) {
        out << QStringLiteral("%1 %2 %3  %4\n")
                   .arg(operation, -36)
                   .arg(listMs, 10, 'f', 1)
                   .arg(plainMs, 10, 'f', 1)
                   .arg(note);
        out.flush();
    };
    const int page = 200;
    for (int run = 1; run <= runs; ++run) {
        out << "run " << run << "\n"
            << QStringLiteral("%1 %2 %3\n").arg("operation", -36).arg("list ms", 10).arg("plain ms", 10);
        // A new grid each run, so no state from the previous run carries over.
        TGridView grid;
        grid.resize(1200, 700);
        grid.show();
        const QString base = ReaderListSql();
        // The spy is attached before the query is set, so a countChanged emitted during the open
        // is caught.
        QSignalSpy counted(&grid, &TGridView::countChanged);
        double t = timed(&grid, &TGridView::dataChanged,
                         [&] { grid.setGridQuery(shared, base, QStringLiteral("ReaderID")); });
        report(QStringLiteral("open: first screen"), t, rawMs(*raw, firstPage(base, page)));
        QElapsedTimer sinceOpen;
        sinceOpen.start();
        // If the count has not arrived yet, waits up to 600,000 ms. The exact-count time is the
        // open time plus this wait.
        if (counted.isEmpty())
            counted.wait(600000);
        report(QStringLiteral("open: exact count"), t + sinceOpen.nsecsElapsed() / 1e6, rawMs(*raw, countOf(base)),
               QStringLiteral("%1 rows").arg(grid.rowCount()));

        for (const auto& [label, condition] : searches) {
            const QString sql = TSQLBuilder::Where(base, condition);
            // Clearing the spy keeps the previous query's countChanged from being taken as this
            // search's count.
            counted.clear();
            t = timed(&grid, &TGridView::dataChanged, [&] { grid.reopenGridQuery(sql); });
            sinceOpen.restart();
            if (counted.isEmpty())
                counted.wait(600000);
            const double toCount = t + sinceOpen.nsecsElapsed() / 1e6;
            report(QStringLiteral("search %1").arg(label), t, rawMs(*raw, firstPage(sql, page)),
                   QStringLiteral("count after %1 ms (plain %2 ms), %3 rows")
                       .arg(toCount, 0, 'f', 1)
                       .arg(rawMs(*raw, countOf(sql)), 0, 'f', 1)
                       .arg(grid.rowCount()));
        }

        // Saving through the record rules (required fields, code and card uniqueness) and the
        // save transaction, against a plain UPDATE / INSERT of the same row.
        DataSet& set = dataModule.ReadersQuery;
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < saves; ++i) {
            // Memo gets the run and loop index, so every save changes the row.
            EditReader(set, middle + i);
            set.fieldByName(QStringLiteral("Memo")).setValue(QStringLiteral("bench %1-%2").arg(run).arg(i));
            SaveReader(set, [](qint64) {});
            // The set is closed after each save so that EditReader opens the next reader afresh.
            set.close();
        }
        // Average per save, the same as the plain figure below.
        const double editMs = timer.nsecsElapsed() / 1e6 / saves;
        timer.restart();
        for (int i = 0; i < saves; ++i)
            raw->execBound(QStringLiteral("UPDATE Readers_tab SET Memo = ? WHERE ReaderID = ?"),
                           {QStringLiteral("plain %1-%2").arg(run).arg(i), middle + i});
        report(QStringLiteral("save an edited reader (each)"), editMs, timer.nsecsElapsed() / 1e6 / saves);

        // New readers all go into the category with the smallest ID.
        const qint64 cate = shared.scalar(QStringLiteral("SELECT MIN(ReaderCateID) FROM ReaderCate_tab")).toLongLong();
        QList<qint64> added;
        timer.restart();
        for (int i = 0; i < saves; ++i) {
            // Discarding before each append starts every new reader from an empty set.
            set.discardAndClose();
            AppendReader(set);
            SetReaderName(set, QStringLiteral("测试读者"));
            // ReaderCode and CardID differ per run and per index (run 2, i 7 gives B2-7 and
            // BC2-7), so the uniqueness rules pass. The plain inserts use P and PC, so they never
            // clash with these.
            set.fieldByName(QStringLiteral("ReaderCode")).setValue(QStringLiteral("B%1-%2").arg(run).arg(i));
            set.fieldByName(QStringLiteral("CardID")).setValue(QStringLiteral("BC%1-%2").arg(run).arg(i));
            set.fieldByName(QStringLiteral("ReaderCateID")).setValue(cate);
            // SaveReader returns the new reader's key, which is kept for the clean-up.
            added << SaveReader(set, [](qint64) {});
        }
        const double addMs = timer.nsecsElapsed() / 1e6 / saves;
        set.discardAndClose();
        timer.restart();
        for (int i = 0; i < saves; ++i)
            raw->execBound(QStringLiteral("INSERT INTO Readers_tab(ReaderName, ReaderInputCode, ReaderCode, CardID, "
                                          "ReaderCateID, Sex) VALUES(?, ?, ?, ?, ?, 1)"),
                           {QStringLiteral("测试读者"), QStringLiteral("CSDZ"),
                            QStringLiteral("P%1-%2").arg(run).arg(i), QStringLiteral("PC%1-%2").arg(run).arg(i), cate});
        report(QStringLiteral("save a new reader (each)"), addMs, timer.nsecsElapsed() / 1e6 / saves);
        // Leave the library as it was.
        for (const qint64 key : added)
            DeleteReader(shared, key);
        // Removes the plain rows of this run. 'P1-%' does not match run 10's P10-3 because the
        // hyphen follows the run number directly.
        raw->exec(QStringLiteral("DELETE FROM Readers_tab WHERE ReaderCode LIKE 'P%1-%'").arg(run));
    }
    out << "peak memory: " << bench::peakMemoryMiB() << " MiB\n";
    // DM1 is cleared before dataModule goes out of scope.
    DM1 = nullptr;
    return 0;
}
