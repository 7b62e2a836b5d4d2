/*
 * Checks the SQL helpers against a fresh test database for each test. init builds the database and
 * installs the data module, and cleanup tears them down in reverse order. Each test writes its own
 * rows through exec on the data module's connection, then reads them back through QueryScalar,
 * QueryList, RecordExists or the dialect's statement builders. CurrentUser is reset before each
 * test, because BookRoomCondition reads the user's book room.
 */
#include "RecordingPresenter.h"
#include "TestDatabase.h"

#include "foundation/DataModule.h"
#include "foundation/Errors.h"
#include "foundation/UserInfo.h"
#include "foundation/UtilsDB.h"

#include <QtTest>

// Query helpers, date literals, the book-room condition and the dialect texts, on the
// engine of this run.
class UtilsDbTest : public QObject
{
    Q_OBJECT

private:
    // Owns the database that m_dm connects to, so it must outlive m_dm; cleanup resets them in
    // that order.
    std::unique_ptr<TestDatabase> m_test;
    std::unique_ptr<TDM1> m_dm;

    // The data module's connection; both exec and the dialect texts go through it.
    Database& db() { return m_dm->CodexaConn(); }
    void exec(const QString& sql) { db().exec(sql); }

    // Text that must survive every helper: quotes, backslashes, LIKE wildcards, Chinese.
    static QString hostile() { return QStringLiteral("O'Re\\il%l_y ''出版社'"); }

private slots:
    void init()
    {
        m_test = TestDatabase::create();
        m_dm = InstallDataModule(*m_test);
        // Reset so a book room set by an earlier test cannot leak into a condition here.
        CurrentUser = TUserInfo();
    }
    void cleanup()
    {
        // DM1 is cleared before the module it was installed with is destroyed.
        DM1 = nullptr;
        m_dm.reset();
        m_test.reset();
    }

    void scalarTexts_data()
    {
        // clang-format off
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("text");
        // A NULL value and no row at all both read as empty text, so callers cannot tell them
        // apart.
        QTest::newRow("null") << "SELECT NULL" << "";
        QTest::newRow("null column") << "SELECT Memo FROM Users_tab WHERE 1=0 UNION ALL SELECT NULL" << "";
        QTest::newRow("no row") << "SELECT ParID FROM Par_tab WHERE 1=0" << "";
        // Boolean columns and comparisons read as "1" or "0" on every engine.
        QTest::newRow("boolean column") << "SELECT IsMaxBookManager FROM Par_tab" << "1";
        QTest::newRow("boolean expression") << "SELECT 1=1" << "1";
        QTest::newRow("false expression") << "SELECT 1=0" << "0";
        QTest::newRow("count") << "SELECT COUNT(*) FROM ReaderCate_tab" << "3";
        // Colons inside string literals stay text and are not treated as bind placeholders.
        QTest::newRow("colons are text") << "SELECT ':name' || ':1'" << ":name:1";
        // Chinese text from the seeded Par_tab row reads back unchanged.
        QTest::newRow("chinese") << "SELECT SystemName FROM Par_tab" << "图书馆管理系统";
        // clang-format on
    }
    void scalarTexts()
    {
        QFETCH(QString, sql);
        QFETCH(QString, text);
        QCOMPARE(QueryScalar(sql), text);
    }

