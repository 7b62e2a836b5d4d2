/*
 * Qt Test suite that runs the whole start-up through RunVelmora, which does not return until the
 * program ends. Each test queues a polling callback with whenReady beforehand; it waits for a
 * window or state, acts on it and closes the main window so that RunVelmora returns. Callbacks may
 * open modal dialogs, and callbacks queued inside them keep firing in the dialog's event loop,
 * which is how nested steps reach a login or exit dialog. Afterwards the tests check the recorded
 * messages, CurrentUser and the UserLog_tab rows returned by logRows.
 */
#include "RecordingPresenter.h"
#include "TestDatabase.h"

#include "foundation/Application.h"
#include "foundation/ConnectionString.h"
#include "foundation/DataModule.h"
#include "foundation/UserInfo.h"
#include "session/LockScreenFrm.h"
#include "session/LoginFrm.h"
#include "session/PasswordDigest.h"
#include "session/ChangePasswordFrm.h"
#include "shell/ExitFrm.h"
#include "shell/ParametersFrm.h"
#include "shell/MainFrm.h"
#include "shell/Startup.h"
#include "shell/FunctionRegistry.h"
#include "shell/ShellWindows.h"

#include <QLabel>
#include <QTimer>
#include <QtTest>

namespace {

// Returns the first visible top-level widget of the given type, or null; the window type must be a
// QObject class for qobject_cast.
template <class Window>
Window* visibleWindow()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<Window*>(widget); window && window->isVisible())
            return window;
    return nullptr;
}

// Runs `step` every 20 ms until it returns true.
void whenReady(const std::function<bool()>& step)
{
    // The timer has no parent and deletes itself only once step returns true, so an unsatisfied
    // step keeps polling until the program ends.
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, step] {
        if (step())
            timer->deleteLater();
    });
    timer->start(20);
}

} // namespace

// Velmora's start-up and exit with the login, the rights and the operation log.
class SessionWiringTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    std::unique_ptr<TestDatabase> m_test;

    // Valid because main creates a TVelmoraApplication before the tests run.
    static TVelmoraApplication& app() { return *static_cast<TVelmoraApplication*>(qApp); }
    // Writes a Config.ini that points at the test database: server, port and database name for
    // PostgreSQL, otherwise the file name from the connection string's Data Source. Returns null
    // when the file cannot be opened.
    std::unique_ptr<TConfigManager> configFor(TestDatabase& test)
    {
        const ConnectionString settings = ConnectionString::parse(test.connectionString());
        QFile file(m_dir.filePath("Config.ini"));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return nullptr;
        if (test.isPostgres())
            file.write(
                QStringLiteral("[Database]\nDBType=1\n[Server]\nServer=%1\nPort=%2\nDBName=%3\nUser=postgres\n")
                    .arg(settings.value("Data Source"), settings.value("Port"), settings.value("Initial Catalog"))
                    .toUtf8());
        else
            file.write(("[File]\nFileName=" + settings.value("Data Source") + "\n").toUtf8());
        file.close();
        return std::make_unique<TConfigManager>(m_dir.path() + '/');
    }
    // Each row is "WinName|OperateContent|UserCode", in insertion order by UserLogID.
    QStringList logRows()
    {
        QStringList rows;
        QSqlQuery q = m_test->db().exec("SELECT WinName, OperateContent, UserCode FROM UserLog_tab ORDER BY UserLogID");
        while (q.next())
            rows << q.value(0).toString() + '|' + q.value(1).toString() + '|' + q.value(2).toString();
        return rows;
    }

