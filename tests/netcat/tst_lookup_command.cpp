/*
 * Runs the admin "lookup" command end to end through RunAdminCommand and checks its exit status,
 * stdout and stderr. Each test writes the NetCat section of a config.ini in a fresh temporary
 * folder. It points ServiceUrl, ServerB or a SQLite connection at something in-process (a
 * StandInServer, an AlephCatalogue or a database file) and passes that folder with --config. The
 * tests expect exit 2 for bad usage, 1 for a failed lookup and 0 for success. A successful run
 * prints one compact JSON object per line, and the tests parse it back with QJsonDocument.
 */
#include "AdminRun.h"
#include "AlephPages.h"
#include "StandInServer.h"

#include "admin/AdminCommand.h"
#include "foundation/Configs.h"
#include "foundation/Database.h"
#include "netcat/HttpClient.h"
#include "netcat/NetCatSettings.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

namespace {

using Result = AdminResult;

const QByteArray ThreeBooks = R"([
  {"i":"a1","t":10,"1":"物权法","n":{"n":"9787503612343","p":"45"}},
  {"i":"a2","t":60,"1":"法学研究","n":{"n":"1002-1965"}},
  {"i":"a3","t":130,"1":"物权法讲座"}])";

} // namespace

class TestLookupCommand : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        // init runs before every test function and every data row, so each gets an empty folder;
        // resetting the pointer destroys the previous QTemporaryDir and its files.
        m_folder = std::make_unique<QTemporaryDir>();
        // The same string goes to TConfigManager and to --config, so the test and the command
        // address one config folder.
        m_config = m_folder->path() + u'/';
    }

    // Each row is a malformed invocation; "pick zero" fails because picks count from 1, as the
    // later --pick 1 and --pick 2 runs show.
    void badArgumentsExitTwo_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("no value") << QStringList {"lookup"};
        QTest::newRow("both fields") << QStringList {"lookup", "--isbn", "1", "--title", "x"};
        QTest::newRow("unknown source") << QStringList {"lookup", "--source", "C", "--isbn", "1"};
        QTest::newRow("pick zero") << QStringList {"lookup", "--isbn", "1", "--pick", "0"};
        QTest::newRow("missing option value") << QStringList {"lookup", "--title"};
        QTest::newRow("blank value") << QStringList {"lookup", "--title", "  "};
        QTest::newRow("unknown option") << QStringList {"lookup", "--isbn", "1", "--fast", "1"};
    }
    void badArgumentsExitTwo()
    {
        QFETCH(QStringList, args);
        // Every row must end with exit 2, the usage text on stderr and nothing on stdout.
        const Result result = RunAdminCommand(args);
        QCOMPARE(result.status, 2);
        QVERIFY(result.err.contains(QStringLiteral("用法")));
        QVERIFY(result.out.isEmpty());
    }

    void helpAndFirstUseDefaults()
    {
        // --help succeeds on stdout, and its text names the [NetCat] config section the command
        // reads.
        const Result help = RunAdminCommand({"lookup", "--help"});
        QCOMPARE(help.status, 0);
        QVERIFY(help.out.contains(QStringLiteral("[NetCat]")));

        // The first use writes the hosts' defaults; an unreachable service fails with exit 1.
        TConfigManager config(m_config);
        // ServiceUrl points at a loopback address the lookup is expected not to reach, so the run
        // must exit 1 with a message on stderr.
        config.WriteString(QStringLiteral("NetCat"), QStringLiteral("ServiceUrl"),
                           QStringLiteral("http://127.0.0.1:9"));
        const Result failed = RunAdminCommand({"lookup", "--isbn", "7-5036-1234-7", "--config", m_config});
        QCOMPARE(failed.status, 1);
        QVERIFY(!failed.err.isEmpty());
        // Even though the lookup failed, ServerA and ServerB must read back as the built-in
        // defaults, so the first use writes them before contacting anything.
        QCOMPARE(config.ReadString(QStringLiteral("NetCat"), QStringLiteral("ServerA"), {}), DefaultServerA);
        QCOMPARE(config.ReadString(QStringLiteral("NetCat"), QStringLiteral("ServerB"), {}), DefaultServerB);
    }

    void serviceListsAndPicks()
    {
        // Routes by path first: /download always answers "ok"; otherwise the query value "坏"
        // yields a 500 with a text body, and anything else yields ThreeBooks.
        StandInServer service([](const StandInRequest& request) {
            if (request.Path() == QLatin1String("/download"))
                return TextReply(200, "ok");
            if (request.QueryValue("value") == QStringLiteral("坏"))
                return TextReply(500, "服务暂停");
            return JsonReply(ThreeBooks);
        });
        TConfigManager(m_config).WriteString(QStringLiteral("NetCat"), QStringLiteral("ServiceUrl"), service.Base());

        // Listing without --pick prints one line per entry, 17 keys each, Title first and
        // Responsibility "<无>" when the entry names none. The string "45" becomes the number 45.0,
        // and no /download request is made.
        const Result list = RunAdminCommand({"lookup", "--title", "物权法", "--config", m_config});
        QCOMPARE(list.status, 0);
        QCOMPARE(list.lines().size(), 3);
        const QString first = list.lines().first();
        QVERIFY2(first.startsWith(QStringLiteral("{\"Title\":\"物权法\",\"Responsibility\":\"<无>\",")),
                 qPrintable(first));
        const QJsonObject object = QJsonDocument::fromJson(first.toUtf8()).object();
        QCOMPARE(object.size(), 17);
        QCOMPARE(object.value("Price").toDouble(), 45.0);
        QCOMPARE(QJsonDocument::fromJson(list.lines()[2].toUtf8()).object().value("ResourceType").toString(),
                 QStringLiteral("其他"));
        QVERIFY(service.RequestsTo("/download").isEmpty());

        // --pick 2 prints only the second entry and posts exactly one /download whose
        // standardNumber form field is that entry's "n" value, here "1002-1965".
        const Result picked = RunAdminCommand({"lookup", "--title", "物权法", "--pick", "2", "--config", m_config});
        QCOMPARE(picked.status, 0);
        QCOMPARE(picked.lines().size(), 1);
        QCOMPARE(QJsonDocument::fromJson(picked.out.toUtf8()).object().value("Title").toString(),
                 QStringLiteral("法学研究"));
        QCOMPARE(service.RequestsTo("/download").size(), 1);
        QCOMPARE(service.RequestsTo("/download")[0].FormValue("standardNumber"), QStringLiteral("1002-1965"));

        // A pick past the three listed entries fails with exit 1 and prints nothing.
        const Result beyond = RunAdminCommand({"lookup", "--title", "物权法", "--pick", "4", "--config", m_config});
        QCOMPARE(beyond.status, 1);
        QVERIFY(beyond.out.isEmpty());

        // On a 500 reply the body text, trimmed, becomes the whole stderr message.
        const Result refused = RunAdminCommand({"lookup", "--title", "坏", "--config", m_config});
        QCOMPARE(refused.status, 1);
        QCOMPARE(refused.err.trimmed(), QStringLiteral("服务暂停"));
    }

    void webCatalogueListsAndDownloads()
    {
        AlephCatalogue catalogue;
        // One list row: its link carries set_entry=000001, which keys the full view below, plus
        // two list columns.
        catalogue.Results = {AlephEntry {QStringLiteral("/F/SESSION-1?func=full-set-set&set_entry=000001&format=999"),
                                         {{QStringLiteral("题名与责任"), QStringLiteral("物权法 / 王利明著")},
                                          {QStringLiteral("中图分类号"), QStringLiteral("D923")}},
                                         false}};
        // Lines of the full record served for entry 000001 when the command follows the row's
        // link.
        catalogue.FullViews.insert(
            QStringLiteral("000001"),
            {QStringLiteral("010\t|a7-5036-1234-7|dCNY45.00"), QStringLiteral("200\t1 |a物权法")});
        // --source B reads its host from ServerB, so the catalogue stands in for the web server.
        TConfigManager(m_config).WriteString(QStringLiteral("NetCat"), QStringLiteral("ServerB"), catalogue.Host());

        const Result list = RunAdminCommand(
            {"lookup", "--source", "B", "--isbn", "7-5036-1234-7", "--config", m_config});
        QCOMPARE(list.status, 0);
        // The listed title is the part of the "题名与责任" column before "/", with its trailing space
        // kept: "物权法 / 王利明著" gives "物权法 ".
        QCOMPARE(QJsonDocument::fromJson(list.out.toUtf8()).object().value("Title").toString(),
                 QStringLiteral("物权法 "));
        // The search request is expected to carry local_base=NLC01.
        QCOMPARE(catalogue.server.Requests().last().QueryValue("local_base"), QStringLiteral("NLC01"));

        // With --pick 1 the full view is fetched. The title comes from its 200 |a, and the
        // standard number is normalized from 010 |a, so 7-5036-1234-7 becomes 9787503612343.
        const Result picked = RunAdminCommand(
            {"lookup", "--source", "B", "--isbn", "7-5036-1234-7", "--pick", "1", "--config", m_config});
        QCOMPARE(picked.status, 0);
        const QJsonObject full = QJsonDocument::fromJson(picked.out.toUtf8()).object();
        QCOMPARE(full.value("Title").toString(), QStringLiteral("物权法"));
        QCOMPARE(full.value("StandardNumber").toString(), QStringLiteral("9787503612343"));
        QCOMPARE(full.value("ClassNumber").toString(), QStringLiteral("D923")); // no 690: the list's
    }

    // A result page cut short is a failure, not the whole result; so is an endless answer.
    void answersCutShortOrEndlessFail_data()
    {
        // Both framings must be covered: one with a Content-Length header, one chunked.
        QTest::addColumn<bool>("chunked");
        QTest::newRow("announced length") << false;
        QTest::newRow("chunked") << true;
    }
    void answersCutShortOrEndlessFail()
    {
        QFETCH(bool, chunked);
        AlephCatalogue catalogue;
        for (const QString& entry : {QStringLiteral("000001"), QStringLiteral("000002")})
            catalogue.Results << AlephEntry {
                QStringLiteral("/F/SESSION-1?func=full-set-set&set_entry=%1&format=999").arg(entry),
                {{QStringLiteral("题名与责任"), QStringLiteral("物权法 / 王利明著")}},
                false};
        // Only three quarters of the result page is sent (e.g. 1000 bytes of page, 750 sent), so
        // the page ends short whether its length was announced or chunked.
        catalogue.ResultPageSentBytes = AlephResultPage(catalogue.Results).toUtf8().size() * 3 / 4;
        catalogue.ResultPageChunked = chunked;
        TConfigManager(m_config).WriteString(QStringLiteral("NetCat"), QStringLiteral("ServerB"), catalogue.Host());
        const Result cut = RunAdminCommand({"lookup", "--source", "B", "--title", "物权法", "--config", m_config});
        QCOMPARE(cut.status, 1);
        // A short page must fail with "不完整" on stderr and print no partial list.
        QVERIFY2(cut.err.contains(QStringLiteral("不完整")), qPrintable(cut.err));
        QVERIFY(cut.out.isEmpty());
        catalogue.ResultPageSentBytes = -1; // whole again, in either framing
        // With the page whole again both entries are listed.
        QCOMPARE(RunAdminCommand({"lookup", "--source", "B", "--title", "物权法", "--config", m_config}).lines().size(),
                 2);

        // The body is one byte over HttpClient::MaxBodyBytes, which the client must refuse.
        StandInServer endless([](const StandInRequest&) {
            StandInReply reply = JsonReply(QByteArray(HttpClient::MaxBodyBytes + 1, ' '));
            return reply;
        });
        TConfigManager(m_config).WriteString(QStringLiteral("NetCat"), QStringLiteral("ServiceUrl"), endless.Base());
        // Without --source the lookup goes to ServiceUrl, here the oversized answer, and must fail
        // with "超过" in the message.
        const Result large = RunAdminCommand({"lookup", "--isbn", "7-5036-1234-7", "--config", m_config});
        QCOMPARE(large.status, 1);
        QVERIFY2(large.err.contains(QStringLiteral("超过")), qPrintable(large.err));
    }

    // Config.ini is found as the program finds it: VELMORA_CONFIG_DIR, unless --config says otherwise.
    void configFolderOfTheEnvironment()
    {
        StandInServer service([](const StandInRequest&) { return JsonReply(ThreeBooks); });
        TConfigManager(m_config).WriteString(QStringLiteral("NetCat"), QStringLiteral("ServiceUrl"), service.Base());
        // The variable's old value is kept so it can be put back for later tests.
        const QByteArray saved = qgetenv("VELMORA_CONFIG_DIR");
        qputenv("VELMORA_CONFIG_DIR", m_config.toUtf8());
        // No --config: the folder must come from VELMORA_CONFIG_DIR, whose ServiceUrl answers
        // ThreeBooks.
        const Result found = RunAdminCommand({"lookup", "--title", "物权法"});
        QTemporaryDir elsewhere;
        // This folder's ServiceUrl is unreachable, so a success would mean --config was ignored.
        TConfigManager(elsewhere.path())
            .WriteString(QStringLiteral("NetCat"), QStringLiteral("ServiceUrl"), QStringLiteral("http://127.0.0.1:9/"));
        const Result overridden = RunAdminCommand({"lookup", "--title", "物权法", "--config", elsewhere.path()});
        // Restored before the comparisons, because a failing QCOMPARE returns from the function
        // and would skip a later restore.
        qputenv("VELMORA_CONFIG_DIR", saved);
        QCOMPARE(found.status, 0);
        QCOMPARE(found.lines().size(), 3);
        QCOMPARE(overridden.status, 1);
    }

    void localCatalogueAndItsFailure()
    {
        // The SQLite file sits in the per-test folder, so it is removed with it.
        const QString file = m_folder->filePath(QStringLiteral("tempdbs.db"));
        const QString connection = QStringLiteral("Provider = SQLite; Data Source = ") + file;
        {
            auto database = Database::open(connection, Database::OpenMode::CreateIfMissing);
            // BookInfo with the columns the local source reads; only IsbnNo, Title, Price and
            // Abstract are filled.
            database->exec(QStringLiteral("CREATE TABLE BookInfo (id INTEGER PRIMARY KEY, IsbnNo TEXT, Title TEXT, "
                                          "OtherTitle TEXT, Fjtitle TEXT, Fctitle TEXT, Author TEXT, Publisher TEXT, "
                                          "Pubdate TEXT, PubPlace TEXT, Price TEXT, Page TEXT, BindingMode TEXT, "
                                          "ClassCode TEXT, Size TEXT, Language TEXT, SeriesName TEXT, Abstract TEXT, "
                                          "Keywords TEXT)"));
            database->exec(QStringLiteral("INSERT INTO BookInfo (IsbnNo, Title, Price, Abstract) VALUES "
                                          "('9787503612343', '物权法', 'CNY45', '摘要')"));
        }
        // The title "物权" is only part of "物权法", yet the row must be found; --pick 1 prints its
        // full record.
        const Result picked = RunAdminCommand({"lookup", "--source", "local", "--title", "物权", "--pick", "1",
                                               "--connection", connection, "--config", m_config});
        QCOMPARE(picked.status, 0);
        const QJsonObject full = QJsonDocument::fromJson(picked.out.toUtf8()).object();
        // Summary comes from the Abstract column, and URL is expected as the string "0".
        QCOMPARE(full.value("Summary").toString(), QStringLiteral("摘要"));
        QCOMPARE(full.value("URL").toString(), QStringLiteral("0"));

        // A data source in a folder that does not exist must fail with exit 1 and the connection
        // message.
        const Result failed = RunAdminCommand({"lookup", "--source", "local", "--title", "物权", "--connection",
                                               "Provider = SQLite; Data Source = /nonexistent/x.db", "--config",
                                               m_config});
        QCOMPARE(failed.status, 1);
        QVERIFY(failed.err.contains(QStringLiteral("连接服务器失败。")));
    }

private:
    // Owned temporary folder replaced in init; m_config is its path with a trailing "/".
    std::unique_ptr<QTemporaryDir> m_folder;
    QString m_config;
};

QTEST_GUILESS_MAIN(TestLookupCommand)
#include "tst_lookup_command.moc"
