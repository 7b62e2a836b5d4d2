/*
 * Opens every window of the desktop program over a test database holding one book, two copies, one
 * reader and two loans. Every cut-short caption that ClippedCaptions reports goes into m_clipped.
 * Each test function ends with verifyNothingClipped, which fails listing those lines and empties
 * the list. Modal windows are reached by a 20 ms timer that polls for the active modal widget
 * while the opening call blocks. The timer looks at the window and closes it, which lets the
 * blocking call return. initTestCase installs the data module, sets the current user and database
 * name and registers every window family; cleanupTestCase undoes these.
 */
#include "CaptionCheck.h"
#include "RecordingPresenter.h"
#include "TestDatabase.h"

#include "catalogue/ClassificationWindows.h"
#include "catalogue/books/BookWindows.h"
#include "catalogue/books/BooksEditFrm.h"
#include "catalogue/books/CopyEditFrm.h"
#include "foundation/Application.h"
#include "circulation/CirculationService.h"
#include "circulation/CirculationWindows.h"
#include "circulation/ExceedFrm.h"
#include "circulation/LoanAndReturnFrm.h"
#include "circulation/LoanListFrm.h"
#include "foundation/UtilsApp.h"
#include "foundation/Configs.h"
#include "foundation/ConnectionString.h"
#include "foundation/DataModule.h"
#include "foundation/MessageDialogs.h"
#include "foundation/PagedQueryModel.h"
#include "foundation/Messages.h"
#include "foundation/UserInfo.h"
#include "readers/Readers.h"
#include "readers/ReadersEditFrm.h"
#include "readers/ReadersWindows.h"
#include "session/ChangePasswordFrm.h"
#include "session/LoginFrm.h"
#include "session/UserAdmin.h"
#include "shell/AboutFrm.h"
#include "shell/BackupDBFrm.h"
#include "shell/ClientConfigFrm.h"
#include "shell/FunctionRegistry.h"
#include "shell/GridOutputFrm.h"
#include "shell/GridView.h"
#include "shell/GuideFrm.h"
#include "shell/MainFrm.h"
#include "shell/ShellWindows.h"
#include "shell/UserEditFrm.h"
#include "shell/UserLogFrm.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QMessageBox>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

