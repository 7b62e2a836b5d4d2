/*
 * Runs the title and copy code against a fresh TestDatabase for every test function and data row.
 * init installs a data module on it and sets CurrentUser; cleanup discards the shared BooksQuery
 * and CopiesQuery and tears both down. Helpers insert rows with literal SQL, quoting text through
 * Dialect::quote. moveSequences moves PostgreSQL serial sequences past those explicit keys so that
 * rows inserted with generated keys later do not collide. Save tests drive TBookSaveService over
 * the shared data sets: open or start a title, load its copies, add or remove grid rows, then
 * Save. RecordingPresenter captures the messages shown meanwhile.
 */
#include "RecordingPresenter.h"
#include "TestDatabase.h"

#include "catalogue/BarCode.h"
#include "catalogue/BookService.h"
#include "catalogue/Books.h"
#include "foundation/DataModule.h"
#include "foundation/DataSet.h"
#include "foundation/Dialect.h"
#include "foundation/Errors.h"
#include "foundation/UserInfo.h"
#include "foundation/UtilsDB.h"

#include <QComboBox>
#include <QtTest>

// Titles and copies on a small library: the list queries, the save of a title with its
// copies, the delete rules, call numbers, shelf positions and the missing-barcode check.
class TitlesTest : public QObject
{
    Q_OBJECT

private:
    // Created again in init before every test function and every data row, so no test sees
    // another's rows.
    std::unique_ptr<TestDatabase> m_test;
    std::unique_ptr<TDM1> m_dm;

    Database& db() { return m_dm->CodexaConn(); }
    // Reads a single value, such as a COUNT, as an integer.
    qint64 number(const QString& sql) { return db().scalar(sql).toLongLong(); }
    // Returns the query's values as strings, in the order of the result.
    QStringList list(const QString& sql)
    {
        QStringList values;
        QueryList(values, sql);
        return values;
    }
    // setval with false as its last argument makes the next generated key MAX+1, or 1 on an empty
    // table: with book keys up to 3, the next generated BookID is 4. Other engines skip this step.
    void moveSequences()
    {
        if (!m_test->isPostgres())
            return;
        for (const auto& [table, key] :
             {std::pair {"books_tab", "bookid"}, {"copies_tab", "copyid"}, {"loanlist_tab", "loanlistid"}})
            db().exec(QStringLiteral("SELECT setval(pg_get_serial_sequence('%1', '%2'), "
                                     "(SELECT COALESCE(MAX(%2), 0) + 1 FROM %1), false)")
                          .arg(table, key));
    }
    // LoanCount starts at 0; an empty cateCode is still passed through quoting.
    void addTitle(int id, const QString& name, int totalCount = 0, const QString& cateCode = {})
    {
        db().exec(QStringLiteral(
                      "INSERT INTO Books_tab (BookID, BookName, Author, BookType, TotalCount, LoanCount, CateCode) "
                      "VALUES (%1, %2, '著者', '图书', %3, 0, %4)")
                      .arg(id)
                      .arg(Dialect::quote(name))
                      .arg(totalCount)
                      .arg(Dialect::quote(cateCode)));
    }
    // Every copy starts in the lendable state; the room defaults to 一室 and the call number to
    // empty.
    void addCopy(int copyId, int bookId, const QString& barCode, const QString& room = QStringLiteral("一室"),
                 const QString& callNumber = {})
    {
        db().exec(QStringLiteral("INSERT INTO Copies_tab (CopyID, BookID, BookBarCode, BookState, BookRoom, BookCode) "
                                 "VALUES (%1, %2, %3, '可借', %4, %5)")
                      .arg(copyId)
                      .arg(bookId)
                      .arg(Dialect::quote(barCode), Dialect::quote(room), Dialect::quote(callNumber)));
    }
    // Always reader 1, with fixed loan and due dates; returned selects IsReturn 1 or 0.
    void addLoan(int copyId, int bookId, bool returned)
    {
        db().exec(
            QStringLiteral("INSERT INTO LoanList_tab (CopyID, BookID, ReaderID, IsReturn, LoanDate, ShouldReturnDate) "
                           "VALUES (%1, %2, 1, %3, '2024-01-01', '2024-01-31')")
                .arg(copyId)
                .arg(bookId)
                .arg(returned ? 1 : 0));
    }
    // A new title being entered in the shared book data set, with its copies loaded.
    void startNewTitle(TBookSaveService& service, const QString& name)
    {
        // Pending edits are discarded before reopening. The always-false condition opens the set
        // with its columns but no rows, so the appended row is the only one.
        DataSet& books = m_dm->BooksQuery;
        if (books.isActive())
            books.discardAndClose();
        books.openWhere(QStringLiteral("1<>1"));
        books.append();
        books.fieldByName("BookName").setValue(name);
        books.fieldByName("Author").setValue(QStringLiteral("佚名"));
        books.fieldByName("BookType").setValue(QStringLiteral("图书"));
        service.LoadCopies();
    }
    // Opens one title and puts the set in Edit state before its copies are loaded.
    void editTitle(TBookSaveService& service, int bookId)
    {
        DataSet& books = m_dm->BooksQuery;
        if (books.isActive())
            books.discardAndClose();
        books.openRecord(bookId);
        books.edit();
        service.LoadCopies();
    }
    void appendCopies(const QStringList& barCodes)
    {
        // The five defaults are, in order, the call number and the room, then the shelf position,
        // a third text and the price, as the checks in creatorSkipsDuplicates show for the
        // position and price.
        QVERIFY(AddCopiesToGrid(m_dm->CopiesQuery, barCodes,
                                {QStringLiteral("K825/1"), QStringLiteral("一室"), {}, {}, {}}));
    }

private slots:
    void init()
    {
        // CurrentUser is set after the module is installed: the admin code with no BookRoom, so
        // list queries start without a room restriction.
        m_test = TestDatabase::create();
        m_dm = InstallDataModule(*m_test);
        CurrentUser = {};
        CurrentUser.UserCode = QStringLiteral("admin");
    }
    void cleanup()
    {
        // Both data sets are closed and DM1 is cleared before the module and database are
        // destroyed.
        CurrentUser = {};
        m_dm->BooksQuery.discardAndClose();
        m_dm->CopiesQuery.discardAndClose();
        DM1 = nullptr;
        m_dm.reset();
        m_test.reset();
    }