private slots:
    void init()
    {
        m_test = TestDatabase::create();
        // Exit confirmation is off so closing the main window ends the program; only
        // exitConfirmationIsReadAtEveryClose turns it on.
        m_test->db().exec("UPDATE Par_tab SET IsExitConfirm = 0");
        CurrentUser = TUserInfo();
    }
    void cleanup()
    {
        // The password asker is reset because a test's lambda captures locals that end with the
        // test.
        TLockScreenForm::SetPasswordAsker({});
        m_test.reset();
    }

    // On a fresh database the callback reaches the main window as Admin with no login step. It
    // records the user label and the rights count and presses F9, after which the password asker
    // must have been called once. The log holds only the entry and exit rows.
    void freshDatabaseLogsInLoadsRightsAndLogsEntryAndExit()
    {
        auto config = configFor(*m_test);
        RecordingPresenter messages;
        QString userLine;
        int rights = 0;
        int asked = 0;
        // The asker always answers true and counts its calls.
        TLockScreenForm::SetPasswordAsker([&](QWidget*) { return ++asked > 0; });
        whenReady([&] {
            TMainForm* main = visibleWindow<TMainForm>();
            if (!main || CurrentUser.UserCode.isEmpty())
                return false;
            userLine = main->CurrentUserLabel()->text();
            rights = DM1->AccQuery.recordCount();
            // Queued before F9 so that, if the key opens the lock screen in a nested loop, this
            // zero-delay timer fires inside it and closes the lock screen.
            QTimer::singleShot(0, [] {
                if (TLockScreenForm* lock = visibleWindow<TLockScreenForm>())
                    lock->close();
            });
            QTest::keyClick(main, Qt::Key_F9);
            main->close();
            return true;
        });
        QCOMPARE(RunVelmora(app(), *config), 0);
        QVERIFY(messages.messages.isEmpty());
        QCOMPARE(userLine, QStringLiteral("当前用户：Admin"));
        QCOMPARE(rights, 15);
        QCOMPARE(asked, 1);
        QCOMPARE(logRows(), (QStringList {"进入系统|打开|Admin", "退出系统|关闭|Admin"}));
    }

    void abandoningTheFirstLoginEndsTheProgramQuietly()
    {
        // A second user makes the login dialog appear instead of the direct Admin entry.
        m_test->db().exec("INSERT INTO Users_tab(UserCode, UserName, UserPwd) VALUES('lib1', '甲', '" +
                          PasswordDigest("pw") + "')");
        auto config = configFor(*m_test);
        RecordingPresenter messages;
        bool loginShown = false;
        whenReady([&] {
            TLoginForm* login = visibleWindow<TLoginForm>();
            if (!login)
                return false;
            loginShown = true;
            // Rejecting the first login ends the program with 0, no message, no user and no log
            // rows.
            login->reject();
            return true;
        });
        QCOMPARE(RunVelmora(app(), *config), 0);
        QVERIFY(loginShown);
        QVERIFY(messages.messages.isEmpty());
        QVERIFY(CurrentUser.UserCode.isEmpty());
        QVERIFY(logRows().isEmpty());
        // The administrator was inserted by the dialog all the same.
        QCOMPARE(m_test->db().scalar("SELECT COUNT(*) FROM Users_tab").toInt(), 2);
    }

    void unreadableUsersEndTheProgramAfterOneErrorBox()
    {
        // Without Users_tab the program shows exactly one error and still returns 0, with nobody
        // logged in.
        m_test->db().exec("DROP TABLE Users_tab");
        auto config = configFor(*m_test);
        RecordingPresenter messages;
        QCOMPARE(RunVelmora(app(), *config), 0);
        QCOMPARE(messages.messages.size(), 1);
        QCOMPARE(messages.messages[0].kind, MessageKind::Error);
        QVERIFY(CurrentUser.UserCode.isEmpty());
        QVERIFY(logRows().isEmpty());
    }

    void failedEntryLogKeepsTheLoggedInUser()
    {
        // Without the log table the program still reaches the main window as Admin. The step waits
        // for the first message so it runs after the failed entry log, and closing adds the second
        // error.
        m_test->db().exec("DROP TABLE UserLog_tab");
        auto config = configFor(*m_test);
        RecordingPresenter messages;
        bool running = false;
        whenReady([&] {
            TMainForm* main = visibleWindow<TMainForm>();
            if (!main || messages.messages.isEmpty())
                return false;
            running = main->isVisible() && CurrentUser.UserCode == "Admin";
            main->close();
            return true;
        });
        QCOMPARE(RunVelmora(app(), *config), 0);
        QVERIFY(running);
        QCOMPARE(messages.textsOf(MessageKind::Error).size(), 2); // entry and exit log
    }

    // Login reopens the login dialog; the nested step rejects it, the user stays Admin, and a
    // second entry row is still logged.
    void cancelledReloginKeepsTheUserAndIsLogged()
    {
        auto config = configFor(*m_test);
        RecordingPresenter messages;
        QString userAfter;
        whenReady([&] {
            TMainForm* main = visibleWindow<TMainForm>();
            if (!main || CurrentUser.UserCode.isEmpty())
                return false;
            whenReady([] {
                TLoginForm* login = visibleWindow<TLoginForm>();
                if (login)
                    login->reject();
                return login != nullptr;
            });
            main->Login();
            userAfter = CurrentUser.UserCode;
            main->close();
            return true;
        });
        QCOMPARE(RunVelmora(app(), *config), 0);
        QCOMPARE(userAfter, QStringLiteral("Admin"));
        QCOMPARE(logRows(), (QStringList {"进入系统|打开|Admin", "进入系统|打开|Admin", "退出系统|关闭|Admin"}));
    }

    // Opens the parameters window through the function registry and the password window through
    // the main window. Each is rejected as soon as it shows, after noting whether its parent is
    // the main window, and each open and close is logged. OpenFun(0) adds no row to the expected
    // log.
    void functionWindowsOpenOverTheMainWindowAndAreLogged()
    {
        auto config = configFor(*m_test);
        RegisterShellWindows(*config);
        RecordingPresenter messages;
        QList<bool> overMainWindow;
        whenReady([&] {
            TMainForm* main = visibleWindow<TMainForm>();
            if (!main || CurrentUser.UserCode.isEmpty())
                return false;
            // The typed null pointer only selects the window type to wait for; each closer is
            // queued before the call that opens its modal dialog.
            auto closeWhenShown = [&](auto* type) {
                whenReady([&, type] {
                    auto* window = visibleWindow<std::remove_pointer_t<decltype(type)>>();
                    if (window) {
                        overMainWindow << (qobject_cast<TMainForm*>(window->parentWidget()) != nullptr);
                        window->reject();
                    }
                    return window != nullptr;
                });
            };
            closeWhenShown(static_cast<TParForm*>(nullptr));
            main->OpenFun(54);
            closeWhenShown(static_cast<TModPwdForm*>(nullptr));
            main->ChangePassword();
            main->OpenFun(0);
            main->close();
            return true;
        });
        QCOMPARE(RunVelmora(app(), *config), 0);
        // The registrations are removed so later tests do not see them.
        ClearFunctionRegistry();
        QCOMPARE(overMainWindow, (QList<bool> {true, true}));
        QCOMPARE(logRows(),
                 (QStringList {"进入系统|打开|Admin", "系统参数设置|打开|Admin", "系统参数设置|关闭|Admin",
                               "修改密码|打开|Admin", "修改密码|关闭|Admin", "退出系统|关闭|Admin"}));
    }

    // The setting is read at each close: the first close asks through TExitForm, whose rejection
    // keeps the main window open, and after the database is set to 0 the second close ends the
    // program without asking.
    void exitConfirmationIsReadAtEveryClose()
    {
        m_test->db().exec("UPDATE Par_tab SET IsExitConfirm = 1");
        auto config = configFor(*m_test);
        RecordingPresenter messages;
        int questions = 0;
        bool stayedOpen = false;
        whenReady([&] {
            TMainForm* main = visibleWindow<TMainForm>();
            if (!main || CurrentUser.UserCode.isEmpty())
                return false;
            whenReady([&] {
                TExitForm* exit = visibleWindow<TExitForm>();
                if (exit) {
                    ++questions;
                    exit->reject();
                }
                return exit != nullptr;
            });
            main->close();
            stayedOpen = main->isVisible();
            m_test->db().exec("UPDATE Par_tab SET IsExitConfirm = 0");
            main->close();
            return true;
        });
        QCOMPARE(RunVelmora(app(), *config), 0);
        QVERIFY(stayedOpen);
        QCOMPARE(questions, 1);
        QCOMPARE(logRows(), (QStringList {"进入系统|打开|Admin", "退出系统|关闭|Admin"}));
    }
};

int main(int argc, char* argv[])
{
    // The application object must exist before any widget is created.
    TVelmoraApplication app(argc, argv);
    SessionWiringTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_session_wiring.moc"