// Every window of the desktop program on a screen of 1366 x 768, as the librarian sees it:
// no caption is cut short (titles, labels, buttons, group boxes, combo boxes and their
// drop-downs, column headers, tabs). With VELMORA_SCREENSHOTS set each window is saved
// there (under Xvfb with a window manager, the whole screen with the window's frame).
class WindowCaptionsTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestDatabase> m_test;
    // Reset in cleanupTestCase only after its data sets are closed, and before m_test.
    std::unique_ptr<TDM1> m_module;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TConfigManager> m_config;
    // Lines of the form "name: caption", plus notes on windows or boxes that did not come up.
    QStringList m_clipped;

    Database& db() { return m_test->db(); }

    void shoot(QWidget* window, const QString& name)
    {
        const QString folder = qEnvironmentVariable("VELMORA_SCREENSHOTS");
        if (folder.isEmpty())
            return;
        // Under xcb the whole screen is grabbed so the window manager's frame shows; other
        // platforms render only the widget.
        QPixmap picture = QGuiApplication::platformName() == QLatin1String("xcb") ? window->screen()->grabWindow(0)
                                                                                  : window->grab();
        picture.save(QDir(folder).filePath(name + QStringLiteral(".png")));
    }

    // Looks at a shown window: its captions, then its picture.
    void look(QWidget* window, const QString& name)
    {
        if (!window->isVisible())
            window->show();
        if (!QTest::qWaitForWindowExposed(window))
            qWarning("%s was not exposed", qPrintable(name));
        // Waits up to 5000 ms for each paged list to load, then 300 ms more before checking
        // captions.
        for (TGridView* grid : window->findChildren<TGridView*>())
            if (grid->pagedModel())
                grid->pagedModel()->waitForIdle(5000); // the lists' first pages and counts
        QTest::qWait(300);
        for (const QString& line : ClippedCaptions(window))
            m_clipped << name + ": " + line;
        shoot(window, name);
    }

    // Runs `open`, which shows a modal window, looks at that window and closes it.
    void lookAtModal(const QString& name, const std::function<void()>& open,
                     const std::function<void(QWidget*)>& prepare = {})
    {
        bool seen = false;
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&] {
            QWidget* window = QApplication::activeModalWidget();
            // seen stops repeats, since the timer keeps firing until stopped. Message boxes are
            // skipped so a box raised while opening is not taken for the window.
            if (seen || !window || qobject_cast<QMessageBox*>(window))
                return;
            seen = true;
            poll.stop();
            if (prepare)
                prepare(window);
            look(window, name);
            // Rejecting or closing ends the window's modal loop, so the blocked open() returns.
            if (auto* dialog = qobject_cast<QDialog*>(window))
                dialog->reject();
            else
                window->close();
        });
        poll.start(20);
        open();
        poll.stop();
        if (!seen)
            m_clipped << name + ": the window did not open";
    }

    void verifyNothingClipped()
    {
        // Copied and cleared first, so the next test starts empty even though QVERIFY2 returns
        // early on failure.
        const QStringList found = m_clipped;
        m_clipped.clear();
        QVERIFY2(found.isEmpty(), qPrintable("\n" + found.join('\n')));
    }

    void makeLibrary()
    {
        // Today comes from the database clock; left(10) keeps the yyyy-MM-dd part. Loans date from
        // 40 days ago and fell due 10 days ago, so they are overdue.
        const QString today = db().scalar("SELECT " + db().dialect().todayExpression()).toString().left(10);
        const QString loanDay = db().dialect().dateLiteral(QDate::fromString(today, Qt::ISODate).addDays(-40));
        const QString dueDay = db().dialect().dateLiteral(QDate::fromString(today, Qt::ISODate).addDays(-10));
        db().exec(
            "INSERT INTO Books_tab(BookID, BookName, Author, BookType, ISBNISSN, TotalCount, LoanCount) VALUES"
            "(1, '中华人民共和国物权法释义与适用指南', '全国人大常委会法制工作委员会', '图书', '978-7-5036-1234-3', 2, 1)");
        db().exec("INSERT INTO Copies_tab(CopyID, BookID, BookBarCode, BookState, BookRoom) VALUES"
                  "(1, 1, 'T-000123456', '借出', '一室'), (2, 1, 'T-000123457', '可借', '一室')");
        db().exec(
            "INSERT INTO Readers_tab(ReaderID, ReaderName, ReaderCode, CardID, ReaderCateID, Sex, HomePhone) VALUES"
            "(1, '欧阳明月', 'R0001', 'C0001', 1, 1, '一室')");
        // Copy 1 is still out, matching its state and LoanCount 1; copy 2's loan is returned.
        db().exec("INSERT INTO LoanList_tab(CopyID, BookID, ReaderID, LoanDate, ShouldReturnDate, IsReturn) VALUES"
                  "(1, 1, 1, " +
                  loanDay + ", " + dueDay + ", 0), (2, 1, 1, " + loanDay + ", " + dueDay + ", 1)");
        // The rows above were given explicit keys, so whatever statements the dialect returns for
        // each table and key are run afterwards.
        for (const auto& [table, key] :
             {std::pair {"Books_tab", "BookID"}, {"Copies_tab", "CopyID"}, {"Readers_tab", "ReaderID"}})
            for (const QString& statement : db().dialect().afterExplicitIdentity(table, key))
                db().exec(statement);
    }

