#include "RecordingPresenter.h"
#include "TestDatabase.h"

#include "foundation/Application.h"
#include "foundation/Configs.h"
#include "foundation/ConnectionString.h"
#include "foundation/DataModule.h"
#include "foundation/UserInfo.h"
#include "session/FunctionWindow.h"
#include "shell/AboutFrm.h"
#include "shell/AdvManFrm.h"
#include "shell/BackupDBFrm.h"
#include "shell/BackupService.h"
#include "shell/ClientConfigFrm.h"
#include "shell/DataClearing.h"
#include "shell/FunctionRegistry.h"
#include "shell/GuideFrm.h"
#include "shell/MainFrm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <QToolBox>
#include <QToolButton>
#include <QtTest>

namespace {

struct Opened
{
    int funKey;
    QString variant;
    QString param;
};

// A function window standing in for another folder's: it records how it was opened and
// closes itself at once, or runs `whileOpen` first.
class StandIn
    : public QDialog
    , public TStartParameterTarget
{
public:
    // The log is held by reference, so it must outlive the window; here it is the test's m_opened.
    StandIn(int funKey, QString variant, QList<Opened>& log, std::function<void()> whileOpen)
        : m_funKey(funKey)
        , m_variant(std::move(variant))
        , m_log(log)
        , m_whileOpen(std::move(whileOpen))
    {
        setWindowTitle(QStringLiteral("窗口%1").arg(funKey));
    }
    // The parameter is only logged when the window is shown, so it appears only if applied before
    // showing.
    void ApplyStartParameter(const QString& FunParam) override { m_param = FunParam; }

protected:
    void showEvent(QShowEvent* event) override
    {
        QDialog::showEvent(event);
        // Logged on showing rather than on construction, so a window built but never shown leaves
        // no entry.
        m_log.append({m_funKey, m_variant, m_param});
        // Deferred to the event loop so the hook runs while the window is open; reject then closes
        // it.
        QTimer::singleShot(0, this, [this] {
            if (m_whileOpen)
                m_whileOpen();
            reject();
        });
    }

private:
    int m_funKey;
    QString m_variant;
    QString m_param;
    QList<Opened>& m_log;
    std::function<void()> m_whileOpen;
};

// Ribbon captions enabled whatever the rights; the rights test leaves them out of its enabled list
// and checks each one on its own.
const QStringList AlwaysEnabled = {"退出系统", "重新登录",   "修改密码", "客户端配置", "备份与恢复", "锁屏", "计算器",
                                   "记事本",   "功能导航栏", "快速指南", "用户手册",   "官方网站",   "关于"};

template <class Window>
Window* visibleWindow()
{
    // Returns the first visible top-level widget of the type, or nullptr when none is shown.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<Window*>(widget); window && window->isVisible())
            return window;
    return nullptr;
}

} // namespace

