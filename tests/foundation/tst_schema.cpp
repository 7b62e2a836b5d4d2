/*
 * Checks the created database schema and the rules each engine must keep the same way. Those rules
 * are case-insensitive text comparison, column widths, column defaults, the Dialect's date
 * arithmetic and literals, and unique columns that ignore ASCII case. Every test function gets a
 * freshly created database through init and cleanup, so only the seed rows are present at its
 * start. A second connection from openAnother stands in for another workstation, so uniqueness has
 * to hold across connections. A unique violation surfaces as a DuplicateValueError whose message
 * and column come from the Schema's unique-index registry and labels.
 */
#include "TestDatabase.h"

#include "foundation/BulkInsert.h"
#include "foundation/Errors.h"
#include "foundation/Schema.h"

#include <QtTest>

// The schema and the engine rules, run on each engine.
class SchemaTest : public QObject
{
    Q_OBJECT

private:
    // Owns the test database; dropping it in cleanup keeps rows from leaking into the next test
    // function.
    std::unique_ptr<TestDatabase> m_test;
    Database& db() { return m_test->db(); }
    // A NULL result converts to 0, so a SUM over no rows reads as zero.
    int count(const QString& sql) { return db().scalar(sql).toInt(); }

private slots:
    // Runs before each test function, so identity counters and row counts start from the seed
    // state every time.
    void init() { m_test = TestDatabase::create(); }
    void cleanup() { m_test.reset(); }

    void everyTableAndViewExistsWithItsSeedRows()
    {
        for (const TableDef& table : Schema::instance().tables())
            QVERIFY2(db().hasTable(table.name), qPrintable(table.name));
        // Views are checked by querying them: a missing view makes exec throw and fails the test.
        for (const QString& view : {"Books_view", "Readers_view", "LoanList_view"})
            db().exec("SELECT * FROM " + view);
        QCOMPARE(count("SELECT COUNT(*) FROM Par_tab"), 1);
        QCOMPARE(count("SELECT COUNT(*) FROM UserFun_tab WHERE IsUsed <> 0"), 15);
        // The sum of the keys catches a seeded row with a different key, which the count of 15
        // alone would miss.
        QCOMPARE(count("SELECT SUM(FunKey) FROM UserFun_tab"),
                 11 + 12 + 13 + 21 + 22 + 23 + 31 + 32 + 41 + 42 + 51 + 52 + 53 + 54 + 55);
        QCOMPARE(count("SELECT COUNT(*) FROM BookCate_tab"), 2031);
        QCOMPARE(count("SELECT COUNT(*) FROM BookCate_tab WHERE BookCateParentID = 0"), 22);
        // The self-join finds categories whose parent id matches no row; zero means every non-root
        // category hangs under an existing one.
        QCOMPARE(
            count("SELECT COUNT(*) FROM BookCate_tab c LEFT JOIN BookCate_tab p ON c.BookCateParentID = p.BookCateID "
                  "WHERE c.BookCateParentID <> 0 AND p.BookCateID IS NULL"),
            0);
        QCOMPARE(count("SELECT COUNT(*) FROM Items_tab WHERE ItemCate = 2 AND ItemName IN ('图书', '期刊', '光盘')"),
                 3);
        QVERIFY(count("SELECT COUNT(*) FROM ReaderCate_tab") >= 2);
        QVERIFY(!db().hasTable("CardStore"));
    }

    void textComparisonIgnoresCase()
    {
        // Equality, LIKE and IN all match the stored value whatever the ASCII case of the query;
        // the Chinese name is only checked for plain equality.
        db().exec("INSERT INTO Users_tab (UserCode, UserName) VALUES ('Admin', '管理员')");
        QCOMPARE(count("SELECT COUNT(*) FROM Users_tab WHERE UserCode = 'admin'"), 1);
        QCOMPARE(count("SELECT COUNT(*) FROM Users_tab WHERE UserCode = 'ADMIN'"), 1);
        QCOMPARE(count("SELECT COUNT(*) FROM Users_tab WHERE UserCode LIKE 'adm%'"), 1);
        QCOMPARE(count("SELECT COUNT(*) FROM Users_tab WHERE UserCode LIKE '%MI%'"), 1);
        QCOMPARE(count("SELECT COUNT(*) FROM Users_tab WHERE UserCode IN ('aDmIn')"), 1);
        QCOMPARE(count("SELECT COUNT(*) FROM Users_tab WHERE UserName = '管理员'"), 1);
    }

