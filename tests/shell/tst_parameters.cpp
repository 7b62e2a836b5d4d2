/*
 * Qt Test suite for the parameters dialog, the about box, the web label and the layout of the
 * session windows, each test run against a fresh test database. init builds a TestDatabase,
 * installs a data module on it, writes an empty Config.ini into a temporary directory and sets the
 * application name; cleanup clears the global DM1 before releasing the module and the database.
 * Tests read back what a dialog saved through par() and use writeIni to switch to a rebranded
 * installation before building a form. The last test shows each window, saves a screenshot and
 * requires clippedTexts to report nothing.
 */
#include "RecordingPresenter.h"
#include "Screenshots.h"
#include "TestDatabase.h"

#include "foundation/Application.h"
#include "foundation/Configs.h"
#include "foundation/DataModule.h"
#include "foundation/UserInfo.h"
#include "session/ChangePasswordFrm.h"
#include "session/LockScreenFrm.h"
#include "session/LoginFrm.h"
#include "session/PasswordPromptFrm.h"
#include "shell/AboutFrm.h"
#include "shell/MainFrm.h"
#include "shell/ParametersFrm.h"

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QtTest>

namespace {

// Every visible label, button and check box of `window` has room for its text.
QStringList clippedTexts(QWidget* window)
{
    // Collects the text of each widget that is smaller than its own minimum size hint, so the list
    // is empty when every text fits.
    QStringList clipped;
    // findChildren searches all descendants by default, so widgets nested in layouts and tab pages
    // are included.
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        // Hidden widgets are skipped, for example those on tab pages that are not shown, because
        // their geometry is not laid out for display.
        if (!widget->isVisible())
            continue;
        QString text;
        // Word-wrapped labels and pixmap labels are left out, since only single-line text labels
        // are measured; widgets that are neither labels nor buttons keep an empty text and are
        // skipped below.
        if (auto* label = qobject_cast<QLabel*>(widget); label && !label->wordWrap() && label->pixmap().isNull())
            text = label->text();
        else if (auto* button = qobject_cast<QAbstractButton*>(widget))
            text = button->text();
        if (text.isEmpty())
            continue;
        // A widget counts as clipped when either dimension is below the hint, e.g. a label 80 px
        // wide whose hint asks for 96 px.
        if (widget->width() < widget->minimumSizeHint().width() ||
            widget->height() < widget->minimumSizeHint().height())
            clipped << text;
    }
    return clipped;
}

} // namespace

// "系统参数设置" and "关于".
class ParametersTest : public QObject
{
    Q_OBJECT

private:
    // Owns the database; it is reset after the data module so the module never outlives it.
    std::unique_ptr<TestDatabase> m_test;
    std::unique_ptr<TDM1> m_dm;
    // Holds Config.ini for the whole test object; each test overwrites the file.
    QTemporaryDir m_dir;
    // Rebuilt by every writeIni call, so forms must be constructed after the ini they should see
    // is written.
    std::unique_ptr<TConfigManager> m_config;

    // Reads one column of Par_tab with scalar, which relies on the table holding a single row, as
    // the tests check with COUNT(*). The column name is pasted into the SQL, so only literal names
    // are passed.
    QVariant par(const QString& column) { return m_test->db().scalar("SELECT " + column + " FROM Par_tab"); }
    void writeIni(const QString& text)
    {
        QFile file(m_dir.filePath("Config.ini"));
        // QVERIFY returns from this void helper on failure, leaving m_config as it was.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8());
        file.close();
        // The directory path is given with a trailing slash.
        m_config = std::make_unique<TConfigManager>(m_dir.path() + '/');
    }

private slots:
    void init()
    {
        // The database must exist before the data module is installed on it.
        m_test = TestDatabase::create();
        m_dm = InstallDataModule(*m_test);
        writeIni({});
        // The about box shows this name, as aboutBox checks.
        QApplication::setApplicationName(QStringLiteral("Aurel图书馆管理系统 2022"));
    }
    void cleanup()
    {
        // The global is cleared first so it does not refer to the module being destroyed.
        DM1 = nullptr;
        m_dm.reset();
        m_test.reset();
    }