    // Every list query runs on the engine; a bound user sees only the titles, copies, readers
    // and loans of the own room, and the loan list counts overdue days to today or the return.
    void listQueriesAndBookRooms()
    {
        // Title 3 has no copies. The readers' room is stored in HomePhone, which is what the room
        // filter below matches.
        addTitle(1, "一室的书", 1);
        addTitle(2, "二室的书", 1);
        addTitle(3, "没有复本的书");
        addCopy(1, 1, "A1");
        addCopy(2, 2, "A2", "二室");
        db().exec(
            "INSERT INTO Readers_tab (ReaderID, ReaderName, ReaderCateID, HomePhone) VALUES (1, '甲', 1, '一室')");
        db().exec(
            "INSERT INTO Readers_tab (ReaderID, ReaderName, ReaderCateID, HomePhone) VALUES (2, '乙', 1, '二室')");
        addLoan(1, 1, false);
        addLoan(2, 2, true);
        db().exec("UPDATE LoanList_tab SET FactReturnDate = '2024-02-05' WHERE CopyID = 2");
        moveSequences();

        QCOMPARE(list(BookListSql()), (QStringList {"1", "2", "3"}));
        QCOMPARE(list(CopyListSql()), (QStringList {"1", "2"}));
        QCOMPARE(list(ReaderListSql()), (QStringList {"1", "2"}));
        // LoanListSql takes a WHERE condition; the ORDER BY is appended after it.
        QCOMPARE(list(LoanListSql("1=1") + " ORDER BY LoanListID").size(), 2);
        QCOMPARE(list(PublisherListSql()).size(), int(number("SELECT COUNT(*) FROM Publishers_tab")));
        QCOMPARE(list(BookViewSql(QStringLiteral("BookName = ") + Dialect::quote("二室的书"))), QStringList {"2"});
        // The returned loan: due 2024-01-31, back 2024-02-05.
        QCOMPARE(QueryScalar("SELECT ExceedDays FROM (" + LoanListSql("CopyID = 2") + ") AS L").toInt(), 5);
        // The unreturned loan has no return date, so its overdue days run to today.
        QVERIFY(QueryScalar("SELECT ExceedDays FROM (" + LoanListSql("CopyID = 1") + ") AS L").toInt() > 300);
        QCOMPARE(QueryScalar("SELECT BookBarCode FROM (" + CopyListSql("Copies_tab.CopyID = 2") + ") AS C"),
                 QStringLiteral("A2"));

        CurrentUser.BookRoom = QStringLiteral("一室");
        // With a bound room, title 2 disappears because its only copy is in 二室, and title 3
        // disappears because it has no copy at all.
        QCOMPARE(list(BookListSql()), QStringList {"1"});
        QCOMPARE(list(CopyListSql()), QStringList {"1"});
        QCOMPARE(list(ReaderListSql()), QStringList {"1"});
        QCOMPARE(list(LoanListSql()), QStringList {"1"});
        // The second argument turns the room restriction off, so both loans come back.
        QCOMPARE(list(LoanListSql({}, false)).size(), 2);
    }

