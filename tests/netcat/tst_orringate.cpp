/*
 * Tests TOrrinGate, which searches a catalogue web service and turns its JSON answer into
 * TResource values, against a StandInServer that the test runs itself. Service scripts the server
 * by path. /signin sets a session cookie, /download answers ok, and every other request takes the
 * next queued status, or 200 with body when the queue is empty. Parsing rules are checked directly
 * through ParseResources and ResourceTypeFromCode. Search flows are checked through the gate, with
 * the modal TOrrinMarcForm steered by OnListWindow. The last slots cover the list window's layout
 * and choices and how settings are read and written.
 */
#include "RecordingPresenter.h"
#include "StandInServer.h"

#include "netcat/OrrinGate.h"
#include "netcat/OrrinMarcFrm.h"
#include "foundation/Configs.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Two results. The book gives its type code as the number 10 and the periodical gives it as the
// text "60", so both forms of t are exercised. Row 1, the periodical, is the one chosen in the
// list test.
const QByteArray TwoBooks = R"([
  {"i": "r1", "t": 10, "1": "物权法", "r": [{"a": "王利明", "4": ["著"]}],
   "p": {"c": ["法律出版社"], "a": ["北京"], "d": ["2005"]}, "n": {"n": "9787503612349", "p": "45.00"},
   "c": {"1": ["D923.2"]}},
  {"i": "r2", "t": "60", "1": "法学研究", "n": {"n": "1002-1965", "p": "12"}}
])";

// A single result, so Search takes it directly without the list window.
const QByteArray OneBook = R"([{"i": "r1", "t": 10, "1": "物权法", "n": {"n": "9787503612349"}}])";

// A service that answers every search with `body`; a sign-in sets the session cookie.
struct Service
{
    StandInServer server;
    QByteArray body = TwoBooks;
    QList<int> statuses; // consumed one per resources request; 200 when empty
    // Body sent with any status other than 200. The tests expect the gate's error message to be
    // this text.
    QByteArray failureBody = "请先登录";

    Service()
    {
        // The handler runs for every request. It answers sign-in with the cookie, answers download
        // with ok, and treats every other path as a search.
        server.SetHandler([this](const StandInRequest& request) {
            if (request.Path() == QLatin1String("/signin")) {
                StandInReply reply = TextReply(200, "ok");
                reply.Headers.append(qMakePair(QByteArray("Set-Cookie"), QByteArray("session=s42; Path=/")));
                return reply;
            }
            if (request.Path() == QLatin1String("/download"))
                return TextReply(200, "ok");
            // With statuses {401}, the first search is refused and the repeat after sign-in gets
            // 200 and body.
            const int status = statuses.isEmpty() ? 200 : statuses.takeFirst();
            return status == 200 ? JsonReply(body) : TextReply(status, failureBody);
        });
    }
    // The service URL ends in exactly one slash, the same shape ReadNetCatSettings produces for
    // ServiceUrl.
    QString url() const { return server.Base() + QStringLiteral("/"); }
};

// Runs `action` on the modal list window as soon as it is shown.
void OnListWindow(std::function<void(TOrrinMarcForm*)> action)
{
    // Search and Choose show the list window modally and block until it closes. The action
    // therefore has to run from the event loop: a zero-delay timer fires inside the modal loop. If
    // no visible form exists yet, it queues itself again and keeps polling until one appears.
    QTimer::singleShot(0, [action] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* form = qobject_cast<TOrrinMarcForm*>(widget); form && form->isVisible()) {
                action(form);
                return;
            }
        }
        OnListWindow(action);
    });
}

} // namespace

// Data-driven slots check single parsing rules. The other slots run a TOrrinGate against a fresh
// Service. QTEST_MAIN gives a full QApplication because the list window is a widget.
class TestOrrinGate : public QObject
{
    Q_OBJECT
private slots:
    void resourceKeysFollowTheirRules_data();
    void resourceKeysFollowTheirRules();
    void typeCodeBoundaries();
    void unreadableAnswersAreErrors_data();
    void unreadableAnswersAreErrors();

