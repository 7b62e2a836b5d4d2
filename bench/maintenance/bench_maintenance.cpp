// Catalogue maintenance over a large library: the duplicate search by title and by title
// and author, then every batch generator in turn (it changes the library: run it on a
// copy). Beside each, the plain statement that does the same work in one go on a
// connection of its own; --sql-out writes those statements for bench/titles/compare-cli.sh,
// which runs them through sqlite3 / psql. Run per engine:
//
//   bench_maintenance --connection "<connection string>" [--copies-every 10] [--sql-out file]
//
// --copies-every N puts the quantity 1 into the input code of every Nth title before the
// copy generator runs (after the input codes were generated).

#include "../support/BenchSupport.h"
#include "../support/BenchTiming.h"
#include "catalogue/DuplicateChecker.h"
#include "catalogue/books/BookMaintenance.h"
#include "foundation/Database.h"
#include "foundation/UserInfo.h"
#include "import/BatchGenerator.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>

namespace {

using bench::option;
using bench::rawMs;

// The statements the generators' batches add up to, each in one go.
QString plainGeneratorSql(const QString& name)
{
    if (name == QLatin1String("class-names"))
        return QStringLiteral(
            "UPDATE Books_tab SET CateName = BookCateName FROM BookCate_tab WHERE CateCode = BookCateCode");
    if (name == QLatin1String("publish-places"))
        return QStringLiteral(
            "UPDATE Books_tab SET PublishPlace = PublisherPlace FROM Publishers_tab WHERE Publisher = PublisherName");
    if (name == QLatin1String("call-numbers"))
        return QStringLiteral(
            "UPDATE Copies_tab SET BookCode = N.Code FROM (SELECT BookID, RTRIM(LTRIM(CateCode)) || '/' || "
            "CAST(ROW_NUMBER() OVER (PARTITION BY LOWER(RTRIM(LTRIM(CateCode))) ORDER BY BookID) AS TEXT) AS Code "
            "FROM Books_tab WHERE TotalCount > 0 AND RTRIM(LTRIM(CateCode)) <> '') AS N WHERE Copies_tab.BookID = N.BookID");
    if (name == QLatin1String("copies"))
        return QStringLiteral("INSERT INTO Copies_tab (BookID, BookBarCode, BookState) SELECT BookID, "
                              "CAST(BookID AS TEXT) || '-plain', '可借' FROM Books_tab WHERE BookInputCode = '1'");
    return {};
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString connection = option(args, QStringLiteral("--connection"));
    const int copiesEvery = option(args, QStringLiteral("--copies-every"), QStringLiteral("10")).toInt();
    const QString sqlOut = option(args, QStringLiteral("--sql-out"));
    if (connection.isEmpty()) {
        QTextStream(stderr)
            << "bench_maintenance --connection \"<connection string>\" [--copies-every N] [--sql-out file]\n";
        return 2;
    }
    std::unique_ptr<Database> database = Database::open(connection);
    std::unique_ptr<Database> raw = Database::open(connection);
    CurrentUser.UserCode = QStringLiteral("bench");
    QTextStream out(stdout);
    QStringList plainStatements;
    out << "engine: " << (database->isFileDatabase() ? "SQLite" : "PostgreSQL")
        << ", titles: " << database->scalar(QStringLiteral("SELECT COUNT(*) FROM Books_tab")).toLongLong()
        << ", copies: " << database->scalar(QStringLiteral("SELECT COUNT(*) FROM Copies_tab")).toLongLong()
        << ", readers: " << database->scalar(QStringLiteral("SELECT COUNT(*) FROM Readers_tab")).toLongLong() << "\n";
    out << QStringLiteral("%1 %2 %3 %4\n").arg("operation", -34).arg("ms", 10).arg("count", 10).arg("plain ms", 10);
    const auto report = [&](const QString& name, double ms, qint64 count, double plainMs) {
        out << QStringLiteral("%1 %2 %3 %4\n")
                   .arg(name, -34)
                   .arg(ms, 10, 'f', 1)
                   .arg(count, 10)
                   .arg(plainMs < 0 ? QStringLiteral("-") : QString::number(plainMs, 'f', 1), 10);
        out.flush();
    };
    const auto plain = [&](const QString& sql) {
        if (sql.isEmpty())
            return -1.0;
        plainStatements.append(sql);
        return rawMs(*raw, sql);
    };

    for (const QStringList& fields : {QStringList {"BookName"}, QStringList {"BookName", "Author"}}) {
        const TDuplicateTitleSearch search(SelectDuplicateFields(BookDuplicateFields(), fields));
        QElapsedTimer timer;
        timer.start();
        const QList<TDuplicateGroup> groups = search.Run(*database);
        const double ms = timer.nsecsElapsed() / 1e6;
        report(QStringLiteral("duplicates by %1").arg(fields.join(QLatin1Char('+'))), ms,
               TDuplicateTitleSearch::Keys(groups).size(), plain(search.Sql()));
    }

    for (const QString& name : BatchGeneratorNames()) {
        // Every record without its value: the generators' full work.
        if (name == QLatin1String("book-input-codes"))
            database->exec(QStringLiteral("UPDATE Books_tab SET BookInputCode = NULL"));
        if (name == QLatin1String("reader-input-codes"))
            database->exec(QStringLiteral("UPDATE Readers_tab SET ReaderInputCode = NULL"));
        if (name == QLatin1String("call-numbers"))
            database->exec(QStringLiteral("UPDATE Copies_tab SET BookCode = NULL"));
        if (name == QLatin1String("copies")) {
            // Quantities to make copies from; the plain statement gets its own marker later.
            database->exec(
                QStringLiteral("UPDATE Books_tab SET BookInputCode = '1' WHERE BookID % %1 = 0").arg(copiesEvery));
        }
        std::unique_ptr<TBatchGenerator> generator = MakeBatchGenerator(name, *database);
        QElapsedTimer timer;
        timer.start();
        generator->Run();
        const double ms = timer.nsecsElapsed() / 1e6;
        double plainMs = -1;
        if (name == QLatin1String("copies")) {
            // Done again in one statement, then taken away, so the call numbers see one run.
            raw->beginTransaction();
            plainMs = plain(plainGeneratorSql(name));
            raw->rollback();
        } else {
            plainMs = plain(plainGeneratorSql(name));
        }
        report(QStringLiteral("generate %1").arg(name), ms, generator->GenCount, plainMs);
    }
    out << QStringLiteral("peak memory: %1 MiB\n").arg(bench::peakMemoryMiB(), 0, 'f', 0);
    if (!sqlOut.isEmpty()) {
        QFile file(sqlOut);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write((plainStatements.join(QStringLiteral(";\n")) + QStringLiteral(";\n")).toUtf8());
    }
    return 0;
}
