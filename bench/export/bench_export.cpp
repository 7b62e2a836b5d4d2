// Export of every row of a large SELECT: rows per second and peak memory, for growing row
// counts in one process, so that a peak that stays put shows memory flat as rows grow.
// Beside it, the same rows only read (the query and value conversion without a writer),
// through the engine's client library as the export reads them and through Qt's layer;
// with --qt 1 also the whole export through Qt's layer (the files compared byte for byte, a
// workbook apart). Run one process per format so that each peak is its own:
//
//   bench_export --connection "<connection string>" [--sql "SELECT * FROM Books_view"]
//                [--format xlsx|txt|xls|html] [--rows 100000,300000,1000000] [--out <folder>] [--qt 1]
//
// bench/export/compare-clients.sh times the clients' plain dumps of the same rows. Without an
// ORDER BY the server may hand the rows over in another order each time: give one for --qt 1.

#include "../support/BenchSupport.h"
#include "foundation/DataSet.h"
#include "foundation/Database.h"
#include "foundation/Errors.h"
#include "foundation/NativeQuery.h"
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

// The rows only read: the same query and conversions ExportQuery does, without a writer.
template <typename Query>
qint64 readRows(Query& query, const QString& select)
{
    const QList<DataFieldDef> fields = DescribeFields(select, {}, query.record());
    qint64 rows = 0;
    while (query.next()) {
        for (qsizetype i = 0; i < fields.size(); ++i)
            NormaliseValue(fields[i].type, query.value(int(i)));
        ++rows;
    }
    return rows;
}

// A workbook holds the time it was written; the other formats must match byte for byte.
bool sameBytes(const QString& a, const QString& b)
{
    QFile first(a);
    QFile second(b);
    if (!first.open(QIODevice::ReadOnly) || !second.open(QIODevice::ReadOnly) || first.size() != second.size())
        return false;
    while (!first.atEnd()) {
        if (first.read(1 << 20) != second.read(1 << 20))
            return false;
    }
    return true;
}

double secondsOf(const std::function<void()>& work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e9;
}

QString secondsText(double seconds)
{
    return seconds < 0 ? QStringLiteral("-") : QString::number(seconds, 'f', 2) + " s";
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
    const bool alsoQt = option(args, QStringLiteral("--qt"), QStringLiteral("0")) == QLatin1String("1");
    QList<qint64> counts;
    for (const QString& n : option(args, QStringLiteral("--rows"), QStringLiteral("100000,300000,1000000")).split(','))
        counts << n.toLongLong();

    try {
        auto database = Database::open(connection);
        out << "engine: " << (database->isFileDatabase() ? "SQLite" : "PostgreSQL")
            << "   format: " << ExportFormatExtension(format) << "   sql: " << select << '\n';
        out << QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8\n")
                   .arg("rows", 9)
                   .arg("read", 10)
                   .arg("read Qt", 10)
                   .arg("export", 10)
                   .arg("rows/s", 9)
                   .arg("export Qt", 10)
                   .arg("file MiB", 9)
                   .arg("peak MiB", 9);
        out.flush();
        for (qint64 count : std::as_const(counts)) {
            const QString limited = QStringLiteral("%1 LIMIT %2").arg(select).arg(count);
            qint64 read = 0;
            const double readSeconds = secondsOf([&] {
                NativeQuery query(*database, limited);
                read = readRows(query, limited);
            });
            const double readQtSeconds = secondsOf([&] {
                QSqlQuery query = database->exec(limited, true);
                readRows(query, limited);
            });
            const QString path = QDir(folder).filePath(
                QStringLiteral("bench_export%1").arg(ExportFormatExtension(format)));
            qint64 rows = 0;
            const double seconds = secondsOf([&] { rows = ExportQuery(*database, limited, {}, format, path); });
            const double fileMiB = QFileInfo(path).size() / 1048576.0;
            const double peak = peakMemoryMiB();
            const QString qtPath = path + QStringLiteral(".qt");
            const double qtSeconds = alsoQt
                ? secondsOf([&] { ExportQuery(*database, limited, {}, format, qtPath, {}, ExportReader::QtSql); })
                : -1;
            const bool differ = alsoQt && format != ExportFormat::Xlsx && !sameBytes(path, qtPath);
            Q_ASSERT(rows == read);
            out << QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8\n")
                       .arg(rows, 9)
                       .arg(secondsText(readSeconds), 10)
                       .arg(secondsText(readQtSeconds), 10)
                       .arg(secondsText(seconds), 10)
                       .arg(qint64(rows / seconds), 9)
                       .arg(secondsText(qtSeconds), 10)
                       .arg(fileMiB, 9, 'f', 1)
                       .arg(peak, 9, 'f', 1);
            if (differ) {
                out << "the files of the two readers differ, kept: " << path << ' ' << qtPath << '\n';
                break;
            }
            out.flush();
            QFile::remove(path);
            QFile::remove(qtPath);
        }
    } catch (const AppError& error) {
        QTextStream(stderr) << error.message() << '\n';
        return 1;
    }
    return 0;
}
