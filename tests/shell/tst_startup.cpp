/*
 * Runs the program's whole start-up and exit through RunVelmora, using a Config.ini written into a
 * temporary folder for whichever engine testEngine names. One test points at a database that does
 * not exist; the other points at the test database and closes the main window from a timer, since
 * RunVelmora only returns once its event loop ends. main builds a TVelmoraApplication before
 * running the tests because app() casts qApp to that type.
 */
#include "RecordingPresenter.h"
#include "TestDatabase.h"

#include "foundation/Application.h"
#include "foundation/ConnectionString.h"
#include "foundation/DataModule.h"
#include "shell/MainFrm.h"
#include "shell/Startup.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

// Velmora's start-up and exit, end to end on each engine.
class StartupTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    void writeIni(const QString& text)
    {
        QFile file(m_dir.filePath("Config.ini"));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8());
    }
    // Valid only because main constructs a TVelmoraApplication before qExec.
    static TVelmoraApplication& app() { return *static_cast<TVelmoraApplication*>(qApp); }

private slots:
    void unreachableDatabaseEndsAfterOneErrorBox()
    {
        // Each engine gets an INI whose target does not exist: a socket path and port 1 for
        // PostgreSQL, a missing file otherwise.
        writeIni(testEngine() == "postgres" ? "[Database]\nDBType=1\n[Server]\nServer=/nonexistent\nPort=1\n"
                                            : "[File]\nFileName=nothing-here.db\n");
        RecordingPresenter messages;
        TConfigManager config(m_dir.path());
        // Expected outcome: exit code 1, exactly one message, which is an error, and no visible
        // top-level window left behind.
        QCOMPARE(RunVelmora(app(), config), 1);
        QCOMPARE(messages.messages.size(), 1);
        QCOMPARE(messages.messages[0].kind, MessageKind::Error);
        for (QWidget* widget : QApplication::topLevelWidgets())
            QVERIFY2(!widget->isVisible(), qPrintable(widget->metaObject()->className()));
    }

    void startsShowsTheMainWindowAndClosesTheConnectionAtExit()
    {
        auto test = TestDatabase::create();
        const ConnectionString settings = ConnectionString::parse(test->connectionString());
        if (test->isPostgres())
            writeIni(
                QStringLiteral("[Database]\nDBType=1\n[Server]\nServer=%1\nPort=%2\nDBName=%3\nUser=postgres\n")
                    .arg(settings.value("Data Source"), settings.value("Port"), settings.value("Initial Catalog")));
        else
            writeIni("[File]\nFileName=" + settings.value("Data Source") + "\n");
        // Turns off the exit question so that closing the main window is not held up by a dialog.
        test->db().exec("UPDATE Par_tab SET IsExitConfirm = 0");

        RecordingPresenter messages;
        TConfigManager config(m_dir.path());
        bool mainWindowSeen = false;
        bool connectedWhileRunning = false;
        // Fires 200 ms later inside RunVelmora's event loop. It records whether the main window
        // was visible and DM1 connected, then closes that window to end the run.
        QTimer::singleShot(200, [&] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (auto* main = qobject_cast<TMainForm*>(widget); main && main->isVisible()) {
                    mainWindowSeen = true;
                    connectedWhileRunning = DM1 && DM1->isConnected();
                    main->close();
                }
            }
        });
        QCOMPARE(RunVelmora(app(), config), 0);
        QVERIFY(mainWindowSeen);
        QVERIFY(connectedWhileRunning);
        QVERIFY(messages.messages.isEmpty());
        // After exit, the global data module pointer is expected to be cleared.
        QCOMPARE(DM1, nullptr);
        // The main window takes the library's own title from the parameters.
        QCOMPARE(QApplication::applicationName(), test->db().scalar("SELECT SystemName FROM Par_tab").toString());
    }
};

int main(int argc, char* argv[])
{
    TVelmoraApplication app(argc, argv);
    StartupTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_startup.moc"
