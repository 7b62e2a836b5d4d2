/*
 * Shows the user list, the user editor, the rights editor and the log window on top of
 * SessionFixture's database, driving them through their widgets and actions. Each test starts with
 * two users, Admin and lib1, with Admin as the current user, and cleanup closes DM1's data sets
 * before dropping the fixture. Results are read back from the database with f->scalar and from the
 * recorded messages, and SaveScreenshot is called on each window after its checks.
 */
#include "Screenshots.h"

#include "../session/SessionFixture.h"

#include "foundation/DataSet.h"
#include "session/PasswordDigest.h"
#include "session/UserAdmin.h"
#include "session/UserLog.h"
#include "shell/GridView.h"
#include "shell/UserEditFrm.h"
#include "shell/UserFrm.h"
#include "shell/UserLogFrm.h"
#include "shell/UserRightsFrm.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QTreeWidget>
#include <QInputMethodEvent>
#include <QtTest>

namespace {

// Chinese text arrives through the input method, as a committed string.
void typeText(QWidget* widget, const QString& text)
{
    // A committed string inserts the text in one event, as an input method would; key clicks would
    // only send single keys.
    QInputMethodEvent event;
    event.setCommitString(text);
    QApplication::sendEvent(widget, &event);
}

} // namespace

// The user list, the user editor, the rights editor and the log window, headless.
class UserWindowsTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<SessionFixture> f;
    DataSet& users() { return DM1->UserQuery; }

