/*
 * Tests the local catalogue. TSQLServerSpider searches a BookInfo table, and the browser form
 * takes a row chosen from local results. FillBookFromResource and ApplyLookupResult write a
 * resource into a Book data set, and class names are looked up. TBookOnlineLookup picks a search
 * source by field and switch. LocalCatalogue gives each test a database of its own, a SQLite file
 * or a postgres database. Tests create the table and rows, then build the spider on its connection
 * string and check messages through a RecordingPresenter.
 */
#include "RecordingPresenter.h"
#include "TestDatabase.h"

#include "netcat/BookLookup.h"
#include "netcat/CatalogBrowser.h"
#include "netcat/CatalogSpider.h"

#include "foundation/Configs.h"
#include "foundation/DataSet.h"
#include "foundation/Database.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Columns of the BookInfo table; CreateTable adds an integer id in front and makes each of these
// VARCHAR(500).
const QStringList BookInfoColumns = {"ISBN",     "IsbnNo",     "Title",       "OtherTitle", "Fjtitle",
                                     "Fctitle",  "Author",     "Publisher",   "Pubdate",    "PubPlace",
                                     "Price",    "Page",       "BindingMode", "ClassCode",  "Size",
                                     "Language", "SeriesName", "Abstract",    "Keywords"};

// The local catalogue database beside the library's: a file on the file engine, a second
// database on the test server otherwise.
class LocalCatalogue
{
public:
    // The postgres name joins the process id and a per-process counter, so parallel test runs and
    // several catalogues in one run each get a distinct database.
    LocalCatalogue()
    {
        if (testEngine() == QLatin1String("postgres")) {
            m_name = QStringLiteral("tempdbs_%1_%2").arg(QCoreApplication::applicationPid()).arg(++s_counter);
            Database::open(testServerConnection())->exec(QStringLiteral("CREATE DATABASE ") + m_name);
            m_connectionString = testServerConnection(m_name);
        } else {
            // On SQLite the file lies in the temporary folder, and CreateIfMissing below creates
            // it on first open.
            m_connectionString = QStringLiteral("Provider = SQLite; Data Source = %1/tempdbs.db").arg(m_folder.path());
        }
        m_database = Database::open(m_connectionString, Database::OpenMode::CreateIfMissing);
    }
    ~LocalCatalogue()
    {
        // The catalogue's own connection is closed before the drop. WITH (FORCE) also ends any
        // other sessions still attached, so the drop does not fail on them.
        m_database.reset();
        if (!m_name.isEmpty())
            Database::open(testServerConnection())
                ->exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_name));
    }

    void CreateTable()
    {
        QStringList columns = {QStringLiteral("id INTEGER PRIMARY KEY")};
        for (const QString& column : BookInfoColumns)
            columns.append(column + QStringLiteral(" VARCHAR(500)"));
        m_database->exec(QStringLiteral("CREATE TABLE BookInfo (%1)").arg(columns.join(QStringLiteral(", "))));
    }
    // Ids count up from 1 in insertion order. Hash order is unspecified, but names and values are
    // appended in the same pass, so each value stays bound to its column.
    void Add(const QHash<QString, QString>& values)
    {
        QStringList names = {QStringLiteral("id")};
        QVariantList bound = {++m_id};
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            names.append(it.key());
            bound.append(it.value());
        }
        // One placeholder per column: three columns give "?, ?, ?".
        m_database->execBound(QStringLiteral("INSERT INTO BookInfo (%1) VALUES (%2)")
                                  .arg(names.join(QStringLiteral(", ")), QStringList(names.size(), "?").join(", ")),
                              bound);
    }
    const QString& connectionString() const { return m_connectionString; }

private:
    static inline int s_counter = 0;
    QTemporaryDir m_folder;
    QString m_name;
    QString m_connectionString;
    std::unique_ptr<Database> m_database;
    int m_id = 0;
};

