/*
 * Tests login with a new SessionFixture per slot, covering ShowLogin's automatic login and dialog,
 * TLoginForm's user list and checks, the password change, and the TPwdInputForm prompt. When
 * ShowLogin opens its modal dialog, a LoginDialogCloser polls the top-level widgets every 20 ms,
 * rejects any visible TLoginForm and counts it, so the call can return. Results are read back from
 * CurrentUser, from the fixture's config entry UI/LastUserName, from the database through
 * f->scalar, and from the messages recorded in f->messages. runInEventLoop is used where the check
 * is whether ShowLogin asked the application to quit, which only shows in the exit code of a
 * running event loop.
 */
#include "SessionFixture.h"

#include "foundation/Application.h"
#include "session/ChangePasswordFrm.h"
#include "session/LoginFrm.h"
#include "session/PasswordDigest.h"
#include "session/PasswordPromptFrm.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

// Registers Result so it can be a column type in loginChecks_data and be read with QFETCH.
Q_DECLARE_METATYPE(TLoginService::Result)

namespace {

// Rejects the login dialog once it is shown; counts how often that happened.
struct LoginDialogCloser
{
    int shown = 0;
    // The timer lives in the closer, so polling stops when the closer goes out of scope. Creating
    // the closer before ShowLogin lets its ticks run inside the dialog's own event loop.
    QTimer timer;
    LoginDialogCloser()
    {
        timer.setInterval(20);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (auto* login = qobject_cast<TLoginForm*>(widget); login && login->isVisible()) {
                    ++shown;
                    login->reject();
                }
            }
        });
        timer.start();
    }
};

// Runs `work` inside the application's event loop with a main window on screen; the exit
// code is 0 when something told the application to terminate, 42 when nothing did within a
// second.
int runInEventLoop(const std::function<void()>& work)
{
    QWidget mainWindow;
    mainWindow.show();
    QTimer fallback;
    fallback.setSingleShot(true);
    // 42 tells "nothing asked to terminate" apart from the 0 that a plain quit gives.
    QObject::connect(&fallback, &QTimer::timeout, [] { QCoreApplication::exit(42); });
    // The work is queued, so it runs after exec has started. The fallback is armed only once the
    // work returns, so time spent in a modal dialog does not count against the second. For
    // example, a rejected re-login returns, nobody exits, and 1000 ms later exec returns 42.
    QTimer::singleShot(0, [&] {
        work();
        fallback.start(1000);
    });
    return QCoreApplication::exec();
}

} // namespace

// The login dialog, the automatic login, the change of password and the password prompt.
class LoginTest : public QObject
{
    Q_OBJECT

private:
    // A new fixture per slot, so each test starts from a fresh database, config and message
    // record.
    std::unique_ptr<SessionFixture> f;

private slots:
    void init() { f = std::make_unique<SessionFixture>(); }
    void cleanup() { f.reset(); }

    void freshDatabaseLogsInAutomatically()
    {
        LoginDialogCloser closer;
        // The fresh database qualifies for automatic login, so ShowLogin succeeds without the
        // dialog ever being shown and leaves PubQuery closed.
        QVERIFY(ShowLogin(*f->config, true));
        QCOMPARE(closer.shown, 0);
        QCOMPARE(CurrentUser.UserCode, QStringLiteral("Admin"));
        QCOMPARE(CurrentUser.UserName, QStringLiteral("管理员"));
        QCOMPARE(CurrentUser.UserPwd, EmptyPasswordDigest());
        QCOMPARE(CurrentUser.UserID, f->userId("Admin"));
        QCOMPARE(f->config->ReadString("UI", "LastUserName", {}), QStringLiteral("Admin"));
        QVERIFY(f->messages.messages.isEmpty());
        QVERIFY(!DM1->PubQuery.isActive());
    }

    void automaticLoginNeedsAFreshAdministrator_data()
    {
        QTest::addColumn<QString>("setup");
        // Each row breaks the fresh-administrator condition one way: a second user exists, Admin
        // has a real password, or the only administrator code differs from Admin in case.
        QTest::newRow("second user") << "INSERT INTO Users_tab(UserCode, UserName, UserPwd) VALUES('lib1', '甲', '')";
        QTest::newRow("password set")
            << "INSERT INTO Users_tab(UserCode, UserName, UserPwd) VALUES('Admin', '管理员', '" + PasswordDigest("pw") +
                "')";
        QTest::newRow("code in other case") << "INSERT INTO Users_tab(UserCode, UserName, UserPwd) VALUES('admin', "
                                               "'管理员', '" +
                EmptyPasswordDigest() + "')";
    }

