// "Contains" searches on a large library through the substring indexes, beside the plain
// LIKE scan and beside the engine's own client running the indexed statement: first screen
// (the first page of a list, ordered by key) and exact count per kind of query; the cost of
// inserting and updating a title with the indexes kept in step; the size of the indexes.
//
//   bench_search --connection "<connection string>" [--runs 5] [--scan 0|1] [--clients 0|1]
//                [--writes 200]
// --writes inserts, updates and deletes again that many titles (use a copy of the library).

#include "../support/BenchSupport.h"

#include "foundation/Database.h"
#include "foundation/Dialect.h"
#include "foundation/Errors.h"
#include "foundation/SubstringIndex.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTextStream>
#include <algorithm>

namespace {

// This is the page size given to pageSql for first-screen timings, both in this process and
// through the command-line client.
constexpr int FirstScreenRows = 200; // a grid page

// Describes one benchmarked search: a label for the report, the table, the key the list is ordered
// by, the column searched and the text looked for.
struct Query
{
    QString kind;
    QString table;
    QString key;
    QString column;
    QString text;
};

// The list is built once, on the first call, and measureQueries times its entries in this order.
const QList<Query>& queries()
{
    static const QList<Query> list = {
        {"title, Chinese 1 (common)", "Books_tab", "BookID", "BookName", "鉴"},
        {"title, Chinese 1 (absent)", "Books_tab", "BookID", "BookName", "鑫"},
        {"title, Chinese 2", "Books_tab", "BookID", "BookName", "摄影"},
        {"title, Chinese 2 (absent)", "Books_tab", "BookID", "BookName", "量子"},
        {"title, Chinese 5", "Books_tab", "BookID", "BookName", "诗词鉴赏十"},
        {"title, Chinese 6 (absent)", "Books_tab", "BookID", "BookName", "没有这样的书"},
        {"title, mixed case Latin", "Books_tab", "BookID", "BookName", "Abc"},
        {"author, Chinese 2", "Books_tab", "BookID", "Author", "王芳"},
        {"publisher, Chinese 4", "Books_tab", "BookID", "Publisher", "科学出版"},
        {"input code, Latin 4", "Books_tab", "BookID", "BookInputCode", "SCJS"},
        {"ISBN, digits 8", "Books_tab", "BookID", "ISBNISSN", "12345678"},
        {"ISBN, digits 3", "Books_tab", "BookID", "ISBNISSN", "123"},
        {"barcode, digits 7", "Copies_tab", "CopyID", "BookBarCode", "2345678"},
        {"barcode, digits 4", "Copies_tab", "CopyID", "BookBarCode", "0001"},
        {"reader name, Chinese 2", "Readers_tab", "ReaderID", "ReaderName", "李明"},
        {"reader code, 5", "Readers_tab", "ReaderID", "ReaderCode", "R0012"},
    };
    return list;
}

// Works on a copy, so the caller's list stays unsorted, and returns the upper middle. For example,
// {5, 1, 3, 2} sorts to {1, 2, 3, 5} and index 2 gives 3; an empty list gives 0.
double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values[values.size() / 2];
}

// For a Books_tab query this gives "SELECT * FROM Books_tab WHERE <condition> ORDER BY BookID".
QString listSelect(const Query& query, const QString& condition)
{
    return QStringLiteral("SELECT * FROM %1 WHERE %2 ORDER BY %3").arg(query.table, condition, query.key);
}

// What a list counts: its statement without the order (a sort would only slow the count).
QString countedSelect(const QString& select)
{
    // lastIndexOf finds the list's own trailing ORDER BY even if the condition contains the
    // phrase. If it is absent, the index is -1 and left returns the whole statement.
    return select.left(select.lastIndexOf(QStringLiteral(" ORDER BY ")));
}

double timeFirstScreen(Database& db, const QString& select)
{
    QElapsedTimer timer;
    timer.start();
    // Every column of every row on the page is read, so the time covers fetching the values and
    // not only running the statement.
    QSqlQuery rows = db.exec(db.dialect().pageSql(select, 0, FirstScreenRows));
    const int columns = rows.record().count();
    while (rows.next()) {
        for (int c = 0; c < columns; ++c)
            rows.value(c);
    }
    return timer.nsecsElapsed() / 1e6;
}

double timeCount(Database& db, const QString& select, qint64& count)
{
    QElapsedTimer timer;
    timer.start();
    // `count` is overwritten on each call, so the caller keeps the count from the last run.
    count = db.scalar(db.dialect().countSql(countedSelect(select))).toLongLong();
    return timer.nsecsElapsed() / 1e6;
}