    // The quick search: a barcode or call number finds the titles through their copies; the
    // typed text is matched literally and never reaches SQL unquoted.
    void quickSearch_data()
    {
        // clang-format off
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("titles");
        // The match is a substring: 0001 is found in 000010 and 000011, both of title 1, and in
        // 100001 of title 3, but not in 002000.
        QTest::newRow("barcode 0001") << "BookBarCode" << "0001" << QStringList{"1", "3"};
        // The lower-case i247 still finds the call number I247.5/1 of title 2.
        QTest::newRow("call number") << "BookCode" << "i247" << QStringList{"2"};
        QTest::newRow("title") << "BookName" << "史" << QStringList{"1", "2"};
        // Read as a wildcard, % would also match 1000纯; taken literally, only title 3 matches.
        QTest::newRow("percent literal") << "BookName" << "0%纯" << QStringList{"3"};
        // Read as a wildcard, _ would also match XA1 of title 2.
        QTest::newRow("underscore literal") << "BookBarCode" << "X_1" << QStringList{"4"};
        QTest::newRow("barcode ignores case") << "BookBarCode" << "xa" << QStringList{"2"};
        // The row checks that ! is matched literally, so K!9% of title 5 is found.
        QTest::newRow("escape character literal") << "BookBarCode" << "!9" << QStringList{"5"};
        QTest::newRow("barcode percent literal") << "BookBarCode" << "%" << QStringList{"5"};
        QTest::newRow("quote") << "BookName" << "O'Neil" << QStringList{"4"};
        // Empty text adds no restriction, so all five titles are listed.
        QTest::newRow("empty text") << "BookName" << "" << QStringList{"1", "2", "3", "4", "5"};
        // clang-format on
    }
    void quickSearch()
    {
        QFETCH(QString, column);
        QFETCH(QString, text);
        QFETCH(QStringList, titles);
        addTitle(1, "史记");
        addTitle(2, "史记选");
        addTitle(3, "100%纯");
        addTitle(4, "O'Neil");
        addTitle(5, "1000纯");
        addCopy(1, 1, "000010");
        addCopy(2, 1, "000011");
        addCopy(3, 2, "002000", "一室", "I247.5/1");
        addCopy(4, 3, "100001");
        addCopy(5, 4, "X_1");
        addCopy(6, 2, "XA1");
        addCopy(7, 5, "K!9%");

        QComboBox combo;
        FillFindFields(&combo, column);
        // FillFindFields selects the entry whose item data is the given column name;
        // FindFieldCondition then builds its condition from the current entry.
        QCOMPARE(combo.currentData().toString(), column);
        QCOMPARE(list(BookListSql(FindFieldCondition(&combo, text))), titles);
    }

    void findFieldsOrderAndDefault()
    {
        QComboBox combo;
        FillFindFields(&combo, QStringLiteral("BookBarCode"));
        // With BookBarCode given, the current entry is the barcode entry rather than the first.
        QCOMPARE(combo.count(), 11);
        QCOMPARE(combo.currentText(), QStringLiteral("书刊条码"));
        QCOMPARE(combo.itemText(0), QStringLiteral("书刊名称"));
        QCOMPARE(combo.itemText(10), QStringLiteral("出版单位"));
        FillFindFields(&combo, QStringLiteral("NoSuchColumn"));
        // An unknown column falls back to the first entry.
        QCOMPARE(combo.currentIndex(), 0);
        // The overload taking a field name gives no condition when the name is empty.
        QCOMPARE(FindFieldCondition(QString(), QStringLiteral("x")), QString());
    }

    // The next call number takes the largest number after "<class>/"; the class number is
    // matched literally, whatever quote or wildcard it holds.
    void nextBookCode_data()
    {
        // clang-format off
        QTest::addColumn<QString>("classNumber");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty database") << "K825" << "K825/1";
        // Only codes that start with "I247.5/" count: I247.5/1, I247.5/7 and I247.5/12:2, where
        // the number stops at the colon. I247.51/99 and x/I247.5/77 do not count. The largest is
        // 12, so the result is /13.
        QTest::newRow("largest plus one") << "I247.5" << "I247.5/13";
        QTest::newRow("trimmed") << "  I247.5 " << "I247.5/13";
        // The number is found ignoring case, but the result keeps the class number as typed.
        QTest::newRow("ignores case") << "i247.5" << "i247.5/13";
        // Only A%/2 counts; AB/9 would count if % were a wildcard.
        QTest::newRow("percent literal") << "A%" << "A%/3";
        // BX/4 does not count, so numbering starts at 1.
        QTest::newRow("underscore literal") << "B_" << "B_/1";
        QTest::newRow("quote") << "O'1" << "O'1/5";
        // An empty class number gives an empty call number.
        QTest::newRow("empty") << "" << "";
        // clang-format on
    }
    void nextBookCode()
    {
        QFETCH(QString, classNumber);
        QFETCH(QString, expected);
        addTitle(1, "书");
        int id = 0;
        for (const QString& code : QStringList {"I247.5/1", "I247.5/7", "I247.5/12:2", "I247.51/99", "I247/50", "AB/9",
                                                "A%/2", "BX/4", "O'1/4", "x/I247.5/77"}) {
            ++id;
            addCopy(id, 1, QStringLiteral("C%1").arg(id), "一室", code);
        }
        QCOMPARE(NextBookCode(classNumber), expected);
    }