    void valuesReadTheSameOnBothEngines()
    {
        // DateLiteral and DateTimeLiteral give quoted literals that each engine stores as a date.
        exec("INSERT INTO Books_tab (BookName, BookPrice, RegDate) VALUES ('a', 12.5, " +
             DateLiteral(QDate(2024, 1, 2)) + ")");
        exec("INSERT INTO Books_tab (BookName, BookPrice, RegDate) VALUES ('b', 3, " +
             DateTimeLiteral(QDateTime(QDate(2024, 1, 2), QTime(10, 20, 30))) + ")");
        QCOMPARE(QueryScalar("SELECT BookPrice FROM Books_tab WHERE BookName = 'a'"), QString("12.5"));
        // A plain date reads back as yyyy-MM-dd and a date-time adds hh:mm:ss after a blank.
        QCOMPARE(QueryScalar("SELECT RegDate FROM Books_tab WHERE BookName = 'a'"), QString("2024-01-02"));
        QCOMPARE(QueryScalar("SELECT RegDate FROM Books_tab WHERE BookName = 'b'"), QString("2024-01-02 10:20:30"));
        // A midnight date-time literal finds a stored date: one stored form per date.
        QCOMPARE(QueryScalar("SELECT COUNT(*) FROM Books_tab WHERE RegDate = " +
                             DateTimeLiteral(QDateTime(QDate(2024, 1, 2), QTime(0, 0)))),
                 QString("1"));
        // A date literal compares correctly with the row stored with a time, so both rows count.
        QCOMPARE(QueryScalar("SELECT COUNT(*) FROM Books_tab WHERE RegDate >= " + DateLiteral(QDate(2024, 1, 2))),
                 QString("2"));
    }

    void listsInRowOrder()
    {
        QStringList list {"已有"};
        // QueryList appends to what the list already holds and takes the first column unless a
        // field is named.
        QueryList(list, "SELECT ReaderCateName, LimitDays FROM ReaderCate_tab ORDER BY LimitDays DESC");
        QCOMPARE(list, (QStringList {"已有", "教师", "学生", "临时读者"}));
        QStringList days;
        // The field name is matched without regard to case; an unknown field raises AppError.
        QueryList(days, "SELECT ReaderCateName, LimitDays FROM ReaderCate_tab ORDER BY LimitDays", "limitdays");
        QCOMPARE(days, (QStringList {"15", "30", "60"}));
        QVERIFY_THROWS_EXCEPTION(AppError, QueryList(days, "SELECT ReaderCateName FROM ReaderCate_tab", "Nope"));
    }

    void freeStandingQueries()
    {
        // A query not tied to any form, opened and released through the helpers.
        auto query = NewQuery();
        OpenSQL(*query, "SELECT ItemName FROM Items_tab WHERE ItemCate = 2 ORDER BY ItemCode");
        QCOMPARE(query->recordCount(), 5);
        QCOMPARE(query->value("ItemName").toString(), QString("图书"));
        // A filter that rejects every row; the next OpenSQL must drop it, or the count below would
        // be zero.
        query->setFilter([](const DataSet&, const QVariantList&) { return false; });
        OpenSQL(*query, "SELECT ItemName FROM Items_tab WHERE ItemCate = 3");
        QVERIFY(!query->isFiltered());
        QCOMPARE(query->recordCount(), 4);
        QVERIFY_THROWS_EXCEPTION(DatabaseError, OpenSQL(*query, "SELECT * FROM Nowhere"));
        FreeQuery(query);
        // FreeQuery also nulls the caller's pointer.
        QVERIFY(!query);
    }

    void tablesAndErrors()
    {
        QVERIFY(TableExists("Books_tab"));
        // Table names are matched without regard to case.
        QVERIFY(TableExists("BOOKS_TAB"));
        QVERIFY(!TableExists("CardStore"));
        QVERIFY_THROWS_EXCEPTION(DatabaseError, QueryScalar("SELECT * FROM NoSuchTable"));
        // An unknown column is a DatabaseError, not a false answer.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, RecordExists("x", "NoColumn", "Books_tab"));
    }

    void recordExistsQuotesValues()
    {
        exec("INSERT INTO Publishers_tab (PublisherName, PublisherPlace) VALUES ('O''Reilly', '北京')");
        QVERIFY(RecordExists("O'Reilly", "PublisherName", "Publishers_tab"));
        // The value is compared without regard to case. A fourth argument adds a further condition
        // that must also hold.
        QVERIFY(RecordExists("o'reilly", "PublisherName", "Publishers_tab")); // case ignored
        QVERIFY(RecordExists("O'Reilly", "PublisherName", "Publishers_tab", "PublisherPlace = '北京'"));
        QVERIFY(!RecordExists("O'Reilly", "PublisherName", "Publishers_tab", "PublisherPlace = '上海'"));
        // With quoting off, the value goes in as a number.
        QVERIFY(RecordExists("1", "ParID", "Par_tab", {}, false));
        QVERIFY(!RecordExists("2", "ParID", "Par_tab", {}, false));
        // Text given as unquoted never becomes SQL.
        QVERIFY(!RecordExists("x' OR '1'='1", "PublisherName", "Publishers_tab", {}, false));
        QCOMPARE(QueryScalar("SELECT COUNT(*) FROM Publishers_tab"), QString("1"));
    }

