/*
 * Drives TDM1::ConnDB from a Config.ini written into a temporary folder, for whichever engine the
 * test run targets. configureFor turns the test database's connection string back into ini keys,
 * so a successful connection checks the whole configuration path. Other tests cover failures: one
 * error message and no created file when the database cannot be reached or is damaged. They also
 * cover the move of a legacy file name and how the catalogue connection string is derived. Results
 * are checked through the globals CurrentDB and CardStoreEnabled that connecting sets.
 */
#include "RecordingPresenter.h"
#include "TestDatabase.h"

#include "foundation/ConnectionString.h"
#include "foundation/DataModule.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// Connecting at start-up from the workstation's configuration, on each engine.
class ConnectionTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString folder() const { return m_dir.path() + '/'; }

    void writeIni(const QString& text)
    {
        QFile file(folder() + "Config.ini");
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8());
    }

    // Points Config.ini at the test database of this run's engine.
    void configureFor(const TestDatabase& test)
    {
        // Splits the test database's connection string into keys so each value can be copied into
        // the matching ini entry.
        const ConnectionString settings = ConnectionString::parse(test.connectionString());
        if (test.isPostgres()) {
            writeIni(QStringLiteral("[Database]\nDBType=1\n[Server]\nServer=%1\nPort=%2\nDBName=%3\nUser=%4\n")
                         .arg(settings.value("Data Source"), settings.value("Port"), settings.value("Initial Catalog"),
                              settings.value("User ID")));
        } else {
            // For a file engine only the Data Source path is written.
            writeIni("[File]\nFileName=" + settings.value("Data Source") + "\n");
        }
    }

    int errorCount(const RecordingPresenter& messages) const
    {
        return int(messages.textsOf(MessageKind::Error).size());
    }

private slots:
    // Removes the configuration and both database file names so a file left by an earlier test
    // cannot be picked up as the default.
    void init()
    {
        QFile::remove(folder() + "Config.ini");
        QFile::remove(folder() + "Codexa.DB");
        QFile::remove(folder() + "Codexa.MDB");
    }

    void connectsAndFindsTheCardStore()
    {
        auto test = TestDatabase::create();
        configureFor(*test);
        RecordingPresenter messages;
        TConfigManager config(folder());
        TDM1 dm;
        QVERIFY(dm.ConnDB(config));
        QVERIFY(messages.messages.isEmpty());
        QCOMPARE(CurrentDB.CurrentDBIsFile, !test->isPostgres());
        // The test database has no CardStore table yet, so the flag stays off until the table is
        // created below and a new module connects.
        QVERIFY(!CardStoreEnabled);
        QCOMPARE(dm.CodexaConn().scalar("SELECT COUNT(*) FROM Par_tab").toInt(), 1);

        test->db().exec("CREATE TABLE CardStore(CardID varchar(20) PRIMARY KEY)");
        TDM1 again;
        QVERIFY(again.ConnDB(config));
        QVERIFY(CardStoreEnabled);
    }

    void unreachableDatabaseShowsExactlyOneError()
    {
        if (testEngine() == "postgres")
            writeIni("[Database]\nDBType=1\n[Server]\nServer=/nonexistent-socket-folder\nPort=1\n");
        else
            writeIni("[File]\nFileName=missing.db\n");
        RecordingPresenter messages;
        TConfigManager config(folder());
        TDM1 dm;
        QVERIFY(!dm.ConnDB(config));
        QVERIFY(!dm.isConnected());
        QCOMPARE(messages.messages.size(), 1);
        QCOMPARE(messages.messages[0].kind, MessageKind::Error);
        QVERIFY(messages.messages[0].text.startsWith(
            "连接数据库失败。请根据以下错误信息检查数据库、网络以及客户端配置是否正确。"));
        QVERIFY(!QFile::exists(folder() + "missing.db")); // nothing is created by connecting
    }

    void corruptFileShowsTheConnectionError()
    {
        if (testEngine() == "postgres")
            QSKIP("file databases only");
        QFile garbage(folder() + "Codexa.DB");
        QVERIFY(garbage.open(QIODevice::WriteOnly));
        // Fills the file with one repeated byte so it is not a readable database while still
        // existing under the default name.
        garbage.write(QByteArray(8192, '\x5a'));
        garbage.close();
        RecordingPresenter messages;
        TConfigManager config(folder());
        TDM1 dm;
        QVERIFY(!dm.ConnDB(config));
        QCOMPARE(errorCount(messages), 1);
    }

    void legacyFileIsMovedOnlyWhenTheNewOneIsMissing()
    {
        if (testEngine() == "postgres")
            QSKIP("file databases only");
        auto test = TestDatabase::create();
        const QString source = ConnectionString::parse(test->connectionString()).value("Data Source");
        QVERIFY(QFile::copy(source, folder() + "Codexa.MDB"));
        RecordingPresenter messages;
        TConfigManager config(folder());
        {
            TDM1 dm;
            QVERIFY(dm.ConnDB(config));
        }
        QVERIFY(QFile::exists(folder() + "Codexa.DB"));
        QVERIFY(!QFile::exists(folder() + "Codexa.MDB"));
        QCOMPARE(CurrentDB.CurrentDBName, folder() + "Codexa.DB");

        // With Codexa.DB now present, a second legacy file is left where it is.
        QVERIFY(QFile::copy(source, folder() + "Codexa.MDB"));
        TDM1 dm;
        QVERIFY(dm.ConnDB(config));
        QVERIFY(QFile::exists(folder() + "Codexa.MDB"));
    }

    void catalogueConnectionReplacesTheDatabaseName_data()
    {
        // clang-format off
        QTest::addColumn<QString>("dbName");
        QTest::addColumn<QString>("expectedCatalog");
        // Only the exact default name CodexaDB is replaced by tempdbs; a name differing only in
        // case is kept.
        QTest::newRow("default name") << "CodexaDB" << "tempdbs";
        QTest::newRow("other name") << "Library" << "Library";
        QTest::newRow("other case") << "codexadb" << "codexadb";
        // clang-format on
    }

    void catalogueConnectionReplacesTheDatabaseName()
    {
        QFETCH(QString, dbName);
        QFETCH(QString, expectedCatalog);
        writeIni("[Database]\nDBType=1\n[Server]\nServer=/nonexistent-socket-folder\nPort=1\nDBName=" + dbName + "\n");
        RecordingPresenter messages;
        TConfigManager config(folder());
        TDM1 dm;
        QVERIFY(!dm.ConnDB(config));
        // The catalogue string is read even though connecting failed, so it is built from the
        // configuration, not from a live connection.
        const ConnectionString catalogue = ConnectionString::parse(dm.BookDBServerConnString());
        QCOMPARE(catalogue.value("Initial Catalog"), expectedCatalog);
        QCOMPARE(catalogue.value("Data Source"), QStringLiteral("/nonexistent-socket-folder"));
    }
};

QTEST_GUILESS_MAIN(ConnectionTest)
#include "tst_connection.moc"
