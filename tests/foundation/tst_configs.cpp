/*
 * Exercises TConfigManager on a Config.ini in a temporary folder. It covers the database choice
 * derived from the file, typed reads and writes with their fallbacks, reversible scrambling of
 * secrets, and tolerance of damaged files. Each test builds managers on the same folder, and init
 * deletes the file first so no test sees another's writes. Writing through one manager and reading
 * through another or a fresh one shows that values go to the file rather than staying in the
 * object.
 */
#include "foundation/Configs.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class ConfigsTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    // Ends in a slash so expected paths can be formed by plain concatenation with a file name.
    QString folder() const { return m_dir.path() + '/'; }
    QString iniPath() const { return folder() + "Config.ini"; }
    void writeIni(const QByteArray& text)
    {
        QFile file(iniPath());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }
    QByteArray readIni() const
    {
        QFile file(iniPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private slots:
    void init() { QFile::remove(iniPath()); }

    void missingFileGivesTheFileDatabaseBesideTheProgram()
    {
        TConfigManager config(folder());
        const TCurrentDBInfo info = config.ReadCurrentDBInfo();
        QVERIFY(info.CurrentDBIsFile);
        QCOMPARE(info.CurrentDBType, QStringLiteral("文件数据库"));
        QCOMPARE(info.CurrentDBName, folder() + "Codexa.DB");
        QCOMPARE(info.CurrentDBServer, QString());
        QCOMPARE(info.ConnectionString, "Provider = SQLite; Data Source = " + folder() + "Codexa.DB");
        QVERIFY(!QFile::exists(iniPath())); // reading never creates the file
    }

    void fileNames_data()
    {
        // clang-format off
        QTest::addColumn<QString>("configured");
        QTest::addColumn<QString>("expected"); // "@" stands for the program folder
        QTest::newRow("bare name") << "lib.db" << "@lib.db";
        QTest::newRow("relative folder") << "data/lib.db" << "data/lib.db";
        QTest::newRow("backslash folder") << "data\\lib.db" << "data/lib.db";
        QTest::newRow("absolute") << "/srv/lib.db" << "/srv/lib.db";
        QTest::newRow("blanks trimmed") << "  lib.db  " << "@lib.db";
        // Legacy names match without regard to case and become Codexa.DB beside the program, not a
        // path built from the configured text.
        QTest::newRow("legacy name") << "codexa.mdb" << "@Codexa.DB";
        QTest::newRow("legacy name mixed case") << "CODEXA.Mdb" << "@Codexa.DB";
        // clang-format on
    }

    void fileNames()
    {
        QFETCH(QString, configured);
        QFETCH(QString, expected);
        writeIni("[File]\nFileName=" + configured.toUtf8() + "\n[UI]\nMainNavBar=0\n");
        TConfigManager config(folder());
        // replace substitutes the folder for the marker, so "@lib.db" is expected as folder()
        // followed by "lib.db".
        QCOMPARE(config.ReadCurrentDBInfo().CurrentDBName, expected.replace('@', folder()));
        // Only a legacy name is removed from the file on reading, so the stored FileName comes
        // back as the fallback exactly in those rows.
        const bool legacy = configured.trimmed().compare("Codexa.MDB", Qt::CaseInsensitive) == 0;
        QCOMPARE(config.ReadString("File", "FileName", "<gone>") == "<gone>", legacy);
        QCOMPARE(config.ReadBoolean("UI", "MainNavBar", true), false); // other keys survive
    }

    void serverWithoutSectionUsesDefaults()
    {
        writeIni("[Database]\nDBType=1\n");
        TConfigManager config(folder());
        const TCurrentDBInfo info = config.ReadCurrentDBInfo();
        QVERIFY(!info.CurrentDBIsFile);
        QCOMPARE(info.CurrentDBType, QStringLiteral("PostgreSQL"));
        QCOMPARE(info.CurrentDBName, QStringLiteral("CodexaDB"));
        QCOMPARE(info.CurrentDBServer, QStringLiteral("localhost"));
        // With no [Server] section the host, port, catalog and empty credentials all take their
        // defaults, and DBType=1 selects PostgreSQL.
        QCOMPARE(info.ConnectionString,
                 QStringLiteral("Provider = PostgreSQL; Data Source = localhost; Port = 5432; "
                                "Initial Catalog = CodexaDB; User ID = ; Password = "));
    }

    void serverCredentialsAreUnscrambledAndQuotedWhenNeeded()
    {
        // DBType=7 also yields PostgreSQL here. The password is stored scrambled, and the expected
        // string shows it unscrambled and wrapped in double quotes, as a value holding a semicolon
        // and a space is written.
        writeIni("[Database]\nDBType=7\n[Server]\nServer=db1\nPort=6543\nDBName=Lib\nUser=ann\nPassword=" +
                 ScrambleConfigText("p;w d").toUtf8() + "\n");
        TConfigManager config(folder());
        QCOMPARE(config.ReadCurrentDBInfo().ConnectionString,
                 QStringLiteral("Provider = PostgreSQL; Data Source = db1; Port = 6543; Initial Catalog = Lib; "
                                "User ID = ann; Password = \"p;w d\""));
    }

    void scrambling()
    {
        QCOMPARE(ScrambleConfigText(""), QString());
        QCOMPARE(UnscrambleConfigText(""), QString());
        // Pins the exact scrambled form of a one-character text, so any change to the format fails
        // here.
        QCOMPARE(ScrambleConfigText("a"), QString::fromLatin1(QByteArray("0aa001").toBase64()));
        for (const QString& text :
             {QStringLiteral("a"), QStringLiteral("secret"), QStringLiteral("图书馆😀密码"), QString(200, 'x')}) {
            const QString scrambled = ScrambleConfigText(text);
            // The scrambled text must stay on one line to be stored as a single ini value.
            QVERIFY(!scrambled.contains('\n'));
            QCOMPARE(UnscrambleConfigText(scrambled), text);
        }
        // Input that does not unscramble yields an empty string instead of an error.
        QCOMPARE(UnscrambleConfigText(QString::fromLatin1(QByteArray("0a00").toBase64())), QString());
        QCOMPARE(UnscrambleConfigText("!!not base64!!"), QString());
        QCOMPARE(UnscrambleSourceText(QString::fromLatin1(QByteArray("123456cba654321").toBase64())),
                 QStringLiteral("abc"));
    }

    void valuesRoundTripAndTypesFallBack()
    {
        TConfigManager config(folder());
        config.WriteBoolean("UI", "StatPanelVisible", false);
        config.WriteBoolean("UI", "MainNavBar", true);
        config.WriteInteger("Backup", "ReminderCount", -4);
        config.WriteFloat("PictureClip", "Width", 4.25);
        config.WriteString("OEM", "SystemName", "星光图书馆");
        // Booleans are written as 0 and 1.
        QVERIFY(readIni().contains("StatPanelVisible=0\n"));
        QVERIFY(readIni().contains("MainNavBar=1\n"));

        TConfigManager reread(folder());
        QCOMPARE(reread.ReadBoolean("UI", "StatPanelVisible", true), false);
        QCOMPARE(reread.ReadInteger("Backup", "ReminderCount", 3), -4);
        QCOMPARE(reread.ReadFloat("PictureClip", "Width", 0), 4.25);
        // Section and key names are matched without regard to case.
        QCOMPARE(reread.ReadString("oem", "systemname", ""), QStringLiteral("星光图书馆"));

        reread.WriteString("UI", "AutoRead", "yes");
        // The text yes is not read as a boolean, so the caller's default comes back in both calls.
        QCOMPARE(reread.ReadBoolean("UI", "AutoRead", true), true);
        QCOMPARE(reread.ReadBoolean("UI", "AutoRead", false), false);
        reread.WriteString("UI", "Count", "0x1F");
        // A 0x prefix is read as hexadecimal: 0x1F gives 31.
        QCOMPARE(reread.ReadInteger("UI", "Count", 0), 31);
        reread.WriteString("UI", "Count", "12abc");
        // Trailing characters make the whole value invalid, so the default 7 is returned rather
        // than 12.
        QCOMPARE(reread.ReadInteger("UI", "Count", 7), 7);
        reread.WriteString("PictureClip", "Height", "");
        // An empty value counts as missing for a float.
        QCOMPARE(reread.ReadFloat("PictureClip", "Height", 5.5), 5.5);
        reread.Delete("UI", "Count");
        QCOMPARE(reread.ReadInteger("UI", "Count", 9), 9);
    }

    void writesAreSeenByEveryInstanceAtOnce()
    {
        TConfigManager first(folder());
        TConfigManager second(folder());
        first.WriteInteger("UI", "LastBookFindCate", 4);
        QCOMPARE(second.ReadInteger("UI", "LastBookFindCate", 0), 4);
        second.WriteInteger("UI", "LastBookFindCate", 5);
        QCOMPARE(first.ReadInteger("UI", "LastBookFindCate", 0), 5);
    }

    void garbageLoadsWithDefaultsAndSurvivesWrites()
    {
        // One file holds a byte-order mark, lines without an equals sign or without a key, an
        // unclosed section header, padded spaces, a comment, a non-numeric value and raw control
        // bytes.
        writeIni("\xEF\xBB\xBFjunk line without equals\n=value without key\n[unterminated\n[OEM]\nIsOEM = 1 \n"
                 "; comment=1\n[Backup]\nReminderCount=lots\n\x01\x02\xFF\xFE\n[Database]\nDBType=abc\n");
        TConfigManager config(folder());
        // Spaces around the key and value are trimmed, so " IsOEM = 1 " still reads as true.
        QVERIFY(config.IsOEM());
        QCOMPARE(config.ReadInteger("Backup", "ReminderCount", 3), 3);
        // A DBType that is not a number falls back to the file database.
        QVERIFY(config.ReadCurrentDBInfo().CurrentDBIsFile);
        config.WriteInteger("Backup", "RunningTimes", 2);
        QCOMPARE(config.ReadInteger("Backup", "RunningTimes", 0), 2);
        // Rewriting the file keeps lines the parser could not use.
        QVERIFY(readIni().contains("junk line without equals"));
        QVERIFY(readIni().contains("; comment=1"));
    }

    void proxyAndReaderSyncScrambleTheirSecrets()
    {
        TConfigManager config(folder());
        config.WriteProxyInfo({"proxy.local", 3128, "ann", "pw"});
        config.WriteReaderSyncParams({"Provider = PostgreSQL; Password = x", true});
        // Secrets are stored scrambled, so the plain password text must not appear in the file.
        QVERIFY(!readIni().contains("Password = x"));
        const TProxyInfo proxy = config.ReadProxyInfo();
        QCOMPARE(proxy.Server, QStringLiteral("proxy.local"));
        QCOMPARE(proxy.Port, 3128);
        QCOMPARE(proxy.Password, QStringLiteral("pw"));
        const TReaderSyncParams sync = config.ReadReaderSyncParams();
        QCOMPARE(sync.DBSrcConnString, QStringLiteral("Provider = PostgreSQL; Password = x"));
        QVERIFY(sync.IsShowOnStartup);
    }
};

QTEST_GUILESS_MAIN(ConfigsTest)
#include "tst_configs.moc"
