// The loan windows' statements over a large library: time to the first screen and to the
// exact count of the loan list (today's activity and all loans), the overdue list (全部,
// due by today), the title and reader rankings of one year; the summary table of that year;
// beside each, the same statement on a connection of its own (first page with LIMIT, and
// COUNT). Then the record generator's loans per second for a month of 30–50 readers a day
// (written, timed and deleted again: run it on a copy). Run once per engine:
//
//   QT_QPA_PLATFORM=offscreen bench_loans --connection "<connection string>" [--year 2025]
//       [--today 2026-12-12] [--generate 1] [--print-sql 1]

#include "../support/BenchSupport.h"
#include "../support/BenchTiming.h"
#include "catalogue/Books.h"
#include "circulation/LoanListGenerator.h"
#include "circulation/LoanRecords.h"
#include "foundation/Database.h"
#include "foundation/PagedQueryModel.h"
#include "foundation/SQLBuilder.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTextStream>

namespace {

using bench::option;
using bench::rawMs;

// A value of -1 stays in place when its stage timed out, and is printed as is.
struct ListTimes
{
    double firstScreen = -1;
    double count = -1;
    qint64 rows = -1;
};

// The grid's model: time to its first page and to its exact count.
ListTimes listTimes(Database& database, const QString& sql, const QString& key,
                    const PagedQueryModel::CountRewrite& countRewrite)
{
    PagedQueryModel model;
    model.setConnection(&database);
    model.setCountRewrite(countRewrite);
    // The spies exist before setQuery, so signals emitted during setQuery are recorded too.
    QSignalSpy opened(&model, &PagedQueryModel::opened);
    QSignalSpy counted(&model, &PagedQueryModel::countReady);
    QElapsedTimer timer;
    timer.start();
    model.setQuery(sql, key);
    ListTimes times;
    // The isEmpty check avoids waiting for a second signal when the first already came; 600000 ms
    // is ten minutes, after which the rest stays -1.
    if (opened.isEmpty() && !opened.wait(600000))
        return times;
    times.firstScreen = timer.nsecsElapsed() / 1e6;
    if (counted.isEmpty() && !counted.wait(600000))
        return times;
    // Measured from the same start, so the count time includes the first-screen time.
    times.count = timer.nsecsElapsed() / 1e6;
    times.rows = model.exactCount();
    return times;
}

// The statement as it stands with the key's order and LIMIT 200, as a client would write it.
QString firstPageSql(const QString& sql, const QString& key)
{
    // The order clause is found only where it starts a new line.
    const qsizetype orderAt = sql.indexOf(TSQLBuilder::LineBreak + TSQLBuilder::OrderByPrefix);
    const QString unordered = orderAt < 0 ? sql : sql.left(orderAt);
    // The offset skips 2 characters of line break plus the prefix, so existing order columns X
    // become "X, key"; without an order clause the key alone orders the page.
    const QString order = orderAt < 0 ? key : sql.mid(orderAt + 2 + TSQLBuilder::OrderByPrefix.size()) + ", " + key;
    return unordered + QStringLiteral(" ORDER BY ") + order + QStringLiteral(" LIMIT 200");
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString connection = option(args, QStringLiteral("--connection"));
    if (connection.isEmpty()) {
        QTextStream(stderr) << "bench_loans --connection \"<connection string>\" [--year 2025] [--today YYYY-MM-DD] "
                               "[--generate 1] [--print-sql 1]\n";
        return 2;
    }
    const int year = option(args, QStringLiteral("--year"), QStringLiteral("2025")).toInt();
    // Without --today the local date is used; a string that is not an ISO date gives an invalid
    // QDate.
    const QDate today = QDate::fromString(
        option(args, QStringLiteral("--today"), QDate::currentDate().toString(Qt::ISODate)), Qt::ISODate);
    // Only the exact text "1" turns the generator on; any other value turns it off.
    const bool generate = option(args, QStringLiteral("--generate"), QStringLiteral("1")) == QLatin1String("1");
    const bool printSql = option(args, QStringLiteral("--print-sql"), QStringLiteral("0")) == QLatin1String("1");
    // The window's model, the summary and the generator use shared; the plain page and count
    // statements run on raw, apart from the model's connection.
    std::unique_ptr<Database> shared = Database::open(connection);
    std::unique_ptr<Database> raw = Database::open(connection);
    const Dialect& dialect = shared->dialect();

    QTextStream out(stdout);
    out << "engine: " << dialect.engineName()
        << ", titles: " << shared->scalar(QStringLiteral("SELECT COUNT(*) FROM Books_tab")).toLongLong()
        << ", copies: " << shared->scalar(QStringLiteral("SELECT COUNT(*) FROM Copies_tab")).toLongLong()
        << ", loans: " << shared->scalar(QStringLiteral("SELECT COUNT(*) FROM LoanList_tab")).toLongLong() << "\n";

    const QDate first(year, 1, 1);
    const QDate last(year, 12, 31);
    struct Case
    {
        QString label;
        QString sql;
        QString key;
        PagedQueryModel::CountRewrite countRewrite; // as the window counts
    };
    // Each count rewrite takes the statement without its order clause; the ranking rewrite copies
    // kind and the year bounds, since it is kept in Case after ranking returns.
    const auto loanList = [&dialect](const QString& unordered) { return LoanListCountSelect(dialect, unordered); };
    const auto ranking = [&](TRankingKind kind) {
        return [=](const QString& unordered) { return RankingCountSelect(kind, first, last, {}, unordered); };
    };
    const QList<Case> cases = {
        {QStringLiteral("loan list, today's activity"), LoanListSql(dialect, LoanActivityCondition(today)),
         QStringLiteral("LoanListID"), loanList},
        {QStringLiteral("loan list, all loans"), LoanListSql(dialect, {}), QStringLiteral("LoanListID"), loanList},
        {QStringLiteral("overdue list, 全部 by today"),
         LoanListSql(dialect, ExceedCondition(TExceedCate::ecAll, today, today)), QStringLiteral("LoanListID"),
         loanList},
        {QStringLiteral("title ranking, one year"), RankingSql(TRankingKind::rkTitles, first, last),
         RankingKey(TRankingKind::rkTitles), ranking(TRankingKind::rkTitles)},
        {QStringLiteral("reader ranking, one year"), RankingSql(TRankingKind::rkReaders, first, last),
         RankingKey(TRankingKind::rkReaders), ranking(TRankingKind::rkReaders)},
    };
    out << QStringLiteral("%1 %2 %3 %4 %5 %6\n")
               .arg("list", -30)
               .arg("rows", 8)
               .arg("screen ms", 10)
               .arg("count ms", 10)
               .arg("raw page", 10)
               .arg("raw count", 10);
    for (const Case& c : cases) {
        // The statement the window counts.
        const QString unorderedSql = c.sql.left(c.sql.indexOf(TSQLBuilder::LineBreak + TSQLBuilder::OrderByPrefix));
        const QString countSelect = c.countRewrite(c.sql.contains(TSQLBuilder::LineBreak + TSQLBuilder::OrderByPrefix)
                                                       ? unorderedSql.trimmed()
                                                       : c.sql.trimmed());
        // If the rewrite returns nothing, the whole statement is counted instead.
        const QString counted = dialect.countSql(countSelect.isEmpty() ? c.sql : countSelect);
        // In this mode the statements are only printed: no timing runs, and main returns before
        // the summary and the generator.
        if (printSql) {
            // One statement a line, for compare-clients.sh.
            const auto line = [](QString sql) { return sql.replace(TSQLBuilder::LineBreak, QStringLiteral(" ")); };
            out << "-- " << c.label << " (page)\n" << line(firstPageSql(c.sql, c.key)) << ";\n";
            out << "-- " << c.label << " (count)\n" << line(counted) << ";\n";
            continue;
        }
        const ListTimes times = listTimes(*shared, c.sql, c.key, c.countRewrite);
        // The raw timings run only after the model has finished its page and count.
        const double rawPage = rawMs(*raw, firstPageSql(c.sql, c.key));
        const double rawCount = rawMs(*raw, counted);
        out << QStringLiteral("%1 %2 %3 %4 %5 %6\n")
                   .arg(c.label, -30)
                   .arg(times.rows, 8)
                   .arg(times.firstScreen, 10, 'f', 1)
                   .arg(times.count, 10, 'f', 1)
                   .arg(rawPage, 10, 'f', 1)
                   .arg(rawCount, 10, 'f', 1);
        out.flush();
    }

    if (printSql)
        return 0;
    QElapsedTimer timer;
    timer.start();
    // The timer is reused, started again for the summary alone.
    const TLoanSummary summary = ReadLoanSummary(*shared, first, last);
    out << QStringLiteral("summary table, one year: %1 ms (copies %2, readers %3, loans %4, reader-days %5)\n")
               .arg(timer.nsecsElapsed() / 1e6, 0, 'f', 1)
               .arg(summary.copies)
               .arg(summary.readers)
               .arg(summary.loans)
               .arg(summary.readerDays);
    out.flush();

    if (generate) {
        TLoanListGenerator generator(*shared);
        // January 2030, 30 to 50 readers and 2 to 5 copies each, as the printed label reads; the
        // generated rows are deleted again below.
        TLoanListGenerator::Options options {QDate(2030, 1, 1), QDate(2030, 1, 31), 30, 50, 2, 5};
        timer.restart();
        const TLoanListGenerator::Result result = generator.Generate(options);
        const double seconds = timer.nsecsElapsed() / 1e9;
        out << QStringLiteral("generator, January 2030 (%1 weekdays, 30-50 readers x 2-5 copies): %2 loans in %3 s = "
                              "%4 loans/s%5\n")
                   .arg(result.daysWritten)
                   .arg(result.loans)
                   .arg(seconds, 0, 'f', 2)
                   .arg(result.loans / seconds, 0, 'f', 0)
                   .arg(result.error.isEmpty() ? QString() : QStringLiteral(" (error: %1)").arg(result.error));
        timer.restart();
        // Timed on its own, after the generation figure has been printed.
        const qint64 deleted = generator.DeleteGenerated();
        out << QStringLiteral("delete of generated loans: %1 rows in %2 ms\n")
                   .arg(deleted)
                   .arg(timer.nsecsElapsed() / 1e6, 0, 'f', 1);
    }
    return 0;
}
