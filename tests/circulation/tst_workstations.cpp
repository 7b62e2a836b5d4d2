#include "DeskFixture.h"
#include "RecordingPresenter.h"
#include "TestDatabase.h"

#include "catalogue/BookService.h"
#include "catalogue/Classification.h"
#include "circulation/CirculationService.h"
#include "foundation/DataSet.h"
#include "foundation/ProgressFrm.h"
#include "foundation/UserInfo.h"
#include "catalogue/DataDict.h"
#include "readers/Readers.h"
#include "shell/GridService.h"

#include <QtTest>
#include <functional>
#include <thread>

namespace {

// What the lists delete: the early answer of the list window and the delete itself.
struct DeleteKind
{
    std::function<bool(Database&, qint64)> check;
    std::function<bool(Database&, qint64)> remove;
};

DeleteKind deleteKind(const QString& name)
{
    if (name == QLatin1String("title"))
        return {[](Database&, qint64 key) { return CanDeleteBook(key); }, DeleteBookRows};
    if (name == QLatin1String("copy"))
        return {[](Database&, qint64 key) { return CanDeleteCopy(key); }, DeleteCopyRows};
    return {[](Database& db, qint64 key) { return !ReaderHasOpenLoan(db, key); }, DeleteReader};
}

// The writes of a desk's loan, in its order, left uncommitted: the loan "in progress" that
// another workstation's delete meets.
void beginLoan(Database& db, qint64 copyID, qint64 bookID, qint64 readerID)
{
    db.beginTransaction();
    if (!db.isFileDatabase())
        db.exec(QStringLiteral("SELECT ReaderID FROM Readers_tab WHERE ReaderID = %1 FOR UPDATE").arg(readerID));
    db.exec(QStringLiteral("UPDATE Copies_tab SET BookState = '借出' WHERE CopyID = %1 AND BookState = '可借'")
                .arg(copyID));
    db.exec(QStringLiteral("INSERT INTO LoanList_tab (CopyID, BookID, ReaderID, LoanDate, ShouldReturnDate) "
                           "VALUES (%1, %2, %3, '2024-01-01', '2024-01-31')")
                .arg(copyID)
                .arg(bookID)
                .arg(readerID));
    db.exec(QStringLiteral("UPDATE Books_tab SET LoanCount = LoanCount + 1 WHERE BookID = %1").arg(bookID));
}

} // namespace

// Two workstations on one library: what one desk lends while another deletes titles,
// copies or readers, or saves a title whose copies it removed, never leaves a loan without
// its copy, title or reader, nor a copy on loan deleted or put into another state.
class WorkstationsTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestDatabase> m_test;
    std::unique_ptr<TDM1> m_dm;
    std::unique_ptr<Database> m_otherConnection;
    std::unique_ptr<CirculationService> m_otherDesk;
    DeskLibrary m_lib;

    Database& db() { return m_dm->CodexaConn(); }
    qint64 number(const QString& sql) { return db().scalar(sql).toLongLong(); }
    qint64 openLoans() { return number(QStringLiteral("SELECT COUNT(*) FROM LoanList_tab WHERE IsReturn = 0")); }
    qint64 keyOf(const QString& kind) const
    {
        if (kind == QLatin1String("title"))
            return m_lib.Title;
        if (kind == QLatin1String("copy"))
            return m_lib.Copies[0];
        return m_lib.Reader;
    }
    void lendElsewhere(qint64 copy)
    {
        const TCirculationResult lent = m_otherDesk->Lend(copy, m_lib.Reader);
        QVERIFY2(lent.Done, qPrintable(lent.Warning));
    }
    void editTitle(TBookSaveService& service)
    {
        db().exec(QStringLiteral("UPDATE Books_tab SET Author = '萨师煊', BookType = '图书' WHERE BookID = %1")
                      .arg(m_lib.Title));
        m_dm->BooksQuery.openRecord(m_lib.Title);
        m_dm->BooksQuery.edit();
        service.LoadCopies();
    }
    int gridRowOf(qint64 copyID)
    {
        DataSet& copies = m_dm->CopiesQuery;
        const int key = copies.fieldIndex(QStringLiteral("CopyID"));
        for (int row = 0; row < copies.recordCount(); ++row)
            if (copies.value(row, key).toLongLong() == copyID)
                return row;
        return -1;
    }