    void showsAndSavesTheParameters()
    {
        // Sets a known row, with IsShowUserListOnLogin NULL, to check how each value is loaded.
        m_test->db().exec("UPDATE Par_tab SET SystemName = '某某中学图书馆', CorpName = '某某中学', IsExitConfirm = 1, "
                          "IsShowUserListOnLogin = NULL, IsMaxBookManager = 0");
        TParForm form(*m_config);
        QCOMPARE(form.windowTitle(), QStringLiteral("系统参数设置"));
        QCOMPARE(form.Pages->tabText(0), QStringLiteral("基本信息"));
        QCOMPARE(form.SystemNameEdit->text(), QStringLiteral("某某中学图书馆"));
        QCOMPARE(form.CorpNameEdit->text(), QStringLiteral("某某中学"));
        QVERIFY(form.ExitConfirmCheck->isChecked());
        QVERIFY(form.UserListCheck->isChecked()); // NULL shows what the login does with it
        QVERIFY(!form.MaxBookManagerCheck->isChecked());
        QCOMPARE(form.SystemNameEdit->maxLength(), 50);

        form.CorpNameEdit->setText("实验小学");
        form.ExitConfirmCheck->setChecked(false);
        form.UserListCheck->setChecked(false);
        form.SaveButton->click();
        QCOMPARE(form.result(), int(QDialog::Accepted));
        QCOMPARE(par("CorpName").toString(), QStringLiteral("实验小学"));
        QCOMPARE(par("IsExitConfirm").toInt(), 0);
        QCOMPARE(par("IsShowUserListOnLogin").toInt(), 0);
        // The untouched box keeps its stored 0.
        QCOMPARE(par("IsMaxBookManager").toInt(), 0);
        // Saving updates the existing row instead of adding one.
        QCOMPARE(m_test->db().scalar("SELECT COUNT(*) FROM Par_tab").toInt(), 1);
    }

    // With Par_tab empty the form shows defaults (exit confirmation off, user list and the other
    // box on), and Save inserts exactly one row.
    void emptyTableGetsItsRowOnSave()
    {
        m_test->db().exec("DELETE FROM Par_tab");
        {
            TParForm form(*m_config);
            QVERIFY(form.SystemNameEdit->text().isEmpty());
            QVERIFY(!form.ExitConfirmCheck->isChecked());
            QVERIFY(form.UserListCheck->isChecked());
            QVERIFY(form.MaxBookManagerCheck->isChecked());
            form.SystemNameEdit->setText("新馆");
            form.Save();
        }
        QCOMPARE(m_test->db().scalar("SELECT COUNT(*) FROM Par_tab").toInt(), 1);
        QCOMPARE(par("SystemName").toString(), QStringLiteral("新馆"));
        QCOMPARE(par("IsShowUserListOnLogin").toInt(), 1);
    }

    // Escape closes the dialog without saving; once the form is gone ParQuery is inactive and
    // CorpName keeps the fresh database's empty value.
    void closingWithoutSaveDiscards()
    {
        {
            TParForm form(*m_config);
            form.show();
            form.CorpNameEdit->setText("不保存");
            QTest::keyClick(&form, Qt::Key_Escape);
            QVERIFY(!form.isVisible());
        }
        QVERIFY(!DM1->ParQuery.isActive());
        QCOMPARE(par("CorpName").toString(), QString());
        // The Cancel button path is only exercised; nothing is checked after it.
        TParForm cancelled(*m_config);
        cancelled.CorpNameEdit->setText("也不保存");
        cancelled.CancelButton->click();
    }

    void rebrandedInstallationKeepsItsTitle()
    {
        // An OEM section marks the installation as rebranded.
        writeIni("[OEM]\nIsOEM=1\nSystemName=某品牌系统\nCorpName=某某科技\nOfficialWeb=www.example.org\n");
        {
            TParForm form(*m_config);
            // The system name cannot be edited here, and text set on it in code is not saved: the
            // stored name becomes the fixed text below, not the OEM name or the typed one, while
            // CorpName is still saved.
            QVERIFY(!form.SystemNameEdit->isEnabled());
            form.SystemNameEdit->setText("忽略");
            form.CorpNameEdit->setText("某某中学");
            form.Save();
        }
        QCOMPARE(par("SystemName").toString(), QStringLiteral("图书馆管理系统"));
        QCOMPARE(par("CorpName").toString(), QStringLiteral("某某中学"));
    }

    // Two cases: the own installation with a blank library name shows a placeholder, and a
    // rebranded one shows the library name as stored.
    void aboutBox_data()
    {
        // clang-format off
        QTest::addColumn<bool>("rebranded");
        QTest::addColumn<QString>("corpName");
        QTest::addColumn<QString>("corpShown");
        QTest::newRow("own, blank library name") << false << "  " << "<使用单位名称未设置>";
        QTest::newRow("rebranded") << true << "某某中学" << "某某中学";
        // clang-format on
    }

