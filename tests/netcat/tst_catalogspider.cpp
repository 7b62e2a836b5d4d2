/*
 * Tests the catalogue spiders, the downloader that picks one of them by server index, and the
 * browser form built on them, against the AlephCatalogue pages from AlephPages.h, which record
 * every request they receive. The spider tests check the query each search sends, how a result
 * page becomes a short list, how the session is kept and renewed, and how a full record becomes a
 * resource. The browser tests check the server choice read from and saved to TConfigManager, and
 * how a row is downloaded or the form is closed empty-handed. OnBrowser queues the user's actions
 * before the form's search is started.
 */
#include "AlephPages.h"
#include "RecordingPresenter.h"

#include "netcat/CatalogBrowser.h"
#include "netcat/CatalogSpider.h"
#include "netcat/HtmlParser.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The set_entry value 000001 is the key that FillCatalogue gives the full view of the first entry.
const QString Book1Href = QStringLiteral(
    "/F/SESSION-1?func=full-set-set&set_number=000123&set_entry=000001&format=999");

// Builds one result row: its link, the labelled fields shown in the short list, and a flag that is
// false for both FillCatalogue rows.
AlephEntry Entry(const QString& href, const QString& title, const QString& author, const QString& publisher,
                 const QString& cls)
{
    return AlephEntry {href,
                       {{QStringLiteral("题名与责任"), title},
                        {QStringLiteral("著者"), author},
                        {QStringLiteral("出版项"), publisher},
                        {QStringLiteral("主题"), QStringLiteral("物权法-研究")},
                        {QStringLiteral("中图分类号"), cls}},
                       false};
}

// A full record, one tab-separated field per line. Index 5 is the 690 line, which carries the
// class number that fullViewBecomesResource expects.
const QStringList FullRecord = {
    QStringLiteral("001\t012345678"),
    QStringLiteral("010\t|a7-5036-1234-7|dCNY45.00"),
    QStringLiteral("200\t1 |a物权法|f王利明著"),
    QStringLiteral("210\t|a北京|c法律出版社|d2005"),
    QStringLiteral("215\t|a380页|d26cm"),
    QStringLiteral("690\t|aD923.2|v5"),
    QStringLiteral("701\t 0|a王利明|4著"),
};

// A catalogue with two entries, the first with a full view.
void FillCatalogue(AlephCatalogue& catalogue)
{
    // The second link spells FUNC and FORMAT in upper case, so resultPageBecomesShortList can show
    // that the link rewrite ignores letter case.
    catalogue.Results = {
        Entry(catalogue.Host() + Book1Href, QStringLiteral("物权法 / 王利明著"), QStringLiteral("王利明"),
              QStringLiteral("北京 : 法律出版社, 2005"), QStringLiteral("D923.2")),
        Entry(catalogue.Host() + QStringLiteral("/F/SESSION-1?FUNC=Full-Set-Set&set_entry=000002&FORMAT=999"),
              QStringLiteral("物权法总论 = Property law"), QStringLiteral("张三"), QStringLiteral("法律出版社"),
              QStringLiteral("D923"))};
    // Full views are keyed by their set_entry value, so each row's link leads to its own record.
    catalogue.FullViews.insert(QStringLiteral("000001"), FullRecord);
    QStringList without690 = FullRecord;
    // Removes index 5, the 690 line, so the second record has no class number of its own.
    without690.removeAt(5);
    catalogue.FullViews.insert(QStringLiteral("000002"), without690);
}

// Server A and server B of the settings point at the two given catalogues, so a test can tell
// which one received a request.
TNetCatSettings SettingsFor(const AlephCatalogue& a, const AlephCatalogue& b)
{
    TNetCatSettings settings;
    settings.ServerA = a.Host();
    settings.ServerB = b.Host();
    return settings;
}

