/*
 * Converts a CNMARC text file into JSON on standard output for the admin tool. runMarc reads the
 * file's non-empty lines as MARC fields and builds a TMarcRecord from them. It then prints either
 * the record's own fields through RecordJson or the resource built from it through ResourceToJson.
 * RecordJson uses OrderedObject and JsonText so that keys come out in a fixed order instead of the
 * sorted order a QJsonObject would give.
 */
#include "admin/Commands.h"

#include "netcat/MarcParser.h"
#include "netcat/ResourceJson.h"

#include <QFile>
#include <QJsonDocument>

namespace {

// Serializes any single JSON value, even a bare string or number, by wrapping it in a one-element
// array and cutting off the brackets: the string a becomes ["a"] in compact form, and mid(1, size
// - 2) leaves "a" with its quotes and escapes.
QString JsonText(const QJsonValue& value)
{
    const QByteArray array = QJsonDocument(QJsonArray {value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

// Writes a JSON object whose members keep the order they are added in.
class OrderedObject
{
public:
    OrderedObject& add(const char* key, const QJsonValue& value) { return addRaw(key, JsonText(value)); }
    OrderedObject& addRaw(const char* key, const QString& json)
    {
        // The key also goes through JsonText, so it is quoted and escaped like any string value.
        m_members.append(JsonText(QString::fromLatin1(key)) + u':' + json);
        return *this;
    }
    QString text() const { return u'{' + m_members.join(u',') + u'}'; }

private:
    QStringList m_members;
};

QString RecordJson(const TMarcRecord& record)
{
    // Keys are written in exactly this order, and any state other than msNormal is written as
    // msIncomplete.
    return OrderedObject()
        .add("State", record.State == msNormal ? QStringLiteral("msNormal") : QStringLiteral("msIncomplete"))
        .add("ResourceType", ResourceTypeName(record.ResourceType))
        .add("StandardNumbers", record.StandardNumbers)
        .add("TitleProper", record.TitleProper)
        .add("TitleProperParallel", record.TitleProperParallel)
        .add("OtherTitle", record.OtherTitle)
        .add("OtherTitleParallel", record.OtherTitleParallel)
        .add("PartName", record.PartName)
        .add("PartNumber", record.PartNumber)
        .add("Edition", record.Edition)
        .add("Responsibilities", record.Responsibilities)
        .add("Series", record.Series)
        .add("Publication", record.Publication)
        .add("Physical", record.Physical)
        .add("ClassNumber", record.ClassNumber)
        .add("Language", record.Language)
        .add("Subjects", record.Subjects)
        .add("Summary", record.Summary)
        .add("FIsIgnoreErrors", record.FIsIgnoreErrors)
        .text();
}

} // namespace

int runMarc(const QStringList& args, QTextStream& out, QTextStream& err)
{
    bool strict = false;
    bool printRecord = false;
    QStringList files;
    for (const QString& arg : args) {
        if (arg == QLatin1String("--strict"))
            strict = true;
        else if (arg == QLatin1String("--record"))
            printRecord = true;
        else
            files.append(arg);
    }
    // Every argument that is not one of the two flags counts as a file, so giving no file, or two
    // or more, is a usage error with status 2.
    if (files.size() != 1) {
        err << "用法: velmora-admin marc [--strict] [--record] <文件>\n";
        return 2;
    }
    QFile file(files.first());
    if (!file.open(QIODevice::ReadOnly)) {
        err << "无法读取文件: " << files.first() << '\n';
        return 1;
    }
    TMarc marc;
    marc.Format = mfCNMarc;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n')) {
        // A line ending in CR LF loses its CR, and blank lines are skipped rather than appended as
        // empty fields.
        const QString field = line.endsWith(u'\r') ? line.chopped(1) : line;
        if (!field.isEmpty())
            marc.append(field);
    }
    try {
        // --strict makes the second constructor argument false; a record that fails surfaces as an
        // AppError and exits with status 1.
        const TMarcRecord record(marc, !strict);
        out << (printRecord ? RecordJson(record) : ResourceToJson(MarcRecordToResource(record))) << '\n';
    } catch (const AppError& error) {
        err << error.message() << '\n';
        return 1;
    }
    return 0;
}
