/*
 * Tests the paged list model of grid mode and the model over a data set, against a test database
 * seeded once with 1000 titles. Each paged test builds its own PagedQueryModel and gives it a
 * connection, then page size and cache limits, then a query with its key column. It then calls
 * waitForIdle before reading counts or rows, since setQuery returns before anything is read.
 * QSignalSpy counts the opened, countReady, pageLoaded, readFailed and dataChanged signals. Tests
 * that change shared rows or tables undo their changes before returning.
 */
#include "TestDatabase.h"

#include "foundation/BulkInsert.h"
#include "foundation/DataModule.h"
#include "foundation/Errors.h"
#include "foundation/DataSetModel.h"
#include "foundation/PagedQueryModel.h"
#include "foundation/UtilsDB.h"

#include <QSignalSpy>
#include <QtTest>

// The list models: the paged one of grid mode (pages on demand, exact counts, bounded
// memory, answers of replaced queries dropped) and the one over a data set.
class PagedModelTest : public QObject
{
    Q_OBJECT

private:
    // Owns the database for every test of the class; it is released in cleanupTestCase.
    std::unique_ptr<TestDatabase> m_test;
    // Number of seeded titles; the tests expect the i-th inserted title to have BookID i.
    static constexpr int Titles = 1000;

private slots:
    void initTestCase()
    {
        m_test = TestDatabase::create();
        BulkInsert insert(m_test->db(), "Books_tab", {"BookName", "RegDate", "TotalCount"});
        for (int i = 1; i <= Titles; ++i)
            insert.add({QStringLiteral("书%1").arg(i, 4, 10, QChar('0')), QDate(2024, 1, 1).addDays(i % 30), i % 5});
        // Writes any rows still buffered, so every title exists before the first test reads.
        insert.flush();
    }
    void cleanupTestCase() { m_test.reset(); }