struct Figures
{
    double firstScreen = 0;
    double count = 0;
    qint64 rows = 0;
};

// Each run times the first screen and then the count; the two medians are taken separately. With
// `runs` of 0 both times stay 0 and so does rows.
Figures measure(Database& db, const QString& select, int runs)
{
    QList<double> screens;
    QList<double> counts;
    Figures figures;
    for (int run = 0; run < runs; ++run) {
        screens.append(timeFirstScreen(db, select));
        counts.append(timeCount(db, select, figures.rows));
    }
    figures.firstScreen = median(screens);
    figures.count = median(counts);
    return figures;
}

// The client's own time for `sql` (its timer, not the process start), -1 when unknown.
double clientMs(Database& db, const QString& sql)
{
    QProcess client;
    QRegularExpression timing;
    double scale = 1;
    // The SQLite path feeds the statement to sqlite3 on stdin, with .timer on first. The reported
    // seconds are scaled by 1000 to milliseconds.
    if (db.isFileDatabase()) {
        // The timer reports only for statements read from the input.
        client.start(QStringLiteral("sqlite3"), {db.sql().databaseName()});
        client.write((QStringLiteral(".timer on\n") + sql + QStringLiteral(";\n")).toUtf8());
        client.closeWriteChannel();
        timing.setPattern(QStringLiteral("Run Time: real ([0-9.]+)"));
        scale = 1000;
    } else {
        QSqlDatabase& sqlDb = db.sql();
        // -X skips the startup file and -q keeps psql quiet. The two -c options run in order, so
        // timing is on before `sql` runs. Host, port and user are passed only when the connection
        // sets them.
        QStringList args = {
            QStringLiteral("-X"), QStringLiteral("-q"),          QStringLiteral("-d"), sqlDb.databaseName(),
            QStringLiteral("-c"), QStringLiteral("\\timing on"), QStringLiteral("-c"), sql};
        if (!sqlDb.hostName().isEmpty())
            args << QStringLiteral("-h") << sqlDb.hostName();
        if (sqlDb.port() > 0)
            args << QStringLiteral("-p") << QString::number(sqlDb.port());
        if (!sqlDb.userName().isEmpty())
            args << QStringLiteral("-U") << sqlDb.userName();
        client.start(QStringLiteral("psql"), args);
        timing.setPattern(QStringLiteral("Time: ([0-9.]+) ms"));
    }
    // The wait is at most 600000 ms. Timing out, or a client that fails to start, gives -1.
    if (!client.waitForFinished(600000))
        return -1;
    const QString output = QString::fromUtf8(client.readAllStandardOutput());
    // `best` stays -1 when no timing line matches, for example when the statement fails. When
    // several lines match, the smallest time wins.
    double best = -1;
    for (auto match = timing.globalMatch(output); match.hasNext();) {
        const double ms = match.next().captured(1).toDouble() * scale;
        best = best < 0 ? ms : std::min(best, ms);
    }
    return best;
}

// A failed run's -1 sorts first. With three runs, {-1, 12, 15} gives 12, the lower of the two real
// timings.
double clientMedian(Database& db, const QString& sql, int runs)
{
    QList<double> values;
    for (int run = 0; run < runs; ++run)
        values.append(clientMs(db, sql));
    return median(values);
}