    void valuesReachTheServiceIntact_data();
    void valuesReachTheServiceIntact();
    void blankValueSendsNothing();
    void oneHitIsTakenWithoutDownload();
    void closingTheListTakesNothing();
    void choosingFromTheListReportsTheChoice();
    void noResultSaysSo();
    void signInRepeatsOnce();
    void refusalsCarryTheServiceText();
    void unreachableServiceIsANetworkError();

    void listWindowShowsCappedRows();
    void listWindowChoosesByKeyClickAndLink();
    void settingsAreWrittenOnFirstUse();
};

void TestOrrinGate::resourceKeysFollowTheirRules_data()
{
    // clang-format off
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("expected");

    // Title parts 1, 2, 5 and 6 are trimmed and then joined with single spaces. The empty part 5
    // therefore leaves two spaces before 第2卷.
    QTest::newRow("title parts joined and trimmed")
        << QByteArray(R"({"i":"x","t":1,"1":" 物权法","2":"总则","5":"","6":"第2卷 "})") << "Title" << "物权法 总则  第2卷";
    QTest::newRow("no r gives <无>") << QByteArray(R"({"i":"x","t":1})") << "Responsibility" << "<无>";
    QTest::newRow("empty r gives <无>") << QByteArray(R"({"i":"x","t":1,"r":[]})") << "Responsibility" << "<无>";
    QTest::newRow("relator right after the name")
        << QByteArray(R"({"i":"x","t":1,"r":[{"a":"王利明","4":["著"]}]})") << "Responsibility" << "王利明著";
    // Relator terms follow the name with no space and are joined by ", ". People are joined by ";
    // ", names are trimmed, and an empty term list adds nothing after the name.
    QTest::newRow("several people and terms")
        << QByteArray(R"({"i":"x","t":1,"r":[{"a":"王利明","4":["主编","著"]},{"a":" 张三","4":[]}]})")
        << "Responsibility" << "王利明主编, 著; 张三";
    // A printing date (h) goes in parentheses after the publication dates (d).
    QTest::newRow("printing date in parentheses")
        << QByteArray(R"({"i":"x","t":1,"p":{"d":["2005"],"h":["2006重印"]}})") << "PublicationDate" << "2005 (2006重印)";
    QTest::newRow("dates joined without printing")
        << QByteArray(R"({"i":"x","t":1,"p":{"d":["2005","2006"]}})") << "PublicationDate" << "2005, 2006";
    QTest::newRow("publishers joined") << QByteArray(R"({"i":"x","t":1,"p":{"c":["甲社","乙社"]}})") << "Publisher"
                                       << "甲社, 乙社";
    QTest::newRow("places joined") << QByteArray(R"({"i":"x","t":1,"p":{"a":["北京","上海"]}})") << "PublicationPlace"
                                   << "北京, 上海";
    // Price is read from text and printed in shortest form, so 45.50 gives 45.5. Text that is not
    // a number gives 0 rather than an error.
    QTest::newRow("price text") << QByteArray(R"({"i":"x","t":1,"n":{"n":"7-5036","p":"45.50"}})") << "Price" << "45.5";
    QTest::newRow("price not a number") << QByteArray(R"({"i":"x","t":1,"n":{"p":"定价不详"}})") << "Price" << "0";
    QTest::newRow("standard number") << QByteArray(R"({"i":"x","t":1,"n":{"n":"7-5036-1234-9"}})") << "StandardNumber"
                                     << "7-5036-1234-9";
    QTest::newRow("identifier") << QByteArray(R"({"i":"abc-17","t":1})") << "URL" << "abc-17";
    QTest::newRow("series") << QByteArray(R"({"i":"x","t":1,"s":["法学丛书","民法"]})") << "Series" << "法学丛书, 民法";
    // Physical joins a and c with two spaces. The e value goes to Accompanying instead.
    QTest::newRow("physical parts") << QByteArray(R"({"i":"x","t":1,"y":{"a":["380页"],"c":["图"],"e":["光盘1片"]}})")
                                    << "Physical" << "380页  图";
    QTest::newRow("accompanying") << QByteArray(R"({"i":"x","t":1,"y":{"e":["光盘1片","地图"]}})") << "Accompanying"
                                  << "光盘1片, 地图";
    QTest::newRow("language") << QByteArray(R"({"i":"x","t":1,"l":{"a":["chi"],"e":["eng"]}})") << "Language"
                              << "chi  eng";
    // Only the first class number from key 1 is kept.
    QTest::newRow("first class number") << QByteArray(R"({"i":"x","t":1,"c":{"1":["D923.2","D90"]}})") << "ClassNumber"
                                        << "D923.2";
    QTest::newRow("subjects") << QByteArray(R"({"i":"x","t":1,"k":["物权法","研究"]})") << "Subjects" << "物权法 -- 研究";
    QTest::newRow("edition and summary") << QByteArray(R"({"i":"x","t":1,"e":"第2版","m":"论物权"})") << "Edition"
                                         << "第2版";
    // A text type code is read as a number. 71 is the lower edge of the range checked in
    // typeCodeBoundaries.
    QTest::newRow("type as text") << QByteArray(R"({"i":"x","t":"71"})") << "ResourceType" << "报纸";
    // clang-format on
}

