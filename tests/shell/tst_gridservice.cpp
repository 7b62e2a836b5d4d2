/*
 * Checks the SQL texts GridService derives from a list's builder text (sorting, distinct value
 * lists, footer sums, value captions and column filter conditions) and, on a real database, that
 * filtering through the substring index finds exactly the rows the plain LIKE finds. The builder
 * texts are split on TSQLBuilder::LineBreak, and the tests rely on the layout books() produces:
 * the select first, then the WHERE piece holding the condition and the always-condition, and the
 * ORDER BY piece last. Each database test inserts its own fixture and compares key lists ordered
 * by the key column.
 */
#include "TestDatabase.h"

#include "foundation/Database.h"
#include "foundation/Dialect.h"
#include "foundation/SQLBuilder.h"
#include "shell/GridService.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

using namespace GridService;

// The SQL texts the grid derives from a list's builder text; the column filter's
// contains-texts through the substring indexes on each engine.
class GridServiceTest : public QObject
{
    Q_OBJECT

    static void insertListFixture(Database& db)
    {
        // One book is enough: every copy below points at BookID 1.
        db.exec(QStringLiteral("INSERT INTO Books_tab (BookName) VALUES ('书')"));
        // Barcodes mix upper and lower case, a literal _ and %, digit runs and an empty string
        // that is stored as NULL, so case, wildcards and missing values are all exercised.
        const QStringList barcodes = {"QB-0001", "qb-0012", "A_C", "100%", "", "abc100", "0000", "10%0"};
        for (const QString& barcode : barcodes)
            db.execBound(QStringLiteral("INSERT INTO Copies_tab (BookID, BookBarCode) VALUES (1, ?)"),
                         {barcode.isEmpty() ? QVariant() : QVariant(barcode)});
        const QStringList names = {"王芳", "王芳", "李王", "abc", "ABCD", "芳", "10%王", ""};
        // The other columns are derived from i: for i = 4 they are ReaderInputCode "WF4abc",
        // ReaderCode "R4_01" (4 % 3 is 1) and CardID "C1048"; every input code contains "abc".
        for (int i = 0; i < names.size(); ++i)
            db.execBound(QStringLiteral("INSERT INTO Readers_tab (ReaderName, ReaderInputCode, ReaderCode, CardID) "
                                        "VALUES (?, ?, ?, ?)"),
                         {names[i].isEmpty() ? QVariant() : QVariant(names[i]), QStringLiteral("WF%1abc").arg(i),
                          QStringLiteral("R%1_0%2").arg(i).arg(i % 3), QStringLiteral("C10%1").arg(i * 12)});
    }

    // Runs the select with the condition and returns the key column ascending, so two conditions
    // can be compared row for row.
    static QList<qint64> listKeys(Database& db, const QString& select, const QString& key, const QString& condition)
    {
        QList<qint64> keys;
        QSqlQuery rows = db.exec(select + QStringLiteral(" WHERE ") + condition + QStringLiteral(" ORDER BY ") + key);
        const int column = rows.record().indexOf(key);
        while (rows.next())
            keys.append(rows.value(column).toLongLong());
        return keys;
    }