    void columnWidthsAreEnforced()
    {
        // Width is counted in characters, not bytes: ten Chinese characters fit UserName and
        // eleven are refused. Seventeen ASCII characters exceed WinName.
        db().exec("INSERT INTO Users_tab (UserCode, UserName) VALUES ('u1', '一二三四五六七八九十')");
        QVERIFY_THROWS_EXCEPTION(
            DatabaseError,
            db().exec("INSERT INTO Users_tab (UserCode, UserName) VALUES ('u2', '一二三四五六七八九十一')"));
        QVERIFY_THROWS_EXCEPTION(DatabaseError,
                                 db().exec("INSERT INTO UserLog_tab (WinName) VALUES ('" + QString(17, 'w') + "')"));
    }

    void newRowsGetTheirDefaults()
    {
        db().exec("INSERT INTO Books_tab (BookName, Author, BookType) VALUES ('书', '人', '图书')");
        // TotalCount starts at 0 rather than NULL, so the +1 updates take effect. After two
        // increments of TotalCount and one of LoanCount the view reports one remaining copy.
        QCOMPARE(count("SELECT TotalCount FROM Books_tab"), 0);
        db().exec("UPDATE Books_tab SET TotalCount = TotalCount + 1");
        db().exec("UPDATE Books_tab SET TotalCount = TotalCount + 1, LoanCount = LoanCount + 1");
        QCOMPARE(count("SELECT RemainCount FROM Books_view"), 1);

        db().exec(
            "INSERT INTO LoanList_tab (CopyID, BookID, ReaderID, LoanDate, LoanTime, ShouldReturnDate, LoanOperator) "
            "VALUES (1, 1, 1, '2026-01-05', '10:00:00', '2026-02-04', 'Admin')");
        // A new loan starts as not returned and never renewed, without the insert naming either
        // column.
        QCOMPARE(count("SELECT COUNT(*) FROM LoanList_tab WHERE IsReturn = 0 AND ReLoanTimes = 0"), 1);

        db().exec("INSERT INTO Readers_tab (ReaderName, ReaderCateID) VALUES ('张三', 1)");
        // The default Sex is 1. ReaderCateID 1 resolves through the view to a seeded category
        // name, and new users start unlocked.
        QCOMPARE(count("SELECT Sex FROM Readers_tab"), 1);
        QCOMPARE(db().scalar("SELECT ReaderCateName FROM Readers_view").toString(), QStringLiteral("教师"));
        db().exec("INSERT INTO Users_tab (UserCode, UserName) VALUES ('u', 'n')");
        QCOMPARE(count("SELECT COUNT(*) FROM Users_tab WHERE IsLock = 0"), 1);
    }

    void loanViewJoinsAndCountsOverdueDays()
    {
        db().exec("INSERT INTO Books_tab (BookName, Author, BookType) VALUES ('红楼梦', '曹雪芹', '图书')");
        db().exec("INSERT INTO Copies_tab (BookID, BookBarCode, BookState) VALUES (1, 'B0001', '借出')");
        db().exec(
            "INSERT INTO Readers_tab (ReaderName, ReaderCode, ReaderCateID, DeptName) VALUES ('李四', 'R1', 2, '初一')");
        db().exec(
            "INSERT INTO LoanList_tab (CopyID, BookID, ReaderID, LoanDate, ShouldReturnDate, IsReturn, FactReturnDate) "
            "VALUES (1, 1, 1, '2026-01-01', '2026-01-31', 1, '2026-02-10')");
        // The view joins copy, title, reader and reader category. ExceedDays counts the days from
        // the due date to the actual return, and this loan came back ten days late.
        QSqlQuery row = db().exec("SELECT BookName, BookBarCode, ReaderName, ReaderCateName, DeptName, ExceedDays "
                                  "FROM LoanList_view");
        QVERIFY(row.next());
        QCOMPARE(row.value(0).toString(), QStringLiteral("红楼梦"));
        QCOMPARE(row.value(1).toString(), QStringLiteral("B0001"));
        QCOMPARE(row.value(3).toString(), QStringLiteral("学生"));
        QCOMPARE(row.value(5).toInt(), 10);
    }

