// Titles and copies over a large library: the book list and the copy list to their first
// screen and to their count, the quick search by barcode and by title, the next call
// number of a class with many call numbers, the missing-barcode check of a 100,000-barcode
// range and (with --save, on a copy of the library) saving a new title with 10 copies.
// Beside each, the plain statement on a connection of its own; --sql-out writes those
// statements for compare-cli.sh, which runs them through sqlite3 / psql. Run per engine:
//
//   QT_QPA_PLATFORM=offscreen bench_titles --connection "<connection string>" [--runs 3]
//       [--class TM7] [--barcode 1234567] [--title 数学] [--range 10500000] [--save] [--sql-out file]

#include "../support/BenchSupport.h"
#include "../support/BenchTiming.h"
#include "catalogue/BarCode.h"
#include "catalogue/BookService.h"
#include "catalogue/Books.h"
#include "foundation/DataModule.h"
#include "foundation/Database.h"
#include "foundation/PagedQueryModel.h"
#include "foundation/UserInfo.h"
#include "shell/GridView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <tuple>
#include <QSqlQuery>
#include <QTextStream>

namespace {

using bench::option;
using bench::rawMs;

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString connection = option(args, QStringLiteral("--connection"));
    const int runs = option(args, QStringLiteral("--runs"), QStringLiteral("3")).toInt();
    const QString classCode = option(args, QStringLiteral("--class"), QStringLiteral("TM7"));
    const QString barCodeText = option(args, QStringLiteral("--barcode"), QStringLiteral("1234567"));
    const QString titleText = option(args, QStringLiteral("--title"), QStringLiteral("数学"));
    const qint64 rangeStart = option(args, QStringLiteral("--range"), QStringLiteral("10500000")).toLongLong();
    const QString sqlOut = option(args, QStringLiteral("--sql-out"));
    const bool save = args.contains(QStringLiteral("--save"));
    if (connection.isEmpty()) {
        QTextStream(stderr) << "bench_titles --connection \"<connection string>\" [--runs 3] [--class C] [--barcode B] "
                               "[--title T] [--range N] [--save] [--sql-out file]\n";
        return 2;
    }
    // dm lives on main's stack and is reachable through the global DM1. That pointer is cleared
    // again before dm is destroyed.
    TDM1 dm;
    DM1 = &dm;
    dm.UseConnection(Database::open(connection));
    CurrentUser.UserCode = QStringLiteral("bench");
    // A second connection of its own runs the plain statements, apart from the shared connection
    // the grids and services use.
    std::unique_ptr<Database> raw = Database::open(connection);
    Database& shared = dm.CodexaConn();

    QTextStream out(stdout);
    QStringList plainStatements;
    // The engine label comes only from isFileDatabase: a file database is reported as SQLite,
    // anything else as PostgreSQL.
    out << "engine: " << (shared.isFileDatabase() ? "SQLite" : "PostgreSQL")
        << ", titles: " << shared.scalar(QStringLiteral("SELECT COUNT(*) FROM Books_tab")).toLongLong()
        << ", copies: " << shared.scalar(QStringLiteral("SELECT COUNT(*) FROM Copies_tab")).toLongLong() << "\n";
    // A width of -36 left-aligns the operation name; the other columns are right-aligned in 10
    // characters.
    out << QStringLiteral("%1 %2 %3 %4\n")
               .arg("operation", -36)
               .arg("first ms", 10)
               .arg("count ms", 10)
               .arg("plain ms", 10);
    // A negative count prints "-". Rows for plain statements pass 0 as their first time.
    const auto report = [&](const QString& name, double first, double count, double plain) {
        out << QStringLiteral("%1 %2 %3 %4\n")
                   .arg(name, -36)
                   .arg(first, 10, 'f', 1)
                   .arg(count < 0 ? QStringLiteral("-") : QString::number(count, 'f', 1), 10)
                   .arg(plain, 10, 'f', 1);
        out.flush();
    };
    // Each distinct statement is kept once, in first-use order, for --sql-out, and every call
    // times it on the separate connection.
    const auto plain = [&](const QString& sql) {
        if (!plainStatements.contains(sql))
            plainStatements.append(sql);
        return rawMs(*raw, sql);
    };

