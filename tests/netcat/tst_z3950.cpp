#include "AdminRun.h"
#include "Z3950Records.h"
#include "Z3950Servers.h"

#include "foundation/Configs.h"
#include "netcat/Z3950Client.h"
#include "netcat/Z3950MultiSearch.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <thread>

// Registers both enums with the meta-type system so QTest::addColumn and QFETCH can carry them in
// the data tables below.
Q_DECLARE_METATYPE(TZ3950Protocol)
Q_DECLARE_METATYPE(TSearchField)

namespace {

// Title of the record that yaz-ztest returns first; several tests compare against it.
const QString ZtestTitle = QStringLiteral("How to program a computer");

// Joins the target error and every per-record error into one line, used as the QVERIFY2 failure
// text so a failed search shows why.
QString Describe(const TZ3950Outcome& outcome)
{
    return outcome.Error + u' ' + outcome.RecordErrors.join(u' ');
}

} // namespace

class TestZ3950 : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(m_records.isValid());
        WriteStandInDatabases(m_records.path());
        m_ztest = Z3950ServerProcess::StartZtest();
        m_standIn = Z3950ServerProcess::StartStandIn(m_records.path());
    }

    // Each row pairs a typed value with the exact query string expected for Z39.50 (PQF) or SRU
    // (CQL).
    void queryText_data()
    {
        QTest::addColumn<TZ3950Protocol>("protocol");
        QTest::addColumn<TSearchField>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("query");
        // Hyphens and spaces are dropped, and the ISBN-13 is searched together with its ISBN-10.
        // 978-7-5036-1234-3 loses the 978 prefix and gets a new check digit, giving 7503612347:
        // the weighted sum 7·10+5·9+0·8+3·7+6·6+1·5+2·4+3·3+4·2 = 202 leaves 4 mod 11, and 11-4 =
        // 7.
        QTest::newRow("ISBN as typed, Bib-1 use 7") << zpZ3950 << sfStandardNumber << " 978-7-5036-1234-3"
                                                    << "@or @attr 1=7 \"9787503612343\" @attr 1=7 \"7503612347\"";
        // Both forms carry their own check digits, whatever was typed.
        QTest::newRow("ISBN-10, CQL") << zpSru << sfStandardNumber << "7-5036-1234-X"
                                      << "bath.isbn=\"9787503612343\" or bath.isbn=\"7503612347\"";
        // Only 978 numbers map to ten digits, so a 979 ISBN yields a single term with no @or.
        QTest::newRow("979 ISBN has no ten-digit form") << zpZ3950 << sfStandardNumber << "979-10-90636-07-1"
                                                        << "@attr 1=7 \"9791090636071\"";
        // An eight-digit number is taken as an ISSN and searched with use 8 instead of 7, with its
        // hyphen removed.
        QTest::newRow("ISSN, use 8") << zpZ3950 << sfStandardNumber << "1002-1965"
                                     << "@attr 1=8 \"10021965\"";
        QTest::newRow("ISSN, CQL") << zpSru << sfStandardNumber << "1002-1965"
                                   << "bath.issn=\"10021965\"";
        // Text that is no standard number falls back to use 1016, with no structure attribute.
        QTest::newRow("a word in the number field") << zpZ3950 << sfStandardNumber << "物权法"
                                                    << "@attr 1=1016 \"物权法\"";
        // Inside the quoted term, quotes and backslashes are each escaped with a backslash. Title
        // and author searches add structure attribute 4=6.
        QTest::newRow("title quotes escaped") << zpZ3950 << sfTitle << "say \"hi\" \\ bye"
                                              << "@attr 1=4 @attr 4=6 \"say \\\"hi\\\" \\\\ bye\"";
        QTest::newRow("title, CQL") << zpSru << sfTitle << "物权法"
                                    << "dc.title=\"物权法\"";
        QTest::newRow("author") << zpZ3950 << sfAuthor << "王利明"
                                << "@attr 1=1003 @attr 4=6 \"王利明\"";
    }
    // Compares the built query text with the expected text for each row.
    void queryText()
    {
        QFETCH(TZ3950Protocol, protocol);
        QFETCH(TSearchField, field);
        QFETCH(QString, value);
        QFETCH(QString, query);
        QCOMPARE(Z3950QueryText(protocol, field, value), query);
    }

    // yaz-ztest answers every query from its built-in MARC 21 records.
    void ztestSearches_data()
    {
        QTest::addColumn<TZ3950Protocol>("protocol");
        QTest::addColumn<TSearchField>("field");
        QTest::addColumn<QString>("value");
        // The hyphenated ISBN is normalised by the client before it is sent.
        QTest::newRow("Z39.50 ISBN") << zpZ3950 << sfStandardNumber << "978-7-5036-1234-3";
        // A term that begins with digits sets ztest's hit count; others get a random one.
        QTest::newRow("Z39.50 title") << zpZ3950 << sfTitle << "5 computers";
        QTest::newRow("SRU ISBN") << zpSru << sfStandardNumber << "978-7-5036-1234-3";
        QTest::newRow("SRU title") << zpSru << sfTitle << "5 computers";
    }
    // Searches ztest with each protocol, asking for MARCXML over SRU and USMARC over Z39.50, and
    // checks how the first record is mapped.
    void ztestSearches()
    {
        QFETCH(TZ3950Protocol, protocol);
        QFETCH(TSearchField, field);
        QFETCH(QString, value);
        const TZ3950Target target = m_ztest->Target(QStringLiteral("ztest"), protocol, QStringLiteral("Default"),
                                                    protocol == zpSru ? "marcxml" : "usmarc");
        const TZ3950Outcome outcome = RunZ3950Search(target, field, value);
        QVERIFY2(outcome.Error.isEmpty() && outcome.RecordErrors.isEmpty(), qPrintable(Describe(outcome)));
        QVERIFY(outcome.Hits > 0);
        // The count may be far larger than what is fetched: a search takes a bounded number.
        QCOMPARE(outcome.Resources.size(), std::min<qint64>(outcome.Hits, Z3950MaxRecords));
        // The first record is always the same ztest record, so its title, responsibility and
        // resource type are fixed whatever the hit count; the resource type is expected as 图书.
        QCOMPARE(outcome.Resources.first().Title, ZtestTitle);
        QCOMPARE(outcome.Resources.first().Responsibility, QStringLiteral("Jack Collins"));
        QCOMPARE(outcome.Resources.first().ResourceType, QStringLiteral("图书"));
    }

    // The stand-in sends the record formats and character sets a Chinese catalogue may send;
    // the format is told per record and the text always arrives as UTF-8.
    void recordFormats_data()
    {
        QTest::addColumn<TZ3950Protocol>("protocol");
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("syntax");
        QTest::addColumn<TSearchField>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("unimarc");
        QTest::newRow("Z39.50 MARC 21 by ISBN") << zpZ3950 << "marc21"
                                                << "usmarc" << sfStandardNumber << "978-7-5036-1234-3" << false;
        QTest::newRow("Z39.50 UNIMARC by ISBN") << zpZ3950 << "unimarc"
                                                << "unimarc" << sfStandardNumber << "978-7-5036-1234-3" << true;
        QTest::newRow("Z39.50 UNIMARC by title") << zpZ3950 << "unimarc"
                                                 << "unimarc" << sfTitle << "物权法" << true;
        QTest::newRow("Z39.50 UNIMARC in GB 18030") << zpZ3950 << "unimarc-gbk"
                                                    << "unimarc" << sfStandardNumber << "978-7-5036-1234-3" << true;
        QTest::newRow("SRU MARC 21 as MARCXML") << zpSru << "marc21"
                                                << "marcxml" << sfStandardNumber << "9787503612343" << false;
        QTest::newRow("SRU UNIMARC as MARCXML by title") << zpSru << "unimarc"
                                                         << "marcxml" << sfTitle << "物权法" << true;
    }
    void recordFormats()
    {
        QFETCH(TZ3950Protocol, protocol);
        QFETCH(QString, database);
        QFETCH(QString, syntax);
        QFETCH(TSearchField, field);
        QFETCH(QString, value);
        QFETCH(bool, unimarc);
        const TZ3950Target target = m_standIn->Target(QStringLiteral("stand-in"), protocol, database, syntax);
        const TZ3950Outcome outcome = RunZ3950Search(target, field, value);
        QVERIFY2(outcome.Error.isEmpty() && outcome.RecordErrors.isEmpty(), qPrintable(Describe(outcome)));
        QCOMPARE(outcome.Resources.size(), 1);
        const TResource& resource = outcome.Resources.first();
        QCOMPARE(resource.Title, QStringLiteral("物权法"));
        QCOMPARE(resource.Publisher, QStringLiteral("法律出版社"));
        QCOMPARE(resource.PublicationPlace, QStringLiteral("北京"));
        QCOMPARE(resource.PublicationDate, QStringLiteral("2005"));
        // UNIMARC rows also carry a class number and a price, and their responsibility may hold
        // more than the author's name. MARC 21 rows are checked on the exact responsibility and
        // the ISBN instead.
        if (unimarc) {
            QCOMPARE(resource.ClassNumber, QStringLiteral("D923.2"));
            QCOMPARE(resource.Price, TAmount::fromDecimal(QStringLiteral("45")).value());
            QVERIFY2(resource.Responsibility.contains(QStringLiteral("王利明")), qPrintable(resource.Responsibility));
        } else {
            QCOMPARE(resource.Responsibility, QStringLiteral("王利明"));
            QCOMPARE(resource.StandardNumber, StandInIsbn);
        }
    }

    void damagedRecordLeavesTheOthers_data()
    {
        QTest::addColumn<TZ3950Protocol>("protocol");
        QTest::addColumn<QString>("syntax");
        QTest::newRow("Z39.50") << zpZ3950 << "usmarc";
        QTest::newRow("SRU") << zpSru << "marcxml";
    }
    // The damaged database holds three records that contain the term, and the second cannot be
    // parsed. The hit count therefore stays 3, while only the first and third records become
    // resources.
    void damagedRecordLeavesTheOthers()
    {
        QFETCH(TZ3950Protocol, protocol);
        QFETCH(QString, syntax);
        const TZ3950Target target = m_standIn->Target(QStringLiteral("坏目标"), protocol, "damaged", syntax);
        const TZ3950Outcome outcome = RunZ3950Search(target, sfStandardNumber, QStringLiteral("damaged-"));
        QVERIFY2(outcome.Error.isEmpty(), qPrintable(outcome.Error));
        QCOMPARE(outcome.Hits, 3);
        QCOMPARE(outcome.Resources.size(), 2);
        QCOMPARE(outcome.Resources[0].Title, QStringLiteral("第一本"));
        QCOMPARE(outcome.Resources[1].Title, QStringLiteral("第三本"));
        QCOMPARE(outcome.RecordErrors.size(), 1);
        // The record error names the target and the record's position, counted from 1.
        QVERIFY2(outcome.RecordErrors[0].startsWith(QStringLiteral("检索目标“坏目标”的第 2 条记录无法读取：")),
                 qPrintable(outcome.RecordErrors[0]));
    }

    void unreachableTargets_data()
    {
        QTest::addColumn<TZ3950Protocol>("protocol");
        QTest::addColumn<bool>("silent");
        QTest::addColumn<QString>("message");
        QTest::newRow("Z39.50 refused") << zpZ3950 << false << "无法连接检索目标“远方”（127.0.0.1:";
        QTest::newRow("SRU refused") << zpSru << false << "无法连接检索目标“远方”（127.0.0.1:";
        QTest::newRow("Z39.50 never answers") << zpZ3950 << true << "检索目标“远方”在 1 秒内没有回答。";
        QTest::newRow("SRU never answers") << zpSru << true << "检索目标“远方”在 1 秒内没有回答。";
    }
    // A refused target uses a port where nothing listens. A silent target uses SilentServer, which
    // never answers, so the 1-second time-out is what ends that search.
    void unreachableTargets()
    {
        QFETCH(TZ3950Protocol, protocol);
        QFETCH(bool, silent);
        QFETCH(QString, message);
        // Lives only for this case; the refused rows do not use its port.
        SilentServer silentServer;
        TZ3950Target target;
        target.Name = QStringLiteral("远方");
        target.Protocol = protocol;
        target.Host = QStringLiteral("127.0.0.1");
        target.Port = silent ? silentServer.Port() : FreeTcpPort();
        target.Database = QStringLiteral("Default");
        target.TimeoutSeconds = 1;
        const TZ3950Outcome outcome = RunZ3950Search(target, sfTitle, QStringLiteral("x"));
        // Only the start of the message is compared, since the refused text goes on with the port
        // number.
        QVERIFY2(outcome.Error.startsWith(message), qPrintable(outcome.Error));
        QVERIFY(outcome.Resources.isEmpty());
        // A network failure must not be reported as a cancellation.
        QVERIFY(!outcome.Cancelled);
    }

    // The search gets the longest allowed time-out against a server that never answers. Only the
    // cancel flag, set by the second thread after 200 ms, can end it within the test.
    void cancelEndsAWaitingSearch()
    {
        SilentServer silentServer;
        TZ3950Target target = m_ztest->Target(QStringLiteral("挂起"), zpZ3950, QStringLiteral("Default"), "usmarc");
        target.Port = silentServer.Port();
        target.TimeoutSeconds = Z3950MaxTimeoutSeconds;
        std::atomic_bool cancel = false;
        std::thread canceller([&cancel] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            cancel = true;
        });
        const TZ3950Outcome outcome = RunZ3950Search(target, sfTitle, QStringLiteral("x"), &cancel);
        // The thread is joined before the checks, so it never outlives the flag it writes.
        canceller.join();
        QVERIFY(outcome.Cancelled);
        QCOMPARE(outcome.Error, QStringLiteral("检索已取消。"));
    }

    // The targets answer as they can: the hanging one neither delays nor hides the others.
    void severalTargetsAnswerAsTheyArrive()
    {
        // The hanging target's 4-second time-out makes it the last to finish, while the refused
        // one fails at once; the other two are live servers.
        SilentServer silentServer;
        TZ3950Target hanging = m_ztest->Target(QStringLiteral("挂起"), zpZ3950, "Default", "usmarc");
        hanging.Port = silentServer.Port();
        hanging.TimeoutSeconds = 4;
        TZ3950Target refused = hanging;
        refused.Name = QStringLiteral("拒绝");
        refused.Port = FreeTcpPort();
        const TZ3950Targets targets = {hanging, m_ztest->Target(QStringLiteral("ztest"), zpZ3950, "Default", "usmarc"),
                                       refused, m_standIn->Target(QStringLiteral("SRU"), zpSru, "unimarc", "marcxml")};
        TZ3950MultiSearch search;
        // Each targetFinished emission carries the target name at index 0 and its TZ3950Outcome at
        // index 1.
        QSignalSpy answers(&search, &TZ3950MultiSearch::targetFinished);
        QSignalSpy finished(&search, &TZ3950MultiSearch::finished);
        search.Start(targets, sfStandardNumber, QStringLiteral("978-7-5036-1234-3"));
        // Start does not block: the search is still running when it returns.
        QVERIFY(search.IsRunning());
        // 15 seconds leaves room beyond the 4-second time-out on a slow machine.
        QVERIFY(finished.wait(15000));
        QCOMPARE(answers.size(), 4);
        QStringList order;
        for (const QList<QVariant>& answer : answers)
            order.append(answer[0].toString());
        // Signals arrive in answer order, not list order, so the hanging target must come last
        // even though it is first in the list.
        QCOMPARE(order.last(), QStringLiteral("挂起"));
        // Looks up a target's outcome by its place in the answer order.
        const auto outcomeOf = [&](const QString& name) {
            return answers[order.indexOf(name)][1].value<TZ3950Outcome>();
        };
        QVERIFY(outcomeOf("挂起").Error.contains(QStringLiteral("没有回答")));
        QVERIFY(outcomeOf("拒绝").Error.contains(QStringLiteral("无法连接")));
        QCOMPARE(outcomeOf("ztest").Resources.first().Title, ZtestTitle);
        QCOMPARE(outcomeOf("SRU").Resources.first().Title, QStringLiteral("物权法"));
        QVERIFY(!search.IsRunning());
    }

    // Cancel must stop the search at once and drop any later answer from the cancelled worker,
    // even when a new search is started on the same object.
    void cancelledSearchReportsNothingMore()
    {
        SilentServer silentServer;
        TZ3950Target hanging = m_ztest->Target(QStringLiteral("挂起"), zpZ3950, "Default", "usmarc");
        hanging.Port = silentServer.Port();
        hanging.TimeoutSeconds = 2;
        TZ3950MultiSearch search;
        QSignalSpy answers(&search, &TZ3950MultiSearch::targetFinished);
        search.Start({hanging}, sfTitle, QStringLiteral("x"));
        // The hanging target's 2-second time-out could still produce a late answer from the old
        // worker after this call.
        search.Cancel();
        QVERIFY(!search.IsRunning());
        // A newer search is not confused by the old worker's late answer.
        search.Start({m_ztest->Target(QStringLiteral("ztest"), zpZ3950, "Default", "usmarc")}, sfTitle, "x");
        QSignalSpy finished(&search, &TZ3950MultiSearch::finished);
        QVERIFY(finished.wait(10000));
        // After the new search finishes, a further 300 ms lets any stray targetFinished from the
        // old worker arrive before the answers are counted.
        QTest::qWait(300);
        // The spy lives across both searches, so any entry beyond the ztest answer would have come
        // from the cancelled search.
        QCOMPARE(answers.size(), 1);
        QCOMPARE(answers[0][0].toString(), QStringLiteral("ztest"));
    }

    // Targets are stored as sections of the config file next to other settings, and those settings
    // must survive every rewrite.
    void targetsInConfigIni()
    {
        QTemporaryDir folder;
        TConfigManager config(folder.path() + u'/');
        // An unrelated key is written first and checked after the targets are rewritten.
        config.WriteString(QStringLiteral("NetCat"), QStringLiteral("ServiceUrl"), QStringLiteral("http://x/"));

        // A first read writes the public catalogues, none of them searched.
        const TZ3950Targets defaults = ReadZ3950Targets(config);
        QVERIFY(defaults.size() >= 2);
        QVERIFY(EnabledTargets(defaults).isEmpty());
        // A second read must give back the same defaults.
        QCOMPARE(ReadZ3950Targets(config), defaults);

        TZ3950Target second = m_standIn->Target(QStringLiteral("乙 SRU"), zpSru, "unimarc", "marcxml");
        second.User = QStringLiteral("reader");
        second.Password = QStringLiteral("秘密 pass");
        second.Enabled = false;
        second.Charset = QStringLiteral("gb18030");
        // The second target changes every field a round trip could lose: login, password, enabled
        // flag and character set.
        const TZ3950Targets targets = {m_ztest->Target(QStringLiteral("甲"), zpZ3950, "Default", "usmarc"), second};
        WriteZ3950Targets(config, targets);
        // Reading back must reproduce both targets field for field and in order.
        QCOMPARE(ReadZ3950Targets(config), targets);
        QCOMPARE(config.ReadString(QStringLiteral("NetCat"), QStringLiteral("ServiceUrl"), {}),
                 QStringLiteral("http://x/"));

        QFile file(config.fileName());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        // Each section is named from the target name after a Z3950. prefix, and the sections
        // follow the list order.
        QVERIFY(text.indexOf(QStringLiteral("[Z3950.甲]")) < text.indexOf(QStringLiteral("[Z3950.乙 SRU]")));
        QVERIFY(text.contains(QStringLiteral("Protocol=sru")));
        // The password is never stored as typed; it is stored only through ScrambleConfigText.
        QVERIFY(!text.contains(QStringLiteral("秘密")));
        QVERIFY(text.contains(QStringLiteral("Password=") + ScrambleConfigText(second.Password)));

        // Reordering rewrites the sections in the new order.
        WriteZ3950Targets(config, {targets[1], targets[0]});
        QCOMPARE(ReadZ3950Targets(config).first().Name, QStringLiteral("乙 SRU"));
    }

    void targetChecks_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<int>("timeout");
        QTest::addColumn<QString>("problem");
        QTest::newRow("fine") << "乙"
                              << "h" << 210 << 15 << "";
        QTest::newRow("blank name") << "  "
                                    << "h" << 210 << 15 << "检索目标的名称不能为空。";
        // Names clash regardless of case, so A repeats a.
        QTest::newRow("same name, other case") << "A"
                                               << "h" << 210 << 15 << "检索目标的名称“A”重复了。";
        // A closing bracket in a name would end the [Z3950.name] section header early.
        QTest::newRow("bracket") << "x]y"
                                 << "h" << 210 << 15 << "检索目标的名称“x]y”不能含有方括号或控制字符。";
        QTest::newRow("no host") << "乙"
                                 << "" << 210 << 15 << "请填写检索目标“乙”的主机地址。";
        // Port 0 and time-out 0 fall just below the allowed ranges of 1 to 65535 and 1 to 300
        // seconds.
        QTest::newRow("port") << "乙"
                              << "h" << 0 << 15 << "检索目标“乙”的端口须在 1 到 65535 之间。";
        QTest::newRow("time-out") << "乙"
                                  << "h" << 210 << 0 << "检索目标“乙”的超时须在 1 到 300 秒之间。";
    }
    // Each row changes one field of a second target placed next to a fixed first one, named a with
    // host h. The problem comes back as text, and the text is empty when both targets pass.
    void targetChecks()
    {
        QFETCH(QString, name);
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(int, timeout);
        QFETCH(QString, problem);
        TZ3950Target first;
        first.Name = QStringLiteral("a");
        first.Host = QStringLiteral("h");
        TZ3950Target second = first;
        second.Name = name;
        second.Host = host;
        second.Port = port;
        second.TimeoutSeconds = timeout;
        QCOMPARE(ValidateZ3950Targets({first, second}), problem);
    }

    // Runs the admin lookup command against targets written to a fresh config folder, which is
    // passed with --config. Each printed line is one record as JSON. The exit status is 0 on
    // success, 1 when the target cannot be reached, and 2 for an unknown source or an unusable
    // request.
    void lookupCommandSearchesATarget()
    {
        QTemporaryDir folder;
        const QString configFolder = folder.path() + u'/';
        TConfigManager config(configFolder);
        TZ3950Target refused = m_ztest->Target(QStringLiteral("dead"), zpZ3950, "Default", "usmarc");
        refused.Port = FreeTcpPort();
        WriteZ3950Targets(config,
                          {m_ztest->Target(QStringLiteral("ztest"), zpZ3950, "Default", "usmarc"),
                           m_standIn->Target(QStringLiteral("坏"), zpSru, "damaged", "marcxml"), refused});
        const auto run = [&](QStringList args) {
            return RunAdminCommand(QStringList {"lookup"} + args + QStringList {"--config", configFolder});
        };

        // The source name ZTEST finds the target saved as ztest, so names are matched without
        // regard to case.
        const AdminResult isbn = run({"--source", "ZTEST", "--isbn", "978-7-5036-1234-3"});
        QCOMPARE(isbn.status, 0);
        QCOMPARE(isbn.lines().size(), Z3950MaxRecords);
        const QJsonObject first = QJsonDocument::fromJson(isbn.lines().first().toUtf8()).object();
        // Every record is printed with a fixed set of 17 keys, including empty ones such as URL.
        QCOMPARE(first.size(), 17);
        QCOMPARE(first.value("Title").toString(), ZtestTitle);
        QCOMPARE(first.value("URL").toString(), QString());

        // --pick 2 prints only the chosen record out of the hits; the leading 3 in the term sets
        // ztest's hit count.
        const AdminResult author = run({"--source", "ztest", "--author", "3 Collins", "--pick", "2"});
        QCOMPARE(author.status, 0);
        QCOMPARE(author.lines().size(), 1);

        // A damaged record is named on the error stream; the others are printed.
        const AdminResult damaged = run({"--source", "坏", "--isbn", "damaged-"});
        // A damaged record still leaves the exit status at 0.
        QCOMPARE(damaged.status, 0);
        QCOMPARE(damaged.lines().size(), 2);
        QVERIFY2(damaged.err.contains(QStringLiteral("第 2 条记录无法读取")), qPrintable(damaged.err));

        const AdminResult unreachable = run({"--source", "dead", "--title", "x"});
        // An unreachable target prints nothing on standard output and exits with 1.
        QCOMPARE(unreachable.status, 1);
        QVERIFY(unreachable.out.isEmpty());
        QVERIFY2(unreachable.err.startsWith(QStringLiteral("无法连接检索目标“dead”")), qPrintable(unreachable.err));

        const AdminResult unknown = run({"--source", "nowhere", "--isbn", "1"});
        QCOMPARE(unknown.status, 2);
        QVERIFY(unknown.err.contains(QStringLiteral("未知的检索来源：nowhere")));
        const AdminResult authorElsewhere = run({"--source", "A", "--author", "x"});
        QCOMPARE(authorElsewhere.status, 2);
    }

private:
    QTemporaryDir m_records;
    std::unique_ptr<Z3950ServerProcess> m_ztest;
    std::unique_ptr<Z3950ServerProcess> m_standIn;
};

// No widgets are used here, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestZ3950)
#include "tst_z3950.moc"