private slots:
    void initTestCase()
    {
        QCoreApplication::setApplicationName("图书馆管理系统");
        QVERIFY(QGuiApplication::primaryScreen());
        const QSize screen = QGuiApplication::primaryScreen()->size();
        // A different screen size only warns; the checks still run.
        if (screen != QSize(1366, 768))
            qWarning("the screen is %dx%d, not 1366x768", screen.width(), screen.height());
        m_test = TestDatabase::create();
        m_module = InstallDataModule(*m_test);
        m_dir = std::make_unique<QTemporaryDir>();
        m_config = std::make_unique<TConfigManager>(m_dir->path() + '/');
        const ConnectionString settings = ConnectionString::parse(m_test->connectionString());
        // The database name is the catalog on PostgreSQL and the file path otherwise.
        CurrentDB.CurrentDBName = m_test->isPostgres() ? settings.value("Initial Catalog")
                                                       : settings.value("Data Source");
        CurrentUser = TUserInfo();
        CurrentUser.UserID = 1;
        CurrentUser.UserCode = "Admin";
        makeLibrary();
        ClearFunctionRegistry();
        RegisterShellWindows(*m_config);
        RegisterClassificationWindows();
        RegisterReadersWindows();
        RegisterUserWindows();
        RegisterCirculationWindows();
        RegisterBookWindows();
    }

    void cleanupTestCase()
    {
        ClearFunctionRegistry();
        CurrentUser = TUserInfo();
        for (DataSet* dataSet : m_module->dataSets())
            dataSet->discardAndClose();
        DM1 = nullptr;
        m_module.reset();
        m_test.reset();
    }

    void functionWindows()
    {
        RecordingPresenter messages;
        QList<std::pair<int, QString>> functions;
        // Every navigation function is tried without a variant, plus function 11 in its CopyList
        // variant; any without a registered window is skipped.
        for (const TNavFunction& function : NavFunctions())
            functions.append({function.FunKey, QString()});
        functions.append({11, QStringLiteral("CopyList")});
        for (const auto& [key, variant] : functions) {
            if (!IsFunctionWindowRegistered(key, variant))
                continue;
            // E.g. key 11 with CopyList gives "function-11-CopyList", and an empty variant gives
            // "function-11".
            lookAtModal(QStringLiteral("function-%1%2").arg(key).arg(variant.isEmpty() ? QString() : "-" + variant),
                        [key = key, variant = variant] { OpenRegisteredFunction(key, {}, variant); });
        }
        verifyNothingClipped();
    }

    void mainWindow()
    {
        RecordingPresenter messages;
        TMainForm main(*m_config);
        // Keeps showing the main window from opening the login dialog.
        main.SetLoginOnShow(false);
        main.show();
        look(&main, "main");
        main.hide();
        verifyNothingClipped();
    }

    void editors()
    {
        RecordingPresenter messages;
        {
            TBooksEditForm editor(1);
            look(&editor, "book-editor");
            // The copy editor is parented to the book editor and rejected before it.
            TCopyEditForm copy(m_module->CopiesQuery, &editor);
            look(&copy, "copy-editor");
            copy.reject();
            editor.reject();
        }
        {
            DataSet& readers = m_module->ReadersQuery;
            // Closed first so that EditReader opens reader 1 from a clean state, and closed again
            // afterwards.
            readers.discardAndClose();
            EditReader(readers, 1);
            TReadersEditForm editor(readers);
            look(&editor, "reader-editor");
            // The drop-down is opened and waited on so that its item captions are checked as well.
            editor.ReaderCateCombo->showPopup();
            QTest::qWait(200);
            look(&editor, "reader-editor-categories");
            editor.ReaderCateCombo->hidePopup();
            editor.reject();
            readers.discardAndClose();
        }
        {
            DataSet& users = m_module->UserQuery;
            users.discardAndClose();
            OpenUserList(users);
            AppendUser(users);
            TUserEditForm editor(users);
            look(&editor, "user-editor");
            editor.reject();
            users.discardAndClose();
        }
        verifyNothingClipped();
    }

    void systemDialogs()
    {
        RecordingPresenter messages;
        {
            TBackupDBForm window(*m_config);
            look(&window, "backup");
        }
        {
            TClientConfigForm window(*m_config);
            look(&window, "client-config");
        }
        {
            TAboutForm window(*m_config);
            look(&window, "about");
        }
        {
            TGuideForm window(false);
            look(&window, "guide");
        }
        {
            TGridOutputForm window;
            look(&window, "export-settings");
        }
        {
            TLoginForm window(*m_config);
            look(&window, "login");
        }
        {
            TModPwdForm window;
            look(&window, "change-password");
        }
        {
            TInputTextForm window("重复条件", "请输入条件：", "");
            look(&window, "input-text");
        }
        {
            TPickDateForm window("请选择应还日期：", QDate::currentDate());
            look(&window, "pick-date");
        }
        verifyNothingClipped();
    }

    // The desk with a reader's loans, and every loan and the overdue ones in their lists:
    // 是否归还 reads 是/否.
    void deskAndLoanLists()
    {
        RecordingPresenter messages;
        // Reports whether the circulation service returned the loan, as the lists' return hook
        // expects.
        const TReturnLoan returnLoan = [this](qint64 loan) {
            return bool(CirculationService(db(), QStringLiteral("desk")).ReturnLoan(loan));
        };
        {
            TLoanAndReturnForm desk(*m_config);
            // Reader 1 has one open loan, which the desk lists.
            desk.SetReader(1);
            look(&desk, "desk-reader-loans");
        }
        {
            TLoanListForm list(returnLoan);
            list.show();
            list.ActionShowAll->trigger();
            look(&list, "loan-list-all");
        }
        {
            TExceedForm overdue(returnLoan);
            overdue.show();
            // Selects the overdue category by its text before searching.
            overdue.CateCombo->setCurrentIndex(overdue.CateCombo->findText("超期"));
            overdue.SearchButton->click();
            look(&overdue, "overdue-list");
        }
        verifyNothingClipped();
    }

    // What the librarian is told in boxes: a barcode the desk does not know, a manual no
    // browser can open.
    void warnings()
    {
        TLoanAndReturnForm desk(*m_config);
        desk.show();
        QVERIFY(QTest::qWaitForWindowExposed(&desk));
        lookAtModalBox("desk-unknown-barcode", [&] {
            // An unknown barcode is expected to bring up a warning box.
            desk.BookInput->setText("X-0000999");
            QTest::keyClick(desk.BookInput, Qt::Key_Return);
        });
        desk.hide();
        QTemporaryDir nothing;
        const QByteArray savedPath = qgetenv("PATH");
        // PATH points at an empty folder so no browser can be found; the saved value is restored
        // afterwards.
        qputenv("PATH", nothing.path().toLocal8Bit());
        lookAtModalBox("manual-unavailable", [] { OpenHelpTopic({}); });
        qputenv("PATH", savedPath);
        verifyNothingClipped();
    }

    // The message boxes of the program (the real ones) with a short text and a question.
    void messageBoxes()
    {
        lookAtModalBox("message-info", [] { ShowInfo("已保存。"); });
        // The question defaults to Cancel.
        lookAtModalBox("message-question", [] { Confirm("确定要删除吗？", DefaultAnswer::Cancel); });
        verifyNothingClipped();
    }