// Runs `action` on the visible browser as soon as it is shown and has searched.
void OnBrowser(std::function<void(TCatalogBrowserForm*)> action, int tries = 0)
{
    // The first try runs on the next event-loop pass and later tries every 10 ms. The timers fire
    // while the following form.Search call is running, so the action sees a shown form.
    QTimer::singleShot(tries == 0 ? 0 : 10, [action, tries] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* form = qobject_cast<TCatalogBrowserForm*>(widget);
            // The action waits for the grid to fill, but after more than 50 retries (about half a
            // second) it runs anyway, so a search that finds nothing cannot leave the test waiting
            // forever.
            if (form && form->isVisible() && (form->Grid()->rowCount() > 0 || tries > 50)) {
                action(form);
                return;
            }
        }
        // No matching form yet: schedules another try with the counter raised.
        OnBrowser(action, tries + 1);
    });
}

} // namespace

class TestCatalogSpider : public QObject
{
    Q_OBJECT
private slots:
    void findCodesAndRequests_data();
    void findCodesAndRequests();
    void resultPageBecomesShortList();
    void sessionIsKeptThenRenewed();
    void failedPageDropsTheConnection();
    void fullViewBecomesResource();
    void downloaderServerTable();

    void browserServerChoice_data();
    void browserServerChoice();
    void browserDownloadsChosenRow();
    void browserShowsEmptyAndFailedSearches();
    void publicationTextAndDownloadRules();
};

void TestCatalogSpider::findCodesAndRequests_data()
{
    // clang-format off
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("request");
    // An ISBN goes out exactly as typed, hyphens and a leading space included.
    QTest::newRow("ISBN-10 as typed") << int(sfStandardNumber) << "7-5036-1234-7" << "ISB" << "7-5036-1234-7";
    QTest::newRow("ISBN-13 with spaces as typed") << int(sfStandardNumber) << " 978-7-5036-1234-3" << "ISB"
                                                  << " 978-7-5036-1234-3";
    // An ISSN loses its hyphen, so 1002-1965 is sent as 10021965.
    QTest::newRow("ISSN normalised") << int(sfStandardNumber) << "1002-1965" << "ISS" << "10021965";
    // A value that is not a number in the standard-number field is searched as a word (WRD).
    QTest::newRow("word in the number field") << int(sfStandardNumber) << "物权法" << "WRD" << "物权法";
    // The spaces and the ampersand must reach the server intact inside the encoded request.
    QTest::newRow("title of union catalogue") << int(sfTitle) << "物权法 总则&x" << "WTI" << "物权法 总则&x";
    // clang-format on
}

void TestCatalogSpider::findCodesAndRequests()
{
    QFETCH(int, field);
    QFETCH(QString, value);
    QFETCH(QString, code);
    QFETCH(QString, request);
    AlephCatalogue catalogue;
    TUCSSpider spider(catalogue.Host());
    spider.Search(TSearchField(field), value);
    // All searches go to the session path that the catalogue handed out. Opening the session
    // itself is not counted here.
    const QList<StandInRequest> searches = catalogue.server.RequestsTo(QStringLiteral("/F/SESSION-1"));
    QCOMPARE(searches.size(), 1);
    QCOMPARE(searches[0].QueryValue("func"), QStringLiteral("find-b"));
    QCOMPARE(searches[0].QueryValue("local_base"), QStringLiteral("UCS01"));
    QCOMPARE(searches[0].QueryValue("find_code"), code);
    QCOMPARE(searches[0].QueryValue("request"), request);
    // The request value holds a space in the ISBN-13 row, so the raw target must carry it in
    // encoded form.
    QVERIFY(!searches[0].Target.contains(' '));
    QVERIFY(searches[0].Headers.value("user-agent").startsWith("Mozilla/5.0 (Windows NT 6.1; WOW64)"));

    // The other catalogue differs only in its base and title code.
    TNLCSpider main(catalogue.Host());
    // The NLC spider uses the NLC01 base and WTP as the title code, where UCS uses UCS01 and WTI.
    QCOMPARE(main.FBase(), QStringLiteral("NLC01"));
    QCOMPARE(main.FTitleURLParamName(), QStringLiteral("WTP"));
}

