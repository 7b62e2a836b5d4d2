/*
 * Checks that the indexed substring conditions return exactly what the plain LIKE conditions
 * return. insertFixture fills Books_tab, Copies_tab and Readers_tab with duplicates, NULLs, many
 * scripts and LIKE specials. compareWithScan runs every query on every searched column both ways
 * and compares keys and counts. indexedSearchEqualsTheScan repeats that after updates and deletes.
 * routes checks which path ContainsRoute chooses for each dialect without a database, and
 * planReadsTheIndex asks each engine's planner whether the index is read.
 */
#include "TestDatabase.h"

#include "foundation/Database.h"
#include "foundation/Dialect.h"
#include "foundation/SubstringIndex.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

// Lets SubstringRoute serve as a QTest data column, for QFETCH and QCOMPARE.
Q_DECLARE_METATYPE(SubstringRoute)

// The substring indexes only narrow a search: over texts with ties, NULLs, every script
// and every character LIKE treats specially, the indexed condition finds exactly the rows
// and the count of the plain LIKE scan, on each engine, also after the rows change.
class SubstringSearchTest : public QObject
{
    Q_OBJECT

private:
    // A searched column, with its table and the integer key used to order and compare rows.
    struct Column
    {
        QString table;
        QString key;
        QString column;
    };

    // The eight columns compareWithScan walks; each query runs on each of them.
    static QList<Column> searchedColumns()
    {
        return {{"Books_tab", "BookID", "BookName"},       {"Books_tab", "BookID", "Author"},
                {"Books_tab", "BookID", "Publisher"},      {"Books_tab", "BookID", "ISBNISSN"},
                {"Books_tab", "BookID", "BookInputCode"},  {"Copies_tab", "CopyID", "BookBarCode"},
                {"Readers_tab", "ReaderID", "ReaderName"}, {"Readers_tab", "ReaderID", "ReaderCode"}};
    }

    // Latin, Chinese of one, two and five characters, digits, the LIKE specials and the
    // quote typed, mixed case, accented letters, blanks.
    static QStringList queries()
    {
        // Several queries hit texts stored twice, so ties and repeated rows are compared too.
        return {"abc",  "ABC",    "aBc",  "ab",   "A",         "x",     "红",      "红楼",     "红楼梦研究", "楼梦",
                "研究", "梦研",   "978",  "0",    "12",        "100%",  "%",       "_",        "a_c",        "!",
                "!!",   "'",      "O'Br", "\\",   "C:\\T",     "é",     "É",       "Éc",       "éclair",     "ÉCLAIR",
                "ü",    "Müller", " ",    "  ",   "（第2版）", "第2版", "C++程序", "程序设计", "王",         "王芳",
                "ΑΒΓ",  "αβγ",    "𠀋",   "𠀋𠀌", "QB-0",      "qb-00", "-",       "李明明明"};
    }

    static void insertFixture(Database& db)
    {
        // Duplicates such as the first pair, a single blank, and a final empty string that is
        // still inserted as text, not NULL.
        const QStringList names = {
            "红楼梦研究",  "红楼梦研究",
            "研究红楼梦",  "红",
            "楼红",        "红 楼",
            "ABC 入门",    "abc入门",
            "xAbCx",       "a_c 与 abc",
            "100% 纯",     "百分之100",
            "%",           "_",
            "!",           "!!惊叹",
            "O'Brien 传",  "C:\\Temp 指南",
            "Éclair",      "éclair",
            "ÉCLAIR",      "Müller",
            "MÜLLER",      " ",
            "  双空格  ",  "计算机（第2版）",
            "第2版",       "C++程序设计",
            "c++程序设计", "ΑΒΓ",
            "αβγ",         "𠀋𠀌 扩展",
            "李明明明",    "",
        };
        for (int i = 0; i < names.size(); ++i) {
            // Author cycles over three cases: i % 3 == 0 gives 王芳, 1 gives O'Brien, 2 gives NULL.
            const QString author = i % 3 == 0 ? QStringLiteral("王芳")
                : i % 3 == 1                  ? QStringLiteral("O'Brien")
                                              : QString();
            // Values are bound, not quoted. Publisher is NULL when i % 4 == 0. ISBNISSN pads i *
            // 37 to five digits: i = 2 gives 74, so "9787100074". BookInputCode exists only for
            // odd i, for example "HLM3".
            db.execBound(QStringLiteral("INSERT INTO Books_tab (BookName, Author, Publisher, ISBNISSN, BookInputCode) "
                                        "VALUES (?, ?, ?, ?, ?)"),
                         {names[i], author.isEmpty() ? QVariant() : QVariant(author),
                          i % 4 == 0 ? QVariant() : QVariant(QStringLiteral("科学出版社")),
                          QStringLiteral("97871%1").arg(i * 37, 5, 10, QLatin1Char('0')),
                          i % 2 ? QVariant(QStringLiteral("HLM%1").arg(i)) : QVariant()});
        }
        // A row whose BookName is NULL, which neither condition may return.
        db.exec(QStringLiteral("INSERT INTO Books_tab (BookName) VALUES (NULL)"));
        // The empty entry is stored as NULL.
        const QStringList barcodes = {"QB-0001", "qb-0002", "A_C", "100%", "", "O'B\\1", "0000"};
        for (int i = 0; i < barcodes.size(); ++i)
            db.execBound(QStringLiteral("INSERT INTO Copies_tab (BookID, BookBarCode) VALUES (1, ?)"),
                         {barcodes[i].isEmpty() ? QVariant() : QVariant(barcodes[i])});
        const QStringList readers = {"王芳", "王芳", "李明明明", "Müller", "abc", "O'Brien", "红楼"};
        for (int i = 0; i < readers.size(); ++i)
            db.execBound(QStringLiteral("INSERT INTO Readers_tab (ReaderName, ReaderCode) VALUES (?, ?)"),
                         {readers[i], i == 2 ? QVariant() : QVariant(QStringLiteral("R%1_%1").arg(i))});
    }