// The main window over a real library with stand-ins for the other folders' windows, and
// the administration windows it opens.
class MainFormTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestDatabase> m_test;
    std::unique_ptr<TDM1> m_module;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TConfigManager> m_config;
    QList<Opened> m_opened;
    std::function<void()> m_whileOpen;

    Database& db() { return m_test->db(); }

    // Every function registered except 42, which stays "not provided".
    void registerStandIns()
    {
        // Function 42 gets no factory, so the main window marks it with NotProvidedHint.
        for (const TNavFunction& function : NavFunctions())
            if (function.FunKey != 42)
                RegisterFunctionWindow(function.FunKey, [this, key = function.FunKey] {
                    return std::make_unique<StandIn>(key, QString(), m_opened, m_whileOpen);
                });
        // Function 11 is also registered under the "CopyList" variant, which the 复本列表 ribbon entry
        // opens (logged as "11/CopyList:").
        RegisterFunctionWindow(
            11, [this] { return std::make_unique<StandIn>(11, "CopyList", m_opened, m_whileOpen); }, "CopyList");
    }
    // A librarian with the given rights (FunKey → "open,operate") and nothing else.
    void logInAs(const QString& code, const QMap<int, QPair<int, int>>& rights, const QString& room = {})
    {
        // The room is stored in Title; Dialect::quote turns code and room into SQL literals.
        db().exec("INSERT INTO Users_tab(UserCode, UserName, Title) VALUES(" + Dialect::quote(code) + ", '馆员', " +
                  Dialect::quote(room) + ")");
        const int userId = db().scalar("SELECT UserID FROM Users_tab WHERE UserCode = " + Dialect::quote(code)).toInt();
        // Each right is copied from UserFun_tab by FunKey: first of the pair is IsOpen, second
        // IsOperate, IsPrint always 1; a FunKey absent from UserFun_tab inserts nothing.
        for (auto it = rights.begin(); it != rights.end(); ++it)
            db().exec(QStringLiteral("INSERT INTO UserAccredit_tab(UserID, FunID, IsOpen, IsOperate, IsPrint) "
                                     "SELECT %1, FunID, %2, %3, 1 FROM UserFun_tab WHERE FunKey = %4")
                          .arg(userId)
                          .arg(it.value().first)
                          .arg(it.value().second)
                          .arg(it.key()));
        // Starts from a default TUserInfo so nothing from an earlier login survives.
        CurrentUser = TUserInfo();
        CurrentUser.UserID = userId;
        CurrentUser.UserCode = code;
        CurrentUser.BookRoom = room;
    }
    void logInAsAdministrator()
    {
        // UserID 1 with code Admin and no rights rows written; the rights test expects every
        // provided function enabled for this user.
        CurrentUser = TUserInfo();
        CurrentUser.UserID = 1;
        CurrentUser.UserCode = "Admin";
    }
    std::unique_ptr<TMainForm> mainForm()
    {
        auto main = std::make_unique<TMainForm>(*m_config);
        // Turned off so showing the window does not start a login.
        main->SetLoginOnShow(false);
        return main;
    }
    void makeLoans()
    {
        // Today comes from the database's own today expression, cut to ten characters and read as
        // ISO, so due dates follow the engine's clock.
        const QDate today = QDate::fromString(
            db().scalar("SELECT " + db().dialect().todayExpression()).toString().left(10), Qt::ISODate);
        db().exec("INSERT INTO Books_tab(BookID, BookName) VALUES(1, '甲书'), (2, '乙书')");
        // Two copies lent, one per room, and a third copy available in room 2.
        db().exec("INSERT INTO Copies_tab(CopyID, BookID, BookBarCode, BookState, BookRoom) VALUES"
                  "(1, 1, 'B1', '借出', '一室'), (2, 2, 'B2', '借出', '二室'), (3, 2, 'B3', '可借', '二室')");
        // Each reader's HomePhone holds a room caption, and the room statistics test expects one
        // reader counted per room.
        db().exec(
            "INSERT INTO Readers_tab(ReaderID, ReaderName, HomePhone) VALUES(1, '张三', '一室'), (2, '李四', '二室')");
        // Loan 1 falls due today, loan 2 in three days; the room test expects the one due today to
        // count as overdue.
        db().exec("INSERT INTO LoanList_tab(CopyID, BookID, ReaderID, LoanDate, ShouldReturnDate, IsReturn) VALUES"
                  "(1, 1, 1, " +
                  db().dialect().dateLiteral(today.addDays(-20)) + ", " + db().dialect().dateLiteral(today) +
                  ", 0), "
                  "(2, 2, 2, " +
                  db().dialect().dateLiteral(today.addDays(-20)) + ", " + db().dialect().dateLiteral(today.addDays(3)) +
                  ", 0)");
        // IDs were given explicitly, so the dialect's follow-up statements run for each table with
        // its identity column before later inserts that omit the ID.
        for (const auto& [table, key] :
             {std::pair {"Books_tab", "BookID"}, {"Copies_tab", "CopyID"}, {"Readers_tab", "ReaderID"}})
            for (const QString& statement : db().dialect().afterExplicitIdentity(table, key))
                db().exec(statement);
    }

