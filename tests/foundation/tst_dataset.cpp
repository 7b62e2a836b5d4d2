/*
 * Tests the DataSet class on its own, with a fresh test database and installed data module for
 * each test. Each test builds a standalone data set from SQL, optionally names an update table and
 * key, and opens it. It then checks field descriptions and value types, writes to the base table
 * behind a view, and confirms that database errors reach the caller with the edit kept. Further
 * tests cover refusing changes on read-only or unkeyed sets, held changes applied or cancelled as
 * a whole, qualified names for duplicate columns, and locate, filters and bookmarks. Rows are
 * seeded through addBook or raw SQL on the module's connection and checked back with single-value
 * queries.
 */
#include "RecordingPresenter.h"
#include "TestDatabase.h"

#include "foundation/DataModule.h"
#include "foundation/DataSet.h"
#include "foundation/Errors.h"
#include "foundation/UtilsDB.h"

#include <QtTest>

// The data set on each engine: field description, values, posting to the base table,
// held changes, and navigation helpers.
class DataSetTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestDatabase> m_test;
    std::unique_ptr<TDM1> m_dm;

    Database& db() { return m_dm->CodexaConn(); }
    QString scalar(const QString& sql) { return QueryScalar(sql); }

    // Mixes a single quote, backslash, percent, underscore, double quotes and a doubled quote, so
    // posting and locating it show values travel intact instead of being spliced into SQL or taken
    // as wildcards.
    static QString hostile() { return QStringLiteral("O'Re\\il%l_y \"出版\" ''"); }

    // Inserts a title directly with a fixed author, type, price 12.5 and date 2024-01-02;
    // Dialect::quote lets even the hostile name be inserted as a literal.
    void addBook(const QString& name, int total = 0, int onLoan = 0)
    {
        db().exec(QStringLiteral(
                      "INSERT INTO Books_tab (BookName, Author, BookType, TotalCount, LoanCount, BookPrice, RegDate) "
                      "VALUES (%1, '佚名', '图书', %2, %3, 12.5, '2024-01-02')")
                      .arg(Dialect::quote(name))
                      .arg(total)
                      .arg(onLoan));
    }

