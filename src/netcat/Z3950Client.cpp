/*
 * Runs one bibliographic search against a Z39.50 or SRU target through the YAZ ZOOM API and turns
 * the answers into resources. RunZ3950Search builds a PQF or CQL query with Z3950QueryText and
 * fills a ZoomSearch's options through Configure. It queues the connect and search in asynchronous
 * mode, then lets Drive pump events with poll until the connection is idle, the shared deadline
 * passes or the cancel flag is set. It then reads up to maxRecords already-fetched records through
 * ReadRecord. ReadRecord takes MARCXML directly and converts ISO 2709 through YAZ's MARCXML
 * rendering, using the charset IsoRecordCharset picks. A connection error ends the search with one
 * message, while a failing record only adds to RecordErrors.
 */
#include "netcat/Z3950Client.h"

#include "netcat/MarcMapping.h"

#include <QStringDecoder>

#include <yaz/zoom.h>

#include <poll.h>

#include <chrono>
#include <memory>
#include <mutex>

namespace {

using Clock = std::chrono::steady_clock;

// Separates subfields inside a field; IsoRecordCharset looks for it followed by the code a.
constexpr char SubfieldMark = '\x1F';

// The ZOOM objects of one search, released in reverse order however the search ends.
struct ZoomSearch
{
    // Options and query exist from the start because Configure and the query parser fill them
    // before any connection is made. RunZ3950Search sets connection and results later.
    ZOOM_options options = ZOOM_options_create();
    ZOOM_connection connection = nullptr;
    ZOOM_query query = ZOOM_query_create();
    ZOOM_resultset results = nullptr;

