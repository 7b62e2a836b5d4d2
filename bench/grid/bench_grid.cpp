// The list window's grid over a large library, grid mode over Books_tab: time to the first
// screen after opening, sorting by BookName, sorting by two columns and filtering with a
// LIKE condition; time to the value list of BookType and to three footer sums. Beside each,
// the plain statement on a connection of its own (the first screen's page with LIMIT, the
// value list and sums as they are). Run once per engine:
//
//   QT_QPA_PLATFORM=offscreen bench_grid --connection "<connection string>" [--runs 3]

#include "../support/BenchSupport.h"
#include "../support/BenchTiming.h"
#include "foundation/DataModule.h"
#include "foundation/Database.h"
#include "foundation/PagedQueryModel.h"
#include "foundation/SQLBuilder.h"
#include "shell/GridService.h"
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

} // namespace

int main(int argc, char* argv[])
{
    // TGridView is a widget, so a QApplication is needed even when running offscreen.
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString connection = option(args, QStringLiteral("--connection"));
    // A non-numeric value gives 0 from toInt, and the run loop then runs zero times.
    const int runs = option(args, QStringLiteral("--runs"), QStringLiteral("3")).toInt();
    if (connection.isEmpty()) {
        QTextStream(stderr) << "bench_grid --connection \"<connection string>\" [--runs 3]\n";
        return 2;
    }
    // The grid's queries go to the shared connection and the plain statements go to raw, so the
    // two never share a connection.
    std::unique_ptr<Database> shared = Database::open(connection);
    std::unique_ptr<Database> raw = Database::open(connection);
    const QString select = QStringLiteral(
        "SELECT BookID, BookName, Author, BookType, Publisher, BookPrice, TotalCount, "
        "LoanCount FROM Books_tab");
    const QString base = TSQLBuilder::SQL(select, {}, {}, QStringLiteral("BookID"));
    const int page = 200;
    // Removes any ORDER BY from sql, then appends the text that followed OrderByPrefix (or BookID
    // when there is none), then LIMIT 200. The plain statement thus reads the same first page the
    // grid shows.
    auto firstPage = [&](const QString& sql) {
        return TSQLBuilder::OrderBy(sql, {}) + QStringLiteral(" ORDER BY ") +
            (sql.contains(TSQLBuilder::OrderByPrefix) ? sql.section(TSQLBuilder::OrderByPrefix, 1)
                                                      : QStringLiteral("BookID")) +
            QStringLiteral(" LIMIT %1").arg(page);
    };

    QTextStream out(stdout);
    // Any file database is reported as SQLite and any other as PostgreSQL.
    out << "engine: " << (shared->isFileDatabase() ? "SQLite" : "PostgreSQL")
        << ", titles: " << shared->scalar(QStringLiteral("SELECT COUNT(*) FROM Books_tab")).toLongLong() << "\n";
    // A width of -34 left-aligns in 34 characters; a width of 10 right-aligns.
    out << QStringLiteral("%1 %2 %3\n").arg("operation", -34).arg("grid ms", 10).arg("plain ms", 10);

    for (int run = 1; run <= runs; ++run) {
        // Each run builds a fresh grid, so no state carries over from the previous run.
        TGridView grid;
        grid.resize(1000, 600);
        grid.show();
        auto report = [&](const QString& name, double gridMs, double plainMs) {
            out << QStringLiteral("%1 %2 %3\n").arg(name, -34).arg(gridMs, 10, 'f', 1).arg(plainMs, 10, 'f', 1);
            out.flush();
        };
        out << "run " << run << "\n";
        // timed is given the grid signal that ends each operation: dataChanged for query changes,
        // valueListReady and footerReady for the list and the sums.
        double t = timed(&grid, &TGridView::dataChanged,
                         [&] { grid.setGridQuery(*shared, base, QStringLiteral("BookID")); });
        report(QStringLiteral("open"), t, rawMs(*raw, firstPage(base)));

        t = timed(&grid, &TGridView::dataChanged, [&] { grid.setSortColumns({{"BookName", false}}); });
        // The plain statement is built from grid.gridSql() after the change, so it reads in the
        // same order the grid uses.
        report(QStringLiteral("sort BookName"), t, rawMs(*raw, firstPage(grid.gridSql())));

        t = timed(&grid, &TGridView::dataChanged, [&] {
            grid.setSortColumns({{"BookType", false}, {"BookName", true}});
        });
        report(QStringLiteral("sort BookType, BookName DESC"), t, rawMs(*raw, firstPage(grid.gridSql())));

        t = timed(&grid, &TGridView::dataChanged, [&] {
            grid.setColumnFilter({"BookName", ColumnType::Text, {}, QStringLiteral("数学")});
        });
        report(QStringLiteral("filter BookName LIKE '%数学%'"), t, rawMs(*raw, firstPage(grid.gridSql())));
        // The filter is dropped and the query reopened with no WHERE, so the value list and the
        // sums run over the whole table. The spy waits up to 600000 ms for the reopened data.
        grid.clearFilter();
        grid.reopenGridQuery(TSQLBuilder::Where(grid.gridSql(), {}));
        QSignalSpy(&grid, &TGridView::dataChanged).wait(600000);

        t = timed(&grid, &TGridView::valueListReady, [&] { grid.requestValueList(QStringLiteral("BookType")); });
        report(QStringLiteral("value list BookType"), t,
               rawMs(*raw, GridService::ValueListSql(grid.gridSql(), QStringLiteral("BookType"))));

        const QStringList sums {QStringLiteral("BookPrice"), QStringLiteral("TotalCount"), QStringLiteral("LoanCount")};
        t = timed(&grid, &TGridView::footerReady, [&] { grid.setFooter(sums); });
        report(QStringLiteral("three footer sums"), t, rawMs(*raw, GridService::FooterSumSql(grid.gridSql(), sums)));
    }
    return 0;
}
