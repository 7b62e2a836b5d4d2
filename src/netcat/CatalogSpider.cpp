/*
 * Catalogue sources that turn a search into a list of TResource and a chosen row into a full
 * record. TAlephSpider talks to a web catalogue over HTTP: it keeps a session URL fresh, searches
 * through it, reads brief records from result table cells, and turns a full-record page into MARC
 * lines. TSQLServerSpider queries a BookInfo table over a connection opened on first use, and
 * gives each row its position as the URL. TDBSpider's GetItem returns only that URL.
 */
#include "netcat/CatalogSpider.h"

#include "netcat/HtmlParser.h"
#include "netcat/Marc.h"
#include "netcat/MarcParser.h"

#include "foundation/Database.h"
#include "foundation/Messages.h"

#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUrl>

namespace {

// Restores the parser's INPUT rule however the parse ends.
class QuoteBlindOff
{
public:
    // Holds QuoteBlindInputTags false while in scope and sets it back to true on any exit,
    // including a throwing parse.
    QuoteBlindOff() { QuoteBlindInputTags = false; }
    ~QuoteBlindOff() { QuoteBlindInputTags = true; }
};

// Replaces only the first case-insensitive match. Text without a match comes back unchanged.
QString ReplaceFirst(QString text, const QString& from, const QString& to)
{
    const qsizetype at = text.indexOf(from, 0, Qt::CaseInsensitive);
    if (at >= 0)
        text.replace(at, from.size(), to);
    return text;
}

// A missing or NULL column reads as an empty string.
QString Field(const QSqlRecord& record, const char* name)
{
    return record.value(QLatin1String(name)).toString();
}

} // namespace

TAlephSpider::TAlephSpider(QString host, QString base, QString titleFindCode, const TProxyInfo& proxy)
    : m_host(std::move(host))
    , m_base(std::move(base))
    , m_titleFindCode(std::move(titleFindCode))
    , m_http(AlephUserAgent, 30000)
{
    // Trailing slashes are dropped because every path is appended as "/F/..." or "/".
    while (m_host.endsWith(u'/'))
        m_host.chop(1);
    m_http.SetProxy(proxy);
}

// Any failure, including a non-200 status or an unconfirmed body without a closing html tag, drops
// the connection before rethrowing. The next request then starts on a fresh connection.
QString TAlephSpider::GetPage(const QString& url)
{
    try {
        const HttpReply reply = m_http.Get(QUrl(url));
        if (reply.Status != 200)
            throw NetworkError(QStringLiteral("服务器返回错误（HTTP %1）：%2").arg(reply.Status).arg(url));
        // A page of unannounced length closed early would pass for a shorter result list.
        if (!reply.LengthConfirmed && !reply.Body.contains("</html>") && !reply.Body.contains("</HTML>"))
            throw NetworkError(QStringLiteral("服务器的回答不完整：%1").arg(url));
        return QString::fromUtf8(reply.Body);
    } catch (...) {
        m_http.Disconnect();
        throw;
    }
}

void TAlephSpider::EnsureSession()
{
    // The session is reused only while it is younger than SessionMinutes. Search renews its date
    // on every call, so the time limit counts from the last search.
    if (!m_hostSession.isEmpty() && m_sessionDate.isValid() && m_sessionDate.secsTo(Now()) < SessionMinutes * 60)
        return;
    m_http.Disconnect();
    const QString page = GetPage(
        m_host +
        QStringLiteral("/F/?func=option-update&file_name=find-b&SHORT_NO_LINES=50&AUTO_FULL=00&SHORT_FORMAT=950"));
    // The session URL is the action of the form named form1. A page without it, or with an empty
    // action, throws.
    const IHtmlElementList forms = ParseHtml(page)->SimpleCSSSelector(QStringLiteral("form[name=form1]"));
    const QString action = forms.Count() > 0 ? forms[0]->GetAttribute(QStringLiteral("action")).trimmed() : QString();
    if (action.isEmpty())
        throw NetworkError(QStringLiteral("服务器没有返回检索会话：%1").arg(m_host));
    // Sessions are absolute on every known server; a relative one is taken against the host.
    m_hostSession = QUrl(m_host + u'/').resolved(QUrl(action)).toString();
    m_sessionDate = Now();
}