void TestOrrinGate::resourceKeysFollowTheirRules()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, field);
    QFETCH(QString, expected);
    // The row's object is wrapped in an array because ParseResources requires an array; an object
    // at top level is a format error.
    const TResources resources = ParseResources('[' + json + ']');
    QCOMPARE(resources.size(), 1);
    const TResource& r = resources.first();
    const QHash<QString, QString> values = {{"Title", r.Title},
                                            {"Responsibility", r.Responsibility},
                                            {"PublicationDate", r.PublicationDate},
                                            {"Publisher", r.Publisher},
                                            {"PublicationPlace", r.PublicationPlace},
                                            {"Price", r.Price.toString()},
                                            {"URL", r.URL},
                                            {"StandardNumber", r.StandardNumber},
                                            {"Series", r.Series},
                                            {"Physical", r.Physical},
                                            {"Accompanying", r.Accompanying},
                                            {"Language", r.Language},
                                            {"ClassNumber", r.ClassNumber},
                                            {"Subjects", r.Subjects},
                                            {"Edition", r.Edition},
                                            {"ResourceType", r.ResourceType}};
    // A misspelt field name in a data row fails here, naming the field, instead of comparing
    // against an empty value.
    QVERIFY2(values.contains(field), qPrintable(field));
    QCOMPARE(values.value(field), expected);
}

void TestOrrinGate::typeCodeBoundaries()
{
    // The codes sit on both edges of each range: 51–70, 71–80, 81–100, 101–110 and 111–120, then
    // above 120. Every code of 50 or below, including 0 and negatives, maps to the same name as
    // 50.
    const QList<QPair<int, QString>> cases = {
        {50, "图书"},  {51, "期刊"},  {70, "期刊"},  {71, "报纸"},  {80, "报纸"},  {81, "电子资源"}, {100, "电子资源"},
        {101, "音频"}, {110, "音频"}, {111, "视频"}, {120, "视频"}, {121, "其他"}, {0, "图书"},      {-3, "图书"}};
    for (const auto& [code, name] : cases)
        QCOMPARE(ResourceTypeFromCode(code), name);
}

void TestOrrinGate::unreadableAnswersAreErrors_data()
{
    QTest::addColumn<QByteArray>("body");
    // Each body must raise ServiceFormatError. The answer must be an array of objects, and t must
    // be a whole number or text that reads as one.
    QTest::newRow("object instead of array") << QByteArray(R"({"i":"x","t":1})");
    QTest::newRow("not JSON") << QByteArray("<html>维护中</html>");
    QTest::newRow("element not an object") << QByteArray(R"([{"i":"x","t":1}, "x"])");
    QTest::newRow("type with a fraction") << QByteArray(R"([{"i":"x","t":5.5}])");
    QTest::newRow("type text not a number") << QByteArray(R"([{"i":"x","t":"五十"}])");
}