    // A grid-mode list from the query to its first page and to its exact count.
    const auto openList = [&](TGridView& grid, const QString& sql, const QString& key, bool reopen) {
        // The spies are made before the query is set, so signals emitted during setGridQuery or
        // reopenGridQuery are caught. The loop polls every millisecond for up to 600000 ms, and a
        // signal never seen leaves its time at -1.
        QSignalSpy pageSpy(&grid, &TGridView::dataChanged);
        QSignalSpy countSpy(&grid, &TGridView::countChanged);
        QElapsedTimer timer;
        timer.start();
        if (reopen)
            grid.reopenGridQuery(sql);
        else
            grid.setGridQuery(shared, sql, key);
        double first = -1;
        double count = -1;
        while ((first < 0 || count < 0) && timer.elapsed() < 600000) {
            if (first < 0 && !pageSpy.isEmpty() && grid.pagedModel()->rowCount() >= 0)
                first = timer.nsecsElapsed() / 1e6;
            if (count < 0 && !countSpy.isEmpty())
                count = timer.nsecsElapsed() / 1e6;
            if (first < 0 || count < 0)
                QTest::qWait(1);
        }
        return std::pair {first, count};
    };
    // LIMIT 200 is appended to the text as it stands, not through pageSql, so the statement must
    // not already end in a clause that conflicts with it.
    const auto firstPage = [&](const QString& sql) { return sql + QStringLiteral(" LIMIT 200"); };
    // The count is built from the whole statement, ORDER BY included.
    const auto countOf = [&](const QString& sql) { return shared.dialect().countSql(sql); };

