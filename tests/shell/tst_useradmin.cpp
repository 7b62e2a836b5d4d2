/*
 * Exercises the session-level user administration functions against SessionFixture's database. The
 * cases cover refusing the administrator in any letter case, deleting a user together with its
 * rights, resetting passwords, creating and filtering rights rows, when changed rights take
 * effect, and the operation log list. init builds a fresh fixture for each test. cleanup discards
 * and closes every data set of DM1 before dropping the fixture, so no open record outlives its
 * database. Questions the code asks are answered by values queued in f->messages.answers, and the
 * messages shown are read back from f->messages.messages.
 */
#include "../session/SessionFixture.h"

#include "foundation/DataSet.h"
#include "foundation/Errors.h"
#include "foundation/UtilsDB.h"
#include "session/FunctionWindow.h"
#include "session/LoginService.h"
#include "session/PasswordDigest.h"
#include "session/Rights.h"
#include "session/UserAdmin.h"
#include "session/UserLog.h"

#include <QAction>
#include <QDialog>
#include <QTimer>
#include <QSqlRecord>
#include <QtTest>

namespace {

// A function window with one data-changing action; records what the user could see.
class OperateWindow : public QDialog
{
public:
    // The add action is tagged with the operate right, so when the window is shown, the right
    // check decides whether the action stays visible.
    OperateWindow()
    {
        setWindowTitle(QStringLiteral("读者信息维护"));
        add = new QAction(QStringLiteral("新增(&A)"), this);
        SetRightsTag(add, rtOperate);
        addAction(add);
    }
    // Records the action's visibility as it is shown, then queues accept so that a modal run
    // returns on its own.
    void showEvent(QShowEvent* event) override
    {
        QDialog::showEvent(event);
        addVisible = add->isVisible();
        QTimer::singleShot(0, this, &QDialog::accept);
    }
    QAction* add;
    // Static so the test can still read it after OpenFunctionWindow has destroyed the window.
    static inline bool addVisible = false;
};

} // namespace

// Users, their passwords and rights, and the operation log list.
class UserAdminTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<SessionFixture> f;

    DataSet& users() { return DM1->UserQuery; }
    DataSet& rights() { return DM1->FunQuery; }
    void openUsersAt(const QString& code)
    {
        OpenUserList(users());
        // Located case-insensitively so that codes like "aDmIn" are found.
        QVERIFY(users().locate("UserCode", code, DataSet::CaseInsensitive));
    }
    // Linear search of the loaded rows by FunName; returns -1 when no row matches.
    int rowOf(DataSet& set, const QString& funName)
    {
        for (int row = 0; row < set.recordCount(); ++row)
            if (set.value(row, set.fieldIndex("FunName")).toString() == funName)
                return row;
        return -1;
    }