    void dialectDateArithmetic()
    {
        const Dialect& d = db().dialect();
        // January's 31 days plus the leap-year February's 29 give 60. Swapping the arguments gives
        // -60, and the time of day on the first value does not change the whole-day result.
        QCOMPARE(db().scalar("SELECT " + d.dateDiffDays("'2024-01-01'", "'2024-03-01'")).toInt(), 60);
        QCOMPARE(db().scalar("SELECT " + d.dateDiffDays("'2024-03-01 18:30:00'", "'2024-01-01'")).toInt(), -60);
        // Adding three days to the 27th of February crosses the leap day and lands on the first of
        // March.
        const QVariant added = db().scalar("SELECT " + d.addDays("'2024-02-27'", "3"));
        QCOMPARE(added.toDate(), QDate(2024, 3, 1));
        const QDate today = db().scalar("SELECT " + d.todayExpression()).toDate();
        // One day of slack covers a midnight rollover, or a database clock on a different date
        // than the local one.
        QVERIFY(qAbs(today.daysTo(QDate::currentDate())) <= 1);
    }

    void literalsRoundTrip()
    {
        // The text mixes a single quote, backslash, percent, underscore, double quotes and a
        // comment marker. literal must quote all of them so the round trip returns the text
        // unchanged.
        const QString nasty = QStringLiteral("O'Brien \\ 100% _x_ \"引号\" 《红楼梦》 '';--");
        db().exec("INSERT INTO Books_tab (BookName, Author, BookType, ContentIntro) VALUES (" +
                  db().dialect().literal(nasty) + ", " + db().dialect().literal(QString("a\nb")) + ", '图书', " +
                  db().dialect().literal(QVariant(QMetaType(QMetaType::QString))) + ")");
        QCOMPARE(db().scalar("SELECT BookName FROM Books_tab").toString(), nasty);
        QCOMPARE(db().scalar("SELECT Author FROM Books_tab").toString(), QStringLiteral("a\nb"));
        // A null QVariant of string type is written as SQL NULL, not as empty text.
        QVERIFY(db().scalar("SELECT ContentIntro FROM Books_tab").isNull());
        // The upper-cased literal still finds the row because text comparison ignores case.
        QCOMPARE(count("SELECT COUNT(*) FROM Books_tab WHERE BookName = " + db().dialect().literal(nasty.toUpper())),
                 1);

        QByteArray picture;
        // All 256 byte values, zero included, must survive the binary literal unchanged.
        for (int i = 0; i < 256; ++i)
            picture.append(char(i));
        db().exec("INSERT INTO Pictures_tab (PictureCate, JoinID, PicContent) VALUES ('Book', 1, " +
                  db().dialect().literal(picture) + ")");
        QCOMPARE(db().scalar("SELECT PicContent FROM Pictures_tab").toByteArray(), picture);
    }

    void bracketedMemoColumnWorksOnBothEngines()
    {
        // The bracketed column name is accepted on each engine, while the brackets inside the
        // quoted value stay plain data.
        db().exec("INSERT INTO Users_tab (UserCode, UserName, [Memo]) VALUES ('a', 'b', '[not a name]')");
        QCOMPARE(db().scalar("SELECT [Memo] FROM Users_tab").toString(), QStringLiteral("[not a name]"));
    }

    void explicitKeysMoveTheIdentityOn()
    {
        db().exec("INSERT INTO BookCate_tab (BookCateParentID, BookCateCode, BookCateName) VALUES (0, 'ZZ', '新类')");
        // The next generated key is 2032, one past the 2031 seeded categories. The lookup by 'zz'
        // also relies on case-insensitive comparison.
        QCOMPARE(count("SELECT BookCateID FROM BookCate_tab WHERE BookCateCode = 'zz'"), 2032);
    }