QPair<QString, QString> TAlephSpider::StandardNumberFind(const QString& value)
{
    // An ISBN is sent as typed, an ISSN as its normalised number, and anything else as a WRD word
    // search with the raw value.
    const QString number = NormalizeStandardNumber(value);
    if (IsIsbn(number))
        return {QStringLiteral("ISB"), value};
    if (IsIssn(number))
        return {QStringLiteral("ISS"), number};
    return {QStringLiteral("WRD"), value};
}

QString TAlephSpider::BuildSearchUrl(TSearchField field, const QString& value) const
{
    const auto [code, request] = field == sfTitle ? QPair<QString, QString>(m_titleFindCode, value)
                                                  : StandardNumberFind(value);
    // Only the request value is URL-encoded; the base and find code are inserted as they are.
    return m_hostSession + QStringLiteral("?func=find-b&local_base=") + m_base + QStringLiteral("&find_code=") + code +
        QStringLiteral("&request=") + UrlEncodeValue(request);
}

TResources TAlephSpider::Search(TSearchField field, const QString& value)
{
    EnsureSession();
    m_sessionDate = Now();
    const QString url = BuildSearchUrl(field, value);
    QString page = GetPage(url);
    // Those pages write an attribute as onKeyPressed=""…", which would swallow the rest.
    page.replace(QStringLiteral("onKeyPressed=\"\""), QStringLiteral("onKeyPressed=\""));
    IHtmlElementPtr document;
    {
        // The scope ends right after this parse, so other parses keep the default input rule.
        QuoteBlindOff off;
        document = ParseHtml(page);
    }

    const IHtmlElementList cells = document->SimpleCSSSelector(QStringLiteral("td.td1"));
    TResources resources;
    int offset = 0;
    while (offset < cells.Count()) {
        const QString text = cells[offset]->GetInnerText();
        // A cell with the view marker starts a new record, and the cursor then skips the four
        // cells of that group.
        if (text.contains(QStringLiteral("- 查看 -")) || text.contains(QStringLiteral("Heading : 9917 missing"))) {
            TResource resource;
            const IHtmlElementList links = cells[offset]->SimpleCSSSelector(QStringLiteral("a"));
            if (links.Count() > 0) {
                QString href = links[0]->GetAttribute(QStringLiteral("href")).trimmed();
                // The link is rewritten to the full-record body in format 001 and resolved against
                // the search URL. Without a link, the record's URL stays empty.
                href = ReplaceFirst(href, QStringLiteral("func=full-set-set"),
                                    QStringLiteral("func=full-set-set_body"));
                href = ReplaceFirst(href, QStringLiteral("format=999"), QStringLiteral("format=001"));
                resource.URL = href.isEmpty() ? QString() : QUrl(url).resolved(QUrl(href)).toString();
            }
            resources.append(resource);
            offset += 4;
        } else if (resources.isEmpty()) {
            offset += 1;
        } else {
            const QString label = offset + 2 < cells.Count() ? CleanSpaces(cells[offset + 2]->GetInnerText())
                                                             : QString();
            const QString content = offset + 3 < cells.Count() ? CleanSpaces(cells[offset + 3]->GetInnerText())
                                                               : QString();
            TResource& resource = resources.last();
            if (label == QStringLiteral("题名与责任")) {
                // The title ends at the first "/" or "=": "Title=Parallel / Author" gives "Title".
                static const QRegularExpression cut(QStringLiteral("[/=]"));
                const qsizetype at = content.indexOf(cut);
                resource.Title = at >= 0 ? content.left(at) : content;
            } else if (label == QStringLiteral("著者")) {
                resource.Responsibility = content;
            } else if (label == QStringLiteral("出版项")) {
                resource.Publisher = content;
            } else if (label == QStringLiteral("中图分类号")) {
                resource.ClassNumber = content;
            }
            offset += 4;
        }
    }
    return resources;
}

