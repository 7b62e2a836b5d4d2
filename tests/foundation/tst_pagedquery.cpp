#include "TestDatabase.h"

#include "foundation/BulkInsert.h"
#include "foundation/Database.h"
#include "foundation/PagedQueryModel.h"

#include <QDir>
#include <QSet>
#include <QSignalSpy>
#include <QtTest>

// Grid-mode pages that fit together whatever the list's order and joins, and reads that
// never pile up: one worker per list, superseded reads dropped or interrupted.
class PagedQueryTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestDatabase> m_test;
    static constexpr int Titles = 20000;
    static constexpr int CopiedTitles = 200; // the first titles, three copies each

    // Every row of the model, read page by page as a view scrolling down would.
    static QList<QVariantList> readAll(PagedQueryModel& model, const QStringList& columns)
    {
        [&] { QVERIFY(model.waitForIdle()); }();
        QList<int> indexes;
        for (const QString& column : columns)
            indexes.append(model.fieldIndex(column));
        QList<QVariantList> rows;
        for (int row = 0; row < model.rowCount(); ++row) {
            if (!model.isRowLoaded(row))
                model.valueNow(row, 0);
            QVariantList values;
            for (int index : indexes)
                values.append(model.value(row, index));
            rows.append(values);
        }
        return rows;
    }

    static int threadsOfThisProcess()
    {
        return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
    }

    // Statements counting rows for a list, running on the server now.
    int runningCounts()
    {
        if (!m_test->isPostgres())
            return 0;
        return m_test->db()
            .scalar("SELECT COUNT(*) FROM pg_stat_activity WHERE datname = current_database() AND state = 'active' "
                    "AND query LIKE 'SELECT COUNT(*) FROM (%'")
            .toInt();
    }

    // The count of this list compares every title with every other: long enough to be
    // running when the next query replaces it.
    static QString slowList(int variant)
    {
        return QStringLiteral("SELECT BookID, BookName FROM Books_tab WHERE BookID <> %1 AND (SELECT COUNT(*) FROM "
                              "Books_tab Other WHERE Other.TotalCount <= Books_tab.TotalCount) > 0")
            .arg(-variant);
    }