    void bulkInsertQuotesAndBatches()
    {
        {
            // Each name carries a single quote and each place is NULL. flush runs before rowCount
            // is read and before the scope ends.
            BulkInsert insert(db(), "Publishers_tab", {"PublisherName", "PublisherPlace"}, 7);
            for (int i = 0; i < 20; ++i)
                insert.add({QStringLiteral("出版社'%1").arg(i), QVariant()});
            insert.flush();
            QCOMPARE(insert.rowCount(), 20);
        }
        // The doubled quote in the LIKE pattern matches the single quote each name carries.
        QCOMPARE(
            count(
                "SELECT COUNT(*) FROM Publishers_tab WHERE PublisherName LIKE '出版社''%' AND PublisherPlace IS NULL"),
            20);
    }

    void deletingATitleBeforeItsCopiesWorks()
    {
        db().exec("INSERT INTO Books_tab (BookName, Author, BookType) VALUES ('书', '人', '图书')");
        db().exec("INSERT INTO Copies_tab (BookID, BookBarCode) VALUES (1, 'X1')");
        db().exec("INSERT INTO LoanList_tab (CopyID, BookID, ReaderID) VALUES (1, 1, 1)");
        // The title is deleted while a copy and a loan still reference it, and only afterwards are
        // those removed. No reference may block that order.
        db().exec("DELETE FROM Books_tab WHERE BookID = 1");
        db().exec("DELETE FROM Copies_tab WHERE BookID = 1");
        db().exec("DELETE FROM LoanList_tab WHERE BookID = 1");
        QCOMPARE(count("SELECT COUNT(*) FROM Copies_tab"), 0);
    }

    void labelsComeFromTheRegistry()
    {
        const Schema& schema = Schema::instance();
        // Column names are matched ignoring case, views carry labels of their own, and a column
        // without a label yields an empty string.
        QCOMPARE(schema.label("Readers_tab", "HomePhone"), QStringLiteral("书室"));
        QCOMPARE(schema.label("Users_tab", "title"), QStringLiteral("书室"));
        QCOMPARE(schema.label("Books_view", "RemainCount"), QStringLiteral("剩余册数"));
        QCOMPARE(schema.label("Books_view", "bookname"), QStringLiteral("书刊名称"));
        QCOMPARE(schema.label("Readers_view", "ReaderCateName"), QStringLiteral("读者类别"));
        QCOMPARE(schema.label("Pictures_tab", "PicContent"), QString());
    }

    // The record rules' unique columns, enforced by the database ignoring ASCII case, even
    // when two workstations insert at the same time.
    void uniqueColumnsRefuseDuplicates_data()
    {
        // clang-format off
        QTest::addColumn<QString>("table");
        // Each row names a unique column, the label its duplicate message must quote, and whether
        // empty text may repeat.
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("emptyAllowed");
        QTest::newRow("barcode") << "Copies_tab" << "BookBarCode" << "书刊条码 (自编号)" << true;
        QTest::newRow("reader code") << "Readers_tab" << "ReaderCode" << "读者编码" << true;
        QTest::newRow("card") << "Readers_tab" << "CardID" << "证卡编码" << true;
        QTest::newRow("user code") << "Users_tab" << "UserCode" << "登录代号" << false;
        QTest::newRow("class number") << "BookCate_tab" << "BookCateCode" << "书刊类别编码" << false;
        QTest::newRow("publisher") << "Publishers_tab" << "PublisherName" << "出版单位名称" << false;
        QTest::newRow("bylaw title") << "Bylaw_tab" << "BylawTitle" << "规章制度标题" << false;
        QTest::newRow("reader category") << "ReaderCate_tab" << "ReaderCateName" << "读者类别名称" << false;
        // clang-format on
    }
    void uniqueColumnsRefuseDuplicates()
    {
        QFETCH(QString, table);
        QFETCH(QString, column);
        QFETCH(QString, label);
        QFETCH(bool, emptyAllowed);
        // arg(table, column) fills %1 and %2 and leaves %3 open, so each later arg inserts just
        // the value.
        const QString insert = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, column);
        // The duplicate goes through a second connection, so only the database's own index can
        // refuse it.
        auto other = m_test->openAnother();
        db().exec(insert.arg("'Dup-x7'"));
        QString error;
        QString errorColumn;
        try {
            other->exec(insert.arg("'DUP-X7'"));
        } catch (const DuplicateValueError& e) {
            error = e.message();
            errorColumn = e.column();
        }
        QVERIFY2(!error.isEmpty(), "a duplicate differing in ASCII case was stored");
        QCOMPARE(error, QStringLiteral("您输入的%1已存在。").arg(label));
        QCOMPARE(errorColumn, column);
        // The registry is looked up by the lower-cased index name, yet keeps the name in its
        // declared case with the UX_ prefix.
        const UniqueIndex* index = Schema::instance().uniqueIndex(
            QStringLiteral("ux_%1_%2").arg(table, column).toLower());
        QVERIFY(index);
        QCOMPARE(index->name, QStringLiteral("UX_%1_%2").arg(table, column));