TResource TAlephSpider::GetItem(const QString& url)
{
    // A cell with an id opens a line as "text=", and the next cell without an id completes it. For
    // example, an id cell "200" followed by "data" makes "200=data". A second id cell before any
    // data replaces the open line.
    const IHtmlElementList cells = ParseHtml(GetPage(url))->SimpleCSSSelector(QStringLiteral("td"));
    TMarc marc;
    marc.Format = mfCNMarc;
    QString line;
    for (int index = 0; index < cells.Count(); ++index) {
        const IHtmlElementPtr cell = cells[index];
        const QString text = CleanSpaces(cell->GetInnerText());
        if (cell->HasAttribute(QStringLiteral("id"))) {
            line = text + u'=';
        } else if (!line.isEmpty()) {
            // Cells outside the tag/data pairs (navigation, headings) make no line.
            marc.append(line + text);
            line.clear();
        }
    }
    // The lines are read as CNMARC and converted into the resource.
    return MarcRecordToResource(TMarcRecord(marc, true));
}

// The record holds only the URL. Its empty title makes ResolveDownloadedResource use the search
// result at that position.
TResource TDBSpider::GetItem(const QString& url)
{
    TResource resource;
    resource.URL = url;
    return resource;
}

TSQLServerSpider::TSQLServerSpider(QString connectionString)
    : m_connectionString(std::move(connectionString))
{ }

TSQLServerSpider::~TSQLServerSpider() = default;

// Blank input yields a query that returns no rows. A title matches as an escaped prefix, limited
// to 50 rows through the dialect. Any other value must equal IsbnNo after normalisation and
// quoting.
QString TSQLServerSpider::SearchSql(const Database& database, TSearchField field, const QString& value)
{
    if (value.trimmed().isEmpty())
        return QStringLiteral("SELECT * FROM BookInfo WHERE 1=0");
    if (field == sfTitle) {
        // The typed text is matched literally: % and _ in a title are no wildcards.
        return database.dialect().limit(
            QStringLiteral("SELECT * FROM BookInfo WHERE ") +
                Dialect::likeCondition(QStringLiteral("Title"), value, LikeMatch::StartsWith),
            50);
    }
    return QStringLiteral("SELECT * FROM BookInfo WHERE IsbnNo = ") + Dialect::quote(NormalizeStandardNumber(value));
}

TResources TSQLServerSpider::Search(TSearchField field, const QString& value)
{
    TResources resources;
    try {
        // The connection opens on the first search and is reused. An AppError resets it so the
        // next search reopens it, and that search shows the error and returns an empty list.
        if (!m_connection)
            m_connection = Database::open(m_connectionString);
        QSqlQuery query = m_connection->exec(SearchSql(*m_connection, field, value));
        while (query.next()) {
            const QSqlRecord row = query.record();
            TResource resource;
            resource.StandardNumber = Field(row, "IsbnNo");
            // The four title columns are joined with spaces and trimmed, so empty parts leave no
            // spaces at the ends.
            resource.Title = QStringList {Field(row, "Title"), Field(row, "OtherTitle"), Field(row, "Fjtitle"),
                                          Field(row, "Fctitle")}
                                 .join(u' ')
                                 .trimmed();
            resource.ResourceType = QStringLiteral("图书");
            resource.Responsibility = Field(row, "Author");
            resource.ClassNumber = Field(row, "ClassCode");
            resource.Publisher = Field(row, "Publisher");
            resource.PublicationPlace = Field(row, "PubPlace");
            resource.PublicationDate = Field(row, "Pubdate");
            resource.Series = Field(row, "SeriesName");
            resource.Summary = Field(row, "Abstract");
            resource.Language = Field(row, "Language");
            resource.Subjects = Field(row, "Keywords");
            resource.Physical = (Field(row, "Page") + u' ' + Field(row, "Size")).trimmed();
            resource.Edition = Field(row, "BindingMode");
            // Strips the first "CNY" and the first "￥" before parsing. A price that does not parse
            // becomes a default TAmount.
            QString price = ReplaceFirst(Field(row, "Price"), QStringLiteral("CNY"), {});
            price = ReplaceFirst(price, QStringLiteral("￥"), {});
            resource.Price = TAmount::fromDecimal(price.trimmed()).value_or(TAmount());
            // The URL is the row's position, so the third row gets "2".
            resource.URL = QString::number(resources.size());
            resources.append(resource);
        }
    } catch (const AppError&) {
        m_connection.reset();
        ShowError(LocalCatalogFailedMessage);
        return {};
    }
    return resources;
}
