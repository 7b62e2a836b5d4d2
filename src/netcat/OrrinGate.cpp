/*
 * Talks to the cataloguing service over HTTP and turns its JSON resource list into TResource
 * values. Resources sends the search, signs in and retries once on a 401, and ParseResources maps
 * each object's short keys onto resource fields. Search wraps this with messages to the user and,
 * for several hits, the chooser or the list window; Take then reports the choice through Download.
 * OrrinGate() keeps one lazily made instance, so its HttpClient holds the session between calls.
 */
#include "netcat/OrrinGate.h"

#include "netcat/OrrinMarcFrm.h"
#include "foundation/Messages.h"
#include "foundation/Pictures.h"
#include "foundation/UtilsApp.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <cmath>

namespace {

// A value that is not an array gives an empty string; elements that are not strings join as empty
// texts.
QString Joined(const QJsonValue& value, const QString& separator)
{
    QStringList parts;
    for (const QJsonValue& item : value.toArray())
        parts.append(item.toString());
    return parts.join(separator);
}

// Numbers become text through QString::number, e.g. 25 gives "25" and 12.5 gives "12.5"; an absent
// key or another type gives "".
QString Text(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isDouble())
        return QString::number(value.toDouble());
    return value.toString();
}

// Accepts a whole double below 1e9 in magnitude or a trimmed integer string, e.g. 61 or " 61 ";
// 61.5, true or "abc" throw, with the value shown as compact JSON.
int TypeCode(const QJsonValue& value)
{
    if (value.isDouble()) {
        const double code = value.toDouble();
        if (std::floor(code) == code && std::abs(code) < 1e9)
            return int(code);
    } else if (value.isString()) {
        bool ok = false;
        const int code = value.toString().trimmed().toInt(&ok);
        if (ok)
            return code;
    }
    throw ServiceFormatError(
        QStringLiteral("编目服务返回的资源类型不是整数：%1")
            .arg(QString::fromUtf8(QJsonDocument(QJsonArray {value}).toJson(QJsonDocument::Compact))));
}

// Each name "a" is followed directly by its relator terms, e.g. {"a":"张三","4":["著"]} gives "张三著";
// people are separated by "; " and an empty list gives "<无>".
QString Responsibility(const QJsonValue& value)
{
    QStringList parts;
    for (const QJsonValue& item : value.toArray()) {
        const QJsonObject person = item.toObject();
        parts.append((person.value(u"a").toString() + Joined(person.value(u"4"), QStringLiteral(", "))).trimmed());
    }
    return parts.isEmpty() ? QStringLiteral("<无>") : parts.join(QStringLiteral("; "));
}

