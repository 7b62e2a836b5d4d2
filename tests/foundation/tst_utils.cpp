/*
 * Exercises the workstation helpers and the message facade in a Qt test. Pure helpers are checked
 * directly. Tests that launch programs swap PATH and BROWSER for the calls and put them back
 * afterwards. Tests that need a real modal dialog first register an action with whenShown and then
 * make the blocking call. A zero-delay timer fires inside the dialog's own event loop, inspects or
 * drives the dialog, and closes it so the call can return. While a RecordingPresenter exists,
 * messages are collected for the test to read rather than shown as boxes.
 */
#include "RecordingPresenter.h"
#include "TestDatabase.h"

#include "foundation/DataModule.h"
#include "foundation/Errors.h"
#include "foundation/MessageDialogs.h"
#include "foundation/Messages.h"
#include "foundation/UtilsApp.h"
#include "foundation/UtilsDB.h"

#include <QApplication>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrlQuery>
#include <QtTest>

// Workstation utilities and the message facade with its two input dialogs.
class UtilsTest : public QObject
{
    Q_OBJECT

private:
    // Runs `action` on the next modal dialog once it is shown.
    template <typename Dialog>
    void whenShown(std::function<void(Dialog*)> action)
    {
        // The action is registered before the blocking exec call, so this timer only runs once the
        // dialog's event loop is turning.
        QTimer::singleShot(0, this, [this, action] {
            auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
            // Either no modal widget is up yet or it is of another type. Re-posting waits one more
            // turn of the loop instead of acting on the wrong window.
            if (!dialog) {
                whenShown<Dialog>(action);
                return;
            }
            action(dialog);
        });
    }

    static void makeExecutable(const QString& path)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The content does not matter; the file only has to exist with a script header.
        file.write("#!/bin/sh\n");
        file.close();
        // Adds owner execute permission so the file counts as a program when PATH is searched,
        // keeping the bits it already has.
        file.setPermissions(file.permissions() | QFile::ExeOwner);
    }

