/*
 * Gives each readers test a fresh TestDatabase with a data module installed on it and a logged-in
 * user (ID 7, code lib1) whose BookRoom is the optional room, then resets the shared globals when
 * the test ends. Helpers write readers, loans and photos straight into the tables with bound SQL
 * and read single values back. The database must exist before InstallDataModule runs on it. The
 * destructor closes DM1's data sets before the globals are cleared, and the members are destroyed
 * only after that body has run.
 */
#pragma once

#include "RecordingPresenter.h"
#include "TestDatabase.h"

#include "foundation/DataModule.h"
#include "foundation/UserInfo.h"

#include <memory>

// A fresh library (the seeded categories 教师, 学生, 临时读者 and the dictionary) behind DM1,
// a logged-in librarian, optionally bound to a book room, and every message recorded.
struct ReadersFixture
{
    explicit ReadersFixture(const QString& room = {})
    {
        test = TestDatabase::create();
        dataModule = InstallDataModule(*test);
        TUserInfo user;
        user.UserID = 7;
        user.UserCode = QStringLiteral("lib1");
        user.UserName = QStringLiteral("馆员");
        user.BookRoom = room;
        CurrentUser = user;
    }
    ~ReadersFixture()
    {
        // Each of DM1's data sets is discarded and closed while DM1 still points at the module,
        // before the pointer is cleared below.
        for (DataSet* set : DM1->dataSets())
            set->discardAndClose();
        // Card storage and the current user are reset so that the next test starts from the
        // defaults, whatever this one switched on.
        CardStoreEnabled = false;
        CurrentUser = TUserInfo();
        DM1 = nullptr;
    }

    Database& db() { return test->db(); }
    QVariant scalar(const QString& sql) { return test->db().scalar(sql); }
    int count(const QString& table, const QString& condition = QStringLiteral("1=1"))
    {
        return scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(table, condition)).toInt();
    }
    // The name is placed into the SQL text as it stands; a category that does not exist yields a
    // null scalar, which toInt turns into 0.
    int cateId(const QString& name)
    {
        return scalar(QStringLiteral("SELECT ReaderCateID FROM ReaderCate_tab WHERE ReaderCateName = '%1'").arg(name))
            .toInt();
    }
    qint64 addReader(const QString& name, const QString& room = {}, const QString& cate = QStringLiteral("学生"),
                     const QString& corp = {})
    {
        db().execBound(QStringLiteral("INSERT INTO Readers_tab(ReaderName, ReaderCateID, Sex, HomePhone, CorpName) "
                                      "VALUES(?, ?, 1, ?, ?)"),
                       {name, cateId(cate), room, corp});
        // The new reader's key is taken as the largest ReaderID, so this relies on each insert
        // getting a key above all existing ones.
        return scalar(QStringLiteral("SELECT MAX(ReaderID) FROM Readers_tab")).toLongLong();
    }
    void addLoan(qint64 readerId, bool returned)
    {
        // Every loan points at copy 1 and book 1; only the reader and the return flag vary, with
        // IsReturn stored as 1 or 0.
        db().execBound(QStringLiteral("INSERT INTO LoanList_tab(CopyID, BookID, ReaderID, LoanDate, IsReturn) "
                                      "VALUES(1, 1, ?, '2026-01-05', ?)"),
                       {readerId, returned ? 1 : 0});
    }
    void addPhoto(qint64 readerId)
    {
        db().execBound(
            QStringLiteral("INSERT INTO Pictures_tab(PictureCate, JoinID, PicContent) VALUES('Reader', ?, ?)"),
            {readerId, QByteArray("\x89PNG-photo")});
    }

    std::unique_ptr<TestDatabase> test;
    std::unique_ptr<TDM1> dataModule;
    RecordingPresenter messages;
};