TResource ParseResource(const QJsonObject& object)
{
    TResource resource;
    // Parts "1", "2", "5" and "6" are joined by spaces; a missing middle part leaves a double
    // space, since only the ends are trimmed.
    resource.Title =
        QStringList {Text(object, "1"), Text(object, "2"), Text(object, "5"), Text(object, "6")}.join(u' ').trimmed();
    resource.Responsibility = Responsibility(object.value(u"r"));

    const QJsonObject publication = object.value(u"p").toObject();
    resource.Publisher = Joined(publication.value(u"c"), QStringLiteral(", "));
    resource.PublicationPlace = Joined(publication.value(u"a"), QStringLiteral(", "));
    resource.PublicationDate = Joined(publication.value(u"d"), QStringLiteral(", "));
    // Printing dates "h" follow the dates in parentheses, e.g. "2001 (2003)"; with no "d" the trim
    // leaves "(2003)".
    const QString printing = Joined(publication.value(u"h"), QStringLiteral(", "));
    if (!printing.isEmpty())
        resource.PublicationDate = QStringLiteral("%1 (%2)").arg(resource.PublicationDate, printing).trimmed();

    resource.URL = Text(object, "i");
    const QJsonObject number = object.value(u"n").toObject();
    resource.StandardNumber = Text(number, "n");
    // An absent or unreadable price becomes a default TAmount rather than an error.
    resource.Price = TAmount::fromDecimal(Text(number, "p").trimmed()).value_or(TAmount());

    // Without "t" the resource keeps its default type.
    if (object.contains(u"t"))
        resource.ResourceType = ResourceTypeFromCode(TypeCode(object.value(u"t")));
    resource.Edition = Text(object, "e");
    resource.Series = Joined(object.value(u"s"), QStringLiteral(", "));

    const QJsonObject physical = object.value(u"y").toObject();
    resource.Physical = QStringList {Joined(physical.value(u"a"), QStringLiteral(", ")),
                                     Joined(physical.value(u"d"), QStringLiteral(", ")),
                                     Joined(physical.value(u"c"), QStringLiteral(", "))}
                            .join(u' ')
                            .trimmed();
    resource.Accompanying = Joined(physical.value(u"e"), QStringLiteral(", "));

    const QJsonObject language = object.value(u"l").toObject();
    resource.Language = QStringList {Joined(language.value(u"a"), QStringLiteral(", ")),
                                     Joined(language.value(u"c"), QStringLiteral(", ")),
                                     Joined(language.value(u"e"), QStringLiteral(", "))}
                            .join(u' ')
                            .trimmed();

    // Only the first class number listed under "c"."1" is kept.
    const QJsonArray classes = object.value(u"c").toObject().value(u"1").toArray();
    resource.ClassNumber = classes.isEmpty() ? QString() : classes.first().toString();
    resource.Subjects = Joined(object.value(u"k"), QStringLiteral(" -- "));
    resource.Summary = Text(object, "m");
    return resource;
}

// The service's refusal as the user should read it: its own text, else the status.
QString FailureText(const HttpReply& reply)
{
    const QString body = QString::fromUtf8(reply.Body).trimmed();
    return body.isEmpty() ? QStringLiteral("编目服务返回错误（HTTP %1）。").arg(reply.Status) : body;
}

} // namespace

// Each code falls in the first range whose upper bound it does not pass, e.g. 61 gives 期刊 and 105
// gives 音频; zero and negative codes give 图书, codes above 120 give 其他.
QString ResourceTypeFromCode(int code)
{
    if (code <= 50)
        return QStringLiteral("图书");
    if (code <= 70)
        return QStringLiteral("期刊");
    if (code <= 80)
        return QStringLiteral("报纸");
    if (code <= 100)
        return QStringLiteral("电子资源");
    if (code <= 110)
        return QStringLiteral("音频");
    if (code <= 120)
        return QStringLiteral("视频");
    return QStringLiteral("其他");
}

TResources ParseResources(const QByteArray& body)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    // Malformed JSON and JSON that is not an array are both format errors; an empty array yields
    // an empty list.
    if (error.error != QJsonParseError::NoError || !document.isArray())
        throw ServiceFormatError(QStringLiteral("编目服务返回的数据不是资源列表。"));
    TResources resources;
    for (const QJsonValue& item : document.array()) {
        // A single non-object element rejects the whole answer.
        if (!item.isObject())
            throw ServiceFormatError(QStringLiteral("编目服务返回的资源不是对象。"));
        resources.append(ParseResource(item.toObject()));
    }
    return resources;
}

// Normalised so "resources", "signin" and "download" can be appended directly.
TOrrinGate::TOrrinGate(const QString& serviceBaseUrl)
    : ServiceBaseUrl(WithTrailingSlash(serviceBaseUrl))
    , m_http(OrrinUserAgent)
{ }

TOrrinGate::~TOrrinGate() = default;

HttpReply TOrrinGate::SendResources(TSearchField field, const QString& value)
{
    // The value is sent untrimmed and percent-encoded whole, so spaces, "&" and "+" arrive.
    // One arg() call: the configured address may hold "%2F" and the like.
    const QUrl url(
        QStringLiteral("%1?field=%2&value=%3")
            .arg(ServiceBaseUrl + QStringLiteral("resources"), QString::number(int(field)), UrlEncodeValue(value)),
        QUrl::StrictMode);
    return m_http.Get(url);
}