    ZoomSearch() = default;
    // Copying is deleted so two objects cannot destroy the same handles.
    ZoomSearch(const ZoomSearch&) = delete;
    ZoomSearch& operator=(const ZoomSearch&) = delete;
    // Tears down in reverse order of creation. The result set goes before the connection it came
    // from, and the options the connection was created with go last.
    ~ZoomSearch()
    {
        ZOOM_resultset_destroy(results);
        ZOOM_query_destroy(query);
        ZOOM_connection_destroy(connection);
        ZOOM_options_destroy(options);
    }
    // Values are passed as UTF-8, so names and passwords outside ASCII travel as UTF-8 bytes.
    void set(const char* key, const QString& value) { ZOOM_options_set(options, key, value.toUtf8().constData()); }
};

// PQF and CQL both take a quoted term with backslash escapes.
QString Quoted(QString value)
{
    value.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
    return u'"' + value + u'"';
}

bool IsSyntaxXml(const QString& syntax)
{
    const QString lower = syntax.trimmed().toLower();
    return lower == QLatin1String("marcxml") || lower == QLatin1String("xml");
}

// Z39.50 names the syntax by OID; CNMARC servers answer UNIMARC requests.
QString RecordSyntax(const QString& syntax)
{
    // Empty or marc21 asks for usmarc, cnmarc for unimarc, and marcxml or xml for xml. Any other
    // name is passed on trimmed, with its case kept.
    const QString lower = syntax.trimmed().toLower();
    if (lower.isEmpty() || lower == QLatin1String("marc21"))
        return QStringLiteral("usmarc");
    if (lower == QLatin1String("cnmarc"))
        return QStringLiteral("unimarc");
    return IsSyntaxXml(lower) ? QStringLiteral("xml") : syntax.trimmed();
}

// SRU names a schema; MARC syntaxes travel as MARCXML.
QString SruSchema(const QString& syntax)
{
    // Empty, usmarc, marc21, marcxml and xml all become marcxml. Other names, cnmarc among them,
    // pass through trimmed.
    const QString lower = syntax.trimmed().toLower();
    if (lower.isEmpty() || lower == QLatin1String("usmarc") || lower == QLatin1String("marc21") || IsSyntaxXml(lower))
        return QStringLiteral("marcxml");
    return syntax.trimmed();
}

QString ErrorMessage(const TZ3950Target& target, int code, const char* message, const char* addinfo)
{
    const QString name = target.Name;
    // The listed codes get fixed wording: the connect text names host and port, and the timeout
    // text the configured seconds. Any other code, such as a server diagnostic, shows its number
    // with the message and additional info, either of which may be null.
    switch (code) {
    case ZOOM_ERROR_CONNECT:
        return QStringLiteral("无法连接检索目标“%1”（%2:%3）。").arg(name, target.Host).arg(target.Port);
    case ZOOM_ERROR_TIMEOUT:
        return QStringLiteral("检索目标“%1”在 %2 秒内没有回答。").arg(name).arg(target.TimeoutSeconds);
    case ZOOM_ERROR_INIT:
        return QStringLiteral("检索目标“%1”拒绝了连接请求，请检查用户名和密码。").arg(name);
    case ZOOM_ERROR_CONNECTION_LOST:
        return QStringLiteral("与检索目标“%1”的连接中断了。").arg(name);
    case ZOOM_ERROR_DECODE:
    case ZOOM_ERROR_UNSUPPORTED_PROTOCOL:
        return QStringLiteral("检索目标“%1”的回答无法解读。").arg(name);
    case ZOOM_ERROR_MEMORY:
    case ZOOM_ERROR_ENCODE:
    case ZOOM_ERROR_INTERNAL:
        return QStringLiteral("向检索目标“%1”发送检索请求失败。").arg(name);
    default:
        break;
    }
    QString detail = QString::fromUtf8(message ? message : "");
    if (addinfo && *addinfo)
        detail += QStringLiteral("：") + QString::fromUtf8(addinfo);
    return QStringLiteral("检索目标“%1”返回错误（%2）：%3").arg(name).arg(code).arg(detail);
}

// The data of field 100 of an ISO 2709 record, found through its directory.
QByteArray Field100(const QByteArray& record)
{
    // Reads the leader's base address from bytes 12–16. Below 25 there is no room for the 24-byte
    // leader plus the directory terminator, and a base past the end is rejected.
    bool ok = false;
    const int base = record.mid(12, 5).toInt(&ok);
    if (!ok || base < 25 || base > record.size())
        return {};
    // Directory entries are 12 bytes each (tag, 4-digit length, 5-digit start), running from byte
    // 24 up to the terminator at base-1. With base 61, entries sit at 24, 36 and 48; one at 60
    // would end at 72. An entry whose data would run past the record is skipped, and the search
    // goes on to any later 100 entry.
    for (int at = 24; at + 12 <= base - 1; at += 12) {
        if (record.mid(at, 3) != "100")
            continue;
        bool okLength = false;
        bool okStart = false;
        const int length = record.mid(at + 3, 4).toInt(&okLength);
        const int start = record.mid(at + 7, 5).toInt(&okStart);
        if (okLength && okStart && qint64(base) + start + length <= record.size())
            return record.mid(base + start, length);
    }
    return {};
}

bool HasTag(const QByteArray& record, const char* tag)
{
    bool ok = false;
    const int base = record.mid(12, 5).toInt(&ok);
    // Unlike Field100, this does not demand a plausible base. The bound is clipped to the record
    // size, and an unreadable base scans nothing.
    for (int at = 24; ok && at + 12 <= std::min<qsizetype>(base - 1, record.size()); at += 12) {
        if (record.mid(at, 3) == tag)
            return true;
    }
    return false;
}

bool IsValidUtf8(const QByteArray& bytes)
{
    // Decodes the whole record in one stateless call, so any invalid sequence sets the error flag.
    // Plain ASCII passes, so an ASCII-only record counts as UTF-8.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(bytes);
    return !decoder.hasError();
}

TResource ReadRecord(ZOOM_record record, const TZ3950Target& target)
{
    int length = 0;
    const char* raw = ZOOM_record_get(record, "raw", &length);
    if (!raw || length <= 0)
        throw MarcError(QStringLiteral("记录是空的。"));
    // The size limit is checked before copying; the message limits set in Configure are four times
    // this.
    if (length > Z3950MaxRecordBytes)
        throw MarcError(QStringLiteral("记录超过 %1 字节。").arg(Z3950MaxRecordBytes));
    const QByteArray bytes(raw, length);
    // Text starting with '<' after leading whitespace is already MARCXML; anything else is taken
    // as ISO 2709.
    if (bytes.trimmed().startsWith('<'))
        return IsoRecordToResource(ReadMarcXml(bytes));
    // Asks YAZ to render the ISO record as MARCXML converted to UTF-8, for example "xml;
    // charset=gb18030,utf-8". A null or empty answer is reported as a damaged record.
    const QByteArray type = "xml; charset=" + IsoRecordCharset(bytes, target.Charset).toLatin1() + ",utf-8";
    int xmlLength = 0;
    const char* xml = ZOOM_record_get(record, type.constData(), &xmlLength);
    if (!xml || xmlLength <= 0)
        throw MarcError(QStringLiteral("ISO 2709 记录已损坏。"));
    return IsoRecordToResource(ReadMarcXml(QByteArray(xml, xmlLength)));
}

void Configure(ZoomSearch& search, const TZ3950Target& target, int maxRecords)
{
    // In async mode, connect and search only queue work, which Drive then carries out under the
    // deadline and cancel flag.
    search.set("async", QStringLiteral("1"));
    search.set("timeout", QString::number(target.TimeoutSeconds));
    // Setting count and presentChunk to maxRecords asks for the wanted records during the search
    // itself, so RunZ3950Search can read them with ZOOM_resultset_record_immediate.
    search.set("count", QString::number(maxRecords));
    search.set("presentChunk", QString::number(maxRecords));
    search.set("elementSetName", QStringLiteral("F"));
    search.set("maximumRecordSize", QString::number(4 * Z3950MaxRecordBytes));
    search.set("preferredMessageSize", QString::number(4 * Z3950MaxRecordBytes));
    // Credentials and the query charset are set only when configured.
    if (!target.User.isEmpty())
        search.set("user", target.User);
    if (!target.Password.isEmpty())
        search.set("password", target.Password);
    if (!target.Charset.isEmpty())
        search.set("rpnCharset", target.Charset);
    // SRU goes over HTTP GET with a schema name, while Z39.50 needs a database and a record
    // syntax.
    if (target.Protocol == zpSru) {
        search.set("sru", QStringLiteral("get"));
        search.set("schema", SruSchema(target.Syntax));
    } else {
        search.set("databaseName", target.Database);
        search.set("preferredRecordSyntax", RecordSyntax(target.Syntax));
    }
}

// Drives the connection until its work is done, the deadline passes or the search is
// cancelled; false when it did not finish.
bool Drive(ZOOM_connection connection, Clock::time_point deadline, const std::atomic_bool* cancel,
           TZ3950Outcome& outcome, const TZ3950Target& target)
{
    for (;;) {
        // Handles every pending event without blocking; if the connection is idle afterwards, the
        // queued work is done.
        while (ZOOM_event_nonblock(1, &connection) > 0) { }
        if (ZOOM_connection_is_idle(connection))
            return true;
        // Cancellation is checked before the deadline, so a cancelled search reports cancellation
        // even when it is also late.
        if (cancel && cancel->load()) {
            outcome.Cancelled = true;
            outcome.Error = QStringLiteral("检索已取消。");
            return false;
        }
        const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (remaining <= 0) {
            outcome.Error = ErrorMessage(target, ZOOM_ERROR_TIMEOUT, nullptr, nullptr);
            return false;
        }
        // Waits at most 100 ms so cancel and the deadline are noticed even on a quiet socket. For
        // example, 2,350 ms left waits 100, and 40 ms left waits 40.
        const int wait = int(std::min<qint64>(remaining, 100));
        const int socket = ZOOM_connection_get_socket(connection);
        const int mask = ZOOM_connection_get_mask(connection);
        // With no socket yet, or nothing to wait for, the loop sleeps for the wait and goes round
        // again.
        if (socket < 0 || mask == 0) {
            poll(nullptr, 0, wait);
            continue;
        }
        pollfd watched {socket, 0, 0};
        if (mask & ZOOM_SELECT_READ)
            watched.events |= POLLIN;
        if (mask & ZOOM_SELECT_WRITE)
            watched.events |= POLLOUT;
        // A poll timeout or failure just loops back to recheck idle, cancel and the deadline.
        if (poll(&watched, 1, wait) <= 0)
            continue;
        int fired = 0;
        if (watched.revents & POLLIN)
            fired |= ZOOM_SELECT_READ;
        if (watched.revents & POLLOUT)
            fired |= ZOOM_SELECT_WRITE;
        // Error and hang-up are reported to ZOOM as an exception plus readability, so ZOOM
        // processes the broken socket on its next event.
        if (watched.revents & (POLLERR | POLLHUP | POLLNVAL))
            fired |= ZOOM_SELECT_EXCEPT | ZOOM_SELECT_READ;
        ZOOM_connection_fire_event_socket(connection, fired);
    }
}

// The ten-digit form of a 978 ISBN, or nothing: catalogues index older records by it alone.
QString Isbn10(const QString& isbn13)
{
    // Only 978 ISBNs have a ten-digit form; any other input yields empty, and the query then uses
    // the 13-digit number alone.
    if (isbn13.size() != 13 || !isbn13.startsWith(QLatin1String("978")))
        return {};
    const QString body = isbn13.mid(3, 9);
    int sum = 0;
    // Weights run from 10 down to 2 over the nine body digits, and a check value of 10 is written
    // X. For example, 9787020002207 has body 702000220 and sum 100; 100 mod 11 is 1 and 11 − 1 is
    // 10, giving 702000220X.
    for (int i = 0; i < 9; ++i)
        sum += body[i].digitValue() * (10 - i);
    const int check = (11 - sum % 11) % 11;
    return body + (check == 10 ? QStringLiteral("X") : QString::number(check));
}

} // namespace