// Four rows: id 1 fills every column, and ids 2 to 4 test prices written with a currency sign, as
// text with no number, and with a lowercase currency code. Ids 3 and 4 also carry an underscore
// and a quote in their titles. rowsBecomeFullResources checks these prices become 30.5, 0 and 12.
void AddSampleBooks(LocalCatalogue& catalogue)
{
    catalogue.Add({{"IsbnNo", "9787503612343"},
                   {"Title", "物权法"},
                   {"OtherTitle", "理论与实务"},
                   {"Fjtitle", ""},
                   {"Fctitle", "第2卷 "},
                   {"Author", "王利明著"},
                   {"Publisher", "法律出版社"},
                   {"Pubdate", "2005"},
                   {"PubPlace", "北京"},
                   {"Price", "CNY45.00"},
                   {"Page", "380页"},
                   {"Size", "26cm"},
                   {"BindingMode", "平装"},
                   {"ClassCode", "D923.2"},
                   {"Language", "chi"},
                   {"SeriesName", "法学丛书"},
                   {"Abstract", "论物权。"},
                   {"Keywords", "物权法-研究"}});
    catalogue.Add({{"IsbnNo", "9787100000000"}, {"Title", "物权法总论"}, {"Price", "￥30.5"}, {"Size", "21cm"}});
    catalogue.Add({{"IsbnNo", "1"}, {"Title", "物权_法"}, {"Price", "价格不详"}});
    catalogue.Add({{"IsbnNo", "2"}, {"Title", "O'Brien 文集"}, {"Price", "cny 12"}});
}

// Runs `action` on the visible browser once it has rows (or gave up waiting for them).
void OnBrowser(std::function<void(TCatalogBrowserForm*)> action, int tries = 0)
{
    // A singleShot callback runs only while an event loop spins, here the one inside form.Search.
    // The first try is immediate and later ones come every 10 ms. After more than 50 tries the
    // action runs even on an empty grid, but only once a visible form exists.
    QTimer::singleShot(tries == 0 ? 0 : 10, [action, tries] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* form = qobject_cast<TCatalogBrowserForm*>(widget);
            if (form && form->isVisible() && (form->Grid()->rowCount() > 0 || tries > 50)) {
                action(form);
                return;
            }
        }
        // Each retry schedules a new timer rather than calling itself directly, so the stack does
        // not grow.
        OnBrowser(action, tries + 1);
    });
}

} // namespace

class TestLocalCatalog : public QObject
{
    Q_OBJECT
private slots:
    void searchesMatchTypedTextLiterally_data();
    void searchesMatchTypedTextLiterally();
    void rowsBecomeFullResources();
    void titleSearchStopsAtFifty();
    void failureIsReportedOnceAndRecovers();
    void browserTakesTheSearchResultOfALocalRow();

    void fillKeepsIsbnAndLeavesZeroPriceEmpty();
    void classNameTakesTheMostSpecificClass_data();
    void classNameTakesTheMostSpecificClass();
    void sourceFollowsTheSwitchAndField();
};

void TestLocalCatalog::searchesMatchTypedTextLiterally_data()
{
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QStringList>("titles");
    // Titles join Title, OtherTitle, Fjtitle and the trimmed Fctitle with single spaces. The empty
    // Fjtitle leaves the double space in "理论与实务  第2卷", and the trailing space of "第2卷 " is
    // dropped.
    QTest::newRow("title prefix") << int(sfTitle) << "物权法" << QStringList {"物权法 理论与实务  第2卷", "物权法总论"};
    QTest::newRow("underscore is literal") << int(sfTitle) << "物权_" << QStringList {"物权_法"};
    // The percent sign is matched as text, not as a wildcard, so it finds nothing although every
    // title would match a wildcard.
    QTest::newRow("percent is literal") << int(sfTitle) << "%" << QStringList {};
    QTest::newRow("quote in the title") << int(sfTitle) << "O'Brien" << QStringList {"O'Brien 文集"};
    // The ISBN-10 is turned into the stored ISBN-13. 978 is prefixed to 750361234, and the
    // weighted digit sum 107 gives the check digit 10 − 7 = 3, hence 9787503612343.
    QTest::newRow("ISBN-10 normalised") << int(sfStandardNumber) << "7-5036-1234-7"
                                        << QStringList {"物权法 理论与实务  第2卷"};
    QTest::newRow("blank value") << int(sfTitle) << "   " << QStringList {};
}