private slots:
    void init()
    {
        f = std::make_unique<SessionFixture>();
        f->addUser("Admin", EmptyPasswordDigest());
        // lib1's extra argument is expected to reappear as the editor's title combo text.
        f->addUser("lib1", EmptyPasswordDigest(), false, "一室");
        CurrentUser.UserID = f->userId("Admin");
        CurrentUser.UserCode = "Admin";
        CurrentUser.UserName = "管理员";
    }
    void cleanup()
    {
        for (DataSet* set : DM1->dataSets())
            set->discardAndClose();
        f.reset();
    }

    void userEditorFollowsTheRecord_data()
    {
        QTest::addColumn<QString>("code"); // empty: a new user
        QTest::addColumn<bool>("codeEditable");
        QTest::addColumn<bool>("lockEnabled");
        // The code can be edited only for a new user, and the lock box is disabled only for the
        // administrator.
        QTest::newRow("new user") << QString() << true << true;
        QTest::newRow("librarian") << "lib1" << false << true;
        QTest::newRow("administrator") << "Admin" << false << false;
    }
    void userEditorFollowsTheRecord()
    {
        QFETCH(QString, code);
        QFETCH(bool, codeEditable);
        QFETCH(bool, lockEnabled);
        OpenUserList(users());
        if (code.isEmpty()) {
            AppendUser(users());
        } else {
            QVERIFY(users().locate("UserCode", code));
            users().edit();
        }
        TUserEditForm editor(users());
        QCOMPARE(!editor.UserCodeEdit->isReadOnly(), codeEditable);
        QCOMPARE(editor.IsLockCheck->isEnabled(), lockEnabled);
        QCOMPARE(editor.UserCodeEdit->text(), code);
        // The title combo is filled from dictionary category 3 and the department combo from
        // category 1.
        QCOMPARE(editor.TitleCombo->itemText(0), DictCategoryValues(3).value(0));
        QCOMPARE(editor.DeptCombo->count(), DictCategoryValues(1).size());
        if (code == QLatin1String("lib1"))
            QCOMPARE(editor.TitleCombo->currentText(), QStringLiteral("一室"));
    }

    void newUserIsSavedWithTheEmptyPassword()
    {
        OpenUserList(users());
        AppendUser(users());
        TUserEditForm editor(users());
        editor.show();
        QTest::keyClicks(editor.UserCodeEdit, "lib2");
        // Refused without a name: the editor stays, nothing is written.
        QVERIFY(!editor.Save());
        // Still only the two users from init.
        QCOMPARE(f->scalar("SELECT COUNT(*) FROM Users_tab").toInt(), 2);
        typeText(editor.UserNameEdit, "新馆员");
        editor.DeptCombo->setCurrentIndex(1);
        // Shift+Return in the name field saves and closes the editor; QTRY_VERIFY waits until it
        // is hidden.
        QTest::keyClick(editor.UserNameEdit, Qt::Key_Return, Qt::ShiftModifier);
        QTRY_VERIFY(!editor.isVisible());
        QCOMPARE(f->scalar("SELECT UserPwd FROM Users_tab WHERE UserCode = 'lib2'").toString(), EmptyPasswordDigest());
        QCOMPARE(f->scalar("SELECT Dept FROM Users_tab WHERE UserCode = 'lib2'").toString(),
                 DictCategoryValues(1).value(1));
        SaveScreenshot(&editor, "user-editor");
    }

    void userListRefusesTheAdministrator()
    {
        TUserForm list;
        list.show();
        // Showing the list opens the user data set with the two users from init.
        QCOMPARE(users().recordCount(), 2);
        QVERIFY(users().locate("UserCode", "Admin"));
        list.UserDel->trigger();
        list.UserAccredit->trigger();
        // Delete and accredit on Admin are refused with info messages, in that order, and no modal
        // window is left open.
        QCOMPARE(f->messages.textsOf(MessageKind::Info),
                 (QStringList {AdministratorNoDeleteMessage, AdministratorNoAccreditMessage}));
        QVERIFY(!QApplication::activeModalWidget());
        SaveScreenshot(&list, "user-list");
    }

    void rightsEditorGrantsRowByRow()
    {
        TUserRightsForm rights(f->userId("lib1"), "lib1", "姓名lib1");
        rights.show();
        QCOMPARE(rights.StatusLabel->text(), QStringLiteral("授权用户:lib1[姓名lib1]"));
        QTreeWidgetItem* root = rights.CateTree->topLevelItem(0);
        QCOMPARE(root->text(0), QStringLiteral("全部功能"));
        // Under the root "all functions" item are 5 category items, and the grid starts with all
        // 15 rows.
        QCOMPARE(root->childCount(), 5);
        QCOMPARE(rights.Grid->model()->rowCount(), 15);
        rights.CateTree->setCurrentItem(root->child(1)); // 读者管理
        QAbstractItemModel* model = rights.Grid->model();
        QCOMPARE(model->rowCount(), 3);
        QCOMPARE(model->index(0, 0).data().toString(), QStringLiteral("读者信息维护"));
        // A new user's rights show IsOpen unchecked and IsOperate checked.
        QCOMPARE(model->index(0, 1).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
        QCOMPARE(model->index(0, 2).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
        QVERIFY(model->setData(model->index(0, 1), Qt::Checked, Qt::CheckStateRole));
        QVERIFY(model->setData(model->index(0, 3), Qt::Unchecked, Qt::CheckStateRole));
        // After checking IsOpen and unchecking IsPrint, the row holds 1, 1, 0, so IsOpen*100 +
        // IsOperate*10 + IsPrint = 110.
        QCOMPARE(f->scalar("SELECT IsOpen * 100 + IsOperate * 10 + IsPrint FROM UserAccredit_tab a "
                           "JOIN UserFun_tab u ON a.FunID = u.FunID WHERE FunKey = 21")
                     .toInt(),
                 110);
        QVERIFY(rights.Grid->isEnabled());
        SaveScreenshot(&rights, "user-rights");
        // A category whose functions are all out of use leaves nothing to grant.
        f->db().exec("UPDATE UserFun_tab SET IsUsed = 0 WHERE FunCate = 4");
        rights.reject();
        TUserRightsForm again(f->userId("lib1"), "lib1", "姓名lib1");
        // The fourth category child is FunCate 4, all of whose functions were just taken out of
        // use, so the grid is empty and disabled.
        again.CateTree->setCurrentItem(again.CateTree->topLevelItem(0)->child(3));
        QCOMPARE(again.Grid->model()->rowCount(), 0);
        QVERIFY(!again.Grid->isEnabled());
    }

    void logWindowOpensOnToday()
    {
        f->db().exec("INSERT INTO UserLog_tab(LogDate, LogTime, WinName, OperateContent, UserCode, UserName) "
                     "VALUES('2001-02-03', '10:00:00', '旧窗口', '打开', 'x', 'x')");
        WriteUserLog("用户授权设置", "打开");
        WriteUserLog("用户授权设置", "关闭");
        TUserLogForm log;
        log.show();
        // Only today's two entries show at first; the 2001 row appears after Show All, making 3.
        QTRY_COMPARE(log.Grid()->rowCount(), 2);
        SaveScreenshot(&log, "user-log");
        log.ActionShowAll->trigger();
        QTRY_COMPARE(log.Grid()->rowCount(), 3);
    }
};

QTEST_MAIN(UserWindowsTest)
#include "tst_userwindows.moc"