void TestOrrinGate::unreadableAnswersAreErrors()
{
    QFETCH(QByteArray, body);
    Service service;
    service.body = body;
    TOrrinGate gate(service.url());
    QVERIFY_THROWS_EXCEPTION(ServiceFormatError, gate.Resources(sfTitle, QStringLiteral("物权法")));
}

void TestOrrinGate::valuesReachTheServiceIntact_data()
{
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("value");
    // The value is sent exactly as typed: surrounding spaces are not trimmed, and reserved URL
    // characters must survive query encoding.
    QTest::newRow("spaces around a number are kept") << int(sfStandardNumber) << " 978-7-5036-1234-9 ";
    QTest::newRow("a title with spaces") << int(sfTitle) << "物权法 总则";
    QTest::newRow("ampersand, plus, percent, hash") << int(sfTitle) << "C++ & Qt 100% #1 =?";
}

void TestOrrinGate::valuesReachTheServiceIntact()
{
    QFETCH(int, field);
    QFETCH(QString, value);
    Service service;
    TOrrinGate gate(service.url());
    gate.Resources(TSearchField(field), value);
    const QList<StandInRequest> sent = service.server.RequestsTo("/resources");
    QCOMPARE(sent.size(), 1);
    // The field is sent as its enum number.
    QCOMPARE(sent[0].QueryValue("field"), QString::number(field));
    QCOMPARE(sent[0].QueryValue("value"), value);
    // Spaces travel as %20, never as a literal space or "+" that a server may read otherwise.
    QVERIFY(!sent[0].RawQueryValue("value").contains('+'));
    QVERIFY(!sent[0].Target.contains(' '));
    // Every request carries a fixed user-agent header.
    QCOMPARE(sent[0].Headers.value("user-agent"), QByteArray("Lazarus HTTP Client/1.0"));
}

void TestOrrinGate::blankValueSendsNothing()
{
    Service service;
    TOrrinGate gate(service.url());
    RecordingPresenter presenter;
    TResource resource;
    resource.Title = QStringLiteral("unchanged");
    // A value of only spaces counts as blank. Search shows an Info prompt that depends on the
    // field, returns false and leaves resource untouched. The empty-requests check below shows no
    // request is sent.
    QVERIFY(!gate.Search(sfStandardNumber, QStringLiteral("   "), resource));
    QVERIFY(!gate.Search(sfTitle, QString(), resource));
    QCOMPARE(presenter.textsOf(MessageKind::Info),
             QStringList({QStringLiteral("检索值不能为空，请输入或扫描 ISBN/ISSN 后重新检索。"),
                          QStringLiteral("检索值不能为空，请输入书刊名称后重新检索。")}));
    QCOMPARE(resource.Title, QStringLiteral("unchanged"));
    QVERIFY(service.server.Requests().isEmpty());
}

void TestOrrinGate::oneHitIsTakenWithoutDownload()
{
    Service service;
    service.body = OneBook;
    TOrrinGate gate(service.url());
    bool asked = false;
    // The chooser must not be consulted for a single hit. If it were, its empty answer would also
    // make Search return false.
    gate.SetChooser([&](const TResources&) {
        asked = true;
        return std::optional<int>();
    });
    TResource resource;
    QVERIFY(gate.Search(sfStandardNumber, QStringLiteral("9787503612349"), resource));
    QCOMPARE(resource.Title, QStringLiteral("物权法"));
    QVERIFY(!asked);
    QVERIFY(service.server.RequestsTo("/download").isEmpty());
}

void TestOrrinGate::closingTheListTakesNothing()
{
    Service service;
    TOrrinGate gate(service.url());
    // Closing the window counts as choosing nothing: Search returns false, resource stays empty
    // and no download is posted.
    OnListWindow([](TOrrinMarcForm* form) { form->close(); });
    TResource resource;
    QVERIFY(!gate.Search(sfTitle, QStringLiteral("法"), resource));
    QVERIFY(resource.Title.isEmpty());
    QVERIFY(service.server.RequestsTo("/download").isEmpty());
}