void TestCatalogSpider::resultPageBecomesShortList()
{
    AlephCatalogue catalogue;
    FillCatalogue(catalogue);
    // A third row with a relative link and only a title, to check link resolution and an empty
    // responsibility.
    catalogue.Results.append(AlephEntry {QStringLiteral("/F/SESSION-1?func=full-set-set&set_entry=000003&format=999"),
                                         {{QStringLiteral("题名与责任"), QStringLiteral("无著者的书")}},
                                         true});
    TUCSSpider spider(catalogue.Host());
    const TResources list = spider.Search(sfTitle, QStringLiteral("物权法"));
    // A search must leave the parser's global QuoteBlindInputTags option switched on.
    QVERIFY(QuoteBlindInputTags);
    QCOMPARE(list.size(), 3);
    // The title is cut before " / " and keeps its trailing space: "物权法 / 王利明著" becomes "物权法 ".
    QCOMPARE(list[0].Title, QStringLiteral("物权法 "));
    QCOMPARE(list[0].Responsibility, QStringLiteral("王利明"));
    QCOMPARE(list[0].Publisher, QStringLiteral("北京 : 法律出版社, 2005"));
    QCOMPARE(list[0].ClassNumber, QStringLiteral("D923.2"));
    // The short-list link is rewritten from func=full-set-set to full-set-set_body and from
    // format=999 to 001, with the other parameters left in place.
    QCOMPARE(list[0].URL,
             catalogue.Host() +
                 QStringLiteral("/F/SESSION-1?func=full-set-set_body&set_number=000123&set_entry=000001&format=001"));
    QCOMPARE(list[1].Title, QStringLiteral("物权法总论 "));
    // Letter case is ignored when the link is rewritten.
    QVERIFY2(list[1].URL.contains(QStringLiteral("func=full-set-set_body&set_entry=000002&format=001")),
             qPrintable(list[1].URL));
    QCOMPARE(list[2].Title, QStringLiteral("无著者的书"));
    // A relative link is taken against the page it came from.
    QCOMPARE(list[2].URL,
             catalogue.Host() + QStringLiteral("/F/SESSION-1?func=full-set-set_body&set_entry=000003&format=001"));
    QVERIFY(list[2].Responsibility.isEmpty());
}

void TestCatalogSpider::sessionIsKeptThenRenewed()
{
    AlephCatalogue catalogue;
    TUCSSpider spider(catalogue.Host());
    QDateTime now(QDate(2026, 3, 1), QTime(8, 0), Qt::UTC);
    // The injected clock lets the test move time forward without waiting.
    spider.SetClock([&now] { return now; });

    spider.Search(sfTitle, QStringLiteral("a"));
    QCOMPARE(catalogue.SessionsGiven(), 1);
    QCOMPARE(spider.FHostSession(), catalogue.Host() + QStringLiteral("/F/SESSION-1"));
    // Each search renews the session's time: 550 minutes after the first, but 250 after the last.
    now = now.addSecs(299 * 60);
    spider.Search(sfTitle, QStringLiteral("b"));
    now = now.addSecs(251 * 60);
    spider.Search(sfTitle, QStringLiteral("c"));
    QCOMPARE(catalogue.SessionsGiven(), 1);
    QCOMPARE(catalogue.server.RequestsTo(QStringLiteral("/F/SESSION-1")).size(), 3);

    // A 300-minute gap since the last search is enough to get a new session, SESSION-2.
    now = now.addSecs(300 * 60);
    spider.Search(sfTitle, QStringLiteral("d"));
    QCOMPARE(catalogue.SessionsGiven(), 2);
    QCOMPARE(catalogue.server.RequestsTo(QStringLiteral("/F/SESSION-2")).size(), 1);
    // Each new session sends one option-update request to /F/ first, which fixes 50 short lines
    // and format 950.
    const QList<StandInRequest> options = catalogue.server.RequestsTo(QStringLiteral("/F/"));
    QCOMPARE(options.size(), 2);
    QCOMPARE(options[0].Target,
             QByteArray("/F/?func=option-update&file_name=find-b&SHORT_NO_LINES=50&AUTO_FULL=00&SHORT_FORMAT=950"));
}