void measureQueries(Database& db, int runs, bool withScan, bool withClients, QTextStream& out)
{
    out << "kind | text | route | rows | first screen ms | count ms | scan first screen ms | scan count ms | "
           "client first screen ms | client count ms\n";
    for (const Query& query : queries()) {
        // The same query is built two ways: with the condition IndexedContainsCondition makes for
        // this table and column, and with a plain LIKE contains condition for comparison.
        const QString indexed = IndexedContainsCondition(db.dialect(), query.table, query.column, query.text);
        const QString scan = Dialect::likeCondition(query.column, query.text, LikeMatch::Contains);
        const Figures fast = measure(db, listSelect(query, indexed), runs);
        Figures slow;
        // The LIKE scan gets a single run regardless of --runs, and the client timings always use
        // three runs.
        if (withScan)
            slow = measure(db, listSelect(query, scan), 1);
        double clientScreen = -1;
        double clientCount = -1;
        if (withClients) {
            const QString select = listSelect(query, indexed);
            clientScreen = clientMedian(db, db.dialect().pageSql(select, 0, FirstScreenRows), 3);
            clientCount = clientMedian(db, db.dialect().countSql(countedSelect(select)), 3);
        }
        // The check compares the count each route returned on its last run, and prints the
        // mismatch line just before that query's row.
        if (withScan && slow.rows != fast.rows)
            out << "MISMATCH: the scan found " << slow.rows << " rows\n";
        // The route column names what ContainsRoute picks for this text. The columns that were
        // skipped show "-".
        out << QStringLiteral("%1 | %2 | %3 | %4 | %5 | %6 | %7 | %8 | %9 | %10\n")
                   .arg(query.kind, query.text,
                        SubstringRouteName(ContainsRoute(db.dialect(), query.table, query.column, query.text)))
                   .arg(fast.rows)
                   .arg(fast.firstScreen, 0, 'f', 1)
                   .arg(fast.count, 0, 'f', 1)
                   .arg(withScan ? QString::number(slow.firstScreen, 'f', 1) : QStringLiteral("-"))
                   .arg(withScan ? QString::number(slow.count, 'f', 1) : QStringLiteral("-"))
                   .arg(withClients ? QString::number(clientScreen, 'f', 1) : QStringLiteral("-"))
                   .arg(withClients ? QString::number(clientCount, 'f', 1) : QStringLiteral("-"));
        out.flush();
    }
}

// Autocommitted single statements, as a save from an editor: median and worst.
void measureWrites(Database& db, int writes, QTextStream& out)
{
    // New keys start 1000 above the current maximum, or at 1000 on an empty table. For example, a
    // maximum of 5000 gives keys 6000 to 6000 + writes - 1.
    const qint64 first =
        db.scalar(QStringLiteral("SELECT COALESCE(MAX(BookID), 0) + 1000 FROM Books_tab")).toLongLong();
    QList<double> inserts;
    QList<double> updates;
    QList<double> deletes;
    QElapsedTimer timer;
    // There are three passes in this order: insert every title, update each of them, then delete
    // each, so the table ends with none of the added rows.
    for (int i = 0; i < writes; ++i) {
        timer.start();
        db.execBound(
            QStringLiteral("INSERT INTO Books_tab (BookID, ISBNISSN, BookName, BookInputCode, Author, Publisher) "
                           "VALUES (?, ?, ?, ?, ?, ?)"),
            {first + i, QStringLiteral("97871%1").arg(i, 8, 10, QLatin1Char('0')),
             QStringLiteral("基准测试书名第%1号（修订本）").arg(i), QStringLiteral("JZCSSMD%1H").arg(i),
             QStringLiteral("测试著者"), QStringLiteral("科学出版社")});
        inserts.append(timer.nsecsElapsed() / 1e6);
    }
    for (int i = 0; i < writes; ++i) {
        timer.start();
        db.execBound(QStringLiteral("UPDATE Books_tab SET BookName = ?, Author = ? WHERE BookID = ?"),
                     {QStringLiteral("改过的基准书名 %1").arg(i), QStringLiteral("另一位著者"), first + i});
        updates.append(timer.nsecsElapsed() / 1e6);
    }
    for (int i = 0; i < writes; ++i) {
        timer.start();
        db.execBound(QStringLiteral("DELETE FROM Books_tab WHERE BookID = ?"), {first + i});
        deletes.append(timer.nsecsElapsed() / 1e6);
    }
    // Each list is taken by copy and sorted. The p99 index is min(size - 1, int(size * 0.99)): 200
    // statements give index 198, one statement gives index 0. main calls this only when writes >
    // 0, so the lists are never empty here.
    const auto line = [&](const char* what, QList<double> values) {
        std::sort(values.begin(), values.end());
        out << QStringLiteral("%1 of a title: median %2 ms, p99 %3 ms (%4 statements, autocommit)\n")
                   .arg(QLatin1String(what))
                   .arg(median(values), 0, 'f', 2)
                   .arg(values[qMin(values.size() - 1, int(values.size() * 0.99))], 0, 'f', 2)
                   .arg(values.size());
    };
    line("insert", inserts);
    line("update of name and author", updates);
    line("delete", deletes);
}

