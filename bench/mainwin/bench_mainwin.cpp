// The main window's statistics and the backup on a large library. The five counts are
// timed as the window computes them (a connection of its own, the server's date read on
// it), beside the same five statements through the engine's own command-line client; then,
// with --backup-folder, one backup into that folder with its time and size. Run once per
// engine:
//
//   bench_mainwin --connection "<connection string>" [--runs 3] [--room <book room>] [--backup-folder <dir>]

#include "../support/BenchSupport.h"
#include "foundation/Configs.h"
#include "foundation/ConnectionString.h"
#include "foundation/Database.h"
#include "shell/BackupService.h"
#include "shell/MainStats.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTextStream>

namespace {

using bench::option;

QDate todayOn(Database& database)
{
    // When the engine returns the date as text, its first 10 characters are read as an ISO date,
    // e.g. "2026-12-12 08:00:00" gives 2026-12-12; any other type goes through toDate.
    const QVariant value = database.scalar(QStringLiteral("SELECT ") + database.dialect().todayExpression());
    return value.typeId() == QMetaType::QString ? QDate::fromString(value.toString().left(10), Qt::ISODate)
                                                : value.toDate();
}

// The statements through sqlite3 or psql, one process for all five; the counts it printed.
QStringList throughClient(const QString& connectionString, const QStringList& statements, double& ms)
{
    const ConnectionString settings = ConnectionString::parse(connectionString);
    QProcess client;
    QStringList arguments;
    QString program;
    // Any provider other than SQLite, in any letter case, is sent to psql.
    if (settings.provider().compare(QStringLiteral("SQLite"), Qt::CaseInsensitive) == 0) {
        program = QStringLiteral("sqlite3");
        arguments << QStringLiteral("-readonly") << settings.value(QStringLiteral("Data Source"));
    } else {
        program = FindPostgresTool(QStringLiteral("psql"));
        // -X skips the startup file, -q keeps psql quiet, -A and -t print only bare values, so
        // each count comes out on a line of its own.
        arguments << QStringLiteral("-X") << QStringLiteral("-q") << QStringLiteral("-A") << QStringLiteral("-t")
                  << QStringLiteral("-h") << settings.value(QStringLiteral("Data Source")) << QStringLiteral("-p")
                  << settings.value(QStringLiteral("Port")) << QStringLiteral("-U")
                  << settings.value(QStringLiteral("User ID")) << QStringLiteral("-d")
                  << settings.value(QStringLiteral("Initial Catalog"));
    }
    QElapsedTimer timer;
    // The time spans starting the process, connecting, running the statements and exiting.
    timer.start();
    client.start(program, arguments);
    // The statements go in on standard input, and closing the write channel ends the input so the
    // client exits after the last one.
    client.write((statements.join(QStringLiteral(";\n")) + QStringLiteral(";\n")).toUtf8());
    client.closeWriteChannel();
    // -1 waits with no time limit.
    client.waitForFinished(-1);
    ms = timer.nsecsElapsed() / 1e6;
    return QString::fromUtf8(client.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QTextStream out(stdout);
    const QString connectionString = option(args, QStringLiteral("--connection"));
    if (connectionString.isEmpty()) {
        QTextStream(stderr) << "usage: bench_mainwin --connection \"<connection string>\" [--runs 3] [--room <room>] "
                               "[--backup-folder <dir>]\n";
        return 2;
    }
    // A value that is not a number gives 0, and no run is made.
    const int runs = option(args, QStringLiteral("--runs"), QStringLiteral("3")).toInt();
    const QString room = option(args, QStringLiteral("--room"));

    for (int run = 1; run <= runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        // As the window's worker does it: open, count, close.
        const std::unique_ptr<Database> connection = Database::open(connectionString);
        const TStatsCounts counts = ComputeStats(*connection, room);
        const double ms = timer.nsecsElapsed() / 1e6;
        out << QStringLiteral("run %1  refresh %2 ms  [%3 | %4 | %5]\n")
                   .arg(run)
                   .arg(ms, 0, 'f', 1)
                   .arg(BookStatsText(counts), ReaderStatsText(counts), OverdueStatsText(counts));
        double clientMs = 0;
        // The client's statements use the date read on that same connection, so they count against
        // the date the window used.
        const QStringList printed = throughClient(
            connectionString, StatsSql(connection->dialect(), todayOn(*connection), room), clientMs);
        out << QStringLiteral("run %1  client  %2 ms  [%3]\n")
                   .arg(run)
                   .arg(clientMs, 0, 'f', 1)
                   .arg(printed.join(QStringLiteral(", ")));
        out.flush();
    }

    const QString folder = option(args, QStringLiteral("--backup-folder"));
    if (!folder.isEmpty()) {
        const std::unique_ptr<Database> connection = Database::open(connectionString);
        TCurrentDBInfo info;
        info.CurrentDBIsFile = connection->isFileDatabase();
        const ConnectionString settings = ConnectionString::parse(connectionString);
        // A file database is named by its Data Source, a server database by its Initial Catalog.
        info.CurrentDBName = settings.value(info.CurrentDBIsFile ? QStringLiteral("Data Source")
                                                                 : QStringLiteral("Initial Catalog"));
        const QString target = BackupTargetFile(folder, info, BackupStamp(QDateTime::currentDateTime()));
        QElapsedTimer timer;
        timer.start();
        if (info.CurrentDBIsFile)
            BackupFileDatabase(*connection, target);
        else
            BackupServerDatabase(connectionString, target);
        const double seconds = timer.nsecsElapsed() / 1e9;
        // The size is shown in MiB, dividing by 1048576 bytes.
        out << QStringLiteral("backup  %1 s  %2 MiB  %3\n")
                   .arg(seconds, 0, 'f', 1)
                   .arg(QFileInfo(target).size() / 1048576.0, 0, 'f', 1)
                   .arg(QDir::toNativeSeparators(target));
    }
    return 0;
}