void TestLocalCatalog::searchesMatchTypedTextLiterally()
{
    QFETCH(int, field);
    QFETCH(QString, value);
    QFETCH(QStringList, titles);
    LocalCatalogue catalogue;
    catalogue.CreateTable();
    AddSampleBooks(catalogue);
    TSQLServerSpider spider(catalogue.connectionString());
    RecordingPresenter presenter;
    QStringList found;
    for (const TResource& resource : spider.Search(TSearchField(field), value))
        found.append(resource.Title);
    found.sort();
    QCOMPARE(found, titles);
    // Searches that find nothing, blank input included, report no messages.
    QVERIFY(presenter.messages.isEmpty());
}

void TestLocalCatalog::rowsBecomeFullResources()
{
    LocalCatalogue catalogue;
    catalogue.CreateTable();
    AddSampleBooks(catalogue);
    TSQLServerSpider spider(catalogue.connectionString());
    TResources all;
    for (const QString& title : {QStringLiteral("物权法"), QStringLiteral("O'Brien")})
        all += spider.Search(sfTitle, title);
    std::sort(all.begin(), all.end(), [](const TResource& a, const TResource& b) { return a.Title < b.Title; });
    QCOMPARE(all.size(), 3);
    // Picks whichever of the last two sorted titles has a space right after the title word. The
    // test therefore does not rest on how the Chinese characters compare with the space.
    const TResource& full = all[2].Title.startsWith(u"物权法 ") ? all[2] : all[1];
    QCOMPARE(full.Title, QStringLiteral("物权法 理论与实务  第2卷"));
    QCOMPARE(full.StandardNumber, QStringLiteral("9787503612343"));
    QCOMPARE(full.ResourceType, QStringLiteral("图书"));
    QCOMPARE(full.Responsibility, QStringLiteral("王利明著"));
    QCOMPARE(full.Publisher, QStringLiteral("法律出版社"));
    QCOMPARE(full.PublicationPlace, QStringLiteral("北京"));
    QCOMPARE(full.PublicationDate, QStringLiteral("2005"));
    // Physical joins Page and Size with a space, and Edition is filled from BindingMode.
    QCOMPARE(full.Physical, QStringLiteral("380页 26cm"));
    QCOMPARE(full.Edition, QStringLiteral("平装"));
    QCOMPARE(full.ClassNumber, QStringLiteral("D923.2"));
    QCOMPARE(full.Series, QStringLiteral("法学丛书"));
    QCOMPARE(full.Summary, QStringLiteral("论物权。"));
    QCOMPARE(full.Subjects, QStringLiteral("物权法-研究"));
    QCOMPARE(full.Language, QStringLiteral("chi"));
    // "CNY45.00" loses its currency text, and the amount prints without trailing zeros.
    QCOMPARE(full.Price.toString(), QStringLiteral("45"));

    const QList<QPair<QString, QString>> prices = {{"物权法总论", "30.5"}, {"物权_法", "0"}, {"O'Brien", "12"}};
    for (const auto& [title, price] : prices) {
        const TResources found = spider.Search(sfTitle, title);
        QCOMPARE(found.size(), 1);
        QCOMPARE(found[0].Price.toString(), price);
        // URL holds the row's position in the result list as text, not its id: the single result
        // is "0", although its id is 2.
        QCOMPARE(found[0].URL, QStringLiteral("0"));
    }
    const TResources two = spider.Search(sfTitle, QStringLiteral("物权法"));
    QCOMPARE(two[1].URL, QStringLiteral("1"));
    // Its downloads are no downloads: the list already holds everything.
    const TResource item = spider.GetItem(QStringLiteral("1"));
    QVERIFY(item.Title.isEmpty());
    QCOMPARE(item.URL, QStringLiteral("1"));
}