void TestCatalogSpider::failedPageDropsTheConnection()
{
    AlephCatalogue catalogue;
    FillCatalogue(catalogue);
    // Only the next search fails, so the retry below shows that the spider recovers after a
    // failure.
    catalogue.FailNextSearches = 1;
    TUCSSpider spider(catalogue.Host());
    // The failure surfaces as a NetworkError, not as an empty list.
    QVERIFY_THROWS_EXCEPTION(NetworkError, spider.Search(sfTitle, QStringLiteral("物权法")));
    QVERIFY(QuoteBlindInputTags);
    // The failed page dropped the connection, so this search starts over and gets both rows.
    QCOMPARE(spider.Search(sfTitle, QStringLiteral("物权法")).size(), 2);

    // A page without the search form gives no session and says so.
    StandInServer broken([](const StandInRequest&) { return TextReply(200, "<html><body>维护中</body></html>"); });
    // A page without the search form yields no session, and the search throws instead of going on.
    TNLCSpider other(broken.Base());
    QVERIFY_THROWS_EXCEPTION(NetworkError, other.Search(sfTitle, QStringLiteral("x")));
}

void TestCatalogSpider::fullViewBecomesResource()
{
    AlephCatalogue catalogue;
    FillCatalogue(catalogue);
    TUCSSpider spider(catalogue.Host());
    const TResources list = spider.Search(sfTitle, QStringLiteral("物权法"));
    const TResource full = spider.GetItem(list[0].URL);
    QCOMPARE(full.Title, QStringLiteral("物权法"));
    // The 10-digit ISBN 7-5036-1234-7 from field 010 comes back as the 13-digit 9787503612343.
    QCOMPARE(full.StandardNumber, QStringLiteral("9787503612343"));
    // The price subfield CNY45.00 is read as the number 45.
    QCOMPARE(full.Price.toString(), QStringLiteral("45"));
    QCOMPARE(full.Publisher, QStringLiteral("法律出版社"));
    // Subfields a, c and d of field 210 give the place, the publisher and the date.
    QCOMPARE(full.PublicationPlace, QStringLiteral("北京"));
    QCOMPARE(full.PublicationDate, QStringLiteral("2005"));
    QCOMPARE(full.ClassNumber, QStringLiteral("D923.2"));
    QVERIFY(full.URL.isEmpty());

    // The second record lacks field 690, so its full view has no class number.
    QVERIFY(spider.GetItem(list[1].URL).ClassNumber.isEmpty());
    // A link to an entry the catalogue does not hold makes GetItem throw.
    QVERIFY_THROWS_EXCEPTION(
        NetworkError, spider.GetItem(catalogue.Host() + QStringLiteral("/F/x?func=full-set-set_body&set_entry=9")));
}

void TestCatalogSpider::downloaderServerTable()
{
    AlephCatalogue a, b;
    // The connection string names a missing file. The SQL spider is only chosen here, never asked
    // to search.
    TCatalogDownloader downloader(SettingsFor(a, b), QStringLiteral("Provider = SQLite; Data Source = /nonexistent"),
                                  7);
    QCOMPARE(downloader.Server(), 0);
    QVERIFY(dynamic_cast<TUCSSpider*>(&downloader.GetActiveSpider()));
    TCatalogSpider* first = &downloader.GetActiveSpider();
    downloader.SetServer(1);
    QVERIFY(dynamic_cast<TNLCSpider*>(&downloader.GetActiveSpider()));
    // Server index 1 uses the settings' ServerB host.
    QCOMPARE(static_cast<TAlephSpider&>(downloader.GetActiveSpider()).FHost(), b.Host());
    downloader.SetServer(2);
    QVERIFY(dynamic_cast<TSQLServerSpider*>(&downloader.GetActiveSpider()));
    // An index out of range falls back to server 0.
    downloader.SetServer(-1);
    QCOMPARE(downloader.Server(), 0);
    // Falling back returns the same spider object as before, so spiders are kept, not rebuilt.
    QCOMPARE(&downloader.GetActiveSpider(), first);
    QCOMPARE(TCatalogDownloader::ServerNames(),
             QStringList({QStringLiteral("服务器 A"), QStringLiteral("服务器 B"), QStringLiteral("服务器 D")}));
}