private slots:
    void init()
    {
        m_test = TestDatabase::create();
        m_dm = InstallDataModule(*m_test);
    }
    void cleanup()
    {
        // DM1 is cleared before the module it points to is destroyed.
        DM1 = nullptr;
        m_dm.reset();
        m_test.reset();
    }

    void describesFieldsFromTheSchema()
    {
        addBook("史记", 3, 1);
        DataSet books("Books", {});
        books.setSQL("SELECT * FROM Books_view");
        books.setUpdateTable("Books_tab", "BookID");
        books.open();
        QCOMPARE(books.updateTable(), QString("Books_tab"));
        QCOMPARE(books.keyFieldName(), QString("BookID"));
        // The lookup ignores case, but name() returns the schema's spelling.
        const DataField name = books.fieldByName("bookname");
        QCOMPARE(name.name(), QString("BookName")); // the schema's spelling on every engine
        QCOMPARE(name.displayLabel(), QString("书刊名称"));
        QVERIFY(!name.def().readOnly);
        // RemainCount comes from the view: read-only and not posted; for 3 in total with 1 on loan
        // it reads 2.
        const DataField remain = books.fieldByName("RemainCount");
        QCOMPARE(remain.displayLabel(), QString("剩余册数"));
        QVERIFY(remain.def().readOnly);
        QVERIFY(!remain.def().posted);
        QVERIFY(books.fieldByName("BookID").def().readOnly);
        QVERIFY(!books.findField("NoSuchField").isValid());
        QVERIFY_THROWS_EXCEPTION(AppError, books.fieldByName("NoSuchField"));

        // One presentation of values on both engines.
        QCOMPARE(books.value("RegDate").typeId(), int(QMetaType::QDateTime));
        QCOMPARE(books.value("RegDate").toDateTime(), QDateTime(QDate(2024, 1, 2), QTime(0, 0)));
        QCOMPARE(books.value("BookPrice").typeId(), int(QMetaType::Double));
        QCOMPARE(books.value("BookPrice").toDouble(), 12.5);
        QCOMPARE(books.value("TotalCount").typeId(), int(QMetaType::Int));
        QCOMPARE(books.value("RemainCount").toInt(), 2);
        QCOMPARE(books.fieldByName("RegDate").asString(), QString("2024-01-02"));
        QVERIFY(books.fieldByName("Memo").isNull());
        QCOMPARE(books.fieldByName("Memo").asString(), QString());
    }

    void postsToTheBaseTableOfAView()
    {
        DataSet books("Books", {});
        books.setSQL("SELECT * FROM Books_view");
        books.setUpdateTable("Books_tab", "BookID");
        books.open();
        QVERIFY(books.isEmpty());
        books.append();
        QCOMPARE(books.state(), DataSetState::Insert);
        books.fieldByName("BookName").setValue(hostile());
        books.fieldByName("Author").setValue("司马迁");
        books.fieldByName("TotalCount").setValue(4);
        books.fieldByName("RegDate").setValue(QDate(2024, 3, 1));
        books.fieldByName("BookPrice").setValue(19.9);
        books.post();
        QCOMPARE(books.state(), DataSetState::Browse);
        QCOMPARE(books.recordCount(), 1);
        // The generated key is read back into the record after the insert.
        const int id = books.value("BookID").toInt();
        QVERIFY(id > 0);
        QCOMPARE(books.value("RemainCount").toInt(), 4); // computed by the view, read back
        QCOMPARE(scalar(QString("SELECT BookName FROM Books_tab WHERE BookID = %1").arg(id)), hostile());
        QCOMPARE(scalar("SELECT RegDate FROM Books_tab"), QString("2024-03-01"));
        QCOMPARE(scalar("SELECT BookPrice FROM Books_tab"), QString("19.9"));

        // Only the changed columns are written: another user's change elsewhere survives.
        db().exec("UPDATE Books_tab SET Keywords = '别人改的'");
        books.edit();
        books.fieldByName("Author").setValue("班固");
        books.post();
        QCOMPARE(scalar("SELECT Author FROM Books_tab"), QString("班固"));
        QCOMPARE(scalar("SELECT Keywords FROM Books_tab"), QString("别人改的"));

        books.edit();
        books.fieldByName("Author").setValue("不保存");
        // oldValue keeps the value from before the edit, and cancel restores it.
        QCOMPARE(books.fieldByName("Author").oldValue().toString(), QString("班固"));
        books.cancel();
        QCOMPARE(books.value("Author").toString(), QString("班固"));

        books.close();
        books.open();
        // The hostile name must match exactly after a fresh open; removing it deletes the
        // base-table row.
        QVERIFY(books.locate("BookName", hostile()));
        books.remove();
        QVERIFY(books.isEmpty());
        QCOMPARE(scalar("SELECT COUNT(*) FROM Books_tab"), QString("0"));
    }

    void databaseErrorsReachTheCallerAndKeepTheEdit()
    {
        DataSet users("Users", {});
        users.setSQL("SELECT * FROM Users_tab");
        users.setUpdateTable("Users_tab", "UserID");
        users.open();
        users.append();
        users.fieldByName("UserCode").setValue("abc");
        // Eleven characters, one more than the column holds: the post throws, stays in Insert,
        // keeps the other values and writes no row.
        users.fieldByName("UserName").setValue(QString(11, QChar(u'名'))); // one more than the column takes
        QVERIFY_THROWS_EXCEPTION(DatabaseError, users.post());
        QCOMPARE(users.state(), DataSetState::Insert);
        QCOMPARE(users.fieldByName("UserCode").asString(), QString("abc"));
        QCOMPARE(scalar("SELECT COUNT(*) FROM Users_tab"), QString("0"));
        users.fieldByName("UserName").setValue("张三");
        users.post();
        QCOMPARE(scalar("SELECT UserName FROM Users_tab"), QString("张三"));

        // The record went away under us: the save fails instead of writing nothing quietly.
        db().exec("DELETE FROM Users_tab");
        users.edit();
        users.fieldByName("UserName").setValue("李四");
        QVERIFY_THROWS_EXCEPTION(DatabaseError, users.post());
        QCOMPARE(users.state(), DataSetState::Edit);
    }

    void readOnlyAndUnkeyedDataSetsRefuseChanges()
    {
        DataSet log("Log", {});
        log.setSQL("SELECT * FROM UserLog_tab");
        log.setReadOnly(true);
        log.open();
        QVERIFY_THROWS_EXCEPTION(AppError, log.append());
        DataSet stats("Stats", {});
        // A grouped query with no update table is read-only without being told; the lower-case
        // lookup still finds Total.
        stats.setSQL("SELECT COUNT(*) AS Total, BookType FROM Books_tab GROUP BY BookType");
        addBook("a");
        stats.open();
        QCOMPARE(stats.fieldByName("total").asInteger(), 1);
        QVERIFY(stats.isReadOnly()); // names no table to post to
        QVERIFY_THROWS_EXCEPTION(AppError, stats.edit());
    }

    void heldChangesApplyTogether()
    {
        addBook("a");
        db().exec(
            "INSERT INTO Copies_tab (BookID, BookBarCode, BookState) VALUES (1, 'C1', '可借'), (1, 'C2', '可借')");
        DataSet copies("Copies", {});
        copies.setSQL("SELECT * FROM Copies_tab WHERE BookID = 1 ORDER BY CopyID");
        copies.setUpdateTable("Copies_tab", "CopyID");
        copies.setCachedUpdates(true);
        copies.open();
        // Held changes: edit C1, delete C2, add C3 and C4; the set shows three records while the
        // database still has two unchanged rows.
        copies.edit();
        copies.fieldByName("BookState").setValue("破损");
        copies.post();
        copies.next();
        copies.remove();
        for (const char* code : {"C3", "C4"}) {
            copies.append();
            copies.fieldByName("BookID").setValue(1);
            copies.fieldByName("BookBarCode").setValue(code);
            copies.post();
        }
        QVERIFY(copies.updatesPending());
        QCOMPARE(copies.recordCount(), 3);
        QCOMPARE(scalar("SELECT COUNT(*) FROM Copies_tab WHERE BookState = '破损'"), QString("0"));
        QCOMPARE(scalar("SELECT COUNT(*) FROM Copies_tab"), QString("2"));

        // One bad row: nothing is written and every change is still held.
        copies.last();
        copies.edit();
        copies.fieldByName("BookBarCode").setValue(QString(41, 'x'));
        copies.post();
        QVERIFY_THROWS_EXCEPTION(DatabaseError, copies.applyUpdates());
        QVERIFY(copies.updatesPending());
        QCOMPARE(scalar("SELECT COUNT(*) FROM Copies_tab"), QString("2"));
        QCOMPARE(scalar("SELECT COUNT(*) FROM Copies_tab WHERE BookState = '破损'"), QString("0"));

        copies.edit();
        copies.fieldByName("BookBarCode").setValue("C4");
        copies.post();
        // After a good apply the table holds C1 marked damaged, C3 and C4 with no state; the last
        // record's CopyID matches the row, so generated keys are read back.
        copies.applyUpdates();
        QVERIFY(!copies.updatesPending());
        QStringList codes;
        QueryList(codes, "SELECT BookBarCode || ':' || COALESCE(BookState, '') FROM Copies_tab ORDER BY BookBarCode");
        QCOMPARE(codes, (QStringList {"C1:破损", "C3:", "C4:"}));
        copies.last();
        QCOMPARE(copies.value("CopyID").toString(), scalar("SELECT CopyID FROM Copies_tab WHERE BookBarCode = 'C4'"));

        // Cancelling held changes brings back what was loaded.
        copies.first();
        copies.remove();
        copies.edit();
        copies.fieldByName("BookState").setValue("遗失");
        copies.post();
        copies.append();
        copies.fieldByName("BookBarCode").setValue("C9");
        copies.post();
        // Cancelling restores the state of the last apply: three records, C1 first, and C3 after
        // it without the new state.
        copies.cancelUpdates();
        QVERIFY(!copies.updatesPending());
        QCOMPARE(copies.recordCount(), 3);
        copies.first();
        QCOMPARE(copies.value("BookBarCode").toString(), QString("C1"));
        copies.next();
        QCOMPARE(copies.value("BookState").toString(), QString());
    }

    // The copy list joins copies and titles, both having Operator and RegDate; a table-qualified
    // name picks each one, an unqualified name gives the first, the copy's.
    void copyListNamesItsDuplicateColumns()
    {
        addBook("a");
        db().exec("UPDATE Books_tab SET Operator = 'cataloguer', RegDate = '2023-05-06'");
        db().exec(
            "INSERT INTO Copies_tab (BookID, BookBarCode, Operator, RegDate) VALUES (1, 'C1', 'clerk', '2024-07-08')");
        DataSet list("BookCopyList", {});
        list.setSQL(db().dialect().copyListSelect());
        list.setUpdateTable("Copies_tab", "CopyID");
        list.open();
        QCOMPARE(list.updateTable(), QString("Copies_tab"));
        QCOMPARE(list.value("Copies_tab.BookID").toInt(), 1);
        QCOMPARE(list.value("Copies_tab.Operator").toString(), QString("clerk"));
        QCOMPARE(list.value("Books_tab.Operator").toString(), QString("cataloguer"));
        QCOMPARE(list.fieldByName("Copies_tab.RegDate").asString(), QString("2024-07-08"));
        QCOMPARE(list.fieldByName("Books_tab.RegDate").asString(), QString("2023-05-06"));
        QCOMPARE(list.fieldByName("Copies_tab.RegDate").displayLabel(), QString("登记日期"));
        QCOMPARE(list.value("Operator").toString(), QString("clerk")); // the first of the two
        QCOMPARE(list.value("BookName").toString(), QString("a"));

        list.edit();
        list.fieldByName("BookState").setValue("遗失");
        // Posting goes to Copies_tab only; the title's Operator is untouched.
        list.post();
        QCOMPARE(scalar("SELECT BookState FROM Copies_tab"), QString("遗失"));
        QCOMPARE(scalar("SELECT Operator FROM Books_tab"), QString("cataloguer"));
    }

    void navigationLocateFilterAndBookmarks()
    {
        for (const char* name : {"Alpha", "beta", "Gamma", "gamma ray"})
            addBook(name);
        DataSet books("Books", {});
        // The literal ':x' stays in the SQL text, and the set still opens with all four rows.
        books.setSQL("SELECT BookID, BookName FROM Books_tab WHERE BookName <> ':x' ORDER BY BookID");
        books.open();
        QVERIFY(books.bof());
        QStringList seen;
        while (!books.eof()) {
            seen.append(books.value("BookName").toString());
            books.next();
        }
        QCOMPARE(seen, (QStringList {"Alpha", "beta", "Gamma", "gamma ray"}));

        // Locate is exact and case-sensitive by default; CaseInsensitive finds "Gamma" at
        // zero-based record 2, and PartialKey matches the prefix "gamma r" at record 3.
        QVERIFY(!books.locate("BookName", "GAMMA"));
        QVERIFY(books.locate("BookName", "GAMMA", DataSet::CaseInsensitive));
        QCOMPARE(books.recNo(), 2);
        QVERIFY(books.locate("BookName", "gamma r", DataSet::PartialKey));
        QCOMPARE(books.recNo(), 3);
        // BookID 2 is the second title inserted, "beta", remembered by bookmark.
        QVERIFY(books.locate("BookID", "2"));
        const DataSet::Bookmark beta = books.bookmark();

        // The filter gets the data set and one row's raw values, read through valueIn; only the
        // two G titles pass, so beta's bookmark cannot be reached until the filter is cleared.
        books.setFilter([](const DataSet& ds, const QVariantList& values) {
            return ds.valueIn(values, "BookName").toString().startsWith('G', Qt::CaseInsensitive);
        });
        QCOMPARE(books.recordCount(), 2);
        QVERIFY(!books.gotoBookmark(beta));
        books.clearFilter();
        QVERIFY(books.gotoBookmark(beta));
        QCOMPARE(books.value("BookName").toString(), QString("beta"));
        books.first();
        const DataSet::Bookmark alpha = books.bookmark();
        // A bookmark filter keeps just those records; OpenSQL replaces the SQL and drops the
        // filter, showing all four.
        books.setFilterBookmarks({beta, alpha});
        QCOMPARE(books.recordCount(), 2);
        OpenSQL(books, "SELECT BookID, BookName FROM Books_tab");
        QVERIFY(!books.isFiltered());
        QCOMPARE(books.recordCount(), 4);
    }
};

QTEST_GUILESS_MAIN(DataSetTest)
#include "tst_dataset.moc"