// Produces CQL for SRU and PQF for Z39.50. Titles and authors use Bib-1 use attribute 4 or 1003
// with structure 6 (word list), on the trimmed, quoted value.
QString Z3950QueryText(TZ3950Protocol protocol, TSearchField field, const QString& value)
{
    const bool cql = protocol == zpSru;
    if (field == sfTitle)
        return cql ? QStringLiteral("dc.title=") + Quoted(value.trimmed())
                   : QStringLiteral("@attr 1=4 @attr 4=6 ") + Quoted(value.trimmed());
    if (field == sfAuthor)
        return cql ? QStringLiteral("dc.creator=") + Quoted(value.trimmed())
                   : QStringLiteral("@attr 1=1003 @attr 4=6 ") + Quoted(value.trimmed());
    // Any other field is read as a standard number. An ISBN is searched in its 13- and 10-digit
    // forms joined by OR, and an ISSN in its eight-character form. Other text falls back to an
    // any-field search on the trimmed raw value.
    const QString number = NormalizeStandardNumber(value);
    if (IsIsbn(number)) {
        const QString isbn13 = ToIsbn13(number);
        const QString isbn10 = Isbn10(isbn13);
        if (isbn10.isEmpty())
            return cql ? QStringLiteral("bath.isbn=") + Quoted(isbn13) : QStringLiteral("@attr 1=7 ") + Quoted(isbn13);
        return cql ? QStringLiteral("bath.isbn=%1 or bath.isbn=%2").arg(Quoted(isbn13), Quoted(isbn10))
                   : QStringLiteral("@or @attr 1=7 %1 @attr 1=7 %2").arg(Quoted(isbn13), Quoted(isbn10));
    }
    if (IsIssn(number)) {
        const QString issn = ToIssn8(number);
        return cql ? QStringLiteral("bath.issn=") + Quoted(issn) : QStringLiteral("@attr 1=8 ") + Quoted(issn);
    }
    return cql ? QStringLiteral("cql.serverChoice=") + Quoted(value.trimmed())
               : QStringLiteral("@attr 1=1016 ") + Quoted(value.trimmed());
}