private slots:
    void initTestCase()
    {
        m_test = TestDatabase::create();
        const QVariantList types {QVariant(), QStringLiteral("图书"), QStringLiteral("期刊"), QStringLiteral("光盘")};
        BulkInsert books(m_test->db(), "Books_tab", {"BookName", "BookType", "TotalCount"});
        for (int i = 1; i <= Titles; ++i)
            books.add({QStringLiteral("书%1").arg(i % 97), types[i % types.size()], i <= CopiedTitles ? 3 : i % 5});
        books.flush();
        BulkInsert copies(m_test->db(), "Copies_tab", {"BookID", "BookBarCode"});
        for (int book = 1; book <= CopiedTitles; ++book) {
            for (int n = 1; n <= 3; ++n)
                copies.add({book, QStringLiteral("C%1-%2").arg(book, 5, 10, QChar('0')).arg(n)});
        }
        copies.flush();
        // Statistics let the server read the first page of the slow list below in key order.
        m_test->db().exec("ANALYZE Books_tab");
    }
    void cleanupTestCase() { m_test.reset(); }

    // Many rows share each value of the order: the key breaks the ties, so that a page
    // never repeats or skips a row of its neighbours, and NULLs lead in ascending order
    // and trail in descending order.
    void nonUniqueOrderGivesEveryKeyOnce_data()
    {
        QTest::addColumn<QString>("order");
        QTest::addColumn<bool>("descending");
        QTest::newRow("ascending") << "BookType" << false;
        QTest::newRow("descending") << "BookType DESC" << true;
        QTest::newRow("two columns") << "BookType DESC, TotalCount" << true;
    }
    void nonUniqueOrderGivesEveryKeyOnce()
    {
        QFETCH(QString, order);
        QFETCH(bool, descending);
        PagedQueryModel model;
        model.setConnection(&m_test->db());
        model.setPageSize(500);
        model.setQuery("SELECT * FROM Books_view\r\nWHERE 1=1\r\nORDER BY " + order, "BookID");
        const QList<QVariantList> rows = readAll(model, {"BookID", "BookType"});
        QCOMPARE(rows.size(), Titles);

        QSet<qint64> keys;
        QStringList runs; // the values of the order column, one per run of equal values
        for (const QVariantList& row : rows) {
            keys.insert(row[0].toLongLong());
            const QString type = row[1].isNull() ? QStringLiteral("NULL") : row[1].toString();
            if (runs.isEmpty() || runs.last() != type)
                runs.append(type);
        }
        QCOMPARE(keys.size(), Titles);
        QCOMPARE(runs.size(), 4); // each value in one run
        QCOMPARE(descending ? runs.last() : runs.first(), QString("NULL"));
        if (order == "BookType") {
            for (qsizetype i = 1; i < rows.size(); ++i) {
                if (rows[i][1] == rows[i - 1][1])
                    QVERIFY(rows[i][0].toLongLong() > rows[i - 1][0].toLongLong());
            }
        }
    }

    // Lists over joins and sub-selects: the key names the row, whatever else the
    // statement has in it.
    void joinsAndSubSelectsGiveEveryRowOnce_data()
    {
        // clang-format off
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("rows");
        const QString titlesWithCopies =
            "SELECT Books_tab.BookID, BookName, CopyID, BookBarCode FROM Books_tab JOIN Copies_tab ON "
            "Copies_tab.BookID = Books_tab.BookID\r\nWHERE 1=1";
        QTest::newRow("one-to-many join") << titlesWithCopies << "CopyID" << 3 * CopiedTitles;
        QTest::newRow("one-to-many join by title") << titlesWithCopies + "\r\nORDER BY BookName DESC" << "CopyID"
                                                   << 3 * CopiedTitles;
        const QString firstCopies = "SELECT Books_tab.BookID, BookName, BookBarCode FROM Books_tab JOIN Copies_tab ON "
                                    "Copies_tab.BookID = Books_tab.BookID\r\nWHERE BookBarCode LIKE '%-1'";
        QTest::newRow("key in both joined tables") << firstCopies << "BookID" << CopiedTitles;
        QTest::newRow("key in both joined tables, descending") << firstCopies + "\r\nORDER BY BookID DESC" << "BookID"
                                                               << CopiedTitles;
        QTest::newRow("order on a column of both tables")
            << "SELECT Copies_tab.CopyID, Copies_tab.BookID, BookName FROM Copies_tab JOIN Books_tab ON "
               "Books_tab.BookID = Copies_tab.BookID\r\nWHERE 1=1\r\nORDER BY BookID DESC"
            << "CopyID" << 3 * CopiedTitles;
        QTest::newRow("correlated sub-select")
            << "SELECT BookID, BookName, (SELECT COUNT(*) FROM Copies_tab WHERE Copies_tab.BookID = Books_tab.BookID) "
               "AS Copies FROM Books_tab\r\nWHERE BookID <= 400\r\nORDER BY Copies DESC"
            << "BookID" << 400;
        // clang-format on
    }
    void joinsAndSubSelectsGiveEveryRowOnce()
    {
        QFETCH(QString, sql);
        QFETCH(QString, key);
        QFETCH(int, rows);
        PagedQueryModel model;
        model.setConnection(&m_test->db());
        model.setPageSize(7);
        QSignalSpy failed(&model, &PagedQueryModel::readFailed);
        model.setQuery(sql, key);
        const QList<QVariantList> read = readAll(model, {key, "BookID"});
        QCOMPARE(failed.size(), 0);
        QCOMPARE(read.size(), rows);
        QSet<qint64> keys;
        for (const QVariantList& row : read)
            keys.insert(row[0].toLongLong());
        QCOMPARE(keys.size(), rows);
        if (sql.endsWith("ORDER BY BookID DESC")) {
            for (qsizetype i = 1; i < read.size(); ++i)
                QVERIFY(read[i][1].toLongLong() <= read[i - 1][1].toLongLong());
        }
        if (sql.endsWith("ORDER BY Copies DESC")) {
            const int copies = model.fieldIndex("Copies");
            QCOMPARE(model.valueNow(CopiedTitles - 1, copies).toInt(), 3);
            QCOMPARE(model.valueNow(CopiedTitles, copies).toInt(), 0);
        }
    }

    // Typing a search text quickly: each keystroke's query replaces the last. However
    // many queries were set, one worker reads for the list and at most one count runs;
    // the count of the last query is not held up by the replaced ones.
    void quickQueriesLeaveOneCountRunning()
    {
        const int threadsBefore = threadsOfThisProcess();
        PagedQueryModel model;
        model.setConnection(&m_test->db());
        model.setPageSize(20);
        QSignalSpy opened(&model, &PagedQueryModel::opened);
        QSignalSpy counted(&model, &PagedQueryModel::countReady);
        for (int keystroke = 1; keystroke < 15; ++keystroke) {
            model.setQuery(slowList(keystroke), "BookID");
            QVERIFY(opened.wait(20000)); // the count of this query starts now
            QVERIFY(threadsOfThisProcess() <= threadsBefore + 1);
            QVERIFY(runningCounts() <= 1);
        }
        model.setQuery("SELECT BookID, BookName FROM Books_tab", "BookID");
        QVERIFY(runningCounts() <= 1);
        QTRY_COMPARE_WITH_TIMEOUT(counted.size(), 1, 20000);
        QCOMPARE(counted.first().first().toLongLong(), qint64(Titles));
        QCOMPARE(model.rowCount(), Titles);
        QTRY_COMPARE(runningCounts(), 0);
        QVERIFY(threadsOfThisProcess() <= threadsBefore + 1);
    }

    // A list closed while its count runs stops the count and its worker.
    void destroyingTheModelStopsItsReads()
    {
        const int threadsBefore = threadsOfThisProcess();
        auto model = std::make_unique<PagedQueryModel>();
        model->setConnection(&m_test->db());
        QSignalSpy opened(model.get(), &PagedQueryModel::opened);
        model->setQuery(slowList(0), "BookID");
        QVERIFY(opened.wait(20000));
        QTRY_COMPARE(runningCounts(), m_test->isPostgres() ? 1 : 0);
        model.reset();
        QTRY_VERIFY(threadsOfThisProcess() <= threadsBefore); // a joined thread may linger a moment
        QTRY_COMPARE(runningCounts(), 0);
    }
};

QTEST_GUILESS_MAIN(PagedQueryTest)
#include "tst_pagedquery.moc"