    void automaticLoginNeedsAFreshAdministrator()
    {
        QFETCH(QString, setup);
        f->db().exec(setup);
        LoginDialogCloser closer;
        // With automatic login refused, the dialog appears once, is rejected, and no user is set.
        QVERIFY(!ShowLogin(*f->config, true));
        QCOMPARE(closer.shown, 1);
        QVERIFY(CurrentUser.UserCode.isEmpty());
    }

    void reloginAlwaysShowsTheDialog()
    {
        LoginDialogCloser closer;
        QVERIFY(ShowLogin(*f->config, true));
        // The second argument false forces the dialog even though automatic login would qualify;
        // rejecting it returns false but keeps Admin logged in.
        QVERIFY(!ShowLogin(*f->config, false));
        QCOMPARE(closer.shown, 1);
        QCOMPARE(CurrentUser.UserCode, QStringLiteral("Admin"));
    }

    void missingAdministratorIsInsertedOnce()
    {
        // With only lib1 present, building the form adds Admin with an empty password digest and
        // lists it after lib1.
        f->addUser("lib1", PasswordDigest("x"));
        {
            TLoginForm form(*f->config);
            QCOMPARE(form.userCodes(), (QStringList {"lib1", "Admin"}));
        }
        QCOMPARE(f->scalar("SELECT UserPwd FROM Users_tab WHERE UserCode = 'Admin'").toString(), EmptyPasswordDigest());
        QCOMPARE(f->scalar("SELECT UserName FROM Users_tab WHERE UserCode = 'Admin'").toString(),
                 QStringLiteral("管理员"));
        // A second form finds Admin already present, so the row count stays at 1.
        TLoginForm again(*f->config);
        QCOMPARE(f->scalar("SELECT COUNT(*) FROM Users_tab WHERE UserCode = 'Admin'").toInt(), 1);
    }

    void userCodesAreTrimmedAndAdminMatchedIgnoringCase()
    {
        f->addUser("  lib1 ", PasswordDigest("x"));
        f->addUser("ADMIN", PasswordDigest("x"));
        TLoginForm form(*f->config);
        // The list shows the code trimmed, and ADMIN counts as the administrator, so no Admin row
        // is added and the table keeps 2 rows.
        QCOMPARE(form.userCodes(), (QStringList {"lib1", "ADMIN"}));
        QCOMPARE(f->scalar("SELECT COUNT(*) FROM Users_tab").toInt(), 2);
    }

    void preselectedUser_data()
    {
        // clang-format off
        QTest::addColumn<QString>("lastUserName"); // "-" = key absent
        QTest::addColumn<QString>("expected");
        // An absent key or a deleted user falls back to Admin. A stored name in another case
        // resolves to the code as stored in the database.
        QTest::newRow("absent") << "-" << "Admin";
        QTest::newRow("existing") << "lib1" << "lib1";
        QTest::newRow("other case") << "LIB1" << "lib1";
        QTest::newRow("deleted user") << "gone" << "Admin";
        // clang-format on
    }

    void preselectedUser()
    {
        QFETCH(QString, lastUserName);
        QFETCH(QString, expected);
        f->addUser("lib1", PasswordDigest("x"));
        if (lastUserName != "-")
            f->config->WriteString("UI", "LastUserName", lastUserName);
        // Checks both the combo and the plain edit, so the preselection matches whether or not the
        // list is shown.
        for (const char* list : {"1", "0"}) {
            f->db().exec(QStringLiteral("UPDATE Par_tab SET IsShowUserListOnLogin = %1").arg(list));
            TLoginForm form(*f->config);
            QCOMPARE(form.userText(), expected);
        }
    }