private slots:
    void init() { f = std::make_unique<SessionFixture>(); }
    void cleanup()
    {
        // Pending edits are discarded before the fixture and its database go away.
        for (DataSet* set : DM1->dataSets())
            set->discardAndClose();
        f.reset();
    }

    void administratorInAnyCaseIsRefused_data()
    {
        QTest::addColumn<QString>("code");
        QTest::newRow("Admin") << "Admin";
        QTest::newRow("admin") << "admin";
        QTest::newRow("ADMIN") << "ADMIN";
        QTest::newRow("aDmIn") << "aDmIn";
    }
    void administratorInAnyCaseIsRefused()
    {
        QFETCH(QString, code);
        f->addUser(code, EmptyPasswordDigest());
        openUsersAt(code);
        // Both actions are refused and each shows one message, with the caption checked below. The
        // single user row is expected to remain.
        QVERIFY(!DeleteCurrentUser(users()));
        QVERIFY(!AccreditAllowed(users()));
        QCOMPARE(f->messages.messages.size(), 2);
        QCOMPARE(f->messages.messages[0].text, AdministratorNoDeleteMessage);
        QCOMPARE(f->messages.messages[1].text, AdministratorNoAccreditMessage);
        for (const auto& m : f->messages.messages)
            QCOMPARE(m.caption, QStringLiteral("信息"));
        QCOMPARE(f->scalar("SELECT COUNT(*) FROM Users_tab").toInt(), 1);
    }

    void deletingAUserTakesItsRights_data()
    {
        QTest::addColumn<bool>("answer");
        QTest::newRow("confirmed") << true;
        QTest::newRow("cancelled") << false;
    }
    void deletingAUserTakesItsRights()
    {
        QFETCH(bool, answer);
        f->addUser("Admin", EmptyPasswordDigest());
        f->addUser("lib1", EmptyPasswordDigest());
        f->addUser("lib2", EmptyPasswordDigest());
        // Every user gets 15 rights rows, so two users make 30 in the table.
        CreateUserRights(f->db(), f->userId("lib1"));
        CreateUserRights(f->db(), f->userId("lib2"));
        const int lib1 = f->userId("lib1");
        f->messages.answers.enqueue(answer);
        openUsersAt("lib1");
        // The return value follows the queued answer. On confirmation, lib1's user row and its 15
        // rights rows are gone and lib2's 15 remain. On cancel, all 30 remain.
        QCOMPARE(DeleteCurrentUser(users()), answer);
        QCOMPARE(f->messages.messages.first().caption, QStringLiteral("询问"));
        QCOMPARE(f->messages.messages.first().text, ConfirmDeleteUserMessage);
        QCOMPARE(f->scalar(QStringLiteral("SELECT COUNT(*) FROM Users_tab WHERE UserID = %1").arg(lib1)).toInt(),
                 answer ? 0 : 1);
        QCOMPARE(f->scalar(QStringLiteral("SELECT COUNT(*) FROM UserAccredit_tab WHERE UserID = %1").arg(lib1)).toInt(),
                 answer ? 0 : 15);
        QCOMPARE(f->scalar("SELECT COUNT(*) FROM UserAccredit_tab").toInt(), answer ? 15 : 30);
    }

    void failedUserDeletionRollsBackTheRights()
    {
        f->addUser("lib1", EmptyPasswordDigest());
        CreateUserRights(f->db(), f->userId("lib1"));
        openUsersAt("lib1");
        // Throwing before the user row is deleted must also undo the rights deletion that precedes
        // it.
        users().beforeDelete = [](DataSet&) { throw DatabaseError(QStringLiteral("连接中断")); };
        try {
            DeleteCurrentUser(users());
            QFAIL("the deletion should fail");
        } catch (const AppError& error) {
            // The database error is expected to surface as an AppError carrying
            // UserDeleteFailedMessage.
            QCOMPARE(error.message(), UserDeleteFailedMessage);
        }
        // Cleared so that later work on this data set, including cleanup, does not run the
        // throwing hook.
        users().beforeDelete = nullptr;
        QCOMPARE(f->scalar("SELECT COUNT(*) FROM UserAccredit_tab").toInt(), 15);
        QCOMPARE(f->scalar("SELECT COUNT(*) FROM Users_tab").toInt(), 1);
        QVERIFY(users().locate("UserCode", "lib1")); // still listed
    }

    void newUserLogsInWithTheEmptyPassword()
    {
        TLoginService login(*f->config);
        login.LoadUserCodes(); // inserts the administrator
        OpenUserList(users());
        AppendUser(users());
        users().fieldByName("UserCode").setValue("lib9");
        users().fieldByName("UserName").setValue("新馆员");
        users().post();
        // A new user is stored with the empty-password digest and unlocked, which is why logging
        // in with an empty password succeeds.
        QCOMPARE(f->scalar("SELECT UserPwd FROM Users_tab WHERE UserCode = 'lib9'").toString(), EmptyPasswordDigest());
        QCOMPARE(f->scalar("SELECT IsLock FROM Users_tab WHERE UserCode = 'lib9'").toInt(), 0);
        QCOMPARE(login.Login("lib9", QString()), TLoginService::Result::Success);
        QCOMPARE(CurrentUser.UserCode, QStringLiteral("lib9"));
        // With a second user the program no longer logs in by itself.
        QVERIFY(!TLoginService::AutomaticLoginAllowed(login.LoadUserCodes(), "Admin", QString()));
    }

    void resetPasswordThenLogInWithout_data()
    {
        QTest::addColumn<bool>("answer");
        QTest::newRow("confirmed") << true;
        QTest::newRow("cancelled") << false;
    }
    void resetPasswordThenLogInWithout()
    {
        QFETCH(bool, answer);
        f->addUser("lib1", PasswordDigest("secret"));
        f->messages.answers.enqueue(answer);
        openUsersAt("lib1");
        // The password is reset only when the question is confirmed, and the data set is back in
        // Browse either way. Afterwards only the empty password works if confirmed, and only
        // "secret" if cancelled.
        QCOMPARE(ResetCurrentUserPassword(users()), answer);
        QCOMPARE(f->messages.messages.first().text, QStringLiteral("确定要重置用户 lib1 的密码为空吗？"));
        QCOMPARE(f->messages.textsOf(MessageKind::Info), answer ? QStringList {PasswordResetMessage} : QStringList());
        QCOMPARE(users().state(), DataSetState::Browse);
        TLoginService login(*f->config);
        QCOMPARE(login.Login("lib1", QString()),
                 answer ? TLoginService::Result::Success : TLoginService::Result::WrongPassword);
        QCOMPARE(login.Login("lib1", "secret"),
                 answer ? TLoginService::Result::WrongPassword : TLoginService::Result::Success);
    }

    void rightsAreCreatedForEveryFunction()
    {
        f->addUser("lib1", EmptyPasswordDigest());
        const int id = f->userId("lib1");
        // Function 55 is taken out of use before this user's only rights row is inserted for it.
        f->db().exec("UPDATE UserFun_tab SET IsUsed = 0 WHERE FunKey = 55");
        // A row of an unused function alone does not count as rights: it is replaced.
        f->db().exec(QStringLiteral("INSERT INTO UserAccredit_tab(UserID, FunID, IsOpen, IsOperate, IsPrint) "
                                    "SELECT %1, FunID, 1, 1, 1 FROM UserFun_tab WHERE FunKey = 55")
                         .arg(id));
        // Opening the rights writes one row per function, 15 in all, each with the defaults IsOpen
        // 0, IsOperate 1 and IsPrint 1. That includes the row for function 55, whose inserted
        // IsOpen 1 is gone.
        OpenUserRights(rights(), id);
        QCOMPARE(f->scalar(QStringLiteral("SELECT COUNT(*) FROM UserAccredit_tab WHERE UserID = %1").arg(id)).toInt(),
                 15);
        QCOMPARE(f->scalar(QStringLiteral("SELECT COUNT(*) FROM UserAccredit_tab WHERE UserID = %1 "
                                          "AND IsOpen = 0 AND IsOperate = 1 AND IsPrint = 1")
                               .arg(id))
                     .toInt(),
                 15);
        // 15 rows are stored but 14 are listed: the function out of use is hidden, and the first
        // listed row is checked by name.
        QCOMPARE(rights().recordCount(), 14);
        QCOMPARE(rowOf(rights(), QStringLiteral("高级管理工具")), -1);
        QCOMPARE(rights().value(0, rights().fieldIndex("FunName")).toString(), QStringLiteral("书刊信息维护"));

        // Opening again creates nothing more.
        OpenUserRights(rights(), id);
        // A second open finds the rows present; the whole table still holds 15.
        QCOMPARE(f->scalar("SELECT COUNT(*) FROM UserAccredit_tab").toInt(), 15);
    }

    void rightsFilterByCategory_data()
    {
        QTest::addColumn<int>("cate");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("读者管理") << 2 << QStringList {"读者信息维护", "读者类别设置", "借阅规章制度"};
        QTest::newRow("借阅管理") << 3 << QStringList {"借书还书续借", "借阅记录查询"};
        QTest::newRow("全部功能") << 0 << QStringList();
    }
    void rightsFilterByCategory()
    {
        QFETCH(int, cate);
        QFETCH(QStringList, names);
        f->addUser("lib1", EmptyPasswordDigest());
        OpenUserRights(rights(), f->userId("lib1"));
        // Filtering to category 3 first shows that a later filter replaces the earlier one rather
        // than narrowing it; category 0 lists all 15 rows.
        FilterUserRights(rights(), 3);
        FilterUserRights(rights(), cate);
        if (names.isEmpty()) {
            QCOMPARE(rights().recordCount(), 15);
            return;
        }
        QStringList shown;
        for (int row = 0; row < rights().recordCount(); ++row)
            shown << rights().value(row, rights().fieldIndex("FunName")).toString();
        QCOMPARE(shown, names);
    }

    void changedRightTakesEffectAtNextLogin()
    {
        f->addUser("lib1", EmptyPasswordDigest());
        OpenUserRights(rights(), f->userId("lib1"));
        TLoginService login(*f->config);
        QCOMPARE(login.Login("lib1", QString()), TLoginService::Result::Success);
        OpenAccTable();
        // With the default IsOpen 0, lib1 cannot open function 21 right after login.
        QVERIFY(!CanOpenFunction(21));

        // Granted and taken away row by row while the user is logged in...
        const int row = rowOf(rights(), QStringLiteral("读者信息维护"));
        // SetUserRight writes straight to the table, as the scalar below confirms, yet
        // CanOpenFunction still answers from the rights loaded at login.
        SetUserRight(rights(), row, "IsOpen", true);
        SetUserRight(rights(), row, "IsOperate", false);
        QVERIFY(!CanOpenFunction(21));
        QCOMPARE(f->scalar("SELECT IsOpen FROM UserAccredit_tab a JOIN UserFun_tab u ON a.FunID = u.FunID "
                           "WHERE FunKey = 21")
                     .toInt(),
                 1);

        // ...they count from the next login on.
        QCOMPARE(login.Login("lib1", QString()), TLoginService::Result::Success);
        OpenAccTable();
        // After a new login and OpenAccTable, the granted IsOpen counts.
        QVERIFY(CanOpenFunction(21));
        // Set to true first, so a false value afterwards proves showEvent ran and found the add
        // action hidden once IsOperate was removed.
        OperateWindow::addVisible = true;
        QVERIFY(OpenFunctionWindow(std::make_unique<OperateWindow>(), 21));
        QVERIFY(!OperateWindow::addVisible);
    }

    void logListShowsToday()
    {
        f->db().exec("INSERT INTO UserLog_tab(LogDate, LogTime, WinName, OperateContent, UserCode, UserName) "
                     "VALUES('2001-02-03', '10:00:00', '旧窗口', '打开', 'x', 'x')");
        // The 2001 row is older than today, so only this new entry is expected in the list.
        WriteUserLog("读者信息维护", "打开");
        const QString sql = UserLogListSql();
        QStringList windows;
        QSqlQuery q = f->db().exec(sql);
        while (q.next())
            windows << q.value(q.record().indexOf("WinName")).toString();
        QCOMPARE(windows, QStringList {"读者信息维护"});
        // The list SQL is also expected to keep entries in insertion order by UserLogID.
        QVERIFY(sql.contains("ORDER BY UserLogID"));
    }
};

QTEST_MAIN(UserAdminTest)
#include "tst_useradmin.moc"
