/*
 * Drives TShutdownService with hooks that do not ask or act but append a tag to m_calls, so each
 * test compares the recorded order of tags with an expected list. init recreates the configuration
 * from a missing Config.ini in the shared temporary folder and empties the record before every
 * test function and data row. CloseQuery is checked for the exit question and the power request
 * that follows it. Close is checked for the backup reminder counter, the exit log and the
 * connection close. The exit dialog is checked for its starting choice and for Escape.
 */
#include "RecordingPresenter.h"

#include "foundation/Configs.h"
#include "foundation/Errors.h"
#include "shell/ExitFrm.h"
#include "shell/ShutdownService.h"

#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>

// Closing the main window: the exit question and the closing steps.
class ShutdownTest : public QObject
{
    Q_OBJECT

private:
    // Lives as long as the test object; only Config.ini inside it is removed between tests.
    QTemporaryDir m_dir;
    std::unique_ptr<TConfigManager> m_config;
    // Tags in call order: "ask", "poweroff" or "restart", "backup", "log", "close".
    QStringList m_calls;

    // The exit-confirm hook returns `confirm` and the question returns `answer`, where nullopt
    // stands for a cancelled question. The lambdas capture this to write into m_calls, so the
    // hooks must not outlive the test object.
    TShutdownService::Hooks hooks(bool confirm, std::optional<TExitChoice> answer)
    {
        TShutdownService::Hooks h;
        h.isExitConfirm = [confirm] { return confirm; };
        h.askExit = [this, answer] {
            m_calls << "ask";
            return answer;
        };
        // Every choice other than PowerOff is tagged "restart", so the "quit" row expecting only
        // "ask" shows that Quit never reaches this hook.
        h.requestPower = [this](TExitChoice c) { m_calls << (c == TExitChoice::PowerOff ? "poweroff" : "restart"); };
        h.openBackupWindow = [this] { m_calls << "backup"; };
        h.writeExitLog = [this] { m_calls << "log"; };
        h.closeConnection = [this] { m_calls << "close"; };
        return h;
    }

private slots:
    void init()
    {
        // Removing the file before building the manager means no key is left by the previous row,
        // e.g. Backup/RunningTimes.
        QFile::remove(m_dir.filePath("Config.ini"));
        m_config = std::make_unique<TConfigManager>(m_dir.path());
        m_calls.clear();
    }

    void closeQuery_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<int>("answer"); // -1 cancel, else TExitChoice
        QTest::addColumn<bool>("allowed");
        QTest::addColumn<QStringList>("calls");
        // Without confirmation nothing is asked and closing is allowed; only a nullopt answer with
        // confirmation refuses it.
        QTest::newRow("no confirmation") << false << -1 << true << QStringList {};
        QTest::newRow("cancelled") << true << -1 << false << QStringList {"ask"};
        QTest::newRow("quit") << true << int(TExitChoice::Quit) << true << QStringList {"ask"};
        QTest::newRow("power off") << true << int(TExitChoice::PowerOff) << true << QStringList {"ask", "poweroff"};
        QTest::newRow("restart") << true << int(TExitChoice::Restart) << true << QStringList {"ask", "restart"};
    }

    void closeQuery()
    {
        QFETCH(bool, confirm);
        QFETCH(int, answer);
        QFETCH(bool, allowed);
        QFETCH(QStringList, calls);
        // Turns the -1 of the data table back into nullopt, and any other number into a
        // TExitChoice.
        const std::optional<TExitChoice> choice = answer < 0 ? std::nullopt : std::optional(TExitChoice(answer));
        TShutdownService shutdown(*m_config, hooks(confirm, choice));
        QCOMPARE(shutdown.CloseQuery(), allowed);
        QCOMPARE(m_calls, calls);
    }

    void failingQuestionIsShownAndClosingAllowed()
    {
        RecordingPresenter messages;
        auto h = hooks(true, std::nullopt);
        // The thrown error is expected to reach the presenter as one error message, and the window
        // may still close.
        h.isExitConfirm = []() -> bool { throw DatabaseError("连接已断开"); };
        TShutdownService shutdown(*m_config, h);
        QVERIFY(shutdown.CloseQuery());
        QCOMPARE(messages.textsOf(MessageKind::Error), QStringList {"连接已断开"});
    }

    void backupReminderCountsExits_data()
    {
        // clang-format off
        QTest::addColumn<QString>("reminderCount"); // empty: key absent
        QTest::addColumn<QString>("pattern");       // one letter per exit: B = backup window, - = none
        // An empty cell leaves ReminderCount unwritten, which gives the same pattern as "3": the
        // backup window on every third exit.
        QTest::newRow("default three") << "" << "--B--B";
        QTest::newRow("three") << "3" << "--B--B";
        // "0" and "1" give the backup window on every exit, and so does a negative count. "250"
        // gives it only on the 99th exit, after 98 exits without it.
        QTest::newRow("zero") << "0" << "BBB";
        QTest::newRow("negative") << "-5" << "BB";
        QTest::newRow("one") << "1" << "BB";
        QTest::newRow("two hundred fifty is ninety-nine") << "250" << QString(98, '-') + "B";
        // clang-format on
    }

    void backupReminderCountsExits()
    {
        QFETCH(QString, reminderCount);
        QFETCH(QString, pattern);
        m_config->WriteBoolean("Backup", "Reminder", true);
        if (!reminderCount.isEmpty())
            m_config->WriteString("Backup", "ReminderCount", reminderCount);
        QString seen;
        // Each pass builds a new service on the same configuration, so the counter carries over
        // only through the configuration file.
        for (qsizetype i = 0; i < pattern.size(); ++i) {
            m_calls.clear();
            TShutdownService(*m_config, hooks(false, std::nullopt)).Close();
            seen += m_calls.contains("backup") ? 'B' : '-';
            // Whatever the reminder does, every Close ends with the exit log and then the
            // connection close.
            QCOMPARE(m_calls.mid(m_calls.size() - 2), (QStringList {"log", "close"}));
        }
        QCOMPARE(seen, pattern);
        // Every pattern ends with a backup, after which the counter is expected back at 0.
        QCOMPARE(m_config->ReadInteger("Backup", "RunningTimes", -1), 0);
    }

    void noReminderLeavesTheCounterAlone()
    {
        TShutdownService(*m_config, hooks(false, std::nullopt)).Close();
        QCOMPARE(m_calls, (QStringList {"log", "close"}));
        // Without Backup/Reminder, RunningTimes is never written, so the default -1 is read back.
        QCOMPARE(m_config->ReadInteger("Backup", "RunningTimes", -1), -1);
    }

    void failingLogStillClosesTheConnection()
    {
        RecordingPresenter messages;
        auto h = hooks(false, std::nullopt);
        h.writeExitLog = []() { throw DatabaseError("日志写入失败"); };
        TShutdownService(*m_config, h).Close();
        // The failing log step records nothing, and "close" still follows it.
        QCOMPARE(m_calls, QStringList {"close"});
        QCOMPARE(messages.textsOf(MessageKind::Error), QStringList {"日志写入失败"});
    }

    void exitDialogStartsOnQuitAndCancelsOnEscape()
    {
        TExitForm dialog;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("退出系统"));
        QCOMPARE(dialog.choice(), TExitChoice::Quit);
        dialog.setChoice(TExitChoice::Restart);
        QCOMPARE(dialog.choice(), TExitChoice::Restart);
        dialog.show();
        // Escape rejects the dialog, so result() becomes Rejected.
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
    }
};

QTEST_MAIN(ShutdownTest)
#include "tst_shutdown.moc"