    // The class name of a class number: the most specific of the whole number, its part
    // before the last "." or "-", and its first letter.
    void classNameLookup_data()
    {
        // clang-format off
        QTest::addColumn<QString>("classes");  // code=name,…
        // Each row lists the classes as code=name pairs, separated by commas.
        QTest::addColumn<QString>("classNumber");
        QTest::addColumn<QString>("name");
        QTest::newRow("whole") << "I=文学,I247=小说,I247.5=新体长篇" << "I247.5" << "新体长篇";
        QTest::newRow("before dot") << "I=文学,I247=小说" << "I247.5" << "小说";
        QTest::newRow("first letter") << "I=文学" << "I247.5" << "文学";
        QTest::newRow("dash") << "K=历史,K82=传记" << "K82-1" << "传记";
        // K825 has no dot or dash, so only the whole number and the first letter are tried; K8 is
        // never looked up and the result is 历史.
        QTest::newRow("no dot or dash") << "K=历史,K8=传" << "K825" << "历史";
        QTest::newRow("none") << "A=马列" << "I247.5" << "";
        // O'1 has no entry of its own, so its first letter O gives the name.
        QTest::newRow("quote") << "O=数理" << "O'1" << "数理";
        // clang-format on
    }
    void classNameLookup()
    {
        QFETCH(QString, classes);
        QFETCH(QString, classNumber);
        QFETCH(QString, name);
        // The stored classes are cleared so that only the row's classes exist.
        db().exec("DELETE FROM BookCate_tab");
        for (const QString& pair : classes.split(',')) {
            const QStringList parts = pair.split('=');
            db().exec(QStringLiteral("INSERT INTO BookCate_tab (BookCateCode, BookCateName) VALUES (%1, %2)")
                          .arg(Dialect::quote(parts[0]), Dialect::quote(parts[1])));
        }
        QCOMPARE(CateNameOfClass(classNumber), name);
    }

    // Three copies entered with a new title are stored with its key and TotalCount 3;
    // cancelling instead stores nothing.
    void newTitleWithThreeCopies()
    {
        RecordingPresenter presenter;
        {
            TBookSaveService service(m_dm->BooksQuery, m_dm->CopiesQuery);
            startNewTitle(service, "新书");
            appendCopies({"000001", "000002", "000003"});
            // Grid rows stay pending in CopiesQuery; nothing reaches the table before Save.
            QCOMPARE(number("SELECT COUNT(*) FROM Copies_tab"), 0);
            // Save returns the key of the new title, and the copies are stored under that key.
            const qint64 key = service.Save();
            QCOMPARE(number(QStringLiteral("SELECT TotalCount FROM Books_tab WHERE BookID = %1").arg(key)), 3);
            QCOMPARE(list(QStringLiteral("SELECT BookBarCode FROM Copies_tab WHERE BookID = %1 ORDER BY BookBarCode")
                              .arg(key)),
                     (QStringList {"000001", "000002", "000003"}));
            QCOMPARE(list("SELECT DISTINCT BookCode FROM Copies_tab"), QStringList {"K825/1"});
            // After the save the copies are loaded again, with no updates pending.
            QCOMPARE(service.LoadedCopyCount(), 3);
            QVERIFY(!m_dm->CopiesQuery.updatesPending());
        }
        {
            TBookSaveService service(m_dm->BooksQuery, m_dm->CopiesQuery);
            startNewTitle(service, "放弃的书");
            appendCopies({"000004", "000005"});
            // Closing both sets without Save stores nothing, which the counts below confirm.
            m_dm->BooksQuery.discardAndClose();
            m_dm->CopiesQuery.discardAndClose();
        }
        QCOMPARE(number("SELECT COUNT(*) FROM Books_tab"), 1);
        QCOMPARE(number("SELECT COUNT(*) FROM Copies_tab"), 3);
        QVERIFY(presenter.messages.isEmpty());
    }

