// Grid mode over a large library: how soon a list of Books_view shows its first screen
// and its exact count, what a jump to the middle of a list sorted by an unindexed column
// costs the user interface (nothing: data() answers at once with a placeholder) and how
// long the page takes to arrive, peak memory, and what 15 quick successive queries (a
// search typed key by key) leave running. Run once per engine (a process each, so peak
// memory is per engine):
//
//   bench_dataset --connection "<connection string>" [--sql "<select>"] [--key BookID]
//                 [--sort Publisher] [--rows 100] [--full]
//
// --full also opens the same SELECT as an ordinary data set (every row fetched) for
// comparison.

#include "../support/BenchSupport.h"
#include "foundation/DataModule.h"
#include "foundation/DataSet.h"
#include "foundation/Database.h"
#include "foundation/Errors.h"
#include "foundation/PagedQueryModel.h"
#include "foundation/SQLBuilder.h"
#include "foundation/UtilsCommon.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTextStream>
#include <QTimer>

namespace {

using bench::option;
using bench::peakMemoryMiB;

int threadsOfThisProcess()
{
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

QString ms(qint64 nanoseconds)
{
    return QString::number(nanoseconds / 1e6, 'f', nanoseconds < 10'000'000 ? 3 : 1) + QStringLiteral(" ms");
}

// Runs the event loop until `done` holds after one of the model's answers (or ten
// minutes have passed).
template <typename Condition>
void waitUntil(PagedQueryModel& model, Condition done)
{
    QElapsedTimer limit;
    limit.start();
    QEventLoop loop;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&model, &PagedQueryModel::opened, &loop, &QEventLoop::quit);
    QObject::connect(&model, &PagedQueryModel::pageLoaded, &loop, &QEventLoop::quit);
    QObject::connect(&model, &PagedQueryModel::countReady, &loop, &QEventLoop::quit);
    QObject::connect(&model, &PagedQueryModel::readFailed, &loop, &QEventLoop::quit);
    tick.start(100);
    while (!done() && limit.elapsed() < 600000)
        loop.exec();
}

void pause(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const QStringList args = app.arguments();
    const QString connection = option(args, QStringLiteral("--connection"));
    const QString sql = option(args, QStringLiteral("--sql"), QStringLiteral("SELECT * FROM Books_view"));
    const QString key = option(args, QStringLiteral("--key"), QStringLiteral("BookID"));
    const QString sort = option(args, QStringLiteral("--sort"), QStringLiteral("Publisher"));
    const int rows = option(args, QStringLiteral("--rows"), QStringLiteral("100")).toInt();
    if (connection.isEmpty()) {
        QTextStream(stderr)
            << "usage: bench_dataset --connection \"<connection string>\" [--sql <select>] [--key <column>] "
               "[--sort <column>] [--rows n] [--full]\n";
        return 2;
    }
    try {
        QElapsedTimer clock;
        clock.start();
        auto database = Database::open(connection);
        out << "engine:                   " << database->dialect().engineName() << '\n';
        out << "query:                    " << sql << " (key " << key << ")\n";
        out << "connect:                  " << clock.elapsed() << " ms\n";
        const double baseMemory = peakMemoryMiB();
        const int threadsBefore = threadsOfThisProcess();

        PagedQueryModel model;
        model.setConnection(database.get());
        model.setPageSize(rows);
        model.setMaxCachedPages(16);
        QObject::connect(&model, &PagedQueryModel::readFailed,
                         [&](const QString& message) { QTextStream(stderr) << "read failed: " << message << '\n'; });

        // First screen: from setQuery to the first page painted.
        clock.restart();
        model.setQuery(TSQLBuilder::SQL(sql), key);
        const qint64 setQueryReturned = clock.nsecsElapsed();
        waitUntil(model, [&] { return model.isOpen(); });
        qint64 characters = 0; // touch every cell of the first screen as a grid would
        for (int row = 0; row < qMin(rows, model.rowCount()); ++row) {
            for (int column = 0; column < model.columnCount(); ++column)
                characters += model.data(model.index(row, column)).toString().size();
        }
        out << "setQuery returned after:  " << ms(setQueryReturned) << '\n';
        out << "first " << rows << " rows shown:     " << ms(clock.nsecsElapsed()) << " (" << model.columnCount()
            << " columns, " << characters << " characters)\n";
        waitUntil(model, [&] { return model.countKnown(); });
        out << "exact count:              " << ms(clock.nsecsElapsed()) << " (" << model.exactCount()
            << " rows, counted by the list's worker)\n";

        // A jump far down a list sorted by an unindexed column: the grid asks for cells of
        // rows whose page is not there; they must come back at once.
        const auto jump = [&](const QString& what, qint64 row) {
            QElapsedTimer timer;
            timer.start();
            const QString shown = model.data(model.index(int(row), 1)).toString();
            const qint64 answered = timer.nsecsElapsed();
            waitUntil(model, [&] { return model.isRowLoaded(row); });
            out << what << "data() answered in " << ms(answered) << " with \"" << shown << "\", page arrived after "
                << ms(timer.nsecsElapsed()) << '\n';
        };
        jump(QStringLiteral("jump to the last row:     "), model.rowCount() - 1);
        jump(QStringLiteral("jump to the middle row:   "), model.rowCount() / 2);

        clock.restart();
        model.setQuery(TSQLBuilder::SQL(sql, {}, {}, sort), key);
        waitUntil(model, [&] { return model.isOpen(); });
        out << "sorted by " << sort << ", first rows: " << ms(clock.nsecsElapsed()) << '\n';
        waitUntil(model, [&] { return model.countKnown(); });
        jump(QStringLiteral("sorted, jump to middle:   "), model.rowCount() / 2);
        jump(QStringLiteral("sorted, jump to 3/4:      "), model.rowCount() * 3 / 4);
        out << "cached pages:             " << model.cachedPageCount() << '\n';
        out << "peak memory:              " << QString::number(peakMemoryMiB(), 'f', 1) << " MiB (after connecting "
            << QString::number(baseMemory, 'f', 1) << " MiB)\n";

        // A search typed key by key: each keystroke replaces the query while the count of
        // the last one may still run.
        int mostThreads = 0;
        int mostCounts = 0;
        const auto runningCounts = [&] {
            if (database->isFileDatabase())
                return 0;
            return database
                ->scalar(QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE datname = current_database() AND "
                                        "state = 'active' AND query LIKE 'SELECT COUNT(*) FROM (%'"))
                .toInt();
        };
        // Eight characters typed, then seven taken back.
        const QString typed = QStringLiteral("中国历史地理教程");
        clock.restart();
        for (int keystroke = 1; keystroke <= 15; ++keystroke) {
            const int length = keystroke <= 8 ? keystroke : 16 - keystroke;
            const QString condition = QStringLiteral("BookName LIKE ") + Dialect::quote('%' + typed.left(length) + '%');
            model.setQuery(TSQLBuilder::SQL(sql, condition, {}, sort), key);
            pause(60); // about as fast as one types
            mostThreads = qMax(mostThreads, threadsOfThisProcess() - threadsBefore);
            mostCounts = qMax(mostCounts, runningCounts());
        }
        waitUntil(model, [&] { return model.countKnown(); });
        out << "15 quick queries:         last count after " << ms(clock.nsecsElapsed())
            << " from the first keystroke (" << model.exactCount() << " rows); at most " << mostThreads
            << " worker thread(s), "
            << (database->isFileDatabase()
                    ? QStringLiteral("no server")
                    : QString::number(mostCounts) + QStringLiteral(" count(s) running on the server"))
            << '\n';
        out << "peak memory at the end:   " << QString::number(peakMemoryMiB(), 'f', 1) << " MiB\n";

        if (args.contains(QStringLiteral("--full"))) {
            DataSet full(QStringLiteral("Full"), [&]() -> Database& { return *database; });
            full.setSQL(sql);
            clock.restart();
            full.open();
            out << "full data set open:       " << ms(clock.nsecsElapsed()) << " (" << full.recordCount() << " rows)\n";
            out << "peak memory with full:    " << QString::number(peakMemoryMiB(), 'f', 1) << " MiB\n";
        }
    } catch (const AppError& error) {
        QTextStream(stderr) << error.message() << '\n';
        return 1;
    }
    return 0;
}