    static QString books()
    {
        // The arguments are the select, the user condition, the always-condition and the order;
        // the tests below expect this to give three pieces.
        return TSQLBuilder::SQL(QStringLiteral("SELECT BookID, BookName, Author FROM Copies_view"),
                                QStringLiteral("BookName LIKE '%a%'"), QStringLiteral("BookRoom = '一室'"),
                                QStringLiteral("BookID"));
    }

private slots:
    void sortOrderLine_data()
    {
        QTest::addColumn<QList<SortColumn>>("columns");
        QTest::addColumn<QString>("orderLine");
        QTest::newRow("two columns, second descending")
            << QList<SortColumn> {{"BookName", false}, {"Author", true}} << "ORDER BY BookName, Author DESC";
        QTest::newRow("one descending") << QList<SortColumn> {{"BookID", true}} << "ORDER BY BookID DESC";
        QTest::newRow("no sort removes the line") << QList<SortColumn> {} << QString();
    }
    void sortOrderLine()
    {
        QFETCH(QList<SortColumn>, columns);
        QFETCH(QString, orderLine);
        const QStringList lines = SortedSql(books(), columns).split(TSQLBuilder::LineBreak);
        // With no sort columns the ORDER BY piece is dropped entirely, leaving only two pieces.
        if (orderLine.isEmpty()) {
            QCOMPARE(lines.size(), 2);
            QVERIFY(!lines.last().startsWith(TSQLBuilder::OrderByPrefix));
        } else {
            QCOMPARE(lines.last(), orderLine);
        }
        // The condition and the always-condition are untouched by a sort.
        QCOMPARE(lines[1], books().split(TSQLBuilder::LineBreak)[1]);
    }