    // Removing two stored copies and adding one changes TotalCount by the difference in the
    // same transaction as the copies; a copy with loan history stays in the grid.
    void editingCopiesAdjustsTotalCount()
    {
        RecordingPresenter presenter;
        addTitle(1, "旧书", 4);
        addCopy(1, 1, "B1");
        addCopy(2, 1, "B2");
        addCopy(3, 1, "B3");
        addCopy(4, 1, "B4");
        // The returned loan of copy 4 is what keeps it from being removed.
        addLoan(4, 1, true);
        moveSequences();
        TBookSaveService service(m_dm->BooksQuery, m_dm->CopiesQuery);
        editTitle(service, 1);
        QCOMPARE(service.LoadedCopyCount(), 4);
        // Rows 0, 1 and 3: the last has a returned loan and stays.
        QCOMPARE(RemoveGridCopies(m_dm->CopiesQuery, {0, 1, 3}), 1);
        QCOMPARE(m_dm->CopiesQuery.recordCount(), 2);
        // Removal acts only on the grid: RemoveGridCopies returns the one row it kept, the grid
        // drops from 4 rows to 2, and the table keeps all four until Save.
        QCOMPARE(number("SELECT COUNT(*) FROM Copies_tab"), 4);
        service.Save();
        // The two removed copies lower TotalCount from 4 to 2.
        QCOMPARE(number("SELECT TotalCount FROM Books_tab WHERE BookID = 1"), 2);
        QCOMPARE(list("SELECT BookBarCode FROM Copies_tab ORDER BY CopyID"), (QStringList {"B3", "B4"}));

        editTitle(service, 1);
        appendCopies({"B5"});
        // A copy added while editing takes the edited title's BookID.
        QCOMPARE(m_dm->CopiesQuery.value("BookID").toInt(), 1);
        service.Save();
        // The one added copy raises TotalCount from 2 to 3.
        QCOMPARE(number("SELECT TotalCount FROM Books_tab WHERE BookID = 1"), 3);
        QCOMPARE(number("SELECT COUNT(*) FROM Copies_tab WHERE BookID = 1"), 3);
    }

    // A failure after the title is written leaves neither the title nor its copies; the
    // editor keeps what was entered and a second save stores it once.
    void failedSaveStoresNothing()
    {
        RecordingPresenter presenter;
        TBookSaveService service(m_dm->BooksQuery, m_dm->CopiesQuery);
        startNewTitle(service, "会失败的书");
        m_dm->BooksQuery.fieldByName("ISBNISSN").setValue("9787020002207");
        appendCopies({"F1", "F2"});
        bool fail = true;
        // StorePicture runs during Save with the key already assigned; throwing from it makes the
        // whole save fail.
        service.StorePicture = [&](qint64 key) {
            QVERIFY(key > 0);
            if (fail)
                throw DatabaseError(QStringLiteral("图片写入失败"));
        };
        QVERIFY_THROWS_EXCEPTION(DatabaseError, service.Save());
        QCOMPARE(number("SELECT COUNT(*) FROM Books_tab"), 0);
        QCOMPARE(number("SELECT COUNT(*) FROM Copies_tab"), 0);
        // After the failure the editor keeps the Insert state, the entered values and the two
        // pending copies, so a retry can store them.
        QCOMPARE(m_dm->BooksQuery.state(), DataSetState::Insert);
        QCOMPARE(m_dm->BooksQuery.value("BookName").toString(), QStringLiteral("会失败的书"));
        QCOMPARE(m_dm->BooksQuery.value("ISBNISSN").toString(), QStringLiteral("9787020002207"));
        QCOMPARE(m_dm->CopiesQuery.recordCount(), 2);
        QVERIFY(m_dm->CopiesQuery.updatesPending());

        fail = false;
        // The retry writes exactly one title and two copies, with no leftovers from the failed
        // attempt.
        const qint64 key = service.Save();
        QCOMPARE(number("SELECT COUNT(*) FROM Books_tab"), 1);
        QCOMPARE(number(QStringLiteral("SELECT COUNT(*) FROM Copies_tab WHERE BookID = %1").arg(key)), 2);
        QCOMPARE(number(QStringLiteral("SELECT TotalCount FROM Books_tab WHERE BookID = %1").arg(key)), 2);

        // The same for an existing title: the change is undone and stays in the editor.
        editTitle(service, int(key));
        m_dm->BooksQuery.fieldByName("BookName").setValue(QStringLiteral("改过的名"));
        appendCopies({"F3"});
        fail = true;
        QVERIFY_THROWS_EXCEPTION(DatabaseError, service.Save());
        // The failed save of an existing title leaves the stored name unchanged, and the set stays
        // in Edit state.
        QCOMPARE(QueryScalar(QStringLiteral("SELECT BookName FROM Books_tab WHERE BookID = %1").arg(key)),
                 QStringLiteral("会失败的书"));
        QCOMPARE(m_dm->BooksQuery.state(), DataSetState::Edit);
        fail = false;
        service.Save();
        QCOMPARE(QueryScalar(QStringLiteral("SELECT BookName FROM Books_tab WHERE BookID = %1").arg(key)),
                 QStringLiteral("改过的名"));
        // The two earlier copies plus F3 give a TotalCount of 3.
        QCOMPARE(number(QStringLiteral("SELECT TotalCount FROM Books_tab WHERE BookID = %1").arg(key)), 3);
    }