void TestLocalCatalog::titleSearchStopsAtFifty()
{
    LocalCatalogue catalogue;
    catalogue.CreateTable();
    for (int i = 0; i < 60; ++i)
        catalogue.Add({{"Title", QStringLiteral("丛书%1").arg(i)}});
    TSQLServerSpider spider(catalogue.connectionString());
    QCOMPARE(spider.Search(sfTitle, QStringLiteral("丛书")).size(), 50);
}

void TestLocalCatalog::failureIsReportedOnceAndRecovers()
{
    // The first search fails for want of a table and reports one error. After the table is
    // created, the same spider finds two rows and adds no message. An unreachable SQLite path then
    // adds a second error.
    LocalCatalogue catalogue; // no BookInfo table yet
    TSQLServerSpider spider(catalogue.connectionString());
    RecordingPresenter presenter;
    QVERIFY(spider.Search(sfTitle, QStringLiteral("物权法")).isEmpty());
    QCOMPARE(presenter.textsOf(MessageKind::Error), QStringList(QStringLiteral("连接服务器失败。")));

    catalogue.CreateTable();
    AddSampleBooks(catalogue);
    QCOMPARE(spider.Search(sfTitle, QStringLiteral("物权法")).size(), 2);
    QCOMPARE(presenter.messages.size(), 1);

    TSQLServerSpider nowhere(QStringLiteral("Provider = SQLite; Data Source = /nonexistent/folder/tempdbs.db"));
    QVERIFY(nowhere.Search(sfTitle, QStringLiteral("x")).isEmpty());
    QCOMPARE(presenter.textsOf(MessageKind::Error).size(), 2);
}

void TestLocalCatalog::browserTakesTheSearchResultOfALocalRow()
{
    LocalCatalogue catalogue;
    catalogue.CreateTable();
    AddSampleBooks(catalogue);
    QTemporaryDir folder;
    TConfigManager config(folder.path() + u'/');
    // Enables the local server and selects list index 2, which the form shows as server D. Both
    // network servers point at port 9 on the local host, so only the local catalogue can answer.
    config.WriteBoolean(QStringLiteral("UI"), QStringLiteral("EnableLocalCatalogServer"), true);
    config.WriteInteger(QStringLiteral("UI"), QStringLiteral("CatalogServer"), 2);
    TNetCatSettings settings;
    settings.ServerA = settings.ServerB = QStringLiteral("http://127.0.0.1:9");
    TCatalogBrowserForm form(config, settings, catalogue.connectionString());
    QCOMPARE(form.ServerList()->currentText(), QStringLiteral("服务器 D"));

    QString chosenTitle;
    // Chooses the second grid row and presses Enter, recording the title the grid shows so it can
    // be compared with the returned resource.
    OnBrowser([&chosenTitle](TCatalogBrowserForm* f) {
        f->Grid()->selectRow(1);
        chosenTitle = f->Grid()->item(1, TCatalogBrowserForm::colTitle)->text();
        QTest::keyClick(f->Grid(), Qt::Key_Enter);
    });
    TResource resource;
    QVERIFY(form.Search(sfTitle, QStringLiteral("物权法"), resource));
    // The returned resource must equal entry 1 of SearchResult, so grid rows and result entries
    // line up by index.
    QCOMPARE(resource, form.SearchResult().at(1));
    QCOMPARE(resource.Title, chosenTitle);
    QVERIFY(!resource.Price.isZero());
}