void TestOrrinGate::choosingFromTheListReportsTheChoice()
{
    Service service;
    TOrrinGate gate(service.url());
    OnListWindow([](TOrrinMarcForm* form) {
        // Row 1 is the periodical from TwoBooks, and Return on the current row chooses it.
        form->Grid()->selectRow(1);
        QTest::keyClick(form->Grid(), Qt::Key_Return);
    });
    TResource resource;
    QVERIFY(gate.Search(sfTitle, QStringLiteral("法"), resource));
    QCOMPARE(resource.Title, QStringLiteral("法学研究"));
    QCOMPARE(resource.ResourceType, QStringLiteral("期刊"));
    // Choosing from the list posts one form-encoded download carrying the chosen item's standard
    // number and title. A single hit posts none.
    const QList<StandInRequest> downloads = service.server.RequestsTo("/download");
    QCOMPARE(downloads.size(), 1);
    QCOMPARE(downloads[0].Method, QByteArray("POST"));
    QCOMPARE(downloads[0].Headers.value("content-type"), QByteArray("application/x-www-form-urlencoded"));
    QCOMPARE(downloads[0].FormValue("standardNumber"), QStringLiteral("1002-1965"));
    QCOMPARE(downloads[0].FormValue("title"), QStringLiteral("法学研究"));
}

void TestOrrinGate::noResultSaysSo()
{
    Service service;
    service.body = "[]";
    TOrrinGate gate(service.url());
    RecordingPresenter presenter;
    TResource resource;
    // The value is inserted with its surrounding spaces, so the message holds two spaces on each
    // side of it.
    QVERIFY(!gate.Search(sfTitle, QStringLiteral(" 无此书 "), resource));
    QCOMPARE(presenter.textsOf(MessageKind::Info),
             QStringList(QStringLiteral("未检索到  无此书  的信息，请手工录入。")));
}

void TestOrrinGate::signInRepeatsOnce()
{
    {
        Service service;
        // The first search gets 401. The gate signs in once and repeats the search, giving two
        // /resources requests in total.
        service.statuses = {401};
        service.body = OneBook;
        TOrrinGate gate(service.url());
        const TResources found = gate.Resources(sfTitle, QStringLiteral("物权法"));
        QCOMPARE(found.size(), 1);
        QCOMPARE(service.server.RequestsTo("/signin").size(), 1);
        const QList<StandInRequest> searches = service.server.RequestsTo("/resources");
        QCOMPARE(searches.size(), 2);
        // The repeat carries the session the sign-in gave.
        QVERIFY(searches[1].Headers.value("cookie").contains("session=s42"));
    }
    {
        Service service;
        // Two 401s in a row: there is still only one sign-in, and the second refusal's body
        // becomes the error message.
        service.statuses = {401, 401};
        service.failureBody = "登录已失效";
        TOrrinGate gate(service.url());
        try {
            gate.Resources(sfTitle, QStringLiteral("物权法"));
            QFAIL("a second 401 must fail");
        } catch (const AppError& error) {
            QCOMPARE(error.message(), QStringLiteral("登录已失效"));
        }
        QCOMPARE(service.server.RequestsTo("/signin").size(), 1);
        QCOMPARE(service.server.RequestsTo("/resources").size(), 2);
    }
}

void TestOrrinGate::refusalsCarryTheServiceText()
{
    Service service;
    // A 500 does not trigger sign-in, and its body becomes the message. The queued 503 is left for
    // the next call below.
    service.statuses = {500, 503};
    service.failureBody = "服务暂停，请稍后再试";
    TOrrinGate gate(service.url());
    TResource resource;
    try {
        gate.Search(sfTitle, QStringLiteral("物权法"), resource);
        QFAIL("a 500 answer must fail");
    } catch (const AppError& error) {
        QCOMPARE(error.message(), QStringLiteral("服务暂停，请稍后再试"));
    }
    QVERIFY(service.server.RequestsTo("/signin").isEmpty());
    // An empty refusal still says something.
    service.failureBody.clear();
    // The 503 with an empty body must still raise AppError.
    QVERIFY_THROWS_EXCEPTION(AppError, gate.Resources(sfTitle, QStringLiteral("x")));
    // The pointer is back whatever happened.
    QVERIFY(QGuiApplication::overrideCursor() == nullptr);
}