        // Other letters keep their case; NULLs never collide; empty text only where allowed.
        other->exec(insert.arg("'Dup-ẋ7'"));
        other->exec(insert.arg("'DUP-Ẋ7'"));
        // Two NULLs are accepted, and empty text may repeat only where emptyAllowed is set.
        db().exec(insert.arg("NULL"));
        other->exec(insert.arg("NULL"));
        db().exec(insert.arg("''"));
        if (emptyAllowed)
            other->exec(insert.arg("''"));
        else
            QVERIFY_THROWS_EXCEPTION(DatabaseError, other->exec(insert.arg("''")));
        // The three rows starting with the prefix are the first ASCII value and the two
        // dotted-letter values, which stay distinct from each other.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 LIKE 'dup-%'").arg(table, column)), 3);
    }

    void violationsOfOtherRulesNameNoUniqueIndex()
    {
        const Schema& schema = Schema::instance();
        // A CHECK failure, an index name with a trailing extra character and a missing column must
        // not count as unique violations. An exact index name in quotes does count, whatever the
        // surrounding wording.
        QVERIFY(!schema.violatedUniqueIndex(QStringLiteral("CHECK constraint failed: length(CardID) <= 20")));
        QVERIFY(!schema.violatedUniqueIndex(
            QStringLiteral("duplicate key value violates unique constraint \"ux_readers_tab_cardid2\"")));
        QVERIFY(!schema.violatedUniqueIndex(QStringLiteral("no such column: Readers_tab.CardID")));
        QVERIFY(schema.uniqueViolationMessage(QStringLiteral("syntax error")).isEmpty());
        QCOMPARE(schema.violatedUniqueIndex(QStringLiteral("重复键违反唯一约束\"ux_readers_tab_cardid\""))->column,
                 QStringLiteral("CardID"));
        // One registered unique index for each of the eight data rows above.
        QCOMPARE(schema.uniqueIndexes().size(), 8);
    }

    // citext folds case by the database's character classification: a server database
    // that would fold more than ASCII letters is refused before anything is created.
    void serverDatabaseMustFoldAsciiOnly()
    {
        if (!m_test->isPostgres())
            QSKIP("the file engine's folding does not depend on the database");
        auto server = Database::open(testServerConnection());
        // The process id keeps concurrent runs from colliding on the database name.
        const QString name = QStringLiteral("schema_ctype_%1").arg(QCoreApplication::applicationPid());
        server->exec("CREATE DATABASE " + name + " ENCODING 'UTF8' LC_CTYPE 'C.UTF-8' TEMPLATE template0");
        {
            auto database = Database::open(testServerConnection(name));
            try {
                // DatabaseError is caught first so an engine refusal is told apart from the
                // schema's own LC_CTYPE check. No table may exist afterwards.
                CreateDatabaseSchema(*database);
                QFAIL("schema created in a database that folds every letter");
            } catch (const DatabaseError&) {
                QFAIL("refused by the engine, not by the check");
            } catch (const AppError& error) {
                QVERIFY2(error.message().contains("LC_CTYPE"), qPrintable(error.message()));
            }
            QVERIFY(!database->hasTable("Books_tab"));
        }
        // The inner scope has already closed its connection; FORCE ends any other session before
        // the drop.
        server->exec("DROP DATABASE " + name + " WITH (FORCE)");
    }

    void creatingTwiceIsRefused()
    {
        // A second creation throws AppError and seeds nothing again, so Par_tab still holds a
        // single row.
        QVERIFY_THROWS_EXCEPTION(AppError, CreateDatabaseSchema(db()));
        QCOMPARE(count("SELECT COUNT(*) FROM Par_tab"), 1);
    }
};

QTEST_GUILESS_MAIN(SchemaTest)
#include "tst_schema.moc"
