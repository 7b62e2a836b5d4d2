/*
 * Runs the WHERE text built by TFilterConditions on the test database's engine and compares the
 * books it finds. The book table is emptied and refilled once. Each data row describes the fields
 * from an empty result of the list SELECT, adds its conditions and compares sorted name lists, so
 * the field types are the ones the engine reports. Further tests apply the filter through
 * TSQLBuilder with an always-condition, and on a boolean column of the readers table.
 */
#include "TestDatabase.h"

#include "foundation/DataSet.h"
#include "foundation/Dialect.h"
#include "foundation/SQLBuilder.h"
#include "shell/FilterConditions.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

using Conditions = QList<std::tuple<int, QString, int, QString>>; // connector, field, operator, value
// Lets QTest::addColumn and QFETCH keep the condition list in a QVariant.
Q_DECLARE_METATYPE(Conditions)

// Conditions of the query dialog run on the engine against the books they should find.
class FilterDatabaseTest : public QObject
{
    Q_OBJECT

private:
    // Held for the whole test case and released in cleanupTestCase.
    std::unique_ptr<TestDatabase> m_test;
    QString m_select;

    QStringList namesWhere(const QString& filter)
    {
        // The list SELECT becomes a derived table so that the filter's bare column names,
        // including the computed RemainCount, resolve against its output.
        QSqlQuery query = m_test->db().exec("SELECT BookName FROM (" + m_select + ") books WHERE " + filter);
        QStringList names;
        while (query.next())
            names << query.value(0).toString();
        names.sort(); // the engines collate differently; the set of rows is what counts
        return names;
    }

private slots:
    void initTestCase()
    {
        m_test = TestDatabase::create();
        Database& db = m_test->db();
        // Emptying the table first makes the expected name lists exact, whatever rows the database
        // started with.
        db.exec("DELETE FROM Books_tab");
        // Rows come in near pairs so that each escape matters: 100% against 1000, a_b against axb,
        // C:\temp against C:temp, plus it's for the quote.
        const QList<QVariantList> books = {
            {"abc 入门", "X", 12.5, 3, "2026-03-01"},
            {"xabcx", "Y", 30.0, 0, "2026-03-07"},
            {"100% 纯净", "O'Brien", 8.0, 1, "2026-03-09"},
            {"1000 题", "O'Brien", 8.0, 2, "2026-04-01"},
            {"a_b", "Z", 0.0, 5, "2025-12-31"},
            {"axb", "Z", 15.0, 5, "2026-01-15"},
            {"C:\\temp", "W", 99.0, 1, "2026-02-02"},
            {"C:temp", "W", 99.0, 1, "2026-02-02"},
            {"it's", "X", 1.0, 1, "2026-02-03"},
        };
        for (const QVariantList& book : books)
            db.execBound(
                "INSERT INTO Books_tab (BookName, Author, BookPrice, TotalCount, RegDate) VALUES (?, ?, ?, ?, ?)",
                book);
        // The book list's SELECT; fields described as a list window's data set has them.
        m_select = "SELECT Books_tab.*, COALESCE(TotalCount, 0) - COALESCE(LoanCount, 0) AS RemainCount FROM Books_tab";
    }
    void cleanupTestCase() { m_test.reset(); }

    void conditionsFindTheirRows_data()
    {
        QTest::addColumn<Conditions>("conditions");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("contains or equals") << Conditions {{0, "BookName", 10, "abc"}, {1, "Author", 0, "X"}}
                                            << QStringList {"abc 入门", "it's", "xabcx"};
        QTest::newRow("quote") << Conditions {{0, "Author", 0, "O'Brien"}} << QStringList {"100% 纯净", "1000 题"};
        QTest::newRow("quote in pattern") << Conditions {{0, "BookName", 6, "it'"}} << QStringList {"it's"};
        // 0% must find only 100% 纯净; with % read as a wildcard, 1000 题 would match too.
        QTest::newRow("percent meant literally") << Conditions {{0, "BookName", 10, "0%"}} << QStringList {"100% 纯净"};
        QTest::newRow("underscore meant literally") << Conditions {{0, "BookName", 10, "_"}} << QStringList {"a_b"};
        // Ends with \temp must match C:\temp but not C:temp.
        QTest::newRow("backslash meant literally")
            << Conditions {{0, "BookName", 8, "\\temp"}} << QStringList {"C:\\temp"};
        QTest::newRow("not starts") << Conditions {{0, "BookName", 7, "a"},
                                                   {0, "BookName", 7, "1"},
                                                   {0, "BookName", 7, "C"}}
                                    << QStringList {"it's", "xabcx"};
        // A price above 10 and at most 3 copies keeps 12.5/3, 30/0 and both 99/1 rows; axb costs
        // 15 but has 5 copies.
        QTest::newRow("numbers and") << Conditions {{0, "BookPrice", 2, "10"}, {0, "TotalCount", 5, "3"}}
                                     << QStringList {"C:\\temp", "C:temp", "abc 入门", "xabcx"};
        // Equal 0 must find xabcx, which has 0 copies, and not a_b, whose price is the zero.
        QTest::newRow("zero") << Conditions {{0, "TotalCount", 0, "0"}} << QStringList {"xabcx"};
        // From 2026-03-01 inclusive to before 2026-04-01, so the book registered on 04-01 is left
        // out.
        QTest::newRow("dates") << Conditions {{0, "RegDate", 3, "2026-03-01"}, {0, "RegDate", 4, "2026-04-01"}}
                               << QStringList {"100% 纯净", "abc 入门", "xabcx"};
        QTest::newRow("date equal") << Conditions {{0, "RegDate", 0, "2026-03-07"}} << QStringList {"xabcx"};
        // Joined in list order without parentheses: (a AND b) OR c.
        QTest::newRow("and then or") << Conditions {{0, "Author", 0, "Z"},
                                                    {0, "TotalCount", 0, "5"},
                                                    {1, "Author", 0, "Y"}}
                                     << QStringList {"a_b", "axb", "xabcx"};
    }
    void conditionsFindTheirRows()
    {
        QFETCH(Conditions, conditions);
        QFETCH(QStringList, names);
        // WHERE 1=0 returns no rows but still supplies the column record that DescribeFields
        // reads.
        QSqlQuery empty = m_test->db().exec(m_select + " WHERE 1=0", false);
        TFilterConditions filter;
        filter.setFields(DescribeFields(m_select, QString(), empty.record()), m_test->db().dialect());
        // The connector number is cast straight to the enum: 0 is And, 1 is Or.
        for (const auto& [connector, name, op, value] : conditions) {
            const int index = filter.fieldIndex(name);
            QVERIFY2(index >= 0, qPrintable(name));
            QCOMPARE(filter.add(TFilterConditions::Connector(connector), index, op, value), QString());
        }
        names.sort();
        QCOMPARE(namesWhere(filter.GetFilter()), names);
    }