void TestLocalCatalog::fillKeepsIsbnAndLeavesZeroPriceEmpty()
{
    auto test = TestDatabase::create();
    DataSet book(QStringLiteral("Book"), [&test]() -> Database& { return test->db(); });
    book.setSQL(QStringLiteral("SELECT * FROM Books_view"));
    book.setUpdateTable(QStringLiteral("Books_tab"), QStringLiteral("BookID"));
    // The condition 1=0 opens the data set with no rows, so append starts a new record on an empty
    // set.
    book.openWhere(QStringLiteral("1=0"));
    book.append();
    // Memo is preset because the fill must leave it alone. The 9.5 price is preset because a zero
    // resource price must clear it.
    book.fieldByName(QStringLiteral("Memo")).setValue(QStringLiteral("保留"));
    book.fieldByName(QStringLiteral("BookPrice")).setValue(9.5);

    TResource resource;
    // 120 characters are cut to the 100 the BookName column holds.
    resource.Title = QString(120, QChar(u'长')); // longer than the column
    resource.Responsibility = QStringLiteral("王利明著");
    resource.StandardNumber = QStringLiteral("9787503612343");
    resource.ResourceType = QStringLiteral("图书");
    resource.ClassNumber = QStringLiteral("D923.2");
    resource.Summary = QStringLiteral("论物权。");
    resource.Subjects = QStringLiteral("物权法");
    FillBookFromResource(book, resource);
    QCOMPARE(book.fieldByName(QStringLiteral("BookName")).asString().size(), 100);
    QCOMPARE(book.fieldByName(QStringLiteral("ISBNISSN")).asString(), QStringLiteral("9787503612343"));
    QVERIFY(book.fieldByName(QStringLiteral("BookPrice")).isNull());
    QCOMPARE(book.fieldByName(QStringLiteral("ContentIntro")).asString(), QStringLiteral("论物权。"));
    QCOMPARE(book.fieldByName(QStringLiteral("Keywords")).asString(), QStringLiteral("物权法"));
    QCOMPARE(book.fieldByName(QStringLiteral("Memo")).asString(), QStringLiteral("保留"));

    // A second record: the typed ISBN stays, a positive price is taken, fields it lacks are emptied.
    TResource other;
    // A second fill on the same record keeps the ISBN already stored, although this resource
    // carries an ISBN-10. It takes the positive price and empties Author and CateCode, which this
    // resource lacks.
    other.Title = QStringLiteral("物权法");
    other.StandardNumber = QStringLiteral("7-5036-1234-7");
    other.Price = *TAmount::fromDecimal(u"45.5");
    FillBookFromResource(book, other);
    QCOMPARE(book.fieldByName(QStringLiteral("ISBNISSN")).asString(), QStringLiteral("9787503612343"));
    QCOMPARE(book.fieldByName(QStringLiteral("BookPrice")).asFloat(), 45.5);
    QVERIFY(book.fieldByName(QStringLiteral("Author")).asString().isEmpty());
    QVERIFY(book.fieldByName(QStringLiteral("CateCode")).asString().isEmpty());
    // A negative price clears the field just as a zero price does.
    other.Price = *TAmount::fromDecimal(u"-1");
    FillBookFromResource(book, other);
    QVERIFY(book.fieldByName(QStringLiteral("BookPrice")).isNull());

    // The filled title posts.
    book.fieldByName(QStringLiteral("Author")).setValue(QStringLiteral("王利明"));
    book.fieldByName(QStringLiteral("BookType")).setValue(QStringLiteral("图书"));
    book.post();
    // The post stores the BookName from the second fill.
    QCOMPARE(test->db().scalar(QStringLiteral("SELECT BookName FROM Books_tab")).toString(), QStringLiteral("物权法"));
}

void TestLocalCatalog::classNameTakesTheMostSpecificClass_data()
{
    // clang-format off
    QTest::addColumn<QStringList>("classes"); // code=name
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("name");
    // Entries are code=name. The lookup tries the whole number first, then the part before the
    // last dot, or, when there is no dot, the part before the last dash, and finally the first
    // letter.
    const QStringList all = {"I=文学", "I247=小说", "I247.5=新体长篇", "TP3-05=计算机参考", "TP3=计算技术"};
    QTest::newRow("whole number") << all << "I247.5" << "新体长篇";
    QTest::newRow("prefix before the last dot") << QStringList{"I=文学", "I247=小说"} << "I247.5" << "小说";
    QTest::newRow("first letter") << QStringList{"I=文学"} << "I247.5" << "文学";
    QTest::newRow("prefix before the last dash") << QStringList{"TP=工业技术", "TP3=计算技术"} << "TP3-05" << "计算技术";
    // D9-2.1 cuts at its last dot to "D9-2", which is unknown. The dash is not tried after that,
    // so D9 is skipped and the first letter D gives the name.
    QTest::newRow("dot wins over dash") << QStringList{"D9=错", "D=法律"} << "D9-2.1" << "法律";
    QTest::newRow("no separator: whole, empty, first letter") << QStringList{"D=法律"} << "D923" << "法律";
    QTest::newRow("nothing known") << QStringList{"K=历史"} << "I247.5" << "";
    // "I'2" is unknown and the first letter finds I. The quote in the number does not break the
    // query.
    QTest::newRow("quote in the number") << QStringList{"I=文学"} << "I'2.5" << "文学";
    // clang-format on
}

