/*
 * Tests the batch generators against a fresh test database, with a signed-in Admin user. Rows are
 * written with addTitle and addCopy. run then makes a generator on the connection, sets ReGenAll
 * and BatchRows, calls Run and returns GenCount. Progress callbacks stop the run or write between
 * batches. The dialog is tested through the global chooser hook installed by
 * SetBatchGeneratorChooser. cleanup clears that hook, the bound list actions and the user, so each
 * test starts from nothing.
 */
#include "RecordingPresenter.h"
#include "TestDatabase.h"

#include "catalogue/PublishersFrm.h"
#include "foundation/DataModule.h"
#include "foundation/Dialect.h"
#include "foundation/UserInfo.h"
#include "foundation/UtilsDB.h"
#include "import/BatchGeneratorFrm.h"
#include "readers/ReadersFrm.h"
#include "shell/ListActions.h"

#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QtTest>

// The batch generators on a small library: what each writes, only-empty, batches and a
// stop, and the dialog with its closing message.
class BatchGeneratorsTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestDatabase> m_test;
    std::unique_ptr<TDM1> m_dm;

    Database& db() { return m_dm->CodexaConn(); }
    // Reads the first value of the statement as a number.
    qint64 number(const QString& sql) { return db().scalar(sql).toLongLong(); }
    QStringList list(const QString& sql)
    {
        QStringList values;
        QueryList(db(), values, sql);
        return values;
    }
    void addTitle(qint64 id, const QString& name, const QVariant& code = {}, const QString& cateCode = {},
                  const QString& publisher = {})
    {
        db().execBound(
            QStringLiteral("INSERT INTO Books_tab (BookID, BookName, BookInputCode, Author, BookType, CateCode, "
                           "Publisher, TotalCount, LoanCount) VALUES (?, ?, ?, '著者', '图书', ?, ?, 0, 0)"),
            {id, name, code, cateCode, publisher});
    }
    void addCopy(qint64 book, const QString& barCode)
    {
        db().execBound(QStringLiteral("INSERT INTO Copies_tab (BookID, BookBarCode, BookState) VALUES (?, ?, '可借')"),
                       {book, barCode});
        // Keeps TotalCount in step with the copies, as the copy generator's totals are checked
        // against it.
        db().exec(QStringLiteral("UPDATE Books_tab SET TotalCount = TotalCount + 1 WHERE BookID = %1").arg(book));
    }
    template <class TGenerator>
    qint64 run(bool reGenAll, int batchRows = 2000)
    {
        TGenerator generator(db());
        // true regenerates every row; false fills only rows whose value is empty.
        generator.ReGenAll = reGenAll;
        generator.BatchRows = batchRows;
        generator.Run();
        return generator.GenCount;
    }