    // The always-true text from an empty filter returns all nine books.
    void emptyListFindsEveryRow() { QCOMPARE(namesWhere(TFilterConditions().GetFilter()).size(), 9); }

    // As a list window applies it: the condition replaces the list's own, the always-condition
    // (here standing for a book room) still holds, also for an OR at the top and for show-all.
    void appliedWithAnAlwaysCondition()
    {
        // Author = 'Z' is the list's own condition, and Author <> 'Y' is the always-condition.
        const QString list = TSQLBuilder::SQL("SELECT BookName, Author FROM Books_tab", "Author = 'Z'",
                                              "Author <> 'Y'");
        QSqlQuery empty = m_test->db().exec(TSQLBuilder::Where(list, "1=0"), false);
        TFilterConditions filter;
        filter.setFields(DescribeFields(list, QString(), empty.record()), m_test->db().dialect());
        QCOMPARE(filter.add(TFilterConditions::And, 0, TFilterConditions::Contains, "abc"), QString());
        QCOMPARE(filter.add(TFilterConditions::Or, 1, TFilterConditions::Equal, "X"), QString());
        const auto names = [this](const QString& sql) {
            QStringList result;
            for (QSqlQuery query = m_test->db().exec(sql); query.next();)
                result << query.value(0).toString();
            result.sort();
            return result;
        };
        // Contains abc OR Author X would match abc 入门, xabcx and it's, but xabcx is by Y, so the
        // always-condition drops it even with OR at the top.
        QCOMPARE(names(TSQLBuilder::Where(list, filter.GetFilter())), QStringList({"abc 入门", "it's"}));
        filter.clear();
        const QStringList all = names(TSQLBuilder::Where(list, filter.GetFilter()));
        // Nine books minus xabcx leaves 8, so the list's own Author = 'Z' no longer limits the
        // result.
        QCOMPARE(all.size(), 8);
        QVERIFY(!all.contains("xabcx"));
    }

    void booleans()
    {
        Database& db = m_test->db();
        db.execBound("INSERT INTO Readers_tab (ReaderName, Sex) VALUES (?, ?)", {"甲", 1});
        db.execBound("INSERT INTO Readers_tab (ReaderName, Sex) VALUES (?, ?)", {"乙", 0});
        const QString select = "SELECT ReaderName, Sex FROM Readers_tab";
        QSqlQuery empty = db.exec(select + " WHERE 1=0", false);
        TFilterConditions filter;
        filter.setFields(DescribeFields(select, QString(), empty.record()), db.dialect());
        // The engine reports Sex as a boolean column, so the value goes through the yes/no
        // mapping.
        QCOMPARE(filter.fields().at(1).type, ColumnType::Bool);
        QCOMPARE(filter.add(TFilterConditions::And, 1, TFilterConditions::Equal, "否"), QString());
        QCOMPARE(filter.add(TFilterConditions::And, 0, TFilterConditions::StartsWith, "乙"), QString());
        // 否 becomes Sex = 0 and the name must start with 乙, so exactly one reader matches.
        QCOMPARE(db.scalar(select + " WHERE " + filter.GetFilter()).toString(), QString("乙"));
    }
};

QTEST_GUILESS_MAIN(FilterDatabaseTest)
#include "tst_filter_database.moc"
