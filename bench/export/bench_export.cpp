// Export of every row of a large SELECT: rows per second and peak memory, for growing row
// counts in one process, so that a peak that stays put shows memory flat as rows grow.
// Beside it, the same rows only read (the query and value conversion without a writer).
// Run one process per format so that each peak is its own:
//
//   bench_export --connection "<connection string>" [--sql "SELECT * FROM Books_view"]
//                [--format xlsx|txt|xls|html] [--rows 100000,300000,1000000] [--out <folder>]
//
// bench/dataset/compare-clients.sh runs the same SELECT through sqlite3 / psql.

#include "../support/BenchSupport.h"
#include "foundation/DataSet.h"
#include "foundation/Database.h"
#include "foundation/Errors.h"
#include "shell/GridExport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlRecord>
#include <QTextStream>

namespace {

using bench::option;
using bench::peakMemoryMiB;

// The rows only read: the same forward-only query and conversions ExportQuery does.
qint64 readOnly(Database& database, const QString& select)
{
    QSqlQuery query = database.exec(select, true);
    const QList<DataFieldDef> fields = DescribeFields(select, {}, query.record());
    qint64 rows = 0;
    while (query.next()) {
        for (qsizetype i = 0; i < fields.size(); ++i)
            NormaliseValue(fields[i].type, query.value(int(i)));
        ++rows;
    }
    return rows;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const QStringList args = app.arguments();
    const QString connection = option(args, QStringLiteral("--connection"));
    if (connection.isEmpty()) {
        QTextStream(stderr)
            << "usage: bench_export --connection \"<cs>\" [--sql <select>] [--format xlsx|txt|xls|html] "
               "[--rows 100000,300000,1000000] [--out <folder>]\n";
        return 2;
    }
    const QString select = option(args, QStringLiteral("--sql"), QStringLiteral("SELECT * FROM Books_view"));
    ExportFormat format = ExportFormat::Xlsx;
    if (!ExportFormatFromName(option(args, QStringLiteral("--format"), QStringLiteral("xlsx")), format)) {
        QTextStream(stderr) << "unknown format\n";
        return 2;
    }
    const QString folder = option(args, QStringLiteral("--out"), QDir::tempPath());
    QList<qint64> counts;
    for (const QString& n : option(args, QStringLiteral("--rows"), QStringLiteral("100000,300000,1000000")).split(','))
        counts << n.toLongLong();

    try {
        auto database = Database::open(connection);
        out << "engine: " << (database->isFileDatabase() ? "SQLite" : "PostgreSQL")
            << "   format: " << ExportFormatExtension(format) << "   sql: " << select << '\n';
        out << QStringLiteral("%1 %2 %3 %4 %5 %6\n")
                   .arg("rows", 9)
                   .arg("read only", 12)
                   .arg("export", 12)
                   .arg("rows/s", 10)
                   .arg("file MiB", 9)
                   .arg("peak MiB", 9);
        out.flush();
        for (qint64 count : std::as_const(counts)) {
            const QString limited = QStringLiteral("%1 LIMIT %2").arg(select).arg(count);
            QElapsedTimer timer;
            timer.start();
            const qint64 read = readOnly(*database, limited);
            const double readSeconds = timer.nsecsElapsed() / 1e9;

            const QString path = QDir(folder).filePath(
                QStringLiteral("bench_export%1").arg(ExportFormatExtension(format)));
            timer.restart();
            const qint64 rows = ExportQuery(*database, limited, {}, format, path);
            const double seconds = timer.nsecsElapsed() / 1e9;
            Q_ASSERT(rows == read);
            out << QStringLiteral("%1 %2 %3 %4 %5 %6\n")
                       .arg(rows, 9)
                       .arg(QString::number(readSeconds, 'f', 2) + " s", 12)
                       .arg(QString::number(seconds, 'f', 2) + " s", 12)
                       .arg(qint64(rows / seconds), 10)
                       .arg(QFileInfo(path).size() / 1048576.0, 9, 'f', 1)
                       .arg(peakMemoryMiB(), 9, 'f', 1);
            out.flush();
            QFile::remove(path);
        }
    } catch (const AppError& error) {
        QTextStream(stderr) << error.message() << '\n';
        return 1;
    }
    return 0;
}
