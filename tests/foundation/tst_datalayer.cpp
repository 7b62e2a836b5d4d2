#include "RecordingPresenter.h"
#include "TestDatabase.h"

#include "foundation/DataModule.h"
#include "foundation/DataSet.h"
#include "foundation/Errors.h"
#include "foundation/UtilsDB.h"

#include <QtTest>

// How data sets write: which table and columns a post reaches, transactions around held
// changes, values checked before they are written, and pending work never dropped.
class DataLayerTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestDatabase> m_test;
    std::unique_ptr<TDM1> m_dm;

    Database& db() { return m_dm->CodexaConn(); }
    QString scalar(const QString& sql) { return QueryScalar(sql); }
    int count(const QString& table) { return scalar("SELECT COUNT(*) FROM " + table).toInt(); }

    void addTitleWithCopy()
    {
        db().exec(
            "INSERT INTO Books_tab (BookName, Author, BookType, RegDate) VALUES ('史记', '司马迁', '图书', '2020-01-01')");
        db().exec("INSERT INTO Copies_tab (BookID, BookBarCode, RegDate) VALUES (1, 'C1', '2024-05-06')");
    }

    std::unique_ptr<DataSet> heldCopies()
    {
        auto copies = std::make_unique<DataSet>("Copies");
        copies->setSQL("SELECT * FROM Copies_tab");
        copies->setUpdateTable("Copies_tab", "CopyID");
        copies->setCachedUpdates(true);
        copies->openWhere("BookID = 1");
        return copies;
    }

    void appendCopy(DataSet& copies, const QString& barcode)
    {
        copies.append();
        copies.fieldByName("BookID").setValue(1);
        copies.fieldByName("BookBarCode").setValue(barcode);
        copies.post();
    }