    // A required field stops the save before anything is written.
    void recordRuleStopsTheSave()
    {
        RecordingPresenter presenter;
        TBookSaveService service(m_dm->BooksQuery, m_dm->CopiesQuery);
        startNewTitle(service, "缺著者");
        m_dm->BooksQuery.fieldByName("Author").clear();
        appendCopies({"R1"});
        // The rule shows an Info message and then throws SilentAbort; nothing is written and the
        // row stays in Insert state.
        QVERIFY_THROWS_EXCEPTION(SilentAbort, service.Save());
        QCOMPARE(presenter.textsOf(MessageKind::Info), QStringList {"著者不能为空。"});
        QCOMPARE(number("SELECT COUNT(*) FROM Books_tab"), 0);
        QCOMPARE(number("SELECT COUNT(*) FROM Copies_tab"), 0);
        QCOMPARE(m_dm->BooksQuery.state(), DataSetState::Insert);
    }

    // The creator skips barcodes stored already or listed twice and says which.
    void creatorSkipsDuplicates_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("added");
        QTest::addColumn<QString>("message");
        // The message gives the number added, the number skipped, then each skipped barcode on its
        // own line.
        QTest::newRow("listed twice") << QStringList {"000001", "000002", "000001"} << QStringList {"000001", "000002"}
                                      << "2 个条码添加成功。\n1 个条码因重复被忽略：\n000001";
        // " s9 " is trimmed and matches the stored S9 ignoring case, and it is reported as
        // trimmed. The empty line is skipped and counted in neither number.
        QTest::newRow("stored, other case") << QStringList {" s9 ", "", "000003"} << QStringList {"000003"}
                                            << "1 个条码添加成功。\n1 个条码因重复被忽略：\ns9";
        // When nothing is skipped, no message is shown.
        QTest::newRow("all new") << QStringList {"N1", "  ", "N2"} << QStringList {"N1", "N2"} << "";
        QTest::newRow("only stored") << QStringList {"S9"} << QStringList {}
                                     << "0 个条码添加成功。\n1 个条码因重复被忽略：\nS9";
    }
    void creatorSkipsDuplicates()
    {
        QFETCH(QStringList, lines);
        QFETCH(QStringList, added);
        QFETCH(QString, message);
        addTitle(9, "别的书", 1);
        addCopy(9, 9, "S9");
        moveSequences();
        RecordingPresenter presenter;
        TBookSaveService service(m_dm->BooksQuery, m_dm->CopiesQuery);
        startNewTitle(service, "新书");
        // AddCopiesToGrid returns true only when at least one row was added.
        QCOMPARE(AddCopiesToGrid(m_dm->CopiesQuery, lines, {"K/1", "一室", "A架", "第1卷", "12.5"}), !added.isEmpty());
        QCOMPARE(GridBarCodes(m_dm->CopiesQuery), added);
        QCOMPARE(presenter.textsOf(MessageKind::Info), message.isEmpty() ? QStringList {} : QStringList {message});
        if (!added.isEmpty()) {
            // Each added row takes the shelf position and price defaults and the lendable state.
            QCOMPARE(m_dm->CopiesQuery.value("BookPos").toString(), QStringLiteral("A架"));
            QCOMPARE(m_dm->CopiesQuery.value("Price").toDouble(), 12.5);
            QCOMPARE(m_dm->CopiesQuery.value("BookState").toString(), QStringLiteral("可借"));
        }
    }

    void creatorRefusesAnEmptyList()
    {
        RecordingPresenter presenter;
        TBookSaveService service(m_dm->BooksQuery, m_dm->CopiesQuery);
        startNewTitle(service, "新书");
        // A list of blank lines adds no row, returns false and shows an error instead of an Info
        // message.
        QVERIFY(!AddCopiesToGrid(m_dm->CopiesQuery, {" ", ""}, {}));
        QCOMPARE(presenter.textsOf(MessageKind::Error), QStringList {"书刊条码不能为空。"});
        QCOMPARE(m_dm->CopiesQuery.recordCount(), 0);
    }

    // The copy editor refuses a barcode of another stored copy or of another grid row, but
    // not the copy's own.
    void copyEditorBarCodeCheck()
    {
        addTitle(1, "书", 2);
        addCopy(1, 1, "E1");
        addCopy(2, 1, "E2");
        RecordingPresenter presenter;
        // The arguments are the barcode, the copy's own ID and the barcodes of the other grid
        // rows. " e1 " is trimmed, matches copy 1's own barcode and is accepted, and E2 in the
        // grid does not clash with it.
        QVERIFY(CheckCopyBarCode(" e1 ", 1, {"E2"}));
        // E2 belongs to stored copy 2, so copy 1 may not take it.
        QVERIFY(!CheckCopyBarCode("E2", 1, {}));
        // A new copy has ID 0; the grid already holds NEW, which matches "new" ignoring case.
        QVERIFY(!CheckCopyBarCode("new", 0, {"NEW"}));
        QVERIFY(CheckCopyBarCode("new", 0, {"E1"}));
        // Each refusal shows the same error once.
        QCOMPARE(presenter.textsOf(MessageKind::Error), (QStringList {"书刊条码已存在。", "书刊条码已存在。"}));
    }

    // GridBarCodes leaves the current row out when asked and keeps the position.
    void gridBarCodes()
    {
        addTitle(1, "书", 3);
        addCopy(1, 1, " G1 ");
        addCopy(2, 1, "G2");
        addCopy(3, 1, "G3");
        TBookSaveService service(m_dm->BooksQuery, m_dm->CopiesQuery);
        editTitle(service, 1);
        m_dm->CopiesQuery.moveTo(1);
        // The stored " G1 " comes back trimmed.
        QCOMPARE(GridBarCodes(m_dm->CopiesQuery), (QStringList {"G1", "G2", "G3"}));
        // With true, the current row 1 (G2) is left out, and the position is restored afterwards.
        QCOMPARE(GridBarCodes(m_dm->CopiesQuery, true), (QStringList {"G1", "G3"}));
        QCOMPARE(m_dm->CopiesQuery.recNo(), 1);
        // BarCodeExists trims and ignores case; its second argument names a copy to ignore, so G2
        // does not clash with its own copy 2.
        QVERIFY(BarCodeExists(" g2", 0));
        QVERIFY(!BarCodeExists("G2", 2));
    }

    // Deleting from the lists: an unreturned loan keeps the title or copy; a deleted copy
    // lowers its title's TotalCount and takes its returned loans; a deleted title takes its
    // copies, loans and picture.
    void deleteRules()
    {
        addTitle(1, "书一", 3);
        addTitle(2, "书二", 1);
        addCopy(1, 1, "D1");
        addCopy(2, 1, "D2");
        addCopy(3, 1, "D3");
        addCopy(4, 2, "D4");
        addLoan(1, 1, true);
        addLoan(2, 1, false);
        addLoan(4, 2, true);
        db().exec("INSERT INTO Pictures_tab (PictureCate, JoinID) VALUES ('Book', 2)");
        db().exec("INSERT INTO Pictures_tab (PictureCate, JoinID) VALUES ('Reader', 2)");
        moveSequences();

        // Copy 2 has an unreturned loan, so neither it nor title 1 can be deleted; copy 1 has only
        // a returned loan and copy 3 has none.
        QVERIFY(CanDeleteCopy(1));
        QVERIFY(!CanDeleteCopy(2));
        QVERIFY(CanDeleteCopy(3));
        QVERIFY(!CanDeleteBook(1));
        QVERIFY(CanDeleteBook(2));

        // Deleting copy 1 lowers TotalCount from 3 to 2 and removes its returned loan.
        DeleteCopyRows(db(), 1);
        QCOMPARE(number("SELECT TotalCount FROM Books_tab WHERE BookID = 1"), 2);
        QCOMPARE(number("SELECT COUNT(*) FROM LoanList_tab WHERE CopyID = 1"), 0);
        QCOMPARE(number("SELECT COUNT(*) FROM Copies_tab WHERE BookID = 1"), 2);

        DeleteBookRows(db(), 2);
        QCOMPARE(number("SELECT COUNT(*) FROM Books_tab WHERE BookID = 2"), 0);
        QCOMPARE(number("SELECT COUNT(*) FROM Copies_tab WHERE BookID = 2"), 0);
        QCOMPARE(number("SELECT COUNT(*) FROM LoanList_tab WHERE BookID = 2"), 0);
        // Only the Book picture of title 2 goes; the Reader picture with the same JoinID stays.
        QCOMPARE(list("SELECT PictureCate FROM Pictures_tab"), QStringList {"Reader"});
        // The one remaining loan is the unreturned loan of copy 2.
        QCOMPARE(number("SELECT COUNT(*) FROM LoanList_tab"), 1);
    }

    // Shelf positions by barcode range compare as text (00010 lies between 0001 and 0100);
    // one empty end takes the other; a bound user changes only the own room's copies.
    void shelfPositions()
    {
        addTitle(1, "书", 6);
        addCopy(1, 1, "0001");
        addCopy(2, 1, "00010");
        addCopy(3, 1, "0100");
        addCopy(4, 1, "0101");
        addCopy(5, 1, "0050", "二室");
        addCopy(6, 1, "02");
        // The start is trimmed. Compared as text, 0001, 00010, 0050 and 0100 fall in the range,
        // while 0101 and 02 sort after 0100. Copy 5 in 二室 is included because no room is bound, so
        // 4 copies change.
        QCOMPARE(UpdateShelfPositions(db(), " 0001 ", "0100", "A-1"), 4);
        QCOMPARE(list("SELECT BookBarCode FROM Copies_tab WHERE BookPos = 'A-1' ORDER BY CopyID"),
                 (QStringList {"0001", "00010", "0100", "0050"}));
        // An empty start takes the end, so the range is only 0101.
        QCOMPARE(UpdateShelfPositions(db(), "", "0101", "B"), 1);
        QCOMPARE(UpdateShelfPositions(db(), "02", "", "C"), 1);
        CurrentUser.BookRoom = QStringLiteral("一室");
        // All six barcodes sort between "0" and "1", but copy 5 is in 二室 and is left out, giving
        // 5.
        QCOMPARE(UpdateShelfPositions(db(), "0", "1", "D"), 5);
        QCOMPARE(QueryScalar("SELECT BookPos FROM Copies_tab WHERE CopyID = 5"), QStringLiteral("A-1"));
    }

    // The one-query check lists exactly what asking per candidate would (stored barcodes
    // compare trimmed and ignoring case).
    void missingBarCodes_data()
    {
        // clang-format off
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QStringList>("missing");
        // A0098 and A0102 are stored and a0100 matches ignoring case; A0099Z, A00101 and A01000
        // are not the candidates themselves.
        QTest::newRow("A0098-A0102") << "A0098" << "A0102" << QStringList{"A0099", "A0101"};
        // 0099 is stored, but it does not stand for 99.
        QTest::newRow("widening") << "98" << "0102" << QStringList{"99", "101"};
        // Only the trailing number counts up; 2023-0001 and 2023-0003 are stored.
        QTest::newRow("year") << "2023-0001" << "2023-0004" << QStringList{"2023-0002", "2023-0004"};
        QTest::newRow("one present") << "A0100" << "A0100" << QStringList{};
        // t-0099x matches ignoring case and T-0100X is stored, so only the two ends are missing.
        QTest::newRow("suffix") << "T-0098X" << "T-0101X" << QStringList{"T-0098X", "T-0101X"};
        // The numbers keep their own width, so the candidates are O'9, O'10 and O'11, and only
        // O'10 is stored.
        QTest::newRow("quote in prefix") << "O'9" << "O'11" << QStringList{"O'9", "O'11"};
        QTest::newRow("spaces around") << " A0098" << " A0102" << QStringList{" A0099", " A0101"};
        // clang-format on
    }
    void missingBarCodes()
    {
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(QStringList, missing);
        addTitle(1, "书", 0);
        int id = 0;
        for (const QString& code :
             QStringList {"A0098", "a0100", "A0102", "A0099Z", "98", "100", "102", "0099", "2023-0001", "2023-0003",
                          "t-0099x", "T-0100X", "O'10", "A01000", "A00101", " A0099"})
            addCopy(++id, 1, code);
        QString error;
        const std::optional<BarCodeRange> range = ParseBarCodeRange(start, end, error);
        QVERIFY2(range, qPrintable(error));
        const MissingBarCodeFinder finder(db(), *range);
        QCOMPARE(finder.all(), missing);
        // Every candidate must give the same answer from the finder as from a per-candidate
        // BarCodeExists with copy ID 0, whether it is looked up by index or by text.
        for (qint64 i = 0; i < range->size(); ++i) {
            QCOMPARE(finder.isMissingAt(i), !BarCodeExists(range->at(i), 0));
            QCOMPARE(finder.isMissing(range->at(i)), finder.isMissingAt(i));
        }
    }
};

QTEST_MAIN(TitlesTest)
#include "tst_titles.moc"