void reportSizes(Database& db, QTextStream& out)
{
    // The SQLite path reads page sizes from dbstat and splits them into substring-index tables and
    // the rest. ESCAPE makes the underscores in the patterns match literally.
    if (db.isFileDatabase()) {
        // dbstat counts the pages of every b-tree, the FTS5 tables' shadow tables included.
        QSqlQuery sizes = db.exec(QStringLiteral(
            "SELECT CASE WHEN name LIKE '%\\_trgm%' ESCAPE '\\' OR name LIKE '%\\_chars%' ESCAPE '\\' "
            "OR name = 'CharPositions_tab' THEN 'substring indexes' ELSE 'everything else' END, SUM(pgsize) "
            "FROM dbstat GROUP BY 1"));
        while (sizes.next())
            out << QStringLiteral("%1: %2 MiB\n")
                       .arg(sizes.value(0).toString())
                       .arg(sizes.value(1).toDouble() / 1048576, 0, 'f', 1);
        // This lists the tables whose names contain _trgm_ or _chars_ one by one, largest first.
        QSqlQuery parts = db.exec(QStringLiteral(
            "SELECT name, SUM(pgsize) FROM dbstat WHERE name LIKE '%\\_trgm\\_%' ESCAPE '\\' OR name LIKE "
            "'%\\_chars\\_%' ESCAPE '\\' GROUP BY name ORDER BY 2 DESC"));
        while (parts.next())
            out << QStringLiteral("  %1: %2 MiB\n")
                       .arg(parts.value(0).toString())
                       .arg(parts.value(1).toDouble() / 1048576, 0, 'f', 1);
        return;
    }
    // The PostgreSQL path sums pg_relation_size over the indexes (relkind 'i') in the current
    // schema whose names end in _trgm or _pairs.
    QSqlQuery sizes = db.exec(QStringLiteral(
        "SELECT c.relname, pg_relation_size(c.oid) FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
        "WHERE n.nspname = current_schema() AND c.relkind = 'i' AND (c.relname LIKE '%\\_trgm' OR c.relname LIKE "
        "'%\\_pairs') ORDER BY 2 DESC"));
    double total = 0;
    while (sizes.next()) {
        total += sizes.value(1).toDouble();
        out << QStringLiteral("  %1: %2 MiB\n")
                   .arg(sizes.value(0).toString())
                   .arg(sizes.value(1).toDouble() / 1048576, 0, 'f', 1);
    }
    // The whole-database figure comes from pg_database_size, so it includes every table and index
    // and not only the ones listed above.
    out << QStringLiteral("substring indexes: %1 MiB; whole database: %2 MiB\n")
               .arg(total / 1048576, 0, 'f', 1)
               .arg(db.scalar(QStringLiteral("SELECT pg_database_size(current_database())")).toDouble() / 1048576, 0,
                    'f', 1);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    const QStringList args = app.arguments();
    const QString connection = bench::option(args, QStringLiteral("--connection"));
    // Without a connection, the usage goes to stderr and the exit status is 2.
    if (connection.isEmpty()) {
        err << "usage: bench_search --connection \"<cs>\" [--runs 5] [--scan 0|1] [--clients 0|1] [--writes n]\n";
        return 2;
    }
    // --runs is raised to at least 1. The scan and the clients stay on unless their option is
    // exactly "0".
    const int runs = qMax(1, bench::option(args, QStringLiteral("--runs"), QStringLiteral("5")).toInt());
    const bool withScan = bench::option(args, QStringLiteral("--scan"), QStringLiteral("1")) != QLatin1String("0");
    const bool withClients = bench::option(args, QStringLiteral("--clients"), QStringLiteral("1")) !=
        QLatin1String("0");
    const int writes = bench::option(args, QStringLiteral("--writes"), QStringLiteral("0")).toInt();
    // An AppError thrown while opening or measuring prints its message and ends with status 1. No
    // other exception type is caught.
    try {
        auto db = Database::open(connection);
        out << "engine " << db->dialect().engineName() << ", median of " << runs << " runs, first screen "
            << FirstScreenRows << " rows\n";
        out << "titles " << db->scalar(QStringLiteral("SELECT COUNT(*) FROM Books_tab")).toLongLong() << ", copies "
            << db->scalar(QStringLiteral("SELECT COUNT(*) FROM Copies_tab")).toLongLong() << ", readers "
            << db->scalar(QStringLiteral("SELECT COUNT(*) FROM Readers_tab")).toLongLong() << '\n';
        measureQueries(*db, runs, withScan, withClients, out);
        // The write test runs only for a positive --writes, which defaults to 0.
        if (writes > 0)
            measureWrites(*db, writes, out);
        reportSizes(*db, out);
    } catch (const AppError& error) {
        err << error.message() << '\n';
        return 1;
    }
    return 0;
}