    void hostileTextRoundTrips()
    {
        const QString text = hostile();
        // Dialect::quote escapes the quotes and backslash so the exact text is stored.
        exec("INSERT INTO Publishers_tab (PublisherName) VALUES (" + Dialect::quote(text) + ")");
        // A decoy that differs from the text only where the backslash, % and _ stand and in its
        // quotes; the count of 1 below shows the lookups do not match it.
        exec("INSERT INTO Publishers_tab (PublisherName) VALUES ('O''Rexilxlxy ''出版社''')");
        QCOMPARE(QueryScalar("SELECT PublisherName FROM Publishers_tab WHERE PublisherName = " + Dialect::quote(text)),
                 text);
        QVERIFY(RecordExists(text, "PublisherName", "Publishers_tab"));
        QCOMPARE(QueryScalar("SELECT COUNT(*) FROM Publishers_tab WHERE PublisherName = " + Dialect::quote(text)),
                 QString("1"));
        QStringList names;
        QueryList(names, "SELECT PublisherName FROM Publishers_tab ORDER BY PublisherID");
        // The text read back by QueryList equals what was written.
        QCOMPARE(names.first(), text);

        CurrentUser.BookRoom = text;
        exec("INSERT INTO Copies_tab (BookID, BookBarCode, BookRoom) VALUES (1, 'A1', " + Dialect::quote(text) + ")");
        exec("INSERT INTO Copies_tab (BookID, BookBarCode, BookRoom) VALUES (1, 'A2', 'O''Rexilxlxy')");
        // With no arguments, the condition compares BookRoom with the user's quoted room, so only
        // A1 matches.
        QCOMPARE(QueryScalar("SELECT BookBarCode FROM Copies_tab WHERE " + BookRoomCondition()), QString("A1"));
    }

    void bookRoomCondition()
    {
        // A room of blanks counts as no room.
        CurrentUser.BookRoom = "   ";
        QVERIFY(!HasBookRoom());
        // With no room the condition is empty text, without the prefix or suffix, so callers can
        // drop it.
        QCOMPARE(BookRoomCondition("BookID IN(SELECT BookID FROM Copies_tab WHERE ", ")"), QString());
        CurrentUser.BookRoom = "二楼";
        QVERIFY(HasBookRoom());
        QCOMPARE(BookRoomCondition("BookID IN(SELECT BookID FROM Copies_tab WHERE ", ")"),
                 QString("BookID IN(SELECT BookID FROM Copies_tab WHERE BookRoom = '二楼')"));
        // With the third argument true the room is compared with HomePhone instead of BookRoom.
        QCOMPARE(BookRoomCondition({}, {}, true), QString("HomePhone = '二楼'"));
    }

    void serverClockAndLiterals()
    {
        const QDateTime now = ServerNow();
        // The server clock must agree with this machine's within a minute and be whole seconds.
        QVERIFY(qAbs(now.secsTo(QDateTime::currentDateTime())) < 60);
        QCOMPARE(now.time().msec(), 0);
        QCOMPARE(ServerDateText(), now.date().toString("yyyy-MM-dd"));
        QVERIFY(
            QRegularExpression("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$").match(ServerDateText(true)).hasMatch());
        QCOMPARE(ServerDateLiteral(), "'" + now.date().toString("yyyy-MM-dd") + "'");
        QCOMPARE(DateLiteral(QDate(2024, 2, 29)), QString("'2024-02-29'"));
        QCOMPARE(DateTimeLiteral(QDateTime(QDate(2024, 2, 29), QTime(8, 5, 9))), QString("'2024-02-29 08:05:09'"));
        // The dialect's today expression yields the same date text as ServerNow.
        QCOMPARE(QueryScalar("SELECT " + db().dialect().todayExpression()), now.date().toString("yyyy-MM-dd"));
    }