void TestCatalogSpider::browserServerChoice_data()
{
    QTest::addColumn<bool>("local");
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("servers");
    QTest::addColumn<int>("chosen");
    // With the local server hidden only two servers are listed, so a stored 2 is out of range and
    // 0 is chosen.
    QTest::newRow("local server hidden, stored 2 falls back") << false << 2 << 2 << 0;
    QTest::newRow("local server offered") << true << 2 << 3 << 2;
    QTest::newRow("stored B") << false << 1 << 2 << 1;
    QTest::newRow("negative falls back") << true << -4 << 3 << 0;
}

void TestCatalogSpider::browserServerChoice()
{
    QFETCH(bool, local);
    QFETCH(int, stored);
    QFETCH(int, servers);
    QFETCH(int, chosen);
    QTemporaryDir folder;
    TConfigManager config(folder.path() + u'/');
    config.WriteBoolean(QStringLiteral("UI"), QStringLiteral("EnableLocalCatalogServer"), local);
    config.WriteInteger(QStringLiteral("UI"), QStringLiteral("CatalogServer"), stored);
    AlephCatalogue a, b;
    TCatalogBrowserForm form(config, SettingsFor(a, b), {});
    // The list has three entries only when EnableLocalCatalogServer is set.
    QCOMPARE(form.ServerList()->count(), servers);
    QCOMPARE(form.ServerList()->currentIndex(), chosen);
    QCOMPARE(form.Downloader().Server(), chosen);
    // Saving writes the index actually chosen, not the stored one, so a bad stored value is
    // corrected.
    form.SaveServer();
    QCOMPARE(config.ReadInteger(QStringLiteral("UI"), QStringLiteral("CatalogServer"), -9), chosen);
}

void TestCatalogSpider::browserDownloadsChosenRow()
{
    QTemporaryDir folder;
    TConfigManager config(folder.path() + u'/');
    // Index 1 makes the form search catalogue b, which is the only one filled.
    config.WriteInteger(QStringLiteral("UI"), QStringLiteral("CatalogServer"), 1);
    AlephCatalogue a, b;
    FillCatalogue(b);
    TCatalogBrowserForm form(config, SettingsFor(a, b), {});

    // The second row's record has no 690: the list's class number stays.
    OnBrowser([](TCatalogBrowserForm* f) {
        // A title search hides the field list and shows the title prompt.
        QVERIFY(f->FieldList()->isHidden());
        QCOMPARE(f->ValueLabel()->text(), QStringLiteral("输入书刊名称并回车进行检索："));
        QCOMPARE(f->Grid()->rowCount(), 2);
        QCOMPARE(f->Grid()->currentRow(), 0);
        QCOMPARE(f->Grid()->item(0, TCatalogBrowserForm::colPublication)->text(),
                 QStringLiteral("北京 : 法律出版社, 2005"));
        QVERIFY(f->StatusPanel()->isHidden());
        f->Grid()->selectRow(1);
        QTest::keyClick(f->Grid(), Qt::Key_Return);
    });
    TResource resource;
    // The row chosen in the grid decides which full record is downloaded into resource.
    QVERIFY(form.Search(sfTitle, QStringLiteral("物权法"), resource));
    QCOMPARE(resource.Title, QStringLiteral("物权法"));
    // Row 1's record lacks 690, so the class number D923 from the short list is kept.
    QCOMPARE(resource.ClassNumber, QStringLiteral("D923"));
    // Catalogue a received nothing, which shows that the form used only the stored server.
    QCOMPARE(a.server.Requests().size(), 0);

    // Closing without a download takes nothing.
    OnBrowser([](TCatalogBrowserForm* f) { f->reject(); });
    TResource untouched;
    // A rejected form returns false and leaves the passed resource untouched.
    QVERIFY(!form.Search(sfStandardNumber, QStringLiteral("7-5036-1234-7"), untouched));
    QVERIFY(untouched.Title.isEmpty());
    // The standard-number search still reached server b with the ISB code.
    QCOMPARE(b.server.RequestsTo(QStringLiteral("/F/SESSION-1")).last().QueryValue("find_code"), QStringLiteral("ISB"));
}