private:
    // Runs `open`, which should show a message box, looks at it and closes it. Whatever
    // else opens instead (a picker) is closed after a while and reported.
    void lookAtModalBox(const QString& name, const std::function<void()>& open)
    {
        bool seen = false;
        int polls = 0;
        QString instead;
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&] {
            if (seen)
                return;
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) {
                QWidget* other = QApplication::activePopupWidget() ? QApplication::activePopupWidget()
                                                                   : QApplication::activeModalWidget();
                // After more than 100 polls, about 2 s, any other modal or popup window is closed
                // and its class name reported.
                if (other && ++polls > 100) {
                    instead = QString::fromLatin1(other->metaObject()->className());
                    if (auto* dialog = qobject_cast<QDialog*>(other))
                        dialog->reject();
                    else
                        other->close();
                }
                return;
            }
            seen = true;
            poll.stop();
            look(box, name);
            box->reject();
        });
        poll.start(20);
        open();
        poll.stop();
        if (!seen)
            m_clipped << name + ": no box came up" + (instead.isEmpty() ? QString() : " (" + instead + " instead)");
    }
};

// The offscreen platform is given one screen of 1366 x 768 (unless another platform is
// asked for, as Xvfb's xcb is for pictures with their window frames).
int main(int argc, char** argv)
{
    QTemporaryDir folder;
    // Only the offscreen platform is given this screen; other platforms keep their own screens.
    if (qEnvironmentVariable("QT_QPA_PLATFORM") == QLatin1String("offscreen")) {
        const QString config = folder.filePath("screen.json");
        QFile file(config);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(R"({"screens": [{"name": "screen", "x": 0, "y": 0, "width": 1366, "height": 768,
                          "logicalDpi": 96, "logicalBase": 96, "dpr": 1}]})");
            file.close();
            // Points the offscreen platform at the written file; if the file cannot be opened, the
            // default screen is used.
            qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + QFile::encodeName(config));
        }
    }
    QApplication app(argc, argv);
    // Fixes text at 96 dpi, matching the screen's logicalDpi, so caption widths do not depend on
    // the host.
    app.setAttribute(Qt::AA_Use96Dpi, true);
    ApplyInterfaceFont(app); // as the program's application object does
    WindowCaptionsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_windowcaptions.moc"