    void readsOnlyThePagesAskedFor()
    {
        PagedQueryModel model;
        model.setConnection(&m_test->db());
        model.setPageSize(50);
        model.setMaxCachedPages(3);
        QSignalSpy opened(&model, &PagedQueryModel::opened);
        QSignalSpy counted(&model, &PagedQueryModel::countReady);
        model.setQuery("SELECT * FROM Books_view ORDER BY BookID", "BookID");
        // setQuery reads nothing itself, so the row count stays 0 until the worker answers.
        QCOMPARE(model.rowCount(), 0); // nothing is read on the calling thread
        QVERIFY(model.waitForIdle());
        QCOMPARE(opened.size(), 1);
        QVERIFY(model.countKnown());
        QCOMPARE(model.exactCount(), qint64(Titles));
        QCOMPARE(model.rowCount(), Titles);
        QCOMPARE(counted.size(), 1);
        // Opening leaves only the first page in the cache.
        QCOMPARE(model.cachedPageCount(), 1);
        // The lower-case name is still expected to find BookName.
        const int name = model.fieldIndex("bookname");
        QCOMPARE(model.headerData(name, Qt::Horizontal).toString(), QString("书刊名称"));
        QCOMPARE(model.headerData(model.fieldIndex("RemainCount"), Qt::Horizontal).toString(), QString("剩余册数"));

        // A row whose page is not there paints a placeholder at once; its page follows.
        QSignalSpy loaded(&model, &PagedQueryModel::pageLoaded);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        // Row 999 lies on the last 50-row page (950..999), which is not cached yet. Display shows
        // the placeholder, EditRole gives no value, and the page is requested.
        QCOMPARE(model.data(model.index(Titles - 1, name)).toString(), PagedQueryModel::Placeholder);
        QVERIFY(!model.data(model.index(Titles - 1, name), Qt::EditRole).isValid());
        QTRY_COMPARE(loaded.size(), 1);
        // pageLoaded carries the first and last row of the page: 950 and 999.
        QCOMPARE(loaded.first().at(0).toLongLong(), qint64(Titles - 50));
        QCOMPARE(loaded.first().at(1).toLongLong(), qint64(Titles - 1));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.first().at(0).value<QModelIndex>().row(), Titles - 50);
        QCOMPARE(changed.first().at(1).value<QModelIndex>().row(), Titles - 1);
        QCOMPARE(model.data(model.index(Titles - 1, name)).toString(), QString("书1000"));
        QCOMPARE(model.cachedPageCount(), 2);
        QCOMPARE(model.data(model.index(0, name)).toString(), QString("书0001"));
        // Visits rows 0, 50, …, 950, one on each of the 20 pages. The cache still ends with no
        // more than the three pages allowed.
        for (int row = 0; row < Titles; row += 50)
            QCOMPARE(model.valueNow(row, name).toString(), QStringLiteral("书%1").arg(row + 1, 4, 10, QChar('0')));
        QVERIFY(model.cachedPageCount() <= 3);
        const QVariant date = model.valueNow(0, model.fieldIndex("RegDate"));
        // The raw value keeps its date-time type, while the display role shows only the date.
        QCOMPARE(date.typeId(), int(QMetaType::QDateTime));
        QCOMPARE(model.data(model.index(0, model.fieldIndex("RegDate"))).toString(), QString("2024-01-02"));
    }

    void moneyShowsTwoDecimals()
    {
        // Runs on a second connection, and sets the prices back to NULL at the end so that later
        // tests see the seeded rows.
        auto connection = m_test->openAnother();
        connection->exec("UPDATE Books_tab SET BookPrice = 90.2 WHERE BookID = 1");
        connection->exec("UPDATE Books_tab SET BookPrice = 12 WHERE BookID = 2");
        PagedQueryModel model;
        model.setConnection(connection.get());
        model.setQuery("SELECT BookID, BookPrice, TotalCount FROM Books_tab WHERE BookID <= 3 ORDER BY BookID",
                       "BookID");
        QVERIFY(model.waitForIdle());
        QCOMPARE(model.data(model.index(0, 1)).toString(), QString("90.20"));
        QCOMPARE(model.data(model.index(1, 1)).toString(), QString("12.00"));
        // Title 3 has no price, so its cell shows an empty string rather than 0.00.
        QCOMPARE(model.data(model.index(2, 1)).toString(), QString());
        QCOMPARE(model.data(model.index(1, 2)).toString(), QString("2"));
        // EditRole keeps the unformatted double.
        QCOMPARE(model.data(model.index(0, 1), Qt::EditRole).toDouble(), 90.2);
        connection->exec("UPDATE Books_tab SET BookPrice = NULL WHERE BookID <= 2");
    }

    void aPageThatCannotBeReadIsTriedOncePerQuery()
    {
        Database& db = m_test->db();
        db.exec("CREATE TABLE Doomed_tab (DoomedID INTEGER, Name VARCHAR(20))");
        for (int i = 1; i <= 120; ++i)
            db.exec(QStringLiteral("INSERT INTO Doomed_tab VALUES (%1, 'n%1')").arg(i));
        PagedQueryModel model;
        model.setConnection(&db);
        model.setPageSize(50);
        QSignalSpy failed(&model, &PagedQueryModel::readFailed);
        model.setQuery("SELECT * FROM Doomed_tab", "DoomedID");
        QVERIFY(model.waitForIdle());
        QCOMPARE(model.rowCount(), 120);
        // Dropping the table after the model opened makes every later page read fail.
        db.exec("DROP TABLE Doomed_tab");
        // The same unloaded row is painted 20 times, yet readFailed fires once: a failed page is
        // not read again for the same query.
        for (int paint = 0; paint < 20; ++paint) {
            QCOMPARE(model.data(model.index(119, 1)).toString(), PagedQueryModel::Placeholder);
            QVERIFY(model.waitForIdle());
        }
        QCOMPARE(failed.size(), 1);

        db.exec("CREATE TABLE Doomed_tab (DoomedID INTEGER, Name VARCHAR(20))");
        db.exec("INSERT INTO Doomed_tab VALUES (1, 'n1')");
        // A new query starts clean, so its row is read and no further failure is reported.
        model.setQuery("SELECT * FROM Doomed_tab", "DoomedID");
        QCOMPARE(model.valueNow(0, 1).toString(), QString("n1"));
        QCOMPARE(failed.size(), 1);
        db.exec("DROP TABLE Doomed_tab");
    }

    void pagesOfAnUnorderedSelectFollowTheKey()
    {
        PagedQueryModel model;
        model.setConnection(&m_test->db());
        model.setPageSize(64);
        model.setQuery("SELECT * FROM Books_view", "BookID");
        QVERIFY(model.waitForIdle());
        const int id = model.fieldIndex("BookID");
        // Without an ORDER BY, rows still come in key order: row 777 is BookID 778.
        QCOMPARE(model.valueNow(777, id).toInt(), 778);
        QCOMPARE(model.exactCount(), qint64(Titles));
        // Pages are reached from the nearer end, far ones through their first key; the
        // rows are the same whichever way a page is read.
        for (int pageSize : {64, 8}) {
            model.setPageSize(pageSize);
            for (const char* order : {"", "\r\nORDER BY BookID", "\r\nORDER BY BookID DESC"}) {
                const bool descending = QByteArray(order).endsWith("DESC");
                model.setQuery(QStringLiteral("SELECT * FROM Books_view\r\nWHERE BookID <> 5") + order, "BookID");
                QVERIFY(model.waitForIdle());
                QCOMPARE(model.rowCount(), Titles - 1);
                for (int row :
                     {Titles - 2, Titles - 64, Titles - 65, Titles / 2, Titles / 2 - 1, 700, 300, 960, 4, 3, 0}) {
                    // Worked example: BookID 5 is left out, so ascending positions 0..3 hold ids
                    // 1..4 and position 4 holds 6. Descending row 0 is position 998, which holds
                    // 1000.
                    const int position = descending ? Titles - 2 - row : row; // among the keys in ascending order
                    const int expected = position < 4 ? position + 1 : position + 2;
                    QCOMPARE(model.valueNow(row, id).toInt(), expected);
                }
            }
        }
    }

    // Each row gives the statement, its key, the expected row count and the expected BookID text
    // of the last row. An empty last value selects the check for the distinct list.
    void ownOrdersAndGroupsArePagedAsTheyAre_data()
    {
        // clang-format off
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("lastValue");
        QTest::newRow("builder order on the key") << "SELECT * FROM Books_view\r\nWHERE 1=1\r\nORDER BY BookID" << "BookID" << Titles << "1000";
        QTest::newRow("descending") << "SELECT * FROM Books_view\r\nWHERE 1=1\r\nORDER BY BookID DESC" << "BookID" << Titles << "1";
        QTest::newRow("other order") << "SELECT * FROM Books_view ORDER BY BookName DESC" << "BookID" << Titles << "1";
        QTest::newRow("grouped") << "SELECT COUNT(*) AS N, TotalCount AS BookID FROM Books_tab GROUP BY TotalCount"
                                 << "BookID" << 5 << "4";
        QTest::newRow("distinct") << "SELECT DISTINCT TotalCount FROM Books_tab ORDER BY TotalCount DESC" << "TotalCount" << 5 << "";
        // clang-format on
    }
    void ownOrdersAndGroupsArePagedAsTheyAre()
    {
        QFETCH(QString, sql);
        QFETCH(QString, key);
        QFETCH(int, rows);
        QFETCH(QString, lastValue);
        PagedQueryModel model;
        model.setConnection(&m_test->db());
        // Pages of two rows force several pages even for five rows.
        model.setPageSize(2);
        model.setQuery(sql, key);
        QVERIFY(model.waitForIdle());
        QCOMPARE(model.rowCount(), rows);
        // The distinct list has no BookID column, so its first column is checked at both ends: 4
        // first, 0 last.
        if (lastValue.isEmpty()) {
            QCOMPARE(model.valueNow(0, 0).toInt(), 4);
            QCOMPARE(model.valueNow(4, 0).toInt(), 0);
            return;
        }
        const int id = model.fieldIndex("BookID");
        QCOMPARE(model.valueNow(rows - 1, id).toString(), lastValue);
        // For 1000 rows, row 500 holds 501 in ascending order and 500 in either descending order.
        if (rows == Titles)
            QCOMPARE(model.valueNow(rows / 2, id).toString(),
                     QString::number(lastValue == "1" ? rows / 2 : rows / 2 + 1));
    }

    void shortResultsAreCountedFromTheirOnlyPage()
    {
        PagedQueryModel model;
        model.setConnection(&m_test->db());
        QSignalSpy counted(&model, &PagedQueryModel::countReady);
        model.setQuery("SELECT BookID, BookName FROM Books_tab WHERE BookID <= 7", "BookID");
        QVERIFY(model.waitForIdle());
        QCOMPARE(counted.size(), 1);
        QCOMPARE(model.rowCount(), 7);
        // Once the count is known there is nothing more to fetch.
        QVERIFY(!model.canFetchMore());
        model.setQuery("SELECT BookID, BookName FROM Books_tab WHERE 1 = 0", "BookID");
        QVERIFY(model.waitForIdle());
        QCOMPARE(model.rowCount(), 0);
        // An empty result still reports its columns.
        QCOMPARE(model.columnCount(), 2);
        QCOMPARE(counted.last().first().toLongLong(), qint64(0));

        QSignalSpy failed(&model, &PagedQueryModel::readFailed);
        model.setQuery("SELECT * FROM Nowhere", "NowhereID");
        QVERIFY(model.waitForIdle());
        QVERIFY(failed.size() >= 1);
        QVERIFY(!model.isOpen());
        QCOMPARE(model.rowCount(), 0);
        // An empty key column is refused with AppError.
        QVERIFY_THROWS_EXCEPTION(AppError, model.setQuery("SELECT * FROM Books_tab", QString()));
    }

    // Until the count is known the rows grow page by page as a view scrolls to the end.
    void rowsGrowByFetchMoreUntilCounted()
    {
        PagedQueryModel model;
        model.setConnection(&m_test->db());
        model.setPageSize(100);
        QSignalSpy opened(&model, &PagedQueryModel::opened);
        model.setQuery("SELECT * FROM Books_view ORDER BY BookID", "BookID");
        QTRY_COMPARE(opened.size(), 1);
        // The count may already be in when opened is seen. Otherwise only the first page of 100
        // rows is shown, and fetchMore extends it.
        if (!model.countKnown()) {
            QCOMPARE(model.rowCount(), 100);
            QVERIFY(model.canFetchMore());
            model.fetchMore();
        }
        QVERIFY(model.waitForIdle());
        QCOMPARE(model.rowCount(), Titles);
        QCOMPARE(model.valueNow(150, model.fieldIndex("BookID")).toInt(), 151);
    }

    void dataSetModelFollowsTheDataSet()
    {
        DataSet books("Books", [this]() -> Database& { return m_test->db(); });
        DataSetModel model(&books);
        QCOMPARE(model.rowCount(), 0);
        books.setSQL("SELECT BookID, BookName, RegDate FROM Books_tab WHERE BookID <= 3 ORDER BY BookID");
        books.setUpdateTable("Books_tab", "BookID");
        books.open();
        // Opening the data set fills the model without any call on the model.
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(model.columnCount(), 3);
        QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QString("书刊名称"));
        QCOMPARE(model.data(model.index(0, 2)).toString(), QString("2024-01-02"));

        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        books.edit();
        books.fieldByName("BookName").setValue("改名");
        books.post();
        // Posting an edit of one record signals a single dataChanged.
        QCOMPARE(changed.size(), 1);
        QCOMPARE(model.data(model.index(0, 1)).toString(), QString("改名"));
        books.append();
        books.fieldByName("BookName").setValue("新书");
        books.post();
        QCOMPARE(model.rowCount(), 4);
        books.setFilter([](const DataSet& ds, const QVariantList& values) {
            return ds.valueIn(values, "BookName").toString() == "新书";
        });
        // The filter is applied to the rows the model shows: only the appended title is left.
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(model.data(model.index(0, 1)).toString(), QString("新书"));
        books.remove();
        QCOMPARE(model.rowCount(), 0);
        books.close();
        // Closing the data set also takes away the model's columns.
        QCOMPARE(model.columnCount(), 0);
    }

    void modelMayBeDestroyedWhileReading()
    {
        auto model = std::make_unique<PagedQueryModel>();
        model->setConnection(&m_test->db());
        model->setPageSize(10);
        model->setQuery("SELECT * FROM Books_view", "BookID");
        // Asking for a cell starts a page read, so a read is in flight when the model is
        // destroyed.
        model->data(model->index(0, 0));
        model.reset(); // joins its worker; answers already queued find no model
        // Lets any queued answers be delivered after the model is gone; the test passes if nothing
        // fails.
        QTest::qWait(50);
    }
};

QTEST_GUILESS_MAIN(PagedModelTest)
#include "tst_datasetmodel.moc"