void TOrrinGate::SignIn()
{
    // The service answers the sign-in with a session cookie, which the client then sends.
    const HttpReply reply = m_http.PostForm(
        QUrl(ServiceBaseUrl + QStringLiteral("signin")),
        {{QStringLiteral("client"), QStringLiteral("Velmora")}, {QStringLiteral("workstation"), ComputerNameText()}});
    // Only status 200 is success; any other status, including other 2xx codes, throws.
    if (reply.Status != 200)
        throw AppError(FailureText(reply));
}

TResources TOrrinGate::Resources(TSearchField AField, const QString& AValue)
{
    // The busy cursor covers the first request, the sign-in and the retry.
    BusyCursor busy;
    HttpReply reply = SendResources(AField, AValue);
    // Retried once: a second 401 falls through to the error below.
    if (reply.Status == 401) {
        SignIn();
        reply = SendResources(AField, AValue);
    }
    if (reply.Status != 200)
        throw AppError(FailureText(reply));
    return ParseResources(reply.Body);
}

void TOrrinGate::Download(const QString& AStandardNumber, const QString& ATitle)
{
    BusyCursor busy;
    const HttpReply reply = m_http.PostForm(
        QUrl(ServiceBaseUrl + QStringLiteral("download")),
        {{QStringLiteral("standardNumber"), AStandardNumber}, {QStringLiteral("title"), ATitle}});
    if (reply.Status != 200)
        throw AppError(FailureText(reply));
}

std::optional<int> TOrrinGate::Choose(const TResources& resources)
{
    // An installed chooser replaces the window; otherwise the form is made on first need and
    // reused by later searches.
    if (m_chooser)
        return m_chooser(resources);
    if (!m_form)
        m_form = std::make_unique<TOrrinMarcForm>();
    return m_form->Choose(resources);
}

TResource TOrrinGate::Take(const TResources& resources, int index)
{
    // at() needs a valid index; Search checks the range before calling.
    const TResource chosen = resources.at(index);
    // A single result is not reported to the service.
    if (resources.size() > 1)
        Download(chosen.StandardNumber, TOrrinMarcForm::ShownTitle(chosen));
    return chosen;
}

bool TOrrinGate::Search(TSearchField AField, const QString& AValue, TResource& AResource)
{
    // The trim is only for this check; the value is sent untrimmed.
    if (AValue.trimmed().isEmpty()) {
        ShowInfo(QStringLiteral("检索值不能为空，请输入%1后重新检索。")
                     .arg(AField == sfTitle ? QStringLiteral("书刊名称") : QStringLiteral("或扫描 ISBN/ISSN ")));
        return false;
    }
    const TResources resources = Resources(AField, AValue);
    if (resources.isEmpty()) {
        ShowInfo(QStringLiteral("未检索到 %1 的信息，请手工录入。").arg(AValue));
        return false;
    }
    if (resources.size() == 1) {
        AResource = resources.first();
        return true;
    }
    const std::optional<int> choice = Choose(resources);
    // A position outside the list, as a custom chooser could return, counts as no choice.
    if (!choice || *choice < 0 || *choice >= resources.size())
        return false;
    AResource = Take(resources, *choice);
    return true;
}

namespace {
// Owned by the post routine registered in OrrinGate().
TOrrinGate* ProgramGate = nullptr;
}

TOrrinGate& OrrinGate()
{
    if (!ProgramGate) {
        ProgramGate = new TOrrinGate(CurrentNetCatSettings().ServiceUrl);
        // The routine runs when the application object is destroyed, freeing the gate and its
        // form; a later call would make a new instance.
        qAddPostRoutine([] {
            delete ProgramGate;
            ProgramGate = nullptr;
        });
    }
    return *ProgramGate;
}
