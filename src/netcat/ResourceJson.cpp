/*
 * Writes a resource as JSON text by hand, so the seventeen keys come out in record order rather
 * than QJsonObject's sorted order. Every field is a JSON string except the price, which is written
 * as a bare number.
 */
#include "netcat/ResourceJson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>

namespace {

// QJsonDocument only serialises arrays and objects. The value is therefore wrapped in a
// one-element array, and the compact output's brackets are cut off. For example, a"b becomes
// ["a\"b"] and then "a\"b".
QString JsonText(const QJsonValue& value)
{
    const QByteArray array = QJsonDocument(QJsonArray {value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

} // namespace

QString ResourceToJson(const TResource& resource)
{
    // QJsonObject sorts its keys; scripts and people read the fields in the record's order.
    const QList<QPair<const char*, QString>> texts = {
        {"Title", resource.Title},
        {"Responsibility", resource.Responsibility},
        {"Publisher", resource.Publisher},
        {"PublicationDate", resource.PublicationDate},
        {"URL", resource.URL},
        {"PublicationPlace", resource.PublicationPlace},
        {"StandardNumber", resource.StandardNumber},
        {"ResourceType", resource.ResourceType},
        {"Price", QString()},
        {"Edition", resource.Edition},
        {"Series", resource.Series},
        {"Physical", resource.Physical},
        {"Accompanying", resource.Accompanying},
        {"Language", resource.Language},
        {"ClassNumber", resource.ClassNumber},
        {"Subjects", resource.Subjects},
        {"Summary", resource.Summary},
    };
    QStringList members;
    for (const auto& [key, text] : texts) {
        // TAmount::toString gives forms such as 25 or 12.99, which are valid JSON numbers, so the
        // price goes in unquoted. The empty placeholder in the list only fixes the key's position.
        const QString value = qstrcmp(key, "Price") == 0 ? resource.Price.toString() : JsonText(text);
        members.append(JsonText(QString::fromLatin1(key)) + u':' + value);
    }
    return u'{' + members.join(u',') + u'}';
}