    // Ordered by key, so the results of two conditions compare element by element.
    static QList<qint64> keys(Database& db, const Column& column, const QString& condition)
    {
        QList<qint64> found;
        QSqlQuery rows = db.exec(
            QStringLiteral("SELECT %1 FROM %2 WHERE %3 ORDER BY %1").arg(column.key, column.table, condition));
        while (rows.next())
            found.append(rows.value(0).toLongLong());
        return found;
    }

    // Compared on its own, so the indexed condition is also checked inside COUNT(*).
    static qint64 count(Database& db, const Column& column, const QString& condition)
    {
        return db.scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(column.table, condition)).toLongLong();
    }

    // Every query on every column, typed literally and as a pattern with its wildcards.
    static void compareWithScan(Database& db)
    {
        const Dialect& dialect = db.dialect();
        int matched = 0;
        for (const Column& column : searchedColumns()) {
            for (const QString& text : queries()) {
                // The plain LIKE scan is the reference both conditions must agree with.
                const QString scan = Dialect::likeCondition(column.column, text, LikeMatch::Contains);
                const QString indexed = IndexedContainsCondition(dialect, column.table, column.column, text);
                const QList<qint64> expected = keys(db, column, scan);
                QVERIFY2(keys(db, column, indexed) == expected, qPrintable(column.column + " contains " + text));
                QCOMPARE(count(db, column, indexed), qint64(expected.size()));
                // Counts queries that found at least one row in some column, for the check after
                // the loops.
                matched += expected.isEmpty() ? 0 : 1;

                // The same text as a pattern, so its own '%' and '_' act as wildcards on both
                // sides.
                const QString pattern = '%' + text + '%';
                const QString patternScan = Dialect::likePatternCondition(column.column, pattern);
                const QString patternIndexed = IndexedPatternCondition(dialect, column.table, column.column, pattern);
                QVERIFY2(keys(db, column, patternIndexed) == keys(db, column, patternScan),
                         qPrintable(column.column + " like " + pattern));
                QCOMPARE(count(db, column, patternIndexed), count(db, column, patternScan));
            }
        }
        QVERIFY(matched > 60); // the fixture answers most queries somewhere
    }