    void loanListOverdueDays()
    {
        const QDate today = ServerNow().date();
        exec("INSERT INTO Books_tab (BookName, BookType) VALUES ('书', '图书')");
        exec("INSERT INTO Copies_tab (BookID, BookBarCode) VALUES (1, 'B1')");
        exec("INSERT INTO Readers_tab (ReaderName, ReaderCateID, Sex) VALUES ('张三', 1, 1)");
        // An open loan that fell due ten days ago reports 10 exceed days.
        exec("INSERT INTO LoanList_tab (CopyID, BookID, ReaderID, LoanDate, ShouldReturnDate) VALUES (1, 1, 1, " +
             DateLiteral(today.addDays(-40)) + ", " + DateLiteral(today.addDays(-10)) + ")");
        // A returned loan counts from its due date to its actual return date, three days later, so
        // it reports 3.
        exec(
            "INSERT INTO LoanList_tab (CopyID, BookID, ReaderID, LoanDate, ShouldReturnDate, IsReturn, FactReturnDate) "
            "VALUES (1, 1, 1, '2024-01-01', '2024-01-31', 1, '2024-02-03')");
        QStringList days;
        QueryList(days, db().dialect().loanListSelect() + " ORDER BY LoanListID", "ExceedDays");
        QCOMPARE(days, (QStringList {"10", "3"}));
        // The select also joins the reader's category; reader category 1 in the seed data is 教师.
        QCOMPARE(QueryScalar("SELECT ReaderCateName FROM (" + db().dialect().loanListSelect() + ") AS L"),
                 QString("教师"));
    }

    void dialectStatementsRun()
    {
        const Dialect& dialect = db().dialect();
        exec("INSERT INTO Books_tab (BookName, CateCode) VALUES ('a', 'I24')");
        exec(
            "INSERT INTO Copies_tab (BookID, BookCode) VALUES (1, 'I24/7'), (1, 'i24/12'), (1, 'I24/x'), (1, 'I247/99'), (1, 'I24')");
        QCOMPARE(QueryScalar(dialect.nextCallNumberSql("I24")), QString("13"));
        // A class with no copies starts at 1, and a quote inside the class code does not break the
        // statement.
        QCOMPARE(QueryScalar(dialect.nextCallNumberSql("K8")), QString("1"));
        QCOMPARE(QueryScalar(dialect.nextCallNumberSql("I2'4")), QString("1"));

        // Builds an UPDATE that takes values from a joined table; each book gets the name of the
        // class whose code equals its own.
        exec(dialect.updateFrom("Books_tab", "CateName = BookCateName", "BookCate_tab", "CateCode = BookCateCode"));
        QCOMPARE(QueryScalar("SELECT CateName FROM Books_tab"),
                 QueryScalar("SELECT BookCateName FROM BookCate_tab WHERE BookCateCode = 'I24'"));
        // Without nullToEmpty the NULL Memo would make the whole concatenation NULL instead of
        // "x".
        QCOMPARE(QueryScalar("SELECT " + dialect.nullToEmpty("[Memo]") + " || 'x' FROM Books_tab"), QString("x"));

        const QString select = "SELECT BookCateCode FROM BookCate_tab ORDER BY BookCateCode";
        QCOMPARE(QueryScalar(dialect.countSql(select)), QueryScalar("SELECT COUNT(*) FROM BookCate_tab"));
        QStringList page;
        // pageSql skips 2 rows and returns the next 3, the same slice as mid(2, 3) of the full
        // list.
        QueryList(page, dialect.pageSql(select, 2, 3));
        QStringList all;
        QueryList(all, select);
        QCOMPARE(page, all.mid(2, 3));
    }
};

QTEST_GUILESS_MAIN(UtilsDbTest)
#include "tst_utilsdb.moc"