    void userListFollowsTheParameter_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("listShown");
        QTest::newRow("on") << "1" << true;
        QTest::newRow("off") << "0" << false;
        // NULL in the column counts as showing the list.
        QTest::newRow("NULL means on") << "NULL" << true;
    }

    void userListFollowsTheParameter()
    {
        QFETCH(QString, value);
        QFETCH(bool, listShown);
        f->db().exec("UPDATE Par_tab SET IsShowUserListOnLogin = " + value);
        TLoginForm form(*f->config);
        QCOMPARE(form.userListShown(), listShown);
        // Exactly one of the combo and the edit is visible.
        QCOMPARE(form.UserCombo->isHidden(), !listShown);
        QCOMPARE(form.UserEdit->isHidden(), listShown);
    }

    void loginPictureCanBeReplaced()
    {
        const QString previous = QDir::currentPath();
        // The form picks up Login.bmp from the current directory, so the working directory is
        // switched to the fixture folder and restored right after construction.
        QDir::setCurrent(f->folder.path());
        QImage picture(320, 90, QImage::Format_RGB32);
        picture.fill(Qt::darkGreen);
        QVERIFY(picture.save("Login.bmp"));
        TLoginForm form(*f->config);
        QDir::setCurrent(previous);
        QCOMPARE(form.Picture->pixmap().size(), QSize(320, 90));
        // The pixel check proves the saved picture itself is shown, not just a default of the same
        // size.
        QCOMPARE(form.Picture->pixmap().toImage().pixelColor(5, 5), QColor(Qt::darkGreen));
    }

    void loginChecks_data()
    {
        // clang-format off
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<TLoginService::Result>("result");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("text");
        using R = TLoginService::Result;
        QTest::newRow("blank user") << "   " << "pw" << R::NoUserName << int(MessageKind::Info) << "信息" << "请输入您的用户名称!";
        QTest::newRow("unknown") << "nobody" << "pw" << R::UnknownUser << int(MessageKind::Error) << "错误" << "您输入的用户名不存在!";
        // A trailing blank makes the code unknown, so the check uses the code as typed. A locked
        // user is refused whether or not the password is right. A password in another case is
        // wrong.
        QTest::newRow("trailing blank looked up as typed") << "lib1 " << "pw" << R::UnknownUser << int(MessageKind::Error) << "错误" << "您输入的用户名不存在!";
        QTest::newRow("quote in code") << "o'neil" << "pw" << R::UnknownUser << int(MessageKind::Error) << "错误" << "您输入的用户名不存在!";
        QTest::newRow("locked, right password") << "locked" << "pw" << R::Locked << int(MessageKind::Info) << "信息" << "该用户已被管理员锁定，无法登录。";
        QTest::newRow("locked, wrong password") << "locked" << "bad" << R::Locked << int(MessageKind::Info) << "信息" << "该用户已被管理员锁定，无法登录。";
        QTest::newRow("wrong password") << "lib1" << "PW" << R::WrongPassword << int(MessageKind::Error) << "错误" << "密码错误，请重新输入。";
        // clang-format on
    }

    void loginChecks()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(TLoginService::Result, result);
        QFETCH(int, kind);
        QFETCH(QString, caption);
        QFETCH(QString, text);
        f->addUser("lib1", PasswordDigest("pw"));
        f->addUser("locked", PasswordDigest("pw"), true);
        TLoginForm form(*f->config);
        form.show();
        form.setUserText(user);
        form.PasswordEdit->setText(password);
        // A failed check reports exactly one message, keeps the dialog open, sets no user and
        // leaves LastUserName unwritten, so reading it with the default "-" gives "-".
        QCOMPARE(form.LoginAction(), result);
        QCOMPARE(f->messages.messages.size(), 1);
        QCOMPARE(int(f->messages.messages[0].kind), kind);
        QCOMPARE(f->messages.messages[0].caption, caption);
        QCOMPARE(f->messages.messages[0].text, text);
        QVERIFY(form.isVisible());
        QVERIFY(CurrentUser.UserCode.isEmpty());
        QCOMPARE(f->config->ReadString("UI", "LastUserName", "-"), QStringLiteral("-"));
    }

    void enterInThePasswordLogsIn()
    {
        f->addUser("lib1", PasswordDigest("pw"), false, "综合书库");
        // With the list hidden, the user text goes into UserEdit.
        f->db().exec("UPDATE Par_tab SET IsShowUserListOnLogin = 0");
        TLoginForm form(*f->config);
        form.show();
        form.setUserText("LIB1"); // codes ignore case in the database
        QTest::keyClicks(form.PasswordEdit, "pw");
        // Return in the password field runs the login and accepts the dialog.
        QTest::keyClick(form.PasswordEdit, Qt::Key_Return);
        QVERIFY(!form.isVisible());
        QCOMPARE(form.result(), int(QDialog::Accepted));
        QCOMPARE(CurrentUser.UserID, f->userId("lib1"));
        QCOMPARE(CurrentUser.UserCode, QStringLiteral("lib1"));
        QCOMPARE(CurrentUser.UserName, QStringLiteral("姓名lib1"));
        QCOMPARE(CurrentUser.BookRoom, QStringLiteral("综合书库"));
        QCOMPARE(CurrentUser.Dept, QStringLiteral("办公室"));
        // The code saved as LastUserName is the one stored in the database, not the "LIB1" that
        // was typed.
        QCOMPARE(f->config->ReadString("UI", "LastUserName", {}), QStringLiteral("lib1"));
    }

    void enterInTheUserFieldMovesToThePassword()
    {
        f->addUser("lib1", PasswordDigest("pw"));
        TLoginForm form(*f->config);
        form.show();
        // Focus only takes effect once the window is exposed, so the wait comes before setFocus.
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.UserCombo->setFocus();
        // Return in the user field only moves focus to the password field; no login is tried, so
        // no message appears.
        QTest::keyClick(form.UserCombo->lineEdit(), Qt::Key_Return);
        QVERIFY(form.isVisible());
        QVERIFY(form.PasswordEdit->hasFocus());
        QVERIFY(f->messages.messages.isEmpty());
    }

    void abandoningTheFirstLoginTerminates()
    {
        f->addUser("lib1", PasswordDigest("pw"));
        LoginDialogCloser closer;
        bool loggedIn = true;
        // Rejecting the first login returns false, and exit code 0 shows that ShowLogin asked the
        // application to terminate before the one-second fallback.
        QCOMPARE(runInEventLoop([&] { loggedIn = ShowLogin(*f->config, true); }), 0);
        QVERIFY(!loggedIn);
        QCOMPARE(closer.shown, 1);
    }

    void abandoningAReloginKeepsThePreviousUser()
    {
        f->addUser("lib1", PasswordDigest("pw"));
        {
            TLoginForm form(*f->config);
            form.setUserText("lib1");
            form.PasswordEdit->setText("pw");
            // Logs lib1 in through the form directly, without ShowLogin, to have a previous user.
            QCOMPARE(form.LoginAction(), TLoginService::Result::Success);
        }
        const TUserInfo before = CurrentUser;
        LoginDialogCloser closer;
        // A rejected re-login asks nothing to terminate, so the fallback gives 42, and CurrentUser
        // is left as it was.
        QCOMPARE(runInEventLoop([&] { ShowLogin(*f->config, false); }), 42);
        QCOMPARE(closer.shown, 1);
        QCOMPARE(CurrentUser.UserID, before.UserID);
        QCOMPARE(CurrentUser.UserCode, QStringLiteral("lib1"));
    }

    void changePassword_data()
    {
        // clang-format off
        QTest::addColumn<QString>("oldPassword");
        QTest::addColumn<QString>("newPassword");
        QTest::addColumn<QString>("repeated");
        QTest::addColumn<QString>("message"); // empty: none
        QTest::addColumn<QString>("stored");  // the password the stored digest is of
        // stored is the password whose digest must be in lib1's row afterwards. Changing to an
        // empty password stores EmptyPasswordDigest. The old password and the repeated password
        // are both compared case-sensitively.
        QTest::newRow("changed") << "pw" << "新密码" << "新密码" << "" << "新密码";
        QTest::newRow("to empty") << "pw" << "" << "" << "" << "";
        QTest::newRow("wrong old") << "PW" << "n" << "n" << "原密码错误,请重新输入!" << "pw";
        QTest::newRow("repeat differs") << "pw" << "n" << "N" << "两次输入的新密码不相同!" << "pw";
        // clang-format on
    }

    void changePassword()
    {
        QFETCH(QString, oldPassword);
        QFETCH(QString, newPassword);
        QFETCH(QString, repeated);
        QFETCH(QString, message);
        QFETCH(QString, stored);
        f->addUser("lib1", PasswordDigest("pw"));
        // lib2 has the same digest, so its untouched row proves that only the current user's row
        // is updated.
        f->addUser("lib2", PasswordDigest("pw"));
        // The form takes the code from CurrentUser and enables ModifyButton here. Without this
        // user, as in changePasswordNeedsALogin, the button is disabled.
        CurrentUser.UserID = f->userId("lib1");
        CurrentUser.UserCode = "lib1";
        CurrentUser.UserPwd = PasswordDigest("pw");

        TModPwdForm form;
        form.show();
        QVERIFY(form.ModifyButton->isEnabled());
        QCOMPARE(form.UserCodeEdit->text(), QStringLiteral("lib1"));
        QVERIFY(form.UserCodeEdit->isReadOnly());
        form.OldPasswordEdit->setText(oldPassword);
        form.NewPasswordEdit->setText(newPassword);
        form.RepeatPasswordEdit->setText(repeated);
        form.ModifyButton->click();

        // The form closes on success and stays open with a single error message on failure.
        QCOMPARE(form.isVisible(), !message.isEmpty());
        QCOMPARE(f->messages.textsOf(MessageKind::Error), message.isEmpty() ? QStringList {} : QStringList {message});
        for (const auto& m : f->messages.messages)
            QCOMPARE(m.caption, QStringLiteral("错误"));
        const QString digest = f->scalar("SELECT UserPwd FROM Users_tab WHERE UserCode = 'lib1'").toString();
        QCOMPARE(digest, PasswordDigest(stored));
        // CurrentUser's digest follows the database on success and keeps the old value on failure.
        QCOMPARE(CurrentUser.UserPwd, digest);
        QCOMPARE(f->scalar("SELECT UserPwd FROM Users_tab WHERE UserCode = 'lib2'").toString(), PasswordDigest("pw"));
        if (stored.isEmpty())
            QCOMPARE(digest, EmptyPasswordDigest());
    }

    void changingTheDeletedUsersPasswordChangesNothing()
    {
        // UserID 9999 has no row, so the change reports Unchanged, leaves CurrentUser's digest
        // alone and shows no message.
        CurrentUser.UserID = 9999;
        CurrentUser.UserCode = "gone";
        CurrentUser.UserPwd = PasswordDigest("pw");
        QCOMPARE(ChangeCurrentUserPassword("pw", "n", "n"), TChangePasswordResult::Unchanged);
        QCOMPARE(CurrentUser.UserPwd, PasswordDigest("pw"));
        QVERIFY(f->messages.messages.isEmpty());
    }

    void changePasswordNeedsALogin()
    {
        TModPwdForm form;
        QVERIFY(!form.ModifyButton->isEnabled());
    }

    void passwordPrompt()
    {
        CurrentUser.UserCode = "lib1";
        CurrentUser.UserPwd = PasswordDigest("pw");
        TPwdInputForm prompt;
        prompt.show();
        QCOMPARE(prompt.windowTitle(), QStringLiteral("密码"));
        QCOMPARE(prompt.PromptLabel->text(), QStringLiteral("请输入 lib1 的密码："));
        prompt.PasswordEdit->setText("wrong");
        prompt.OkButton->click();
        QVERIFY(prompt.isVisible());
        // A wrong password keeps the prompt open, clears the edit and reports one information
        // message.
        QVERIFY(prompt.PasswordEdit->text().isEmpty());
        QCOMPARE(f->messages.messages.size(), 1);
        QCOMPARE(f->messages.messages[0].caption, QStringLiteral("信息"));
        QCOMPARE(f->messages.messages[0].text, QStringLiteral("密码错误，请重新输入。"));
        QTest::keyClicks(prompt.PasswordEdit, "pw");
        // Return in the edit accepts the prompt once the password matches.
        QTest::keyClick(prompt.PasswordEdit, Qt::Key_Return);
        QCOMPARE(prompt.result(), int(QDialog::Accepted));
        QVERIFY(!prompt.isVisible());
    }
};

int main(int argc, char* argv[])
{
    TVelmoraApplication app(argc, argv);
    LoginTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_login.moc"