void TestOrrinGate::unreachableServiceIsANetworkError()
{
    // Listening on port 0 picks a free port. Closing it right away leaves a port with nothing
    // listening, so the connection fails.
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost, 0);
    const quint16 port = closed.serverPort();
    closed.close();
    TOrrinGate gate(QStringLiteral("http://127.0.0.1:%1/").arg(port));
    QVERIFY_THROWS_EXCEPTION(NetworkError, gate.Resources(sfTitle, QStringLiteral("物权法")));

    // A server that accepts but never answers runs into the time-out.
    QTcpServer silent;
    silent.listen(QHostAddress::LocalHost, 0);
    TOrrinGate slow(QStringLiteral("http://127.0.0.1:%1/").arg(silent.serverPort()));
    // The silent server accepts the connection but never replies, so only the time-out can end the
    // call. A short one keeps the test fast.
    slow.SetTimeout(300);
    QVERIFY_THROWS_EXCEPTION(NetworkError, slow.Resources(sfTitle, QStringLiteral("物权法")));
}

void TestOrrinGate::listWindowShowsCappedRows()
{
    TResource longOne;
    // Every field exceeds its column cap. Title 700 is cut to 600, responsibility 150 to 100,
    // publisher 70 within the 60-character publication column, and class number 30 to 20.
    longOne.Title = QString(700, QChar(u'书'));
    longOne.ResourceType = QStringLiteral("图书");
    longOne.Responsibility = QString(150, QChar(u'著'));
    longOne.Publisher = QString(70, QChar(u'社'));
    longOne.PublicationDate = QStringLiteral("2005");
    longOne.PublicationPlace = QStringLiteral("北京");
    longOne.Price = *TAmount::fromDecimal(u"45.5");
    longOne.ClassNumber = QString(30, QChar(u'D'));
    TResource plain;
    plain.Title = QStringLiteral("物权法");
    plain.Publisher = QStringLiteral("法律出版社");

    TOrrinMarcForm form;
    form.Load({longOne, plain});
    QTableWidget* grid = form.Grid();
    QCOMPARE(grid->rowCount(), 2);
    QCOMPARE(grid->item(0, TOrrinMarcForm::colTitle)->text().size(), 600);
    QCOMPARE(grid->item(0, TOrrinMarcForm::colResponsibility)->text().size(), 100);
    QCOMPARE(grid->item(0, TOrrinMarcForm::colPublication)->text().size(), 60);
    QCOMPARE(grid->item(0, TOrrinMarcForm::colClass)->text().size(), 20);
    QCOMPARE(grid->item(0, TOrrinMarcForm::colPrice)->text(), QStringLiteral("45.5"));
    // A row with only a publisher shows just the publisher in the publication column.
    QCOMPARE(grid->item(1, TOrrinMarcForm::colPublication)->text(), QStringLiteral("法律出版社"));
    QCOMPARE(grid->item(1, TOrrinMarcForm::colDownload)->text(), QStringLiteral("下载"));
    // The index column stays hidden and the first row starts as the current row.
    QVERIFY(grid->isColumnHidden(TOrrinMarcForm::colIndex));
    QCOMPARE(grid->currentRow(), 0);
    QCOMPARE(form.StatusLine()->text(), QStringLiteral(" 共检索到 2 条数据，选中后，鼠标双击或键盘回车可下载。"));
    QCOMPARE(form.windowTitle(), QStringLiteral("书目检索"));
    // The window is built without a minimise button.
    QVERIFY(!(form.windowFlags() & Qt::WindowMinimizeButtonHint));
}