// Checks in this order: the configured charset, then Unicode marks in the record, then whether the
// bytes decode as UTF-8, then a guess from the tags.
QString IsoRecordCharset(const QByteArray& record, const QString& configured)
{
    if (!configured.trimmed().isEmpty())
        return configured.trimmed();
    if (record.size() > 9 && record[9] == 'a')
        return QStringLiteral("utf-8");
    const QByteArray field100 = Field100(record);
    // Finds subfield a of field 100 and tests its data offsets 26–27 for "50". The at + 2 skips
    // the mark and code, and at least 28 data characters must follow.
    const qsizetype at = field100.indexOf(QByteArray(1, SubfieldMark) + 'a');
    if (at >= 0 && field100.size() >= at + 2 + 28 && field100.mid(at + 2 + 26, 2) == "50")
        return QStringLiteral("utf-8");
    if (IsValidUtf8(record))
        return QStringLiteral("utf-8");
    // Tag 245 without 200 looks like MARC 21, so MARC-8 is assumed; otherwise GB 18030 is assumed.
    return HasTag(record, "245") && !HasTag(record, "200") ? QStringLiteral("marc8") : QStringLiteral("gb18030");
}

TZ3950Outcome RunZ3950Search(const TZ3950Target& target, TSearchField field, const QString& value,
                             const std::atomic_bool* cancel, int maxRecords)
{
    // Global YAZ setup runs once per process, even when several threads start searches at once.
    static std::once_flag yazReady;
    std::call_once(yazReady, yaz_init_globals);
    TZ3950Outcome outcome;
    // One deadline covers connecting, searching and fetching, so TimeoutSeconds bounds the whole
    // search, not each step.
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(target.TimeoutSeconds);
    ZoomSearch search;
    Configure(search, target, maxRecords);
    const QByteArray query = Z3950QueryText(target.Protocol, field, value).toUtf8();
    const int parsed = target.Protocol == zpSru ? ZOOM_query_cql(search.query, query.constData())
                                                : ZOOM_query_prefix(search.query, query.constData());
    // A query YAZ cannot parse fails before any connection is made, and the message shows the
    // query text.
    if (parsed != 0) {
        outcome.Error = QStringLiteral("检索式无效：%1").arg(QString::fromUtf8(query));
        return outcome;
    }
    search.connection = ZOOM_connection_create(search.options);
    const QByteArray address =
        (target.Protocol == zpSru ? TargetAddress(target) : QStringLiteral("tcp:") + TargetAddress(target)).toUtf8();
    ZOOM_connection_connect(search.connection, address.constData(), 0);
    search.results = ZOOM_connection_search(search.connection, search.query);
    // On cancel or timeout, Drive has already filled in the outcome, and the ZoomSearch destructor
    // releases the handles.
    if (!Drive(search.connection, deadline, cancel, outcome, target))
        return outcome;

    const char* message = nullptr;
    const char* addinfo = nullptr;
    // A connection-level error, server diagnostics included, ends the search with one message and
    // no resources.
    if (const int code = ZOOM_connection_error(search.connection, &message, &addinfo)) {
        outcome.Error = ErrorMessage(target, code, message, addinfo);
        return outcome;
    }
    outcome.Hits = qint64(ZOOM_resultset_size(search.results));
    // Hits counts every match at the server, but at most maxRecords records are read, and a
    // negative maxRecords reads none. For example, 250 hits with maxRecords 20 reads positions
    // 0–19.
    const size_t count = std::min<size_t>(size_t(outcome.Hits), size_t(std::max(maxRecords, 0)));
    for (size_t position = 0; position < count; ++position) {
        const QString where = QStringLiteral("检索目标“%1”的第 %2 条记录").arg(target.Name).arg(position + 1);
        ZOOM_record record = ZOOM_resultset_record_immediate(search.results, position);
        // A missing record is noted by its 1-based number, and the loop goes on to the next
        // position.
        if (!record) {
            outcome.RecordErrors.append(where + QStringLiteral("没有收到。"));
            continue;
        }
        if (ZOOM_record_error(record, &message, &addinfo, nullptr)) {
            outcome.RecordErrors.append(
                where +
                QStringLiteral("无法取得：%1 %2")
                    .arg(QString::fromUtf8(message ? message : ""), QString::fromUtf8(addinfo ? addinfo : "")));
            continue;
        }
        // A record that cannot be read is reported by position and skipped, so the other records
        // are still returned.
        try {
            outcome.Resources.append(ReadRecord(record, target));
        } catch (const AppError& error) {
            outcome.RecordErrors.append(where + QStringLiteral("无法读取：") + error.message());
        }
    }
    return outcome;
}