private slots:
    void init()
    {
        m_test = TestDatabase::create();
        m_module = InstallDataModule(*m_test);
        m_dir = std::make_unique<QTemporaryDir>();
        m_config = std::make_unique<TConfigManager>(m_dir->path() + '/');
        const ConnectionString settings = ConnectionString::parse(m_test->connectionString());
        // On PostgreSQL Initial Catalog is the database name and Data Source the server; for a
        // file database Data Source is the file and the server is empty.
        CurrentDB.CurrentDBName = m_test->isPostgres() ? settings.value("Initial Catalog")
                                                       : settings.value("Data Source");
        CurrentDB.CurrentDBServer = m_test->isPostgres() ? settings.value("Data Source") : QString();
        m_opened.clear();
        m_whileOpen = {};
        registerStandIns();
        logInAsAdministrator();
    }
    void cleanup()
    {
        // Global state first, then the data module before the database it was installed on, and
        // the config before its temporary folder.
        ClearFunctionRegistry();
        TBackupDBForm::SetFileChooser({});
        CurrentUser = TUserInfo();
        DM1 = nullptr;
        m_module.reset();
        m_test.reset();
        m_config.reset();
        m_dir.reset();
    }

    void rightsDecideWhatIsEnabled_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QStringList>("enabledTagged"); // ribbon captions
        QTest::addColumn<QList<int>>("enabledItems"); // navigation FunKeys
        // A rights row with IsOpen false enables nothing; open without operate enables 书刊目录 and
        // 复本列表 but not 录入; operate on 11 adds 录入, and opening 31 adds 借出, 归还 and 续借; desk's right
        // on 42 enables nothing because no window is registered for it.
        QTest::newRow("no rights at all") << "nobody" << QStringList {} << QList<int> {};
        QTest::newRow("open without operate for 11")
            << "reader" << QStringList {"书刊目录", "复本列表"} << QList<int> {11};
        QTest::newRow("operate for 11, open 31")
            << "desk" << QStringList {"录入", "书刊目录", "复本列表", "借出", "归还", "续借"} << QList<int> {11, 31};
        QTest::newRow("administrator: all but the window not provided")
            << "Admin" << QStringList {"录入",     "书刊目录", "复本列表", "读者管理", "借出",     "归还",
                                       "续借",     "借阅记录", "逾期记录", "书刊类别", "读者类别", "数据字典",
                                       "用户授权", "系统参数", "出版单位", "规章制度", "数据维护", "操作日志"}
            << QList<int> {11, 12, 13, 21, 22, 23, 31, 32, 41, 51, 52, 53, 54, 55};
    }
    void rightsDecideWhatIsEnabled()
    {
        QFETCH(QString, user);
        QFETCH(QStringList, enabledTagged);
        QFETCH(QList<int>, enabledItems);
        if (user == "nobody")
            logInAs(user, {{11, {0, 1}}}); // a row with IsOpen false opens nothing
        else if (user == "reader")
            logInAs(user, {{11, {1, 0}}, {21, {0, 0}}});
        else if (user == "desk")
            logInAs(user, {{11, {1, 1}}, {31, {1, 0}}, {42, {1, 1}}});
        auto main = mainForm();
        main->ApplyRights();
        QStringList enabled;
        for (QToolButton* button : main->RibbonButtons())
            if (button->isEnabled() && !AlwaysEnabled.contains(button->text()))
                enabled << button->text();
        QCOMPARE(enabled, enabledTagged);
        for (const QString& caption : AlwaysEnabled)
            QVERIFY2(main->RibbonButton(caption)->isEnabled(), qPrintable(caption));
        QList<int> items;
        for (QToolButton* item : main->NavItems())
            if (item->isEnabled())
                items << item->property("funKey").toInt();
        QCOMPARE(items, enabledItems);
        // A window that is not built yet says so, whatever the rights.
        QCOMPARE(main->NavItem(42)->toolTip(), NotProvidedHint);
        QCOMPARE(main->RibbonButton("借阅统计")->toolTip(), NotProvidedHint);
        // A provided item shows its own tooltip, trailing space included.
        QCOMPARE(main->NavItem(31)->toolTip(), QStringLiteral("进行借书、还书、续借等操作 "));
    }

    void entriesOpenTheirWindowsWithTheirParameters()
    {
        RecordingPresenter messages;
        auto main = mainForm();
        main->show();
        main->ApplyRights();
        // Seven ribbon entries, navigation item 54, the three statistics labels and OpenFun with
        // 0, 99 and 42; the expected log shows the last three open nothing and raise no box, while
        // 逾期记录 and the overdue label both open 41.
        for (const char* caption : {"录入", "书刊目录", "复本列表", "借出", "归还", "续借", "逾期记录"})
            main->RibbonButton(caption)->click();
        main->NavItem(54)->click();
        main->BookStatsLabel()->clicked();
        main->ReaderStatsLabel()->clicked();
        main->OverdueStatsLabel()->clicked();
        main->OpenFun(0);
        main->OpenFun(99);
        main->OpenFun(42);
        QStringList opened;
        for (const Opened& o : m_opened)
            opened << QStringLiteral("%1%2:%3").arg(o.funKey).arg(o.variant.isEmpty() ? "" : "/" + o.variant, o.param);
        QCOMPARE(opened,
                 (QStringList {"11:Add", "11:", "11/CopyList:", "31:Loan", "31:Return", "31:Reloan",
                               "41:", "54:", "11:", "21:", "41:"}));
        QVERIFY(messages.messages.isEmpty());
    }

    void refusedFunctionsOpenNothingSilently()
    {
        // This reader may open 11 without operating it, and has a row for 21 whose IsOpen is
        // false.
        logInAs("reader", {{11, {1, 0}}, {21, {0, 1}}});
        RecordingPresenter messages;
        auto main = mainForm();
        main->ApplyRights();
        main->OpenFun(21); // IsOpen false
        main->OpenFun(31); // no rights row
        main->OpenFun(11, "Add");
        // Only the call for 11 opens a window, and it receives "Add" as its parameter.
        QCOMPARE(m_opened.size(), 1);
        QCOMPARE(m_opened[0].param, QStringLiteral("Add"));
        QVERIFY(messages.messages.isEmpty());
        // Two log rows, one for opening and one for closing that window; the refused calls log
        // nothing.
        QCOMPARE(db().scalar("SELECT COUNT(*) FROM UserLog_tab").toInt(), 2); // opened and closed once
    }

    void statisticsForABookRoomUser()
    {
        makeLoans();
        logInAs("room1", {{11, {1, 1}}}, "一室");
        auto main = mainForm();
        main->UpdateUserLine();
        // A room user's line shows the code followed by the room.
        QCOMPARE(main->CurrentUserLabel()->text(), QStringLiteral("当前用户：room1 - 一室"));
        // The figures are computed in the background, so QTRY_COMPARE polls until the label
        // changes.
        main->StartBackgroundStats();
        // The loan due today is overdue already.
        QTRY_COMPARE(main->BookStatsLabel()->text(), QStringLiteral("书刊总计：1 册 1 种"));
        QCOMPARE(main->ReaderStatsLabel()->text(), QStringLiteral("读者总计：1 人"));
        // The loan due today in room 1 is overdue, which colours the label yellow.
        QCOMPARE(main->OverdueStatsLabel()->text(), QStringLiteral("逾期总计：1 册 1 人"));
        QVERIFY(main->OverdueStatsLabel()->styleSheet().contains("yellow"));

        logInAs("room2", {{11, {1, 1}}}, "二室");
        main->UpdateUserLine();
        QCOMPARE(main->CurrentUserLabel()->text(), QStringLiteral("当前用户：room2 - 二室"));
        // The double click refreshes at once for room 2: two copies of one title, and its loan is
        // three days from due, so nothing is overdue.
        QTest::mouseDClick(main->StatsBox(), Qt::LeftButton);
        QCOMPARE(main->BookStatsLabel()->text(), QStringLiteral("书刊总计：2 册 1 种"));
        QCOMPARE(main->OverdueStatsLabel()->text(), QStringLiteral("逾期总计：0 册 0 人"));
        QVERIFY(!main->OverdueStatsLabel()->styleSheet().contains("yellow"));

        logInAsAdministrator();
        main->UpdateUserLine();
        QCOMPARE(main->CurrentUserLabel()->text(), QStringLiteral("当前用户：Admin"));
    }

    void failedRefreshStopsTheTimerAndKeepsTheFigures()
    {
        makeLoans();
        RecordingPresenter messages;
        auto main = mainForm();
        // The timer fires every 120000 ms (two minutes) and is already running after construction.
        QCOMPARE(main->AppTimer()->interval(), 120000);
        QVERIFY(main->AppTimer()->isActive());
        main->StatsDoubleClick();
        const QString before = main->BookStatsLabel()->text();
        QCOMPARE(before, QStringLiteral("书刊总计：3 册 2 种"));
        // With the loan table dropped the next refresh fails: one error box, the timer stops and
        // the labels keep their previous figures.
        db().exec(QStringLiteral("DROP TABLE LoanList_tab") + (m_test->isPostgres() ? " CASCADE" : ""));
        main->StatsDoubleClick();
        QCOMPARE(messages.textsOf(MessageKind::Error).size(), 1);
        QVERIFY(!main->AppTimer()->isActive());
        QCOMPARE(main->BookStatsLabel()->text(), before);
    }

    void timerTickWhileAFunctionWindowIsOpenDoesNothing()
    {
        auto main = mainForm();
        main->show();
        main->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(main.get()));
        main->ApplyRights();
        // With the main window active a tick refreshes; the empty library reads 0 copies, 0
        // titles.
        main->AppTimerTick();
        QCOMPARE(main->BookStatsLabel()->text(), QStringLiteral("书刊总计：0 册 0 种"));
        QString duringWindow;
        m_whileOpen = [&] {
            db().exec("INSERT INTO Books_tab(BookName) VALUES('新书')");
            main->AppTimerTick();
            duringWindow = main->BookStatsLabel()->text();
        };
        main->OpenFun(54);
        QCOMPARE(duringWindow, QStringLiteral("书刊总计：0 册 0 种"));
        main->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(main.get()));
        main->AppTimerTick();
        // Once the main window is active again a tick picks up the new title, which has no copies.
        QCOMPARE(main->BookStatsLabel()->text(), QStringLiteral("书刊总计：0 册 1 种"));
    }

    void navigationToggleSurvivesARestart()
    {
        {
            // Scoped so the first window is destroyed before the stored setting is read.
            auto main = mainForm();
            main->show();
            QVERIFY(main->NavBar()->isVisible());
            QVERIFY(main->CloseNavBarButton()->isVisible());
            // Showing and applying the stored state writes no config file.
            QVERIFY(!QFile::exists(m_config->fileName())); // applying the setting writes nothing
            main->CloseNavBarButton()->click();
            QVERIFY(!main->NavBar()->isVisible());
            QVERIFY(!main->NavBarToggle()->isChecked());
        }
        // Closing the bar stores MainNavBar as "0"; the "?" default makes a missing key fail the
        // comparison.
        QCOMPARE(m_config->ReadString("UI", "MainNavBar", "?"), QStringLiteral("0"));
        auto again = mainForm();
        again->show();
        // A new window starts with the bar and its close button hidden; the toggle shows the bar
        // and stores "1".
        QVERIFY(!again->NavBar()->isVisible());
        QVERIFY(!again->CloseNavBarButton()->isVisible());
        again->NavBarToggle()->click();
        QVERIFY(again->NavBar()->isVisible());
        QCOMPARE(m_config->ReadString("UI", "MainNavBar", "?"), QStringLiteral("1"));
    }

    void titleContactAndStatusFollowTheInstallation_data()
    {
        QTest::addColumn<bool>("rebranded");
        QTest::newRow("maker's installation") << false;
        QTest::newRow("rebranded") << true;
    }
    void titleContactAndStatusFollowTheInstallation()
    {
        QFETCH(bool, rebranded);
        // Both rows set SystemName; the rebranded row also writes an OEM section into the ini and
        // recreates the config manager so the main window reads it.
        db().exec("UPDATE Par_tab SET SystemName = '城东图书馆'");
        if (rebranded) {
            QFile ini(m_config->fileName());
            QVERIFY(ini.open(QIODevice::WriteOnly));
            ini.write("[OEM]\nIsOEM=1\nCorpName=某某科技\nPhone=0571-1234\nOfficialWeb=https://oem.example\n");
            ini.close();
            m_config = std::make_unique<TConfigManager>(m_dir->path() + '/');
        }
        auto main = mainForm();
        QStringList contact;
        for (QLabel* label : main->ContactLabels())
            contact << label->text();
        if (rebranded) {
            // A rebranded installation ignores SystemName and uses the generic title and the ini's
            // contact texts; otherwise the title is SystemName and the contacts are the Maker
            // constants.
            QCOMPARE(main->windowTitle(), QStringLiteral("图书馆管理系统"));
            QCOMPARE(contact, (QStringList {"某某科技", "0571-1234", "https://oem.example"}));
        } else {
            QCOMPARE(main->windowTitle(), QStringLiteral("城东图书馆"));
            QCOMPARE(contact, (QStringList {MakerName, MakerPhone, MakerWebAddress}));
        }
        // The status shows type and database name, plus " - @server" on PostgreSQL.
        QString status = QStringLiteral("数据库：%1 - %2").arg(CurrentDB.CurrentDBType, CurrentDB.CurrentDBName);
        if (m_test->isPostgres())
            status += " - @" + CurrentDB.CurrentDBServer;
        QCOMPARE(main->StatusLabel()->text(), status);
        QVERIFY(main->VersionLabel()->text().startsWith(QStringLiteral("软件版本：v") + ReleaseYear + " ("));
        // QuickStart shows a non-modal, stay-on-top guide whose logo is hidden when rebranded; a
        // second call after closing it returns the same guide object.
        main->QuickStart();
        TGuideForm* guide = main->GuideForm();
        QVERIFY(guide && guide->isVisible() && !guide->isModal());
        QVERIFY(guide->windowFlags() & Qt::WindowStaysOnTopHint);
        QCOMPARE(guide->Logo->isVisibleTo(guide), !rebranded);
        QStringList titles;
        for (QGroupBox* box : guide->findChildren<QGroupBox*>())
            titles << box->title();
        QCOMPARE(titles, TGuideForm::GroupTitles());
        guide->close();
        main->QuickStart();
        QCOMPARE(main->GuideForm(), guide);
    }

    void clearingWindowAsksAndClearsInOneGo()
    {
        makeLoans();
        RecordingPresenter messages;
        TAdvManForm window;
        QCOMPARE(window.findChildren<QPushButton*>().size(), 12); // eleven plans and "关闭(&C)"
        // The first question is answered false and nothing is deleted; the second, with no answer
        // queued, goes ahead, and the copies lose their 借出 state.
        messages.answers.enqueue(false);
        window.ClearButton("删除所有借阅记录")->click();
        QCOMPARE(db().scalar("SELECT COUNT(*) FROM LoanList_tab").toInt(), 2);
        window.ClearButton("删除所有借阅记录")->click();
        QCOMPARE(db().scalar("SELECT COUNT(*) FROM LoanList_tab").toInt(), 0);
        QCOMPARE(db().scalar("SELECT COUNT(*) FROM Copies_tab WHERE BookState = '借出'").toInt(), 0);
        QCOMPARE(messages.textsOf(MessageKind::Question), (QStringList {ClearConfirmText, ClearConfirmText}));
        QCOMPARE(messages.textsOf(MessageKind::Info), QStringList {ClearDoneText});

        // With Pictures_tab dropped, clearing all book information fails with one error box, adds
        // no info box and leaves both books in place.
        db().exec(QStringLiteral("DROP TABLE Pictures_tab") + (m_test->isPostgres() ? " CASCADE" : ""));
        window.ClearButton("删除所有书刊信息")->click();
        QCOMPARE(messages.textsOf(MessageKind::Error).size(), 1);
        QCOMPARE(messages.textsOf(MessageKind::Info).size(), 1);
        QCOMPARE(db().scalar("SELECT COUNT(*) FROM Books_tab").toInt(), 2);
    }

    // Two presses of Enter (a scanner sends one) on the window as it opens delete nothing:
    // the focus is on "关闭", no deleting button takes Enter, and the question defaults to
    // 取消. Every box that comes up is answered with Enter too.
    void clearingWindowTakesNoEnterForADeletion()
    {
        makeLoans();
        const auto books = [this] { return db().scalar("SELECT COUNT(*) FROM Books_tab").toInt(); };
        QCOMPARE(books(), 2);
        QStringList boxes;
        // Every 20 ms any modal message box is recorded and answered with Return on its focused
        // widget, or on the box itself.
        QTimer enterOnBoxes;
        connect(&enterOnBoxes, &QTimer::timeout, this, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                boxes << box->text();
                QWidget* focus = QApplication::focusWidget();
                QTest::keyClick(focus && focus->window() == box ? focus : static_cast<QWidget*>(box), Qt::Key_Return);
            }
        });
        enterOnBoxes.start(20);

        TAdvManForm window;
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // The focus as the window opens must be on its close button.
        QWidget* opened = QApplication::focusWidget();
        for (int press = 0; press < 2; ++press) {
            QWidget* focus = QApplication::focusWidget();
            QTest::keyClick(focus ? focus : static_cast<QWidget*>(&window), Qt::Key_Return);
            QTest::qWait(100);
        }
        QCOMPARE(books(), 2);
        QCOMPARE(opened, window.CloseButton);
        QVERIFY(!window.isVisible()); // Enter closed the window

        // A deleting button with the focus takes no Enter either; pressed, it asks, and
        // Enter answers 取消.
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QPushButton* clear = window.ClearButton("删除所有书刊信息");
        // Deleting buttons are not autoDefault, so Return on them does not press them.
        QVERIFY(!clear->autoDefault());
        clear->setFocus();
        QTest::keyClick(clear, Qt::Key_Return);
        QTest::qWait(100);
        QCOMPARE(books(), 2);
        window.show();
        clear->setFocus();
        // Space presses the focused button and raises the question; the timer's Return picks the
        // default 取消, so the books stay.
        QTest::keyClick(clear, Qt::Key_Space);
        QTest::qWait(100);
        QCOMPARE(boxes, QStringList {ClearConfirmText});
        QCOMPARE(books(), 2);
        enterOnBoxes.stop();
    }

    void backupWindowChecksTheFolderAndKeepsTheReminder()
    {
        // A stored count of 250 is shown as 99 in the combo, and the group is enabled only while
        // the reminder box is checked.
        m_config->WriteBoolean("Backup", "Reminder", true);
        m_config->WriteInteger("Backup", "ReminderCount", 250);
        RecordingPresenter messages;
        const QString folder = m_dir->filePath("backups");
        {
            TBackupDBForm window(*m_config);
            QCOMPARE(window.RestoreButton != nullptr, !m_test->isPostgres());
            QCOMPARE(window.NoteLabel->text(), m_test->isPostgres() ? ServerBackupNote : FileBackupNote);
            QCOMPARE(window.ReminderCountCombo->currentText(), QStringLiteral("99"));
            QVERIFY(window.ReminderGroup->isEnabled());
            window.ReminderCheck->setChecked(false);
            QVERIFY(!window.ReminderGroup->isEnabled());
            // Index 4 is saved as count 5, as the reads after the window's scope show.
            window.ReminderCountCombo->setCurrentIndex(4);

            // A path of spaces gives the first info text, a folder that does not exist the second;
            // once the folder is created the backup succeeds and the window accepts.
            window.PathEdit->setText("  ");
            window.BackupButton->click();
            window.PathEdit->setText(folder);
            window.BackupButton->click();
            QCOMPARE(messages.textsOf(MessageKind::Info),
                     (QStringList {"请选择或输入数据库备份文件夹。", "您设置的数据库备份文件夹不存在。"}));
            QVERIFY(QDir().mkpath(folder));
            window.BackupButton->click();
            QCOMPARE(messages.textsOf(MessageKind::Info).last(), QStringLiteral("数据库备份成功！"));
            QCOMPARE(window.result(), int(QDialog::Accepted));
        }
        // After the window's scope ends the reminder is stored off, the count as 5 and the folder
        // as the backup path.
        QCOMPARE(m_config->ReadString("Backup", "Reminder", "?"), QStringLiteral("0"));
        QCOMPARE(m_config->ReadInteger("Backup", "ReminderCount", 0), 5);
        QCOMPARE(m_config->ReadString("Backup", "BackupPath", {}), folder);
        const QStringList files = QDir(folder).entryList(QDir::Files);
        QCOMPARE(files.size(), 1);
        // One file named after the database (the file's base name, or the database name on
        // PostgreSQL), then an 8-digit and a 6-digit group, with extension backup or DB.
        const QString base = m_test->isPostgres() ? CurrentDB.CurrentDBName
                                                  : QFileInfo(CurrentDB.CurrentDBName).completeBaseName();
        QVERIFY2(QRegularExpression("^" + QRegularExpression::escape(base) + "-\\d{8}-\\d{6}\\." +
                                    (m_test->isPostgres() ? "backup" : "DB") + "$")
                     .match(files[0])
                     .hasMatch(),
                 qPrintable(files[0]));
    }

    void restoreFromTheWindowReconnectsAndRereadsTheRights()
    {
        if (m_test->isPostgres())
            QSKIP("restore is offered for the file database only");
        // A live file that only this data module holds open.
        const QString live = m_dir->filePath("Codexa.DB");
        // The saved file follows the backup naming pattern; the junk file has a .DB extension but
        // holds plain text.
        const QString saved = m_dir->filePath("Codexa-20260101-080000.DB");
        const QString junk = m_dir->filePath("notes.DB");
        BackupFileDatabase(db(), live);
        BackupFileDatabase(db(), saved);
        QFile text(junk);
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("这不是数据库");
        text.close();
        // The data module switches to the live copy, and a reader is added after both copies were
        // made, so restoring the saved copy removes it.
        DM1->UseConnection(Database::open("Provider = SQLite; Data Source = " + live));
        SharedConnection().exec("INSERT INTO Readers_tab(ReaderName) VALUES('备份之后')");

        RecordingPresenter messages;
        QStringList steps;
        QString chosen = junk;
        // The file chooser returns whatever chosen holds at the time; cleanup resets it.
        TBackupDBForm::SetFileChooser([&](QWidget*, const QString&) { return chosen; });
        TBackupDBForm window(*m_config);
        // The hooks log each restore attempt and whether the data module is connected afterwards.
        window.SetRestoreHooks([&] { steps << "before"; },
                               [&] { steps << "after:" + QString::number(DM1->isConnected()); });
        window.RestoreButton->click();
        // Restoring the junk file raises one error naming it as not this system's database, and
        // the live data still has its one reader.
        QCOMPARE(messages.textsOf(MessageKind::Error).size(), 1);
        QVERIFY(messages.textsOf(MessageKind::Error)[0].contains("不是本系统的数据库文件"));
        QCOMPARE(SharedConnection().scalar("SELECT COUNT(*) FROM Readers_tab").toInt(), 1);

        chosen = saved;
        window.RestoreButton->click();
        QCOMPARE(messages.textsOf(MessageKind::Info), QStringList {"数据库恢复成功！"});
        // Both attempts ran both hooks and left the module connected.
        QCOMPARE(steps, (QStringList {"before", "after:1", "before", "after:1"}));
        QCOMPARE(SharedConnection().scalar("SELECT COUNT(*) FROM Readers_tab").toInt(), 0);
        // The live file is kept alongside under BeforeRestoreSuffix.
        QVERIFY(QFile::exists(live + BeforeRestoreSuffix));
    }

    void exitReminderOpensTheBackupWindow()
    {
        // Closing needs no confirmation, so close() returns at once.
        db().exec("UPDATE Par_tab SET IsExitConfirm = 0");
        m_config->WriteBoolean("Backup", "Reminder", true);
        // With a count of 2, the first close only raises RunningTimes to 1; the second reaches the
        // count, opens the backup window and resets RunningTimes to 0.
        m_config->WriteInteger("Backup", "ReminderCount", 2);
        RecordingPresenter messages;
        int shown = 0;
        auto closeBackupWindow = [&] {
            // After 50 ms a visible backup window is counted and rejected; if none is shown
            // nothing happens.
            QTimer::singleShot(50, [&] {
                if (auto* window = visibleWindow<TBackupDBForm>()) {
                    ++shown;
                    window->reject();
                }
            });
        };
        {
            auto main = mainForm();
            main->show();
            closeBackupWindow();
            QVERIFY(main->close());
        }
        QCOMPARE(shown, 0);
        QCOMPARE(m_config->ReadInteger("Backup", "RunningTimes", -1), 1);
        // A new data module is installed before the second main window is built.
        m_module = InstallDataModule(*m_test);
        {
            auto main = mainForm();
            main->show();
            closeBackupWindow();
            QVERIFY(main->close());
        }
        QCOMPARE(shown, 1);
        QCOMPARE(m_config->ReadInteger("Backup", "RunningTimes", -1), 0);
        QVERIFY(messages.textsOf(MessageKind::Error).isEmpty());
    }

    void clientConfigurationTriesTheConnectionBeforeSaving()
    {
        RecordingPresenter messages;
        const ConnectionString settings = ConnectionString::parse(m_test->connectionString());
        TClientConfigForm dialog(*m_config);
        // The file option is preselected.
        QVERIFY(dialog.FileRadio->isChecked());
        if (m_test->isPostgres()) {
            dialog.ServerRadio->setChecked(true);
            dialog.ServerEdit->setText(settings.value("Data Source"));
            dialog.PortSpin->setValue(settings.value("Port").toInt());
            // The server settings come from the test connection with a database name that does not
            // exist; for a file database the path lies in a missing folder.
            dialog.DBNameEdit->setText("no_such_library");
            dialog.UserEdit->setText(settings.value("User ID"));
        } else {
            dialog.FileNameEdit->setText(m_dir->filePath("missing/none.DB"));
        }
        // The failed trial connection saves nothing: one error box and no config file.
        QVERIFY(!dialog.Save());
        QCOMPARE(messages.textsOf(MessageKind::Error).size(), 1);
        QVERIFY(!QFile::exists(m_config->fileName()));

        if (m_test->isPostgres())
            dialog.DBNameEdit->setText(settings.value("Initial Catalog"));
        else
            dialog.FileNameEdit->setText(settings.value("Data Source"));
        // With working settings the save succeeds, the stored info opens a connection that has
        // Books_tab, and a reopened dialog shows the same connection text.
        QVERIFY(dialog.Save());
        QCOMPARE(messages.textsOf(MessageKind::Info), QStringList {"客户端配置已保存，将在下次启动软件时生效。"});
        const TCurrentDBInfo info = m_config->ReadCurrentDBInfo();
        QCOMPARE(info.CurrentDBIsFile, !m_test->isPostgres());
        auto connection = Database::open(info.ConnectionString);
        QVERIFY(connection->hasTable("Books_tab"));
        TClientConfigForm reopened(*m_config);
        QCOMPARE(reopened.ConnectionText(), dialog.ConnectionText());
    }
};

int main(int argc, char* argv[])
{
    // The application object must exist before the test object builds any widget.
    TVelmoraApplication app(argc, argv);
    MainFormTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_mainform.moc"