private slots:
    void indexedSearchEqualsTheScan()
    {
        auto test = TestDatabase::create();
        Database& db = test->db();
        insertFixture(db);
        compareWithScan(db);

        // The indexes follow inserts, updates (of the text and of the key) and deletes.
        db.exec(QStringLiteral("UPDATE Books_tab SET BookName = '楼梦研究 abc' WHERE BookName = '红'"));
        db.exec(QStringLiteral("UPDATE Books_tab SET Author = NULL, Publisher = 'Éclair 出版' WHERE Author = '王芳'"));
        // Touches a column outside the indexes; the index must stay consistent anyway.
        db.exec(QStringLiteral("UPDATE Books_tab SET LoanCount = 1"));
        // Changes the key itself, which the indexes must carry over.
        db.exec(QStringLiteral("UPDATE Books_tab SET BookID = BookID + 1000 WHERE BookName LIKE '%红楼%'"));
        db.exec(QStringLiteral("DELETE FROM Books_tab WHERE BookName LIKE '%abc%'"));
        db.exec(QStringLiteral("UPDATE Copies_tab SET BookBarCode = 'ZQB-0009' WHERE BookBarCode = 'QB-0001'"));
        db.exec(QStringLiteral("DELETE FROM Readers_tab WHERE ReaderName = 'abc'"));
        db.exec(QStringLiteral("UPDATE Readers_tab SET ReaderName = '红楼梦研究' WHERE ReaderName = 'Müller'"));
        compareWithScan(db);
        // Inserting 'integrity-check' into an FTS5 table's own-named column runs SQLite's FTS5
        // integrity check.
        if (db.isFileDatabase()) {
            // The trigram tables agree with the text they read from (an error otherwise).
            for (const QString& table : {"Books_trgm", "Copies_trgm", "Readers_trgm"})
                db.exec(QStringLiteral("INSERT INTO %1 (%1) VALUES ('integrity-check')").arg(table));
        }
    }

    void routes_data()
    {
        QTest::addColumn<bool>("fileDatabase");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("text");
        QTest::addColumn<SubstringRoute>("route");
        const auto scan = SubstringRoute::Scan;
        const auto trigrams = SubstringRoute::Trigrams;
        // Pairs of characters, used below for short and non-ASCII text.
        const auto pairs = SubstringRoute::CharacterPairs;
        // clang-format off
        // File engine: trigrams from three characters of any script; shorter Chinese and
        // ASCII through the character tokens of the name columns.
        QTest::newRow("file, Latin") << true << "BookName" << "abc" << trigrams;
        QTest::newRow("file, Chinese 5") << true << "BookName" << "红楼梦研究" << trigrams;
        QTest::newRow("file, Chinese 1") << true << "BookName" << "红" << pairs;
        QTest::newRow("file, Chinese 2") << true << "Author" << "王芳" << pairs;
        QTest::newRow("file, accented 2") << true << "BookName" << "éc" << pairs; // the 'c'
        QTest::newRow("file, accent alone") << true << "BookName" << "é" << scan;
        QTest::newRow("file, signs alone") << true << "BookName" << "（）" << scan;
        // Two characters in a code column fall back to the scan.
        QTest::newRow("file, code, 2") << true << "ISBNISSN" << "97" << scan;
        QTest::newRow("file, barcode") << true << "BookBarCode" << "0001" << trigrams;
        // No indexed table lists Keywords, so the lookup below falls back to Books_tab.
        QTest::newRow("file, not indexed") << true << "Keywords" << "红楼梦" << scan;
        // Server: pg_trgm for three ASCII letters or digits in a row; the pairs otherwise.
        QTest::newRow("server, Latin") << false << "BookName" << "abc" << trigrams;
        QTest::newRow("server, Chinese 5") << false << "BookName" << "红楼梦研究" << pairs;
        QTest::newRow("server, Chinese 1") << false << "Publisher" << "科" << pairs;
        QTest::newRow("server, mixed") << false << "BookName" << "C++程序" << pairs;
        QTest::newRow("server, accented") << false << "BookName" << "Éclair" << trigrams; // "clair"
        // The code column has no pair route on the server, so Chinese text is scanned.
        QTest::newRow("server, code, Chinese") << false << "ISBNISSN" << "红楼梦" << scan;
        QTest::newRow("server, barcode") << false << "BookBarCode" << "0001" << trigrams;
        QTest::newRow("server, reader") << false << "ReaderName" << "王" << pairs;
        // clang-format on
    }

    void routes()
    {
        QFETCH(bool, fileDatabase);
        QFETCH(QString, column);
        QFETCH(QString, text);
        QFETCH(SubstringRoute, route);
        // Both dialects are built directly; choosing a route needs no connection.
        SqliteDialect file;
        PostgresDialect server;
        const Dialect& dialect = fileDatabase ? static_cast<const Dialect&>(file) : server;
        const SubstringIndexedTable* table = nullptr;
        // Takes the last indexed table listing the column; none leaves table null.
        for (const SubstringIndexedTable& indexed : SubstringIndexedTables()) {
            if (indexed.columns.contains(column))
                table = &indexed;
        }
        const QString tableName = table ? table->table : QStringLiteral("Books_tab");
        QCOMPARE(ContainsRoute(dialect, tableName, column, text), route);
    }

    // The engine really reads the index (with a sequential scan ruled out on the server,
    // whose planner would rather scan the few rows of a test).
    void planReadsTheIndex()
    {
        auto test = TestDatabase::create();
        Database& db = test->db();
        insertFixture(db);
        // Each engine has its own plan statement.
        const QString prefix = db.isFileDatabase() ? QStringLiteral("EXPLAIN QUERY PLAN ") : QStringLiteral("EXPLAIN ");
        if (!db.isFileDatabase())
            db.exec(QStringLiteral("SET enable_seqscan = off"));
        for (const QString& text :
             {QStringLiteral("红"), QStringLiteral("红楼"), QStringLiteral("abc"), QStringLiteral("红楼梦研究")}) {
            QSqlQuery plan = db.exec(prefix + QStringLiteral("SELECT BookID FROM Books_tab WHERE ") +
                                     IndexedContainsCondition(db.dialect(), "Books_tab", "BookName", text));
            QString planText;
            while (plan.next())
                planText += plan.value(plan.record().count() - 1).toString() + '\n';
            // Case-insensitive search, so "Bitmap Index Scan" also contains the server marker.
            const QString index = db.isFileDatabase() ? QStringLiteral("VIRTUAL TABLE") : QStringLiteral("Index Scan");
            QVERIFY2(planText.contains(index, Qt::CaseInsensitive), qPrintable(text + ":\n" + planText));
        }
    }
};

QTEST_GUILESS_MAIN(SubstringSearchTest)
#include "tst_substringsearch.moc"