private slots:
    void init()
    {
        m_test = TestDatabase::create();
        m_dm = InstallDataModule(*m_test);
        CurrentUser = {};
        CurrentUser.UserCode = QStringLiteral("admin");
        m_lib = makeDeskLibrary(db());
        m_otherConnection = m_test->openAnother();
        m_otherDesk = std::make_unique<CirculationService>(*m_otherConnection, QStringLiteral("desk2"));
    }
    void cleanup()
    {
        CurrentUser = {};
        m_dm->BooksQuery.discardAndClose();
        m_dm->CopiesQuery.discardAndClose();
        m_otherDesk.reset();
        m_otherConnection.reset();
        m_dm.reset();
        m_test.reset();
    }

    void deleteRefusesLoanMadeSinceItsCheck_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("title") << QStringLiteral("title");
        QTest::newRow("copy") << QStringLiteral("copy");
        QTest::newRow("reader") << QStringLiteral("reader");
    }
    // The list asked, then another desk lent the copy: the delete itself keeps the row and
    // the loan; once the copy is back the same delete goes through.
    void deleteRefusesLoanMadeSinceItsCheck()
    {
        QFETCH(QString, kind);
        const DeleteKind rules = deleteKind(kind);
        const qint64 key = keyOf(kind);
        QVERIFY(rules.check(db(), key));
        lendElsewhere(m_lib.Copies[0]);

        QVERIFY(!rules.remove(db(), key));
        QCOMPARE(openLoans(), 1);
        QCOMPARE(db().scalar(QStringLiteral("SELECT BookState FROM Copies_tab WHERE CopyID = %1").arg(m_lib.Copies[0]))
                     .toString(),
                 QStringLiteral("借出"));
        VERIFY_DESK_INVARIANTS(db());

        QVERIFY(m_otherDesk->ReturnCopy(m_lib.Copies[0]).Done);
        QVERIFY(rules.remove(db(), key));
        QCOMPARE(openLoans(), 0);
        VERIFY_DESK_INVARIANTS(db());
    }

    void deleteWaitsForLoanInProgress_data() { deleteRefusesLoanMadeSinceItsCheck_data(); }
    // Another desk's loan is written but not yet committed when the delete runs on a
    // connection of its own: the delete waits for it and then keeps the row.
    void deleteWaitsForLoanInProgress()
    {
        QFETCH(QString, kind);
        const qint64 key = keyOf(kind);
        beginLoan(*m_otherConnection, m_lib.Copies[0], m_lib.Title, m_lib.Reader);
        bool deleted = true;
        QString failure;
        std::thread deleter([&, kind] {
            try {
                auto own = Database::open(m_test->connectionString());
                deleted = deleteKind(kind).remove(*own, key);
            } catch (const AppError& e) {
                failure = e.message();
            }
        });
        QTest::qWait(400);
        m_otherConnection->commit();
        deleter.join();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QVERIFY(!deleted);
        QCOMPARE(openLoans(), 1);
        VERIFY_DESK_INVARIANTS(db());
    }

    // The list window's delete: a title the list took for deletable, lent since by another
    // desk, counts as skipped and stays; the other title goes.
    void listDeleteSkipsRowLentMeanwhile()
    {
        RecordingPresenter presenter;
        db().exec(QStringLiteral("INSERT INTO Books_tab (BookName, TotalCount, LoanCount) VALUES ('无复本', 0, 0)"));
        const qint64 plain = lastKey(db(), QStringLiteral("Books_tab"), QStringLiteral("BookID"));
        const QList<qint64> keys {m_lib.Title, plain};
        QVERIFY(CanDeleteBook(m_lib.Title));
        lendElsewhere(m_lib.Copies[0]);

        GridService::DeleteRequest request;
        request.count = int(keys.size());
        request.keyAt = [&](int index) { return keys[index]; };
        request.canDelete = [](qint64) { return true; }; // as the list answered before the loan
        request.doDelete = [&](qint64 key) { return DeleteBookRows(db(), key); };
        request.processEvents = [] {};
        const GridService::DeleteOutcome outcome = GridService::DeleteRecords(db(), ProgressService(), request);
        QCOMPARE(outcome.deleted, 1);
        QCOMPARE(outcome.skipped, 1);
        QVERIFY(
            presenter.textsOf(MessageKind::Info).contains(QStringLiteral("1 条记录因存在未归还借阅记录而无法删除。")));
        QCOMPARE(number(QStringLiteral("SELECT COUNT(*) FROM Books_tab WHERE BookID = %1").arg(plain)), 0);
        QCOMPARE(number(QStringLiteral("SELECT COUNT(*) FROM Copies_tab WHERE BookID = %1").arg(m_lib.Title)),
                 m_lib.Copies.size() + 1);
        VERIFY_DESK_INVARIANTS(db());
    }

    void editorSaveRefusesCopyLentMeanwhile_data()
    {
        QTest::addColumn<bool>("removed"); // else its state was changed to 破损
        QTest::newRow("removed from the grid") << true;
        QTest::newRow("state changed") << false;
    }
    // The title editor removed a copy (or changed its state) while it had no loan; another
    // desk lent it before the save. The save is refused with nothing written, the editor
    // keeps its work with the lent copy back in the grid, and the next save writes the rest.
    void editorSaveRefusesCopyLentMeanwhile()
    {
        QFETCH(bool, removed);
        RecordingPresenter presenter;
        DataSet& copies = m_dm->CopiesQuery;
        const qint64 lent = m_lib.Copies[0];
        const qint64 dropped = m_lib.Copies[1];
        TBookSaveService service(m_dm->BooksQuery, copies);
        editTitle(service);
        m_dm->BooksQuery.fieldByName(QStringLiteral("BookName")).setValue(QStringLiteral("数据库系统原理"));
        if (removed) {
            QCOMPARE(RemoveGridCopies(copies, {gridRowOf(lent)}), 0);
        } else {
            copies.moveTo(gridRowOf(lent));
            copies.edit();
            copies.fieldByName(QStringLiteral("BookState")).setValue(QStringLiteral("破损"));
            copies.post();
        }
        QCOMPARE(RemoveGridCopies(copies, {gridRowOf(dropped)}), 0);
        lendElsewhere(lent);

        try {
            service.Save();
            QFAIL("the save went through");
        } catch (const AppError& e) {
            QCOMPARE(e.message(), CopiesLentMeanwhileMessage.arg(QStringLiteral("B001")));
        }
        QCOMPARE(number(QStringLiteral("SELECT COUNT(*) FROM Copies_tab WHERE BookID = %1").arg(m_lib.Title)),
                 m_lib.Copies.size() + 1);
        QCOMPARE(
            db().scalar(QStringLiteral("SELECT BookName FROM Books_tab WHERE BookID = %1").arg(m_lib.Title)).toString(),
            QStringLiteral("数据库原理"));
        VERIFY_DESK_INVARIANTS(db());
        QVERIFY(m_dm->BooksQuery.isEditing());
        QCOMPARE(m_dm->BooksQuery.value(QStringLiteral("BookName")).toString(), QStringLiteral("数据库系统原理"));
        QVERIFY(gridRowOf(lent) >= 0);
        QCOMPARE(copies.heldDeleteKeys(), QVariantList {dropped});

        if (!removed) { // the librarian puts the state back
            copies.moveTo(gridRowOf(lent));
            copies.edit();
            copies.fieldByName(QStringLiteral("BookState")).setValue(QStringLiteral("可借"));
            copies.post();
        }
        service.Save();
        QCOMPARE(number(QStringLiteral("SELECT COUNT(*) FROM Copies_tab WHERE CopyID = %1").arg(dropped)), 0);
        QCOMPARE(number(QStringLiteral("SELECT TotalCount FROM Books_tab WHERE BookID = %1").arg(m_lib.Title)),
                 number(QStringLiteral("SELECT COUNT(*) FROM Copies_tab WHERE BookID = %1").arg(m_lib.Title)));
        QCOMPARE(
            db().scalar(QStringLiteral("SELECT BookName FROM Books_tab WHERE BookID = %1").arg(m_lib.Title)).toString(),
            QStringLiteral("数据库系统原理"));
        QCOMPARE(openLoans(), 1);
        VERIFY_DESK_INVARIANTS(db());
    }

    // Two copies removed in the editor, one of them deleted meanwhile from another
    // workstation's copy list: the save lowers TotalCount only for the copy it deletes.
    void editorSaveCountsOnlyCopiesItDeletes()
    {
        TBookSaveService service(m_dm->BooksQuery, m_dm->CopiesQuery);
        editTitle(service);
        QCOMPARE(RemoveGridCopies(m_dm->CopiesQuery, {gridRowOf(m_lib.Copies[1]), gridRowOf(m_lib.Copies[2])}), 0);
        QVERIFY(DeleteCopyRows(*m_otherConnection, m_lib.Copies[1]));
        service.Save();
        QCOMPARE(number(QStringLiteral("SELECT COUNT(*) FROM Copies_tab WHERE BookID = %1").arg(m_lib.Title)),
                 m_lib.Copies.size() - 1);
        QCOMPARE(number(QStringLiteral("SELECT TotalCount FROM Books_tab WHERE BookID = %1").arg(m_lib.Title)),
                 m_lib.Copies.size() - 1);
    }

    // Another workstation is saving a reader of a category (its save holds the category)
    // when the category is deleted on a connection of its own: the delete waits and then
    // keeps the category in use.
    void categoryDeleteKeepsCategoryGivenMeanwhile()
    {
        RecordingPresenter presenter;
        db().exec(QStringLiteral("INSERT INTO ReaderCate_tab (ReaderCateName, LimitBooksCount) VALUES ('新类', 2)"));
        const qint64 cate = lastKey(db(), QStringLiteral("ReaderCate_tab"), QStringLiteral("ReaderCateID"));
        Database& other = *m_otherConnection;
        other.beginTransaction();
        QVERIFY(other
                    .execBound(other.dialect().sharedRowLock(
                                   QStringLiteral("SELECT ReaderCateID FROM ReaderCate_tab WHERE ReaderCateID = ?")),
                               {cate})
                    .next());
        other.execBound(
            QStringLiteral(
                "INSERT INTO Readers_tab (ReaderName, CardID, ReaderCateID, Sex) VALUES ('新读者', 'C9', ?, 1)"),
            {cate});
        bool deleted = true;
        QString failure;
        std::thread deleter([&] {
            try {
                auto own = Database::open(m_test->connectionString());
                DataSet cates(QStringLiteral("Cates"), [&own]() -> Database& { return *own; });
                cates.setSQL(QStringLiteral("SELECT * FROM ReaderCate_tab"));
                cates.setUpdateTable(QStringLiteral("ReaderCate_tab"), QStringLiteral("ReaderCateID"));
                cates.openWhere(QStringLiteral("ReaderCateID = %1").arg(cate));
                deleted = DeleteReaderCate(cates);
            } catch (const AppError& e) {
                failure = e.message();
            }
        });
        QTest::qWait(400);
        other.commit();
        deleter.join();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QVERIFY(!deleted);
        QVERIFY(presenter.textsOf(MessageKind::Info).contains(ReaderCateInUseMessage));
        QCOMPARE(number(QStringLiteral("SELECT COUNT(*) FROM ReaderCate_tab WHERE ReaderCateID = %1").arg(cate)), 1);
    }

    // The category the reader editor offered was deleted by another workstation before the
    // save: the save is refused, the reader keeps its stored category and the editor its
    // input.
    void readerSaveRefusesCategoryDeletedMeanwhile()
    {
        db().exec(QStringLiteral("INSERT INTO ReaderCate_tab (ReaderCateName, LimitBooksCount) VALUES ('新类', 2)"));
        const qint64 cate = lastKey(db(), QStringLiteral("ReaderCate_tab"), QStringLiteral("ReaderCateID"));
        DataSet& readers = m_dm->ReadersQuery;
        EditReader(readers, m_lib.Reader);
        readers.fieldByName(QStringLiteral("ReaderCateID")).setValue(cate);
        m_otherConnection->exec(QStringLiteral("DELETE FROM ReaderCate_tab WHERE ReaderCateID = %1").arg(cate));

        try {
            SaveReader(readers);
            QFAIL("the save went through");
        } catch (const AppError& e) {
            QCOMPARE(e.message(), ReaderCateGoneMessage);
        }
        QCOMPARE(number(QStringLiteral("SELECT ReaderCateID FROM Readers_tab WHERE ReaderID = %1").arg(m_lib.Reader)),
                 m_lib.Teacher);
        QVERIFY(readers.isEditing());
        QCOMPARE(readers.value(QStringLiteral("ReaderCateID")).toLongLong(), cate);
        readers.discardAndClose();
    }

    // Another workstation is saving a subclass (its save holds the parent) when the parent
    // is deleted on a connection of its own: the delete waits and then keeps the parent.
    void classDeleteKeepsClassGivenSubclassMeanwhile()
    {
        db().exec(QStringLiteral(
            "INSERT INTO BookCate_tab (BookCateParentID, BookCateCode, BookCateName) VALUES (0, 'ZZ', '上级')"));
        const qint64 parent = lastKey(db(), QStringLiteral("BookCate_tab"), QStringLiteral("BookCateID"));
        Database& other = *m_otherConnection;
        other.beginTransaction();
        QVERIFY(other
                    .execBound(other.dialect().sharedRowLock(
                                   QStringLiteral("SELECT BookCateID FROM BookCate_tab WHERE BookCateID = ?")),
                               {parent})
                    .next());
        other.execBound(
            QStringLiteral(
                "INSERT INTO BookCate_tab (BookCateParentID, BookCateCode, BookCateName) VALUES (?, 'ZZ1', '下级')"),
            {parent});
        bool deleted = true;
        QString failure;
        std::thread deleter([&] {
            try {
                auto own = Database::open(m_test->connectionString());
                deleted = Classification::DeleteBookCateRow(*own, parent);
            } catch (const AppError& e) {
                failure = e.message();
            }
        });
        QTest::qWait(400);
        other.commit();
        deleter.join();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QVERIFY(!deleted);
        QCOMPARE(number(QStringLiteral("SELECT COUNT(*) FROM BookCate_tab WHERE BookCateID = %1").arg(parent)), 1);
    }

    // A subclass entered under a class another workstation deleted meanwhile is refused.
    void subclassOfDeletedClassIsRefused()
    {
        db().exec(QStringLiteral(
            "INSERT INTO BookCate_tab (BookCateParentID, BookCateCode, BookCateName) VALUES (0, 'ZZ', '上级')"));
        const qint64 parent = lastKey(db(), QStringLiteral("BookCate_tab"), QStringLiteral("BookCateID"));
        DataSet& classes = m_dm->BookCateQuery;
        Classification::AppendBookCate(classes, parent);
        classes.fieldByName(QStringLiteral("BookCateCode")).setValue(QStringLiteral("ZZ1"));
        classes.fieldByName(QStringLiteral("BookCateName")).setValue(QStringLiteral("下级"));
        m_otherConnection->exec(QStringLiteral("DELETE FROM BookCate_tab WHERE BookCateID = %1").arg(parent));

        QVERIFY_THROWS_EXCEPTION(AppError, Classification::SaveBookCate(classes));
        QCOMPARE(number(QStringLiteral("SELECT COUNT(*) FROM BookCate_tab WHERE BookCateParentID = %1").arg(parent)),
                 0);
        QVERIFY(classes.isEditing());
        classes.discardAndClose();
    }

    // A dictionary item renamed by another workstation (with the rows that hold it) is not
    // renamed again from its old name: the save is refused and both stay as that desk left them.
    void renameOfItemRenamedMeanwhileIsRefused()
    {
        db().exec(QStringLiteral("INSERT INTO Items_tab (ItemCode, ItemName, ItemCate) VALUES (99, '甲单位', 0)"));
        const qint64 item = lastKey(db(), QStringLiteral("Items_tab"), QStringLiteral("ItemID"));
        db().exec(QStringLiteral("UPDATE Readers_tab SET CorpName = '甲单位' WHERE ReaderID = %1").arg(m_lib.Reader));
        DataSet& items = m_dm->ItemsQuery;
        Classification::EditRecord(items, item);
        items.fieldByName(QStringLiteral("ItemName")).setValue(QStringLiteral("丙单位"));
        QVERIFY(RenameDictValue(*m_otherConnection, 0, QStringLiteral("甲单位"), QStringLiteral("乙单位"), [&] {
            m_otherConnection->exec(
                QStringLiteral("UPDATE Items_tab SET ItemName = '乙单位' WHERE ItemID = %1").arg(item));
        }));

        try {
            Classification::SaveDictItem(items);
            QFAIL("the save went through");
        } catch (const AppError& e) {
            QCOMPARE(e.message(), Classification::DictItemChangedText);
        }
        QCOMPARE(db().scalar(QStringLiteral("SELECT ItemName FROM Items_tab WHERE ItemID = %1").arg(item)).toString(),
                 QStringLiteral("乙单位"));
        QCOMPARE(db().scalar(QStringLiteral("SELECT CorpName FROM Readers_tab WHERE ReaderID = %1").arg(m_lib.Reader))
                     .toString(),
                 QStringLiteral("乙单位"));
        QVERIFY(items.isEditing());
        items.discardAndClose();
    }
};

QTEST_MAIN(WorkstationsTest)
#include "tst_workstations.moc"