void TestOrrinGate::listWindowChoosesByKeyClickAndLink()
{
    // Three default resources titled 书0, 书1 and 书2. Choose returns the index of the chosen row, or
    // nothing if none was chosen.
    TResources three(3);
    for (int i = 0; i < 3; ++i)
        three[i].Title = QStringLiteral("书%1").arg(i);
    TOrrinMarcForm form;

    // Enter on the initially current row 0 chooses index 0. Return and Enter both count.
    OnListWindow([](TOrrinMarcForm* f) { QTest::keyClick(f->Grid(), Qt::Key_Enter); });
    QCOMPARE(form.Choose(three), std::optional<int>(0));

    OnListWindow([](TOrrinMarcForm* f) {
        QTableWidget* grid = f->Grid();
        const QRect cell = grid->visualRect(grid->model()->index(2, TOrrinMarcForm::colTitle));
        // A click followed by a double-click on row 2's title chooses 2.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    });
    QCOMPARE(form.Choose(three), std::optional<int>(2));

    OnListWindow([](TOrrinMarcForm* f) {
        QTableWidget* grid = f->Grid();
        const QRect link = grid->visualRect(grid->model()->index(1, TOrrinMarcForm::colDownload));
        // A single click on the download column of row 1 chooses it at once, without a
        // double-click.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, link.center());
    });
    QCOMPARE(form.Choose(three), std::optional<int>(1));

    // A single click elsewhere only selects; the close box takes nothing.
    OnListWindow([](TOrrinMarcForm* f) {
        QTableWidget* grid = f->Grid();
        const QRect cell = grid->visualRect(grid->model()->index(1, TOrrinMarcForm::colTitle));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        // The window is still open after a plain click on the title, which shows that the click
        // alone chose nothing.
        QVERIFY(f->isVisible());
        f->close();
    });
    QCOMPARE(form.Choose(three), std::optional<int>());
}

void TestOrrinGate::settingsAreWrittenOnFirstUse()
{
    QTemporaryDir folder;
    // The config path ends with a separator. The temporary folder is empty, so no NetCat values
    // exist yet.
    TConfigManager config(folder.path() + u'/');
    // With nothing stored, the reader returns the defaults and also writes them to the config, as
    // the reads below confirm.
    const TNetCatSettings first = ReadNetCatSettings(config, false);
    QCOMPARE(first.ServiceUrl, DefaultServiceUrl);
    QCOMPARE(config.ReadString("NetCat", "ServiceUrl", {}), DefaultServiceUrl);
    QCOMPARE(config.ReadString("NetCat", "ServerA", {}), DefaultServerA);
    QCOMPARE(config.ReadString("NetCat", "ServerB", {}), DefaultServerB);

    // Written values are kept; the service URL always ends in one slash, the OPACs in none.
    config.WriteString("NetCat", "ServiceUrl", "http://cat.example.org:8001/api");
    config.WriteString("NetCat", "ServerA", "http://opac.example.org:8080//");
    // Proxy host, port, user and password. Only the port is compared afterwards.
    config.WriteProxyInfo({"proxy.example.org", 3128, "u", "p"});
    const TNetCatSettings kept = ReadNetCatSettings(config, false);
    // ServiceUrl gains exactly one trailing slash, and ServerA loses both of its trailing slashes.
    QCOMPARE(kept.ServiceUrl, QStringLiteral("http://cat.example.org:8001/api/"));
    QCOMPARE(kept.ServerA, QStringLiteral("http://opac.example.org:8080"));
    QCOMPARE(kept.Proxy.Port, 3128);
    // -debug: the same service on this machine, port 8001.
    QCOMPARE(ReadNetCatSettings(config, true).ServiceUrl, QStringLiteral("http://127.0.0.1:8001/api/"));
    config.WriteString("NetCat", "ServiceUrl", "http://cat.example.org:9000/");
    QCOMPARE(ReadNetCatSettings(config, true).ServiceUrl, QStringLiteral("http://127.0.0.1:8001/"));
}

QTEST_MAIN(TestOrrinGate)
#include "tst_orringate.moc"