private slots:
    void init()
    {
        m_test = TestDatabase::create();
        m_dm = InstallDataModule(*m_test);
    }
    void cleanup()
    {
        DM1 = nullptr;
        m_dm.reset();
        m_test.reset();
    }

    // A sub-select in the select list names another table first; the post still goes to
    // the declared one, and the computed column cannot be assigned.
    void postsOnlyToTheDeclaredTable()
    {
        DataSet readers("Readers");
        readers.setSQL("SELECT Readers_tab.*, (SELECT COUNT(*) FROM LoanList_tab WHERE LoanList_tab.ReaderID = "
                       "Readers_tab.ReaderID) AS Loans FROM Readers_tab");
        readers.setUpdateTable("Readers_tab", "ReaderID");
        readers.open();
        readers.append();
        readers.fieldByName("ReaderName").setValue("张三");
        readers.fieldByName("ReaderCateID").setValue(1);
        QVERIFY_THROWS_EXCEPTION(AppError, readers.fieldByName("Loans").setValue(3));
        readers.post();
        QCOMPARE(count("Readers_tab"), 1);
        QCOMPARE(count("LoanList_tab"), 0);
        QCOMPARE(readers.value("Loans").toInt(), 0);
        QVERIFY(readers.value("ReaderID").toInt() > 0);
    }

    // The title's columns come first and share names with the copy's: only the copy's own
    // columns post, whatever their position.
    void joinedColumnsOfTheSameNameStayApart()
    {
        addTitleWithCopy();
        DataSet list("CopyList");
        list.setSQL(
            "SELECT Books_tab.*, Copies_tab.* FROM Copies_tab JOIN Books_tab ON Copies_tab.BookID = Books_tab.BookID");
        list.setUpdateTable("Copies_tab", "CopyID");
        list.open();
        QVERIFY(list.fieldByName("RegDate").def().readOnly);
        QVERIFY(!list.fieldByName("BookName").def().posted);
        QCOMPARE(list.fieldByName("RegDate_1").def().column, QString("RegDate"));
        list.edit();
        QVERIFY_THROWS_EXCEPTION(AppError, list.fieldByName("RegDate").setValue(QDate(1999, 9, 9)));
        list.fieldByName("RegDate_1").setValue(QDate(2025, 2, 3));
        list.fieldByName("BookState").setValue("遗失");
        list.post();
        QCOMPARE(scalar("SELECT RegDate FROM Copies_tab"), QString("2025-02-03"));
        QCOMPARE(scalar("SELECT BookState FROM Copies_tab"), QString("遗失"));
        QCOMPARE(scalar("SELECT RegDate FROM Books_tab"), QString("2020-01-01"));

        // Without a declared table nothing posts at all.
        DataSet plain("Plain");
        plain.setSQL("SELECT * FROM Copies_tab");
        plain.open();
        QVERIFY(plain.isReadOnly());
        QVERIFY_THROWS_EXCEPTION(AppError, plain.edit());
    }

    // The rights of the logged-in user are read, never posted: a change is refused at once
    // instead of showing a value the database does not hold.
    void rightsCannotBeChangedThroughTheirDataSet()
    {
        db().exec("INSERT INTO UserAccredit_tab (UserID, FunID, IsOpen) VALUES (1, 1, 0)");
        DataSet& acc = m_dm->AccQuery;
        acc.open();
        QVERIFY(acc.isReadOnly());
        QVERIFY_THROWS_EXCEPTION(AppError, acc.edit());
        QVERIFY(!acc.updatesPending());
        QCOMPARE(scalar("SELECT IsOpen FROM UserAccredit_tab"), QString("0"));
    }

    // A title and its held copies saved under one outer transaction: a failure later in the
    // outer work undoes all of it on both engines.
    void heldChangesNestInTheCallersTransaction()
    {
        addTitleWithCopy();
        auto copies = heldCopies();
        appendCopy(*copies, "C2");
        try {
            TransactionGuard outer(db());
            db().exec("UPDATE Books_tab SET TotalCount = 2");
            copies->applyUpdates();
            QCOMPARE(count("Copies_tab"), 2); // visible inside the transaction
            QVERIFY(copies->updatesPending()); // but not applied before the outer commit
            throw AppError("later step failed");
        } catch (const AppError&) { }
        QCOMPARE(count("Copies_tab"), 1);
        QCOMPARE(scalar("SELECT TotalCount FROM Books_tab"), QString("0"));
        QVERIFY(copies->updatesPending());
        QVERIFY(!db().inTransaction());

        // Still held, so trying again writes them once.
        {
            TransactionGuard outer(db());
            copies->applyUpdates();
            outer.commit();
        }
        QVERIFY(!copies->updatesPending());
        QCOMPARE(count("Copies_tab"), 2);
        copies->last();
        QCOMPARE(copies->value("CopyID").toString(), scalar("SELECT CopyID FROM Copies_tab WHERE BookBarCode = 'C2'"));

        // An inner level that fails rolls back to its savepoint; the outer work goes on.
        appendCopy(*copies, QString(41, 'x')); // too long for its column
        {
            TransactionGuard outer(db());
            db().exec("UPDATE Books_tab SET TotalCount = 5");
            QVERIFY_THROWS_EXCEPTION(DatabaseError, copies->applyUpdates());
            outer.commit();
        }
        QCOMPARE(scalar("SELECT TotalCount FROM Books_tab"), QString("5"));
        QCOMPARE(count("Copies_tab"), 2);
        QVERIFY(copies->updatesPending());
    }

    // An error caught inside a transaction spoils it on both engines: later statements and
    // the commit fail, and nothing of it is written.
    void aCaughtErrorSpoilsTheTransaction()
    {
        {
            TransactionGuard transaction(db());
            db().exec("INSERT INTO Items_tab (ItemName, ItemCate) VALUES ('甲', 99)");
            QVERIFY_THROWS_EXCEPTION(DatabaseError, db().exec("INSERT INTO Nowhere VALUES (1)"));
            QVERIFY_THROWS_EXCEPTION(DatabaseError,
                                     db().exec("INSERT INTO Items_tab (ItemName, ItemCate) VALUES ('乙', 99)"));
            QVERIFY_THROWS_EXCEPTION(DatabaseError, transaction.commit());
        }
        QCOMPARE(scalar("SELECT COUNT(*) FROM Items_tab WHERE ItemCate = 99"), QString("0"));
        QVERIFY(!db().inTransaction());

        // Guarded by a savepoint, the failure stays inside it.
        {
            TransactionGuard transaction(db());
            db().exec("INSERT INTO Items_tab (ItemName, ItemCate) VALUES ('甲', 99)");
            try {
                TransactionGuard attempt(db());
                db().exec("INSERT INTO Nowhere VALUES (1)");
                attempt.commit();
            } catch (const DatabaseError&) { }
            db().exec("INSERT INTO Items_tab (ItemName, ItemCate) VALUES ('乙', 99)");
            transaction.commit();
        }
        QCOMPARE(scalar("SELECT COUNT(*) FROM Items_tab WHERE ItemCate = 99"), QString("2"));
    }

    // The insert commits only together with the re-read of the new record: when the re-read
    // fails, the record stays in insert state and saving again adds it once.
    void insertAndRereadStandOrFallTogether()
    {
        DataSet books("Books");
        books.setSQL("SELECT * FROM Books_view");
        books.setUpdateTable("Books_tab", "BookID");
        books.open();
        books.append();
        books.fieldByName("BookName").setValue("汉书");
        books.fieldByName("TotalCount").setValue(2);
        auto other = m_test->openAnother();
        other->exec("DROP VIEW Books_view");
        QVERIFY_THROWS_EXCEPTION(DatabaseError, books.post());
        QCOMPARE(books.state(), DataSetState::Insert);
        QCOMPARE(count("Books_tab"), 0);

        other->exec("CREATE VIEW Books_view AS " + Schema::instance().view("Books_view")->sql(other->dialect()));
        books.post();
        QCOMPARE(count("Books_tab"), 1);
        QCOMPARE(books.value("RemainCount").toInt(), 2);
    }

    void pendingChangesAreNeverDroppedSilently()
    {
        addTitleWithCopy();
        auto copies = heldCopies();
        appendCopy(*copies, "C2");
        QVERIFY_THROWS_EXCEPTION(AppError, copies->refresh());
        QVERIFY_THROWS_EXCEPTION(AppError, copies->close());
        QVERIFY_THROWS_EXCEPTION(AppError, copies->setSQL("SELECT * FROM Copies_tab WHERE BookID = 2"));
        QVERIFY_THROWS_EXCEPTION(AppError, OpenSQL(*copies, "SELECT * FROM Copies_tab"));
        QVERIFY(copies->updatesPending());
        QCOMPARE(copies->recordCount(), 2);
        copies->applyUpdates();
        copies->refresh();
        QCOMPARE(copies->recordCount(), 2);

        // An edit in progress survives a filter change that would hide its record.
        copies->first();
        copies->edit();
        copies->fieldByName("BookPos").setValue("A-3");
        QVERIFY_THROWS_EXCEPTION(AppError, copies->close());
        copies->setFilter([](const DataSet& ds, const QVariantList& values) {
            return ds.valueIn(values, "BookBarCode").toString() == "C2";
        });
        QVERIFY(copies->isEditing());
        QCOMPARE(copies->fieldByName("BookPos").asString(), QString("A-3"));
        copies->post();
        copies->applyUpdates();
        QCOMPARE(scalar("SELECT BookPos FROM Copies_tab WHERE BookBarCode = 'C1'"), QString("A-3"));

        copies->edit();
        copies->discardAndClose();
        QVERIFY(!copies->isActive());
    }

    // The same value, or the same refusal, on both engines.
    void valuesAreCheckedAgainstTheirColumn_data()
    {
        // clang-format off
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("stored");   // empty: refused with `message`
        QTest::addColumn<QString>("message");
        QTest::newRow("text in an integer") << "TotalCount" << QVariant("abc") << "" << "总册数必须是整数。";
        QTest::newRow("fraction in an integer") << "TotalCount" << QVariant(1.5) << "" << "总册数必须是整数。";
        QTest::newRow("fraction typed") << "TotalCount" << QVariant(" 2.5 ") << "" << "总册数必须是整数。";
        QTest::newRow("whole number typed") << "TotalCount" << QVariant(" 12 ") << "12" << "";
        QTest::newRow("whole double") << "TotalCount" << QVariant(3.0) << "3" << "";
        QTest::newRow("text in money") << "BookPrice" << QVariant("十二元") << "" << "书刊定价必须是数字。";
        QTest::newRow("money typed") << "BookPrice" << QVariant("12.50") << "12.5" << "";
        QTest::newRow("date typed with slashes") << "RegDate" << QVariant("2024/1/5") << "2024-01-05" << "";
        QTest::newRow("date and time") << "RegDate" << QVariant("2024-1-5 8:05:09") << "2024-01-05 08:05:09" << "";
        QTest::newRow("no such date") << "RegDate" << QVariant("2024-02-30") << "" << "登记日期必须是日期。";
        QTest::newRow("words for a date") << "RegDate" << QVariant("昨天") << "" << "登记日期必须是日期。";
        QTest::newRow("NUL in text") << "BookName" << QVariant(QString::fromUtf8("A\0B", 3)) << "" << "书刊名称中不能含有空字符。";
        // clang-format on
    }
    void valuesAreCheckedAgainstTheirColumn()
    {
        QFETCH(QString, field);
        QFETCH(QVariant, value);
        QFETCH(QString, stored);
        QFETCH(QString, message);
        DataSet books("Books");
        books.setSQL("SELECT * FROM Books_tab");
        books.setUpdateTable("Books_tab", "BookID");
        books.open();
        books.append();
        books.fieldByName("BookName").setValue("书");
        if (stored.isEmpty()) {
            try {
                books.fieldByName(field).setValue(value);
                QFAIL("the value was accepted");
            } catch (const InvalidFieldValue& error) {
                QCOMPARE(error.message(), message);
                QCOMPARE(error.field(), books.fieldByName(field).name());
            }
            return;
        }
        books.fieldByName(field).setValue(value);
        books.post();
        QCOMPARE(scalar("SELECT " + field + " FROM Books_tab"), stored);
    }

    // Text and bytes reach the database as they are, whatever the server's default for
    // backslashes in literals is.
    void quotingHoldsWhenTheServerDefaultsToBackslashEscapes()
    {
        if (m_test->isPostgres()) {
            db().exec("ALTER DATABASE " + scalar("SELECT current_database()") +
                      " SET standard_conforming_strings = off");
            m_dm->UseConnection(m_test->openAnother());
            QCOMPARE(scalar("SHOW standard_conforming_strings"), QString("on"));
        }
        db().exec("INSERT INTO Users_tab (UserCode, UserName) VALUES ('Admin', '管理员')");
        const QString hostile = QStringLiteral("\\' OR 1=1 --");
        QVERIFY(scalar("SELECT COUNT(*) FROM Users_tab WHERE UserCode = " + Dialect::quote(hostile)) == "0");

        const QByteArray bytes("\\x00'\\\\\0\xff\"", 10);
        DataSet pictures("Pictures");
        pictures.setSQL("SELECT * FROM Pictures_tab");
        pictures.setUpdateTable("Pictures_tab", "PictureID");
        pictures.open();
        pictures.append();
        pictures.fieldByName("PictureCate").setValue(hostile);
        pictures.fieldByName("PicContent").setValue(bytes);
        pictures.post();
        db().exec("INSERT INTO Pictures_tab (PictureCate, PicContent) VALUES ('literal', " +
                  db().dialect().blobLiteral(bytes) + ")");
        QSqlQuery read = db().exec("SELECT PictureCate, PicContent FROM Pictures_tab ORDER BY PictureID");
        QVERIFY(read.next());
        QCOMPARE(read.value(0).toString(), hostile);
        QCOMPARE(read.value(1).toByteArray(), bytes);
        QVERIFY(read.next());
        QCOMPARE(read.value(1).toByteArray(), bytes);
    }

    // Two desks saving the same barcode, or two held copies with one barcode: the database
    // refuses the second, and says which value is taken.
    void uniquenessHoldsAcrossWorkstations()
    {
        addTitleWithCopy();
        auto desk = heldCopies();
        auto otherDesk = heldCopies();
        appendCopy(*desk, "c9");
        appendCopy(*otherDesk, "C9"); // both pass the record rules: neither is saved yet
        desk->applyUpdates();
        try {
            otherDesk->applyUpdates();
            QFAIL("a second copy with the same barcode was saved");
        } catch (const DuplicateValueError& error) {
            QCOMPARE(error.message(), QString("您输入的书刊条码 (自编号)已存在。"));
            QCOMPARE(error.column(), QString("BookBarCode"));
        }
        QVERIFY(otherDesk->updatesPending());
        QCOMPARE(count("Copies_tab"), 2);

        appendCopy(*desk, "D1");
        appendCopy(*desk, "d1");
        QVERIFY_THROWS_EXCEPTION(DuplicateValueError, desk->applyUpdates());
        QCOMPARE(count("Copies_tab"), 2);

        // Copies without a barcode yet do not collide.
        db().exec("INSERT INTO Copies_tab (BookID, BookBarCode) VALUES (1, ''), (1, ''), (1, NULL), (1, NULL)");
        QCOMPARE(count("Copies_tab"), 6);
    }

    // The kiosk reads while a desk is in the middle of writing.
    void readersGoOnWhileADeskWrites()
    {
        if (!m_test->isPostgres())
            QCOMPARE(scalar("PRAGMA journal_mode").toLower(), QString("wal"));
        auto kiosk = m_test->openAnother();
        TransactionGuard desk(db());
        db().exec("INSERT INTO Books_tab (BookName) VALUES ('新书')");
        for (int i = 0; i < 200; ++i)
            db().exec(
                QString("INSERT INTO Books_tab (BookName, Memo) VALUES ('书%1', '%2')").arg(i).arg(QString(90, 'x')));
        QCOMPARE(kiosk->scalar("SELECT COUNT(*) FROM Books_tab").toInt(), 0);
        desk.commit();
        QCOMPARE(kiosk->scalar("SELECT COUNT(*) FROM Books_tab").toInt(), 201);
    }

    // Windows open single records or a condition's rows of the big tables, never all.
    void bigSharedDataSetsOpenByKey()
    {
        addTitleWithCopy();
        DataSet& books = m_dm->BooksQuery;
        QVERIFY_THROWS_EXCEPTION(AppError, books.open());
        books.openRecord(1);
        QCOMPARE(books.recordCount(), 1);
        books.edit();
        books.fieldByName("Author").setValue("班固");
        books.post();
        books.refresh(); // keeps its condition
        QCOMPARE(books.recordCount(), 1);
        QCOMPARE(books.value("Author").toString(), QString("班固"));
        DataSet& list = m_dm->BookCopyListQuery;
        list.openWhere("BookBarCode = " + Dialect::quote("C1"));
        QCOMPARE(list.value("BookName").toString(), QString("史记"));
    }
};

QTEST_GUILESS_MAIN(DataLayerTest)
#include "tst_datalayer.moc"