private slots:
    void init()
    {
        m_test = TestDatabase::create();
        m_dm = InstallDataModule(*m_test);
        CurrentUser = TUserInfo();
        CurrentUser.UserID = 1;
        // This code is written as the Operator of generated copies.
        CurrentUser.UserCode = QStringLiteral("Admin");
    }
    void cleanup()
    {
        SetBatchGeneratorChooser({});
        ClearListActions();
        CurrentUser = TUserInfo();
        m_dm.reset();
        m_test.reset();
    }

    void inputCodesOnlyEmptyRegeneratesBlankCodes()
    {
        // Both NULL and blanks count as empty, so only-empty fills two titles and keeps KEEP.
        addTitle(1, QStringLiteral("物权法"), QVariant());
        addTitle(2, QStringLiteral("红楼梦"), QStringLiteral("   "));
        addTitle(3, QStringLiteral("西游记"), QStringLiteral("KEEP"));
        QCOMPARE(run<TBookInputCodeGenerator>(false), qint64(2));
        QCOMPARE(list("SELECT BookInputCode FROM Books_tab ORDER BY BookID"),
                 (QStringList {QStringLiteral("WQF"), QStringLiteral("HLM"), QStringLiteral("KEEP")}));
        // Regenerating all replaces KEEP too and counts all three titles.
        QCOMPARE(run<TBookInputCodeGenerator>(true), qint64(3));
        QCOMPARE(list("SELECT BookInputCode FROM Books_tab WHERE BookID = 3"), QStringList {QStringLiteral("XYJ")});

        db().exec(QStringLiteral(
            "INSERT INTO Publishers_tab (PublisherName, PublisherInputCode) VALUES ('科学出版社', NULL)"));
        QCOMPARE(run<TPublisherInputCodeGenerator>(false), qint64(1));
        QCOMPARE(list("SELECT PublisherInputCode FROM Publishers_tab"), QStringList {QStringLiteral("KXCBS")});
    }

    void aStopKeepsTheFinishedBatches()
    {
        for (qint64 id = 1; id <= 5; ++id)
            addTitle(id, QStringLiteral("物权法"));
        TBookInputCodeGenerator generator(db());
        generator.BatchRows = 2;
        int steps = 0;
        QString title;
        // Start receives the progress caption and maximum; this run of five titles in batches of
        // two reports 4.
        generator.Progress.Start = [&](const QString& text, int max) {
            title = text;
            QCOMPARE(max, 4);
        };
        // Step answers false on its first call, so the run stops after the first batch and Run
        // returns false.
        generator.Progress.Step = [&] { return ++steps < 1; };
        QVERIFY(!generator.Run());
        QCOMPARE(title, QStringLiteral("正在生成书刊名称输入码..."));
        // The finished batch of two stays written and counted; the others stay empty.
        QCOMPARE(generator.GenCount, qint64(2));
        QCOMPARE(generator.ClosingMessage(), QStringLiteral("生成书刊名称输入码：2 条记录进行了此操作。"));
        QCOMPARE(number("SELECT COUNT(*) FROM Books_tab WHERE BookInputCode = 'WQF'"), qint64(2));
    }

    void copiesFromTheQuantityInTheInputCode()
    {
        // The input code, trimmed, is read as a copy count: " 3 " gives 3, while text, negative,
        // fractional and very large values give none.
        addTitle(1024, QStringLiteral("甲"), QStringLiteral(" 3 "));
        addTitle(1025, QStringLiteral("乙"), QStringLiteral("WQF"));
        addTitle(1026, QStringLiteral("丙"), QStringLiteral("-2"));
        addTitle(1027, QStringLiteral("丁"), QStringLiteral("2.5"));
        addTitle(1028, QStringLiteral("戊"), QStringLiteral("99999999"));
        // Barcodes are the book id, a dash and a running number, and TotalCount rises by one per
        // copy.
        QCOMPARE(run<TCopyGenerator>(false, 2), qint64(3));
        QCOMPARE(list("SELECT BookBarCode FROM Copies_tab ORDER BY CopyID"),
                 (QStringList {QStringLiteral("1024-1"), QStringLiteral("1024-2"), QStringLiteral("1024-3")}));
        QCOMPARE(list("SELECT DISTINCT BookState FROM Copies_tab"), QStringList {QStringLiteral("可借")});
        QCOMPARE(list("SELECT DISTINCT Operator FROM Copies_tab"), QStringList {QStringLiteral("Admin")});
        QCOMPARE(number("SELECT TotalCount FROM Books_tab WHERE BookID = 1024"), qint64(3));

        // Only-empty leaves a title with copies; regenerating adds after the highest number,
        // past a barcode another title holds.
        QCOMPARE(run<TCopyGenerator>(false), qint64(0));
        addTitle(7, QStringLiteral("己"));
        addCopy(7, QStringLiteral("1024-5"));
        // Title 1024 had copies 1 to 3 and wants 3 more. 1024-5 is held by title 7, so the new
        // copies are 4, 6 and 7, and TotalCount becomes 6.
        QCOMPARE(run<TCopyGenerator>(true), qint64(3));
        QCOMPARE(list("SELECT BookBarCode FROM Copies_tab WHERE BookID = 1024 ORDER BY CopyID"),
                 (QStringList {"1024-1", "1024-2", "1024-3", "1024-4", "1024-6", "1024-7"}));
        QCOMPARE(number("SELECT TotalCount FROM Books_tab WHERE BookID = 1024"), qint64(6));
    }

    void onlyEmptyLeavesWhatAnotherDeskWroteMeanwhile()
    {
        // Title 1 is read in the first batch; before its copies are written another desk gives
        // it one.
        addTitle(1, QStringLiteral("甲"), QStringLiteral("1"));
        addTitle(2, QStringLiteral("乙"), QStringLiteral("ABC"));
        addTitle(3, QStringLiteral("丙"), QStringLiteral("1"));
        TCopyGenerator copies(db());
        copies.ReGenAll = false;
        copies.BatchRows = 2;
        // Runs between reading and writing, so a copy made elsewhere appears after the title was
        // picked.
        copies.Progress.Step = [&] {
            addCopy(1, QStringLiteral("甲-手工"));
            return true;
        };
        // Title 1 is checked again before writing and skipped, title 2 has no usable count, and
        // only title 3 gets its one copy.
        QVERIFY(copies.Run());
        QCOMPARE(copies.GenCount, qint64(1));
        QCOMPARE(list("SELECT BookBarCode FROM Copies_tab ORDER BY CopyID"),
                 (QStringList {QStringLiteral("甲-手工"), QStringLiteral("3-1")}));
        QCOMPARE(list("SELECT TotalCount FROM Books_tab ORDER BY BookID"),
                 (QStringList {QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("1")}));
    }

    void callNumbersWithinAClassInKeyOrder()
    {
        addTitle(7, QStringLiteral("甲"), {}, QStringLiteral("A"));
        // Class codes are trimmed and compared without regard to case, so A and " a " share one
        // class, written as each title has it.
        addTitle(9, QStringLiteral("乙"), {}, QStringLiteral(" a "));
        addTitle(8, QStringLiteral("丙"), {}, QStringLiteral("B"));
        addTitle(5, QStringLiteral("丁"), {}, QStringLiteral(""));
        addTitle(6, QStringLiteral("戊"), {}, QStringLiteral("A")); // no copies
        for (qint64 book : {7, 9, 8, 5})
            addCopy(book, QStringLiteral("C%1").arg(book));
        addCopy(9, QStringLiteral("C9b"));
        // Every copy starts with an existing code.
        db().exec(QStringLiteral("UPDATE Copies_tab SET BookCode = 'old'"));
        // Four copies get codes. Titles in a class are numbered in BookID order, so title 7 gets
        // A/1 and title 9 gets a/2 for both its copies. The empty class keeps old, and title 6
        // gets nothing because it has no copies.
        QCOMPARE(run<TBookCodeGenerator>(false), qint64(4));
        QCOMPARE(list("SELECT BookCode FROM Copies_tab ORDER BY BookID, CopyID"),
                 (QStringList {QStringLiteral("old"), QStringLiteral("A/1"), QStringLiteral("B/1"),
                               QStringLiteral("a/2"), QStringLiteral("a/2")}));
    }

    void classNamesAndPlacesFromTheirTables()
    {
        db().exec(QStringLiteral("INSERT INTO BookCate_tab (BookCateCode, BookCateName) VALUES ('TP312', '程序语言')"));
        db().exec(QStringLiteral(
            "INSERT INTO Publishers_tab (PublisherName, PublisherPlace) VALUES ('Science Press', '北京')"));
        addTitle(1, QStringLiteral("甲"), {}, QStringLiteral("tp312"), QStringLiteral("science press"));
        addTitle(2, QStringLiteral("乙"), {}, QStringLiteral("TP312"));
        addTitle(3, QStringLiteral("丙"), {}, QStringLiteral("ZZ9"));
        db().exec(QStringLiteral("UPDATE Books_tab SET CateName = '旧名' WHERE BookID = 2"));
        // Batches of one row; class codes match without regard to case. Title 2 keeps its existing
        // name and ZZ9 has no class, so only title 1 is filled.
        QCOMPARE(run<TBookCateNameGenerator>(false, 1), qint64(1));
        QCOMPARE(list("SELECT COALESCE(CateName, '-') FROM Books_tab ORDER BY BookID"),
                 (QStringList {QStringLiteral("程序语言"), QStringLiteral("旧名"), QStringLiteral("-")}));
        // Regenerating all overwrites title 2's name too; title 3 still has no match.
        QCOMPARE(run<TBookCateNameGenerator>(true), qint64(2));
        // The place comes from the publisher whose name matches without regard to case; only title
        // 1 has one.
        QCOMPARE(run<TBookPublishPlaceGenerator>(true), qint64(1));
        QCOMPARE(list("SELECT PublishPlace FROM Books_tab WHERE BookID = 1"), QStringList {QStringLiteral("北京")});
    }

    void dialogRunsAndReports()
    {
        addTitle(1, QStringLiteral("物权法"));
        addTitle(2, QStringLiteral("红楼梦"), QStringLiteral("X"));
        RecordingPresenter presenter;
        TBookInputCodeGenerator generator(db());
        SetBatchGeneratorChooser([](TBatchGeneratorForm& form) {
            // The screenshot is saved only when the environment variable names a folder.
            if (const QString folder = qEnvironmentVariable("VELMORA_SCREENSHOTS"); !folder.isEmpty()) {
                form.show();
                QTest::qWait(100);
                form.grab().save(QDir(folder).filePath(QStringLiteral("batch-generator.png")));
            }
            // Answering false cancels: nothing runs and no message is shown, as the checks below
            // confirm.
            return false;
        });
        QVERIFY(!ExecuteBatchGenerator(generator, nullptr));
        QVERIFY(presenter.messages.isEmpty());

        bool refreshed = false;
        QString title, caption, description;
        bool reGenAllFirst = false;
        // This chooser reads the form, switches it to only-empty and confirms.
        SetBatchGeneratorChooser([&](TBatchGeneratorForm& form) {
            title = form.windowTitle();
            caption = form.CaptionLabel->text();
            description = form.DescriptionMemo->toPlainText();
            reGenAllFirst = form.ReGenAllRadio->isChecked();
            form.OnlyEmptyRadio->setChecked(true);
            return true;
        });
        // Only title 1 is empty, so one record is generated; the refresh callback runs and the
        // closing message is shown as info.
        QVERIFY(ExecuteBatchGenerator(generator, nullptr, [&] { refreshed = true; }));
        QVERIFY(refreshed);
        QCOMPARE(title, QStringLiteral("批量生成"));
        QCOMPARE(caption, QStringLiteral("生成书刊名称输入码"));
        QVERIFY(description.startsWith(QStringLiteral("使用说明：\n\n书刊名称输入码")));
        // Regenerating all is the form's initial choice.
        QVERIFY(reGenAllFirst);
        QCOMPARE(presenter.textsOf(MessageKind::Info),
                 QStringList {QStringLiteral("生成书刊名称输入码：1 条记录进行了此操作。")});
    }

    void listEntriesAreBound()
    {
        TReadersForm readers;
        TPublishersForm publishers;
        // Generators must be registered before BindListActions, which adds their entries to each
        // window's actions.
        RegisterBatchGenerators();
        for (TFatherForm* window : {static_cast<TFatherForm*>(&readers), static_cast<TFatherForm*>(&publishers)})
            BindListActions(*window);
        for (const auto& [window, caption] :
             {std::pair<QObject*, QString> {&readers, QStringLiteral("生成读者姓名输入码...")},
              {&publishers, QStringLiteral("生成出版单位名称输入码...")}}) {
            bool found = false;
            // Each caption must be found among the window's actions and be enabled.
            for (QAction* action : window->findChildren<QAction*>())
                if (action->text() == caption) {
                    found = true;
                    QVERIFY(action->isEnabled());
                }
            QVERIFY2(found, qPrintable(caption));
        }
    }
};

QTEST_MAIN(BatchGeneratorsTest)
#include "tst_batchgenerators.moc"
