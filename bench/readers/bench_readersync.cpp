// Synchronising the reader register from another system's file database: a source of
// --readers readers (every column the view may offer, categories of its own) replaces the
// register of the library named by --connection, which loses its readers: run it on a
// throwaway library. Run once per engine:
//
//   bench_readersync --connection "<connection string>" [--readers 50000] [--runs 3]

#include "../support/BenchSupport.h"
#include "foundation/Database.h"
#include "readers/ReaderSync.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

using bench::option;

// Builds the source at `path` in SQLite: the tables people and groups, each exposed through a view
// of all its columns. That gives ReaderSync_view and ReaderCateSync_view over them, filled in a
// single transaction.
std::unique_ptr<Database> makeSource(const QString& path, int readers)
{
    auto source = Database::open(QStringLiteral("Provider = SQLite; Data Source = ") + path,
                                 Database::OpenMode::CreateIfMissing);
    source->exec(QStringLiteral(
        "CREATE TABLE people (ReaderID INTEGER PRIMARY KEY, ReaderName TEXT, ReaderCode TEXT, CardID TEXT, "
        "ReaderCateID INTEGER, Sex INTEGER, BirthDate TEXT, CorpName TEXT, DeptName TEXT, IDCard TEXT, "
        "MobilePhone TEXT, EMail TEXT, Address TEXT)"));
    source->exec(QStringLiteral("CREATE TABLE groups (ReaderCateID INTEGER PRIMARY KEY, ReaderCateName TEXT)"));
    source->exec(QStringLiteral("CREATE VIEW ReaderSync_view AS SELECT * FROM people"));
    source->exec(QStringLiteral("CREATE VIEW ReaderCateSync_view AS SELECT * FROM groups"));
    // Opening one explicit transaction lets all the inserts commit once at COMMIT, instead of once
    // per statement under autocommit.
    source->exec(QStringLiteral("BEGIN"));
    // There are six categories, ids 1 to 6, which are exactly the values `1 + i % 6` gives the
    // readers below.
    for (int c = 1; c <= 6; ++c)
        source->execBound(QStringLiteral("INSERT INTO groups VALUES (?, ?)"), {c, QStringLiteral("类别%1").arg(c)});
    const QString insert = QStringLiteral("INSERT INTO people VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    // Reader i gets zero-padded codes: i = 42 gives ReaderCode R0000042, CardID C0000042, category
    // 1 + 42 % 6 = 1, Sex 0 and BirthDate 1992-07-12. A `readers` of 0 or less leaves people
    // empty.
    for (int i = 1; i <= readers; ++i) {
        source->execBound(insert,
                          {i, QStringLiteral("读者%1").arg(i), QStringLiteral("R%1").arg(i, 7, 10, QChar('0')),
                           QStringLiteral("C%1").arg(i, 7, 10, QChar('0')), 1 + i % 6, i % 2,
                           QStringLiteral("199%1-0%2-1%3").arg(i % 10).arg(1 + i % 9).arg(i % 10),
                           QStringLiteral("第%1中学").arg(i % 20), QStringLiteral("%1班").arg(i % 60),
                           QStringLiteral("11010119900101%1").arg(i % 10000, 4, 10, QChar('0')),
                           QStringLiteral("138%1").arg(i, 8, 10, QChar('0')), QStringLiteral("r%1@example.org").arg(i),
                           QStringLiteral("某市某路%1号").arg(i)});
    }
    source->exec(QStringLiteral("COMMIT"));
    return source;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString connection = option(args, QStringLiteral("--connection"));
    const int readers = option(args, QStringLiteral("--readers"), QStringLiteral("50000")).toInt();
    const int runs = option(args, QStringLiteral("--runs"), QStringLiteral("3")).toInt();
    QTextStream out(stdout);
    // Without a target connection, the usage goes to stderr and the exit status is 2, before any
    // source file is made.
    if (connection.isEmpty()) {
        QTextStream(stderr) << "bench_readersync --connection \"<connection string>\" [--readers 50000] [--runs 3]\n";
        return 2;
    }
    // The temporary folder is removed when main returns. `source` is declared after it, so it is
    // destroyed first and the file is closed before its folder goes.
    QTemporaryDir folder;
    QElapsedTimer made;
    made.start();
    auto source = makeSource(folder.filePath(QStringLiteral("source.db")), readers);
    out << "source of " << readers << " readers made in " << made.elapsed() << " ms\n";
    auto target = Database::open(connection);
    out << "target: " << target->dialect().engineName() << '\n';
    // Every run reads the same unchanged source, so the runs after the first meet a target already
    // synchronised from it.
    for (int run = 1; run <= runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        const TReaderSyncResult result = SynchronizeReaders(*target, *source, QStringLiteral("bench"));
        out << "run " << run << ": " << result.readers << " readers, " << result.categories << " categories in "
            << timer.elapsed() << " ms\n";
        out.flush();
    }
    // Peak resident memory covers building the source and all the runs together. It shows -1 where
    // /proc/self/status cannot be read.
    out << "peak memory " << bench::peakMemoryMiB() << " MiB\n";
    return 0;
}