    void valueListKeepsTheRoomButNotTheUserCondition()
    {
        // The value list selects the column DISTINCT, adds IS NOT NULL, keeps the always-condition
        // but drops the user's LIKE, and orders by the column itself.
        const QStringList lines = ValueListSql(books(), QStringLiteral("Author")).split(TSQLBuilder::LineBreak);
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines[0], QStringLiteral("SELECT DISTINCT Author FROM Copies_view"));
        QVERIFY(lines[1].startsWith(QStringLiteral("WHERE Author IS NOT NULL")));
        QVERIFY(lines[1].endsWith(QStringLiteral("BookRoom = '一室'")));
        QVERIFY(!lines[1].contains(QStringLiteral("LIKE")));
        QCOMPARE(lines[2], QStringLiteral("ORDER BY Author"));
    }

    void footerSumDropsTheOrder()
    {
        // One SUM per column in the order given; the ORDER BY is dropped, the always-condition
        // kept.
        const QString sql = FooterSumSql(books(), {QStringLiteral("TotalCount"), QStringLiteral("BookPrice")});
        QVERIFY(sql.startsWith(QStringLiteral("SELECT SUM(TotalCount), SUM(BookPrice) FROM Copies_view")));
        QVERIFY(!sql.contains(QStringLiteral("ORDER BY")));
        QVERIFY(sql.contains(QStringLiteral("BookRoom = '一室'")));
    }

    void valueTexts_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("type");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("text");
        // A field named Sex in any case maps to 男/女, other booleans to 是/否, and dates lose their
        // time part.
        QTest::newRow("Sex true") << "Sex" << int(ColumnType::Bool) << QVariant(1) << "男";
        QTest::newRow("sex false, any case") << "SEX" << int(ColumnType::Bool) << QVariant(0) << "女";
        QTest::newRow("other boolean") << "IsReturn" << int(ColumnType::Bool) << QVariant(1) << "是";
        QTest::newRow("other boolean false") << "IsLock" << int(ColumnType::Bool) << QVariant(0) << "否";
        QTest::newRow("date") << "RegDate" << int(ColumnType::DateTime)
                              << QVariant(QDateTime(QDate(2024, 3, 1), QTime(0, 0))) << "2024-03-01";
        QTest::newRow("text") << "BookName" << int(ColumnType::Text) << QVariant("书") << "书";
    }
    void valueTexts()
    {
        QFETCH(QString, field);
        QFETCH(int, type);
        QFETCH(QVariant, value);
        QFETCH(QString, text);
        QCOMPARE(ValueText(field, ColumnType(type), value), text);
    }

    void filterConditionQuotesEveryValue_data()
    {
        QTest::addColumn<QList<ColumnFilter>>("filters");
        QTest::addColumn<QString>("condition");
        // A single quote inside a value is doubled.
        QTest::newRow("quote in a value")
            << QList<ColumnFilter> {{"Author", ColumnType::Text, {QStringLiteral("O'Brien")}, {}}}
            << "Author = 'O''Brien'";
        QTest::newRow("several values") << QList<ColumnFilter> {{"BookType",
                                                                 ColumnType::Text,
                                                                 {QStringLiteral("图书"), QStringLiteral("期刊")},
                                                                 {}}}
                                        << "BookType IN ('图书', '期刊')";
        // In a contains-text, % and _ are escaped with ! and the condition declares ESCAPE '!',
        // then wrapped in % on both sides.
        QTest::newRow("literal percent in contains")
            << QList<ColumnFilter> {{"BookName", ColumnType::Text, {}, QStringLiteral("50%_")}}
            << "BookName LIKE '%50!%!_%' ESCAPE '!'";
        QTest::newRow("boolean and date")
            << QList<ColumnFilter> {{"IsReturn", ColumnType::Bool, {true}, {}},
                                    {"LoanDate", ColumnType::DateTime, {QDate(2024, 1, 2)}, {}}}
            << "IsReturn = 1 AND LoanDate = '2024-01-02'";
        // A filter with neither values nor contains-text produces an empty condition.
        QTest::newRow("empty filter") << QList<ColumnFilter> {{"Author", ColumnType::Text, {}, {}}} << QString();
    }
    void filterConditionQuotesEveryValue()
    {
        QFETCH(QList<ColumnFilter>, filters);
        QFETCH(QString, condition);
        SqliteDialect dialect;
        QCOMPARE(FilterCondition(dialect, filters), condition);
    }

    // The copy list (a join) and the reader list (a view) filtered by the index find
    // exactly the rows and the count of the plain LIKE.
    void containsFilterEqualsTheScan()
    {
        auto test = TestDatabase::create();
        Database& db = test->db();
        insertListFixture(db);
        struct List
        {
            QString select;
            QString key;
            QString table;
            QStringList columns;
        };
        // Each list names its select, its key column, the table whose index FilterCondition is
        // given, and the text columns tried.
        const QList<List> lists = {
            {db.dialect().copyListSelect(), "CopyID", "Copies_tab", {"BookBarCode"}},
            {"SELECT * FROM Readers_view",
             "ReaderID",
             "Readers_tab",
             {"ReaderName", "ReaderInputCode", "ReaderCode", "CardID"}},
        };
        // Mixed case, digits, CJK, % and _ in 12 texts over 5 columns: 60 comparisons.
        const QStringList texts = {"abc", "ABC", "0001", "100", "12", "0", "王", "王芳", "10%", "%", "a_c", "_0"};
        int found = 0;
        for (const List& list : lists) {
            for (const QString& column : list.columns) {
                for (const QString& text : texts) {
                    const QList<ColumnFilter> filters = {{column, ColumnType::Text, {}, text}};
                    const QString scan = FilterCondition(db.dialect(), filters);
                    // Passing the table name yields the indexed form; without it the condition is
                    // the plain scan.
                    const QString indexed = FilterCondition(db.dialect(), filters, list.table);
                    const QString what = column + " contains " + text;
                    // For "abc" the two texts must differ, proving the index path is actually
                    // taken.
                    if (text == QLatin1String("abc"))
                        QVERIFY2(indexed != scan, qPrintable(what)); // the index narrows it
                    const QList<qint64> expected = listKeys(db, list.select, list.key, scan);
                    QVERIFY2(listKeys(db, list.select, list.key, indexed) == expected, qPrintable(what));
                    // Wrapping the indexed condition in the dialect's count query must give the
                    // same number of rows.
                    const QString counted = db.dialect().countSql(list.select + QStringLiteral(" WHERE ") + indexed);
                    QCOMPARE(db.scalar(counted).toLongLong(), qint64(expected.size()));
                    found += expected.isEmpty() ? 0 : 1;
                }
            }
        }
        // found counts combinations that match at least one row; more than 20 of the 60 must, so
        // the equality checks are not passing only on empty results.
        QVERIFY(found > 20); // the fixture answers many of them
    }
};

QTEST_GUILESS_MAIN(GridServiceTest)
#include "tst_gridservice.moc"