void TestLocalCatalog::classNameTakesTheMostSpecificClass()
{
    QFETCH(QStringList, classes);
    QFETCH(QString, number);
    QFETCH(QString, name);
    auto test = TestDatabase::create();
    // Emptying the class table first means only the row's entries can match.
    test->db().exec(QStringLiteral("DELETE FROM BookCate_tab"));
    for (const QString& entry : classes) {
        const QStringList parts = entry.split(u'=');
        test->db().execBound(QStringLiteral("INSERT INTO BookCate_tab (BookCateCode, BookCateName) VALUES (?, ?)"),
                             {parts[0], parts[1]});
    }
    QCOMPARE(LookupCateName(test->db(), number), name);

    DataSet book(QStringLiteral("Book"), [&test]() -> Database& { return test->db(); });
    book.setSQL(QStringLiteral("SELECT * FROM Books_view"));
    book.setUpdateTable(QStringLiteral("Books_tab"), QStringLiteral("BookID"));
    book.openWhere(QStringLiteral("1=0"));
    book.append();
    // The stale name is preset to show it is overwritten even by an empty result, as in the row
    // where nothing is known.
    book.fieldByName(QStringLiteral("CateName")).setValue(QStringLiteral("旧名"));
    TResource resource;
    resource.ClassNumber = number;
    ApplyLookupResult(book, test->db(), resource);
    QCOMPARE(book.fieldByName(QStringLiteral("CateName")).asString(), name);
    // Without a class number the name is left alone.
    book.fieldByName(QStringLiteral("CateName")).setValue(QStringLiteral("旧名"));
    ApplyLookupResult(book, test->db(), TResource());
    QCOMPARE(book.fieldByName(QStringLiteral("CateName")).asString(), QStringLiteral("旧名"));
}

void TestLocalCatalog::sourceFollowsTheSwitchAndField()
{
    QStringList calls;
    TBookOnlineLookup lookup;
    // The gate search succeeds and the browser search fails, so each result of Search shows which
    // source ran. A standard number goes to the gate while OrrinGateSearch is on, and a title goes
    // to the browser. With the switch off, a standard number goes to the browser as well.
    lookup.GateSearch = [&calls](TSearchField field, const QString& value, TResource&) {
        calls.append(QStringLiteral("gate %1 %2").arg(int(field)).arg(value));
        return true;
    };
    lookup.BrowserSearch = [&calls](TSearchField field, const QString& value, TResource&) {
        calls.append(QStringLiteral("browser %1 %2").arg(int(field)).arg(value));
        return false;
    };
    TResource resource;
    QVERIFY(lookup.Search(sfStandardNumber, QStringLiteral("978"), resource));
    QVERIFY(!lookup.Search(sfTitle, QStringLiteral("物权法"), resource));
    lookup.OrrinGateSearch = false;
    lookup.Search(sfStandardNumber, QStringLiteral("978"), resource);
    // Fields print as integers: sfStandardNumber is 0 and sfTitle is 1.
    QCOMPARE(calls, QStringList({"gate 0 978", "browser 1 物权法", "browser 0 978"}));

    QTemporaryDir folder;
    TConfigManager config(folder.path() + u'/');
    // On a fresh configuration the automatic lookup reads as enabled, and it reads as disabled
    // once false is written.
    QVERIFY(ReadAutoLookup(config));
    WriteAutoLookup(config, false);
    QVERIFY(!ReadAutoLookup(config));
}

QTEST_MAIN(TestLocalCatalog)
#include "tst_localcatalog.moc"