void TestCatalogSpider::browserShowsEmptyAndFailedSearches()
{
    QTemporaryDir folder;
    TConfigManager config(folder.path() + u'/');
    config.WriteInteger(QStringLiteral("UI"), QStringLiteral("CatalogServer"), 0);
    AlephCatalogue a, b;
    TCatalogBrowserForm form(config, SettingsFor(a, b), {});
    RecordingPresenter presenter;

    // A value of spaces only sends no request at all.
    form.ValueBox()->setText(QStringLiteral("   "));
    form.RunSearch();
    QVERIFY(a.server.Requests().isEmpty());

    form.ValueBox()->setText(QStringLiteral("无此书"));
    form.RunSearch();
    QCOMPARE(form.Grid()->rowCount(), 0);
    QVERIFY(!form.StatusPanel()->isHidden());
    QCOMPARE(form.StatusPanel()->text(), QStringLiteral("没有搜索到书刊信息！"));
    // With an empty grid, DownloadCurrent does nothing and the dialog is not accepted.
    form.DownloadCurrent(); // nothing to download
    QVERIFY(form.result() != QDialog::Accepted);

    // A failing server leaves the list empty, the panel hidden and the window open.
    FillCatalogue(a);
    // The catalogue now has rows, but the first search against it fails.
    a.FailNextSearches = 1;
    form.RunSearch();
    // The failure is reported through the presenter as exactly one error message.
    QCOMPARE(presenter.textsOf(MessageKind::Error).size(), 1);
    QVERIFY(form.StatusPanel()->isHidden());
    QCOMPARE(form.Grid()->rowCount(), 0);
    // The busy cursor is restored even though the search threw.
    QVERIFY(QGuiApplication::overrideCursor() == nullptr);
    // Another try (or another server) works.
    form.RunSearch();
    // The failure was used up, so running the same search again fills both rows.
    QCOMPARE(form.Grid()->rowCount(), 2);
}

void TestCatalogSpider::publicationTextAndDownloadRules()
{
    TResource r;
    r.PublicationPlace = QStringLiteral("北京");
    r.Publisher = QStringLiteral("法律出版社");
    r.PublicationDate = QStringLiteral("2005");
    // The text is built as "place: publisher, date".
    QCOMPARE(BrowserPublicationText(r), QStringLiteral("北京: 法律出版社, 2005"));
    r.PublicationPlace.clear();
    r.PublicationDate.clear();
    // Missing parts drop out together with their separators, leaving just the publisher.
    QCOMPARE(BrowserPublicationText(r), QStringLiteral("法律出版社"));
    QCOMPARE(BrowserPublicationText(TResource()), QString());

    TResource listed;
    listed.Title = QStringLiteral("本地书");
    listed.Summary = QStringLiteral("全部内容");
    TResource fromDatabase;
    fromDatabase.URL = QStringLiteral("1");
    // Here the result is the listed entry, with its title and summary, not the downloaded resource
    // that only has a URL.
    const TResource chosen = ResolveDownloadedResource(fromDatabase, QStringLiteral("1"), QStringLiteral("X"),
                                                       {TResource(), listed});
    QCOMPARE(chosen, listed);

    TResource web;
    web.Title = QStringLiteral("网上书");
    web.ClassNumber = QStringLiteral("I247.5");
    // A class number from the web is kept even when a different class is passed in.
    QCOMPARE(ResolveDownloadedResource(web, QStringLiteral("u"), QStringLiteral("I247"), {}).ClassNumber,
             QStringLiteral("I247.5"));
}

QTEST_MAIN(TestCatalogSpider)
#include "tst_catalogspider.moc"