    void aboutBox()
    {
        QFETCH(bool, rebranded);
        QFETCH(QString, corpName);
        QFETCH(QString, corpShown);
        if (rebranded)
            writeIni("[OEM]\nIsOEM=1\nCorpName=某某科技\nOfficialWeb=www.example.org\n");
        // corpName is pasted into the SQL; the data rows contain no quotes.
        m_test->db().exec("UPDATE Par_tab SET CorpName = '" + corpName + "'");
        TAboutForm about(*m_config);
        QCOMPARE(about.windowTitle(), QStringLiteral("关于"));
        QCOMPARE(about.NameLabel->text(), QStringLiteral("软件名称：Aurel图书馆管理系统 2022"));
        QVERIFY(about.VersionLabel->text().startsWith(QStringLiteral("软件版本：")));
        QCOMPARE(about.CorpNameLabel->text(), corpShown);
        // The support line and web address come from the OEM section when rebranded, otherwise
        // from MakerNotice and MakerWebAddress.
        QCOMPARE(about.SupportLabel->text(), rebranded ? QStringLiteral("技术支持：某某科技") : MakerNotice);
        QCOMPARE(about.webAddress(), rebranded ? QStringLiteral("www.example.org") : MakerWebAddress);
        QCOMPARE(about.WebLabel->text(), about.webAddress());
        QCOMPARE(about.SystemInfoButton->text(), QStringLiteral("系统信息(&S)"));
    }

    // The link label is underlined and blue at rest, loses the underline and turns red on hover,
    // and gets the underline back on leave; the colour after leave is not checked.
    void webLabelColours()
    {
        TWebLabel label("www.example.org");
        QVERIFY(label.font().underline());
        QCOMPARE(label.palette().color(QPalette::WindowText), QColor(Qt::blue));
        // Local, scene and global positions of the pointer entering the label.
        QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
        QApplication::sendEvent(&label, &enter);
        QVERIFY(!label.font().underline());
        QCOMPARE(label.palette().color(QPalette::WindowText), QColor(Qt::red));
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&label, &leave);
        QVERIFY(label.font().underline());
    }

    // PATH is pointed at the empty temporary directory so the lookup finds no tool, and running it
    // then yields exactly one info message.
    void missingSystemInformationToolIsSaid()
    {
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", m_dir.path().toLocal8Bit());
        RecordingPresenter messages;
        QVERIFY(FindSystemInformationTool().isEmpty());
        RunSystemInformationTool();
        // PATH is restored before the comparison so a failing check cannot leave it changed for
        // later tests.
        qputenv("PATH", path);
        QCOMPARE(messages.textsOf(MessageKind::Info).size(), 1);
    }

    void windowsShowTheirTextsWhole()
    {
        // A long library name stresses the layouts that show it.
        m_test->db().exec("UPDATE Par_tab SET CorpName = '某某市第一实验中学图书馆'");
        // A logged-in user code is set before the windows are built, and CurrentUser is reset at
        // the end so later tests start without one.
        CurrentUser = TUserInfo();
        CurrentUser.UserCode = "Admin";
        // QVERIFY and QCOMPARE inside the lambda return only from the lambda, so a failing window
        // marks the test failed while the remaining windows are still checked.
        auto check = [](QWidget* window, const QString& name) {
            window->show();
            QVERIFY(QTest::qWaitForWindowExposed(window));
            SaveScreenshot(window, name);
            QCOMPARE(clippedTexts(window), QStringList());
        };
        TParForm parameters(*m_config);
        check(&parameters, "parameters");
        TAboutForm about(*m_config);
        check(&about, "about");
        {
            // The presenter collects any message the login windows raise while they are built.
            RecordingPresenter messages;
            TLoginForm login(*m_config);
            check(&login, "login");
            // The second login window is built after the user list is enabled, so the list variant
            // is measured too.
            m_test->db().exec("UPDATE Par_tab SET IsShowUserListOnLogin = 1");
            TLoginForm loginWithList(*m_config);
            check(&loginWithList, "login-list");
        }
        TModPwdForm changePassword;
        check(&changePassword, "change-password");
        TPwdInputForm prompt;
        check(&prompt, "password-prompt");
        TLockScreenForm lock(TMainForm::BackgroundPicture(), TMainForm::TitlePicture());
        // The lock screen is given a fixed size so its layout is checked at 1024 by 700.
        lock.resize(1024, 700);
        check(&lock, "lockscreen");
        CurrentUser = TUserInfo();
    }
};

int main(int argc, char* argv[])
{
    // The application object must exist before any widget is created.
    TVelmoraApplication app(argc, argv);
    ParametersTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_parameters.moc"