private slots:
    // Every message caption below is compared with this name, and the caption-width test measures
    // it.
    void initTestCase() { QCoreApplication::setApplicationName("图书馆管理系统"); }

    void debugModeIsTheExactFirstArgument_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("debug");
        // Only the exact lowercase "-debug" right after the program name counts: other letter
        // case, a later position, or surrounding blanks each give false.
        QTest::newRow("none") << QStringList {"velmora"} << false;
        QTest::newRow("first") << QStringList {"velmora", "-debug"} << true;
        QTest::newRow("capitals") << QStringList {"velmora", "-DEBUG"} << false;
        QTest::newRow("second") << QStringList {"velmora", "x", "-debug"} << false;
        QTest::newRow("blank around") << QStringList {"velmora", " -debug"} << false;
    }
    void debugModeIsTheExactFirstArgument()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, debug);
        QCOMPARE(IsDebugMode(arguments), debug);
    }

    void programFolderAndComputerName()
    {
        // The trailing slash lets callers append a file name directly, as the manual path in
        // helpTopicAddresses does.
        QVERIFY(ProgramFolder().endsWith('/'));
        QCOMPARE(ProgramFolder(), QCoreApplication::applicationDirPath() + '/');
        QVERIFY(!ComputerNameText().isEmpty());
        QVERIFY(ComputerNameText().size() <= 256);
    }

    void versionOfOwnFilesOnly()
    {
        QTemporaryDir dir;
        const QString own = dir.filePath("velmora");
        const QString other = dir.filePath("other-program");
        makeExecutable(own);
        makeExecutable(other);
        // A fixed modification time makes the six-digit year-month-day suffix of VersionStamp
        // predictable.
        const QDateTime stamp(QDate(2024, 3, 9), QTime(10, 0));
        QFile file(own);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(stamp, QFileDevice::FileModificationTime));
        file.close();

        // Only the file named like the program gets a four-part dotted version; another executable
        // or a missing path gives empty text.
        const QString version = FileVersionText(own);
        QVERIFY(QRegularExpression("^\\d+\\.\\d+\\.\\d+\\.\\d+$").match(version).hasMatch());
        // VersionStamp is the version, a dot, and the modification date as two-digit year, month
        // and day.
        QCOMPARE(VersionStamp(own), version + ".240309");
        QCOMPARE(FileVersionText(other), QString());
        QCOMPARE(FileVersionText(dir.filePath("missing")), QString());
    }

    void helpTopicAddresses()
    {
        const QUrl online = HelpTopicUrl("import", false);
        QCOMPARE(online.scheme(), QString("https"));
        QCOMPARE(QUrlQuery(online).queryItemValue("topic"), QString("import"));
        // Even an empty topic keeps a "topic" query key in the online address.
        QVERIFY(QUrlQuery(HelpTopicUrl({}, false)).hasQueryItem("topic"));
        const QUrl manual = HelpTopicUrl("import", true);
        // With the second argument true, the address is the local manual file in the program
        // folder instead of the https page.
        QVERIFY(manual.isLocalFile());
        QCOMPARE(manual.toLocalFile(), ProgramFolder() + "Orvanna.doc");
    }

    // "用户手册" and the other addresses and accessories never do nothing silently: with
    // no browser and no such program on the machine a warning says so (with the address).
    void whatCannotBeOpenedIsSaidSo()
    {
        // Collects the warnings raised below so they can be counted and read.
        RecordingPresenter messages;
        QTemporaryDir nothing;
        const QByteArray savedPath = qgetenv("PATH");
        // An empty temporary folder as PATH, plus no BROWSER, leaves nothing that could open an
        // address or run a program.
        qputenv("PATH", nothing.path().toLocal8Bit());
        const QByteArray savedBrowser = qgetenv("BROWSER");
        qunsetenv("BROWSER");
        OpenHelpTopic("借还");
        RunProgram("calc.exe");
        RunProgram("https://example.org/velmora");
        qputenv("PATH", savedPath);
        // BROWSER is put back only if it had a value, so a run without it stays without it.
        if (!savedBrowser.isEmpty())
            qputenv("BROWSER", savedBrowser);
        const QStringList warnings = messages.textsOf(MessageKind::Warning);
        // One warning per call, in call order: help topic, accessory, address.
        QCOMPARE(warnings.size(), 3);
        QVERIFY2(warnings[0].startsWith(QStringLiteral("无法打开用户手册：")), qPrintable(warnings[0]));
        QVERIFY2(warnings[0].contains(HelpTopicUrl("借还", false).toString()), qPrintable(warnings[0]));
        QCOMPARE(warnings[1], QStringLiteral("本机没有找到可以运行的“calc.exe”。"));
        QVERIFY2(warnings[2].contains(QStringLiteral("https://example.org/velmora")), qPrintable(warnings[2]));
    }

    void windowsAccessoriesMapToDesktopPrograms()
    {
        QTemporaryDir bin;
        makeExecutable(bin.filePath("mousepad"));
        makeExecutable(bin.filePath("onboard"));
        makeExecutable(bin.filePath("some-tool"));
        const QByteArray savedPath = qgetenv("PATH");
        qputenv("PATH", bin.path().toLocal8Bit());

        // Accessory names are matched without regard to case and mapped to whatever desktop
        // program is found on PATH; the second argument becomes the argument list.
        QCOMPARE(ResolveProgram("notepad.exe", "a.txt").program, bin.filePath("mousepad"));
        QCOMPARE(ResolveProgram("NOTEPAD.EXE", "a.txt").arguments, QStringList {"a.txt"});
        QCOMPARE(ResolveProgram("osk.exe").program, bin.filePath("onboard"));
        // Nothing in bin stands in for calc.exe, so the program comes back empty instead of
        // falling back to the raw name.
        QVERIFY(ResolveProgram("calc.exe").program.isEmpty()); // none installed
        // Arguments are split on blanks, but double-quoted text stays one argument with its quotes
        // removed: -x "two words" gives two arguments.
        QCOMPARE(ResolveProgram("some-tool", "-x \"two words\"").arguments, (QStringList {"-x", "two words"}));
        // Addresses and bare www hosts come back as a URL instead of a program; so does an
        // existing document path, as a file URL.
        QCOMPARE(ResolveProgram("https://example.org/a?b=1").url, QUrl("https://example.org/a?b=1"));
        QCOMPARE(ResolveProgram("www.example.org").url.host(), QString("www.example.org"));
        QTemporaryDir docs;
        QFile doc(docs.filePath("manual.doc"));
        QVERIFY(doc.open(QIODevice::WriteOnly));
        doc.close();
        QCOMPARE(ResolveProgram(doc.fileName()).url, QUrl::fromLocalFile(doc.fileName()));
        QVERIFY(ResolveProgram("no-such-program").program.isEmpty());
        qputenv("PATH", savedPath);
    }

    void systemFontIsNinePoints()
    {
        QWidget form;
        ApplySystemFont(&form);
        QCOMPARE(form.font().pointSize(), 9);
        QVERIFY(form.font().families().contains("Noto Sans CJK SC"));
    }

    void messagesCarryTheTitleAndAbortSilently()
    {
        RecordingPresenter messages;
        ShowInfo("已保存。");
        // With the second argument true, the warning and the error are still recorded (five
        // messages below) and then end the caller by throwing SilentAbort.
        QVERIFY_THROWS_EXCEPTION(SilentAbort, ShowWarning("超期。", true));
        QVERIFY_THROWS_EXCEPTION(SilentAbort, ShowError("失败。", true));
        // Only the first question gets the queued no; the second, with nothing queued, comes out
        // true.
        messages.answers.enqueue(false);
        QVERIFY(!Confirm("删除吗？", DefaultAnswer::Cancel));
        QVERIFY(Confirm("再删除吗？", DefaultAnswer::Ok));
        // Info, warning, error and two questions.
        QCOMPARE(messages.messages.size(), 5);
        for (const auto& message : messages.messages)
            QCOMPARE(message.caption, QString("图书馆管理系统"));
        QCOMPARE(messages.messages[1].kind, MessageKind::Warning);
        QCOMPARE(messages.messages[2].kind, MessageKind::Error);
        QCOMPARE(messages.textsOf(MessageKind::Question), (QStringList {"删除吗？", "再删除吗？"}));
        QCOMPARE(messages.messages[3].byDefault, DefaultAnswer::Cancel);
        QCOMPARE(messages.messages[4].byDefault, DefaultAnswer::Ok);
    }

    // A box with a short text is still wide enough for its whole caption ("图书…统" was
    // all the window manager could show of it).
    void messageBoxesKeepTheirCaptionWhole()
    {
        // No RecordingPresenter here, so real boxes appear and whenShown measures and closes them.
        int width = 0;
        int needed = 0;
        whenShown<QMessageBox>([&](QMessageBox* box) {
            // The short wait lets the box settle at its shown size before its width is read.
            QTest::qWait(50);
            width = box->width();
            needed = CaptionWidth(box->windowTitle());
            box->accept();
        });
        ShowInfo("已保存。");
        // Requires the caption width to exceed the plain text width of the title by more than 100
        // pixels, so it covers more than the bare text.
        QVERIFY(needed > QFontMetrics(QApplication::font()).horizontalAdvance("图书馆管理系统") + 100);
        QVERIFY2(width >= needed, qPrintable(QString("%1 < %2").arg(width).arg(needed)));
        whenShown<QMessageBox>([&](QMessageBox* box) {
            QTest::qWait(50);
            width = box->width();
            box->reject();
        });
        // The question box is compared with the same needed width, because it carries the same
        // caption.
        Confirm("删除吗？", DefaultAnswer::Cancel);
        QVERIFY2(width >= needed, qPrintable(QString("%1 < %2").arg(width).arg(needed)));
    }

    // Enter (a scanner ends each code with one) gives the question's default answer: Cancel
    // for a question whose OK destroys data. Escape always cancels.
    void enterGivesTheQuestionsDefault_data()
    {
        // The enum values travel as int, since the data table stores them in plain int columns.
        QTest::addColumn<int>("byDefault");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("answer");
        QTest::newRow("cancel-enter") << int(DefaultAnswer::Cancel) << int(Qt::Key_Return) << false;
        QTest::newRow("cancel-space") << int(DefaultAnswer::Cancel) << int(Qt::Key_Space) << false;
        QTest::newRow("ok-enter") << int(DefaultAnswer::Ok) << int(Qt::Key_Return) << true;
        QTest::newRow("ok-escape") << int(DefaultAnswer::Ok) << int(Qt::Key_Escape) << false;
    }
    void enterGivesTheQuestionsDefault()
    {
        QFETCH(int, byDefault);
        QFETCH(int, key);
        QFETCH(bool, answer);
        QString focused;
        whenShown<QMessageBox>([&](QMessageBox* box) {
            // The box must be active before its focused button can be read; on a timeout the test
            // goes on and the focus check below decides.
            if (!QTest::qWaitForWindowActive(box))
                qWarning("the box did not become active");
            auto* button = qobject_cast<QPushButton*>(QApplication::focusWidget());
            // If focus is not on a button of this box, rejecting keeps Confirm from blocking;
            // focused stays empty and the last comparison fails.
            if (!button || button->window() != box) {
                box->reject();
                return;
            }
            focused = button->text();
            // Return triggers the focused default button and Space clicks it, so cancel-space also
            // gives false. Escape rejects whatever is focused.
            QTest::keyClick(button, Qt::Key(key));
            // A key that left the box open would otherwise block the test forever.
            if (box->isVisible())
                box->reject();
        });
        QCOMPARE(Confirm("清空所有书刊吗？", DefaultAnswer(byDefault)), answer);
        // The focused button is the default answer's button: 取消 for Cancel, 确定 for Ok.
        QCOMPARE(focused, byDefault == int(DefaultAnswer::Cancel) ? QString("取消") : QString("确定"));
    }

    void reopenRestoresTheCursorAlsoOnError()
    {
        auto test = TestDatabase::create();
        auto dm = InstallDataModule(*test);
        // The override cursor must be gone after a successful reopen and also after one that
        // throws.
        QVERIFY(!QGuiApplication::overrideCursor());
        ReopenQuery(dm->ItemsQuery, "SELECT * FROM Items_tab");
        QVERIFY(!QGuiApplication::overrideCursor());
        QVERIFY_THROWS_EXCEPTION(DatabaseError, ReopenQuery(dm->ItemsQuery, "SELECT * FROM Nowhere"));
        QVERIFY(!QGuiApplication::overrideCursor());
        // DM1 is cleared before dm goes out of scope at the end of the function.
        DM1 = nullptr;
    }

    void inputTextDialog()
    {
        // Empty caption and prompt fall back to the default title and prompt shown below.
        TInputTextForm plain({}, {}, "旧值");
        QCOMPARE(plain.windowTitle(), QString("输入"));
        QCOMPARE(plain.PromptLabel->text(), QString("请输入内容："));
        QCOMPARE(plain.OkButton->text(), QString("确定(&O)"));
        QCOMPARE(plain.CancelButton->text(), QString("取消(&C)"));

        QString value = "旧值";
        whenShown<TInputTextForm>([](TInputTextForm* dialog) {
            QCOMPARE(dialog->windowTitle(), QString("重复条件"));
            QCOMPARE(dialog->PromptLabel->text(), QString("请输入条件："));
            QCOMPARE(dialog->ValueEdit->text(), QString("旧值"));
            dialog->ValueEdit->setText("新值");
            QTest::keyClick(dialog->ValueEdit, Qt::Key_Return); // Enter presses OK
        });
        // On OK, InputText returns true and writes the edited text back through the reference.
        QVERIFY(InputText("重复条件", "请输入条件：", value));
        QCOMPARE(value, QString("新值"));

        whenShown<TInputTextForm>([](TInputTextForm* dialog) {
            dialog->ValueEdit->setText("丢弃");
            dialog->CancelButton->click();
        });
        // Cancel returns false and leaves the variable untouched, although the edit had been
        // changed.
        QVERIFY(!InputText({}, {}, value));
        QCOMPARE(value, QString("新值"));
    }

    void pickDateDialog()
    {
        TPickDateForm form("请选择应还日期：", QDate(2024, 5, 6));
        // Sizes are designed at 96 dpi and scaled. At 144 dpi the scale is 1.5, so the form is 470
        // x 300 (469.5 rounds up) and the buttons are 38 high.
        const qreal scale = form.logicalDpiX() / 96.0;
        QCOMPARE(form.windowTitle(), QString("选择日期"));
        QCOMPARE(form.size(), QSize(qRound(313 * scale), qRound(200 * scale)));
        // 75 x 25 at 96 dpi, wider when the caption needs it (it is never cut short).
        QCOMPARE(form.OkButton->height(), qRound(25 * scale));
        QVERIFY(form.OkButton->width() >= qRound(75 * scale));
        QVERIFY(form.OkButton->width() >= form.OkButton->sizeHint().width());
        QCOMPARE(form.CancelButton->size(), form.OkButton->size());
        QVERIFY(form.OkButton->isDefault());
        QVERIFY(form.PromptLabel->wordWrap());
        QCOMPARE(form.date(), QDate(2024, 5, 6));

        QDate date(2024, 5, 6);
        whenShown<TPickDateForm>([](TPickDateForm* dialog) {
            dialog->DateEdit->setDate(QDate(2024, 6, 1));
            dialog->OkButton->click();
        });
        // OK writes the picked date into `date`; Cancel below returns false and keeps the earlier
        // value.
        QVERIFY(PickDate("请选择应还日期：", date));
        QCOMPARE(date, QDate(2024, 6, 1));

        whenShown<TPickDateForm>([](TPickDateForm* dialog) {
            dialog->DateEdit->setDate(QDate(2030, 1, 1));
            dialog->CancelButton->click();
        });
        QVERIFY(!PickDate("x", date));
        QCOMPARE(date, QDate(2024, 6, 1));
    }
};

QTEST_MAIN(UtilsTest)
#include "tst_utils.moc"