    // Each grid lives in its own block and is destroyed at the block's end. Every run therefore
    // starts the book list and the copy list on fresh grids.
    for (int run = 1; run <= runs; ++run) {
        out << "run " << run << "\n";
        {
            TGridView grid;
            grid.resize(1200, 700);
            grid.show();
            const QString books = BookListSql();
            auto [first, count] = openList(grid, books, QStringLiteral("BookID"), false);
            report(QStringLiteral("book list open"), first, count, plain(firstPage(books)));
            report(QStringLiteral("  plain count"), 0, -1, plain(countOf(books)));

            // The searches reuse the open book grid with reopen set, so they go through
            // reopenGridQuery and keep its connection and key.
            const QString byBarCode = BookListSql(FindFieldCondition(QStringLiteral("BookBarCode"), barCodeText));
            std::tie(first, count) = openList(grid, byBarCode, QStringLiteral("BookID"), true);
            report(QStringLiteral("search barcode '%1'").arg(barCodeText), first, count, plain(firstPage(byBarCode)));
            report(QStringLiteral("  plain count"), 0, -1, plain(countOf(byBarCode)));

            const QString byTitle = BookListSql(FindFieldCondition(QStringLiteral("BookName"), titleText));
            std::tie(first, count) = openList(grid, byTitle, QStringLiteral("BookID"), true);
            report(QStringLiteral("search title '%1'").arg(titleText), first, count, plain(firstPage(byTitle)));
            report(QStringLiteral("  plain count"), 0, -1, plain(countOf(byTitle)));
        }
        {
            TGridView grid;
            grid.resize(1200, 700);
            grid.show();
            const QString copies = CopyListSql();
            auto [first, count] = openList(grid, copies, QStringLiteral("CopyID"), false);
            report(QStringLiteral("copy list open"), first, count, plain(firstPage(copies)));
            report(QStringLiteral("  plain count"), 0, -1, plain(countOf(copies)));
        }
        {
            QElapsedTimer timer;
            timer.start();
            // Only NextBookCode is timed here. The plain column times the statement
            // NextBookCodeSql gives for the same class.
            const QString next = NextBookCode(shared, classCode);
            const double ms = timer.nsecsElapsed() / 1e6;
            report(QStringLiteral("NextBookCode %1 -> %2").arg(classCode, next), ms, -1,
                   plain(NextBookCodeSql(shared, classCode)));
        }
        {
            QString error;
            // The range runs from rangeStart to rangeStart + 99999 inclusive. For example,
            // 10500000 gives 10500000 to 10599999, 100000 barcodes in all.
            const auto range = ParseBarCodeRange(QString::number(rangeStart), QString::number(rangeStart + 99999),
                                                 error);
            QElapsedTimer timer;
            timer.start();
            const MissingBarCodeFinder finder(shared, *range);
            qint64 missing = 0;
            // The finder is asked index by index, and the count adds up the indexes it reports as
            // missing.
            for (qint64 i = 0; i < range->size(); ++i)
                missing += finder.isMissingAt(i) ? 1 : 0;
            const double ms = timer.nsecsElapsed() / 1e6;
            report(QStringLiteral("missing check 100000 (%1 missing)").arg(missing), ms, -1,
                   plain(QStringLiteral("SELECT BookBarCode FROM Copies_tab WHERE BookBarCode BETWEEN '%1' AND '%2'")
                             .arg(rangeStart)
                             .arg(rangeStart + 99999)));
        }
        // With --save, the books query is opened on the condition 1<>1, which matches no row, so
        // the editor starts from an empty set. A new title is appended, and "opened" covers
        // setting its fields and LoadCopies too.
        if (save) {
            TBookSaveService service(dm.BooksQuery, dm.CopiesQuery);
            QElapsedTimer timer;
            timer.start();
            dm.BooksQuery.openWhere(QStringLiteral("1<>1"));
            dm.BooksQuery.append();
            dm.BooksQuery.fieldByName(QStringLiteral("BookName")).setValue(QStringLiteral("测试书名"));
            dm.BooksQuery.fieldByName(QStringLiteral("Author")).setValue(QStringLiteral("测试"));
            dm.BooksQuery.fieldByName(QStringLiteral("BookType")).setValue(QStringLiteral("图书"));
            service.LoadCopies();
            const double opened = timer.nsecsElapsed() / 1e6;
            QStringList barCodes;
            // The current time in milliseconds makes the barcodes differ from run to run. They run
            // B<stamp>-00 to B<stamp>-09, the index padded to two digits.
            const QString stamp = QString::number(QDateTime::currentMSecsSinceEpoch());
            for (int i = 0; i < 10; ++i)
                barCodes.append(QStringLiteral("B%1-%2").arg(stamp).arg(i, 2, 10, QLatin1Char('0')));
            timer.restart();
            AddCopiesToGrid(dm.CopiesQuery, barCodes, {classCode + QStringLiteral("/1"), {}, {}, {}, {}});
            const double created = timer.nsecsElapsed() / 1e6;
            timer.restart();
            service.Save();
            const double saved = timer.nsecsElapsed() / 1e6;
            // Both queries are closed after the save, so the next run opens them afresh.
            dm.BooksQuery.discardAndClose();
            dm.CopiesQuery.discardAndClose();
            // These rows have no plain statement beside them, so their plain column shows 0.
            report(QStringLiteral("new title: open editor data"), opened, -1, 0);
            report(QStringLiteral("new title: creator, 10 barcodes"), created, -1, 0);
            report(QStringLiteral("new title: save with 10 copies"), saved, -1, 0);
        }
    }
    // The statements are written once, after all runs, joined by ";\n" with a final ";". If the
    // file cannot be opened, nothing is written and nothing is reported.
    if (!sqlOut.isEmpty()) {
        QFile file(sqlOut);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write((plainStatements.join(QStringLiteral(";\n")) + QStringLiteral(";\n")).toUtf8());
    }
    // The global pointer is cleared before dm, which it points to, is destroyed at main's end.
    DM1 = nullptr;
    return 0;
}
