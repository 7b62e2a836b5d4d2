/*
 * Turns MARC records into TResource catalogue fields and reads MARCXML into the field-line form
 * that the rest of the code uses. A field line is the tag and a space. For data fields, two
 * indicator characters follow, then subfields, each introduced by "|" and a one-character code.
 * Control fields carry their value straight after the space. ReadMarcXml builds such lines and
 * DetectMarcFormat picks the family by tags. IsoRecordToResource sends MARC 21 records to
 * Marc21ToResource and the rest through TMarcRecord and MarcRecordToResource, while the small
 * helpers pick subfields out of a line and strip closing punctuation.
 */
#include "netcat/MarcMapping.h"

#include "netcat/MarcParser.h"

#include <QRegularExpression>
#include <QXmlStreamReader>

namespace {

// Removes any run of the listed marks and spaces at the end: "Beijing :" gives "Beijing" and
// "Smith, J." gives "Smith, J". The last trim catches other whitespace, such as a tab, left before
// the removed run.
QString stripEndPunctuation(QString text)
{
    text = text.trimmed();
    while (!text.isEmpty() && QStringLiteral(" /:;,.=").contains(text.back()))
        text.chop(1);
    return text.trimmed();
}

// The subfields of a field line, in order.
QList<QPair<QChar, QString>> subfields(const QString& line)
{
    QList<QPair<QChar, QString>> result;
    // Piece 0 is the tag and indicators before the first "|", so it is skipped. An empty piece
    // from "||" has no code and is dropped. Values keep their punctuation; only their edges are
    // trimmed.
    const QStringList pieces = line.split(u'|');
    for (qsizetype i = 1; i < pieces.size(); ++i) {
        if (!pieces[i].isEmpty())
            result.append({pieces[i][0], pieces[i].mid(1).trimmed()});
    }
    return result;
}

// Returns the value as it stands, unstripped; a subfield that trimmed to nothing is passed over
// for a later one with the same code.
QString firstSubfield(const QString& line, QChar code)
{
    for (const auto& [c, value] : subfields(line)) {
        if (c == code && !value.isEmpty())
            return value;
    }
    return {};
}

// Each value of any code in codes, in field order, stripped of closing punctuation; codes "np" on
// "|nPart 2.|pMaps /" give "Part 2 Maps".
QString joinedSubfields(const QString& line, const QString& codes, const QString& separator = QStringLiteral(" "))
{
    QStringList parts;
    for (const auto& [c, value] : subfields(line)) {
        if (codes.contains(c) && !value.isEmpty())
            parts.append(stripEndPunctuation(value));
    }
    return parts.join(separator);
}

// Prefix match: a line belongs to a tag when it starts with the tag's characters, so callers pass
// full three-character tags.
QStringList linesOf(const TMarc& marc, const char* tag)
{
    QStringList lines;
    for (const QString& line : marc) {
        if (line.startsWith(QLatin1String(tag)))
            lines.append(line);
    }
    return lines;
}

// Tags are tried in the order given, and within a tag the lines in record order, so {"260", "264"}
// prefers any 260 over a 264 that comes earlier in the record. The first non-empty subfield wins
// and is stripped.
QString firstOf(const TMarc& marc, std::initializer_list<const char*> tags, QChar code)
{
    for (const char* tag : tags) {
        for (const QString& line : linesOf(marc, tag)) {
            const QString value = firstSubfield(line, code);
            if (!value.isEmpty())
                return stripEndPunctuation(value);
        }
    }
    return {};
}

// Takes the first run of digits with an optional decimal part and ignores currency marks:
// "CNY39.80" gives "39.80" and "$12 (pbk.)" gives "12". Text without digits gives an empty string.
QString priceText(const QString& text)
{
    static const QRegularExpression number(QStringLiteral("(\\d+(?:\\.\\d+)?)"));
    const QRegularExpressionMatch match = number.match(text);
    return match.hasMatch() ? match.captured(1) : QString();
}

// The line form keeps "|" for itself, as the exchange-file reader does.
QString lineValue(QString value)
{
    // Without this, a "|" inside an XML value would open a false subfield once the line is split
    // again.
    value.replace(u'|', u'/');
    return value;
}

bool isTag(const QString& tag)
{
    // Letters pass as well as digits; an empty or missing tag attribute fails here.
    return tag.size() == 3 && std::all_of(tag.begin(), tag.end(), [](QChar c) { return c.isLetterOrNumber(); });
}

[[noreturn]] void damaged(const QString& reason)
{
    throw MarcError(QStringLiteral("MARCXML 记录已损坏：") + reason);
}

} // namespace

TMarcFormat DetectMarcFormat(const TMarc& marc)
{
    // An empty record has neither tag and so counts as the UNIMARC family.
    return !linesOf(marc, "245").isEmpty() && linesOf(marc, "200").isEmpty() ? mfMarc21 : mfCNMarc;
}

TResource Marc21ToResource(const TMarc& marc)
{
    TResource resource;
    // ISBN first, then ISSN. Only the text before the first space is kept, so "9787111544937
    // (pbk.)" gives "9787111544937".
    QString number = firstOf(marc, {"020"}, u'a');
    if (number.isEmpty())
        number = firstOf(marc, {"022"}, u'a');
    resource.StandardNumber = number.section(u' ', 0, 0);
    // Only the first 245 is read because the loop breaks. $a "Maps :", $b "a guide /" and $n "Vol.
    // 2" give "Maps: a guide Vol. 2".
    for (const QString& line : linesOf(marc, "245")) {
        resource.Title = joinedSubfields(line, QStringLiteral("a"));
        const QString other = joinedSubfields(line, QStringLiteral("b"));
        if (!other.isEmpty())
            resource.Title += QStringLiteral(": ") + other;
        const QString part = joinedSubfields(line, QStringLiteral("np"));
        if (!part.isEmpty())
            resource.Title += u' ' + part;
        resource.Responsibility = stripEndPunctuation(firstSubfield(line, u'c'));
        break;
    }
    // A main or added entry name replaces the 245 $c statement; 245 $c stays only when none of
    // these tags has an $a.
    const QString mainEntry = firstOf(marc, {"100", "110", "111", "700", "710"}, u'a');
    if (!mainEntry.isEmpty())
        resource.Responsibility = mainEntry;
    resource.PublicationPlace = firstOf(marc, {"260", "264"}, u'a');
    resource.Publisher = firstOf(marc, {"260", "264"}, u'b');
    resource.PublicationDate = firstOf(marc, {"260", "264"}, u'c');
    resource.Edition = firstOf(marc, {"250"}, u'a');
    resource.Series = firstOf(marc, {"490", "440", "830"}, u'a');
    for (const QString& line : linesOf(marc, "300")) {
        resource.Physical = joinedSubfields(line, QStringLiteral("abc"));
        resource.Accompanying = stripEndPunctuation(firstSubfield(line, u'e'));
        break;
    }
    resource.Language = firstOf(marc, {"041"}, u'a');
    // Falls back to the language code at positions 35 to 37 of the 008 data, which starts after
    // the four characters "008 ". A line shorter than 42 characters is skipped, and with several
    // 008 lines the last long enough one wins.
    if (resource.Language.isEmpty()) {
        for (const QString& line : linesOf(marc, "008")) {
            if (line.size() >= 4 + 38)
                resource.Language = line.mid(4 + 35, 3).trimmed();
        }
    }
    resource.ClassNumber = firstOf(marc, {"084", "050", "082"}, u'a');
    QStringList subjects;
    // Subjects follow this tag order, not record order. Each field's $a, $x, $y and $z make one
    // "--" joined heading, and headings are joined with " -- ".
    for (const char* tag : {"600", "610", "650", "651"}) {
        for (const QString& line : linesOf(marc, tag)) {
            const QString subject = joinedSubfields(line, QStringLiteral("axyz"), QStringLiteral("--"));
            if (!subject.isEmpty())
                subjects.append(subject);
        }
    }
    resource.Subjects = subjects.join(QStringLiteral(" -- "));
    resource.Summary = firstOf(marc, {"520"}, u'a');
    // 020 $c comes before 365 $c; a price that TAmount::fromDecimal rejects leaves a default
    // TAmount.
    const QString price = priceText(firstOf(marc, {"020", "365"}, u'c'));
    if (!price.isEmpty())
        resource.Price = TAmount::fromDecimal(price).value_or(TAmount());
    resource.ResourceType = QStringLiteral("图书");
    return resource;
}

TResource IsoRecordToResource(const TMarc& marc)
{
    // The UNIMARC path runs with errors ignored, so unknown resource or number types do not throw;
    // TMarcRecord still throws for a format it does not handle.
    if (marc.Format == mfMarc21)
        return Marc21ToResource(marc);
    TResource resource = MarcRecordToResource(TMarcRecord(marc, true));
    // MarcRecordToResource puts this placeholder in when the record names no responsibility; here
    // it becomes empty.
    if (resource.Responsibility == QStringLiteral("<无>"))
        resource.Responsibility.clear();
    return resource;
}

// Elements are matched by local name, so namespace prefixes such as those of MarcXchange make no
// difference.
TMarc ReadMarcXml(const QByteArray& xml)
{
    TMarc marc;
    QString leader;
    QString line;
    bool inRecord = false;
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QStringView name = reader.name();
        // Anything before the first record element is skipped. A second record ends the reading,
        // so text after it is neither read nor checked for XML errors.
        if (name == u"record") {
            if (inRecord)
                break; // one record only; a collection's first
            inRecord = true;
        } else if (!inRecord) {
            continue;
        } else if (name == u"leader") {
            leader = reader.readElementText();
        } else if (name == u"controlfield") {
            const QString tag = reader.attributes().value(QLatin1String("tag")).toString();
            if (!isTag(tag))
                damaged(QStringLiteral("控制字段的标识符“%1”无效。").arg(tag));
            marc.append(tag + u' ' + lineValue(reader.readElementText()));
        } else if (name == u"datafield") {
            const QXmlStreamAttributes attributes = reader.attributes();
            const QString tag = attributes.value(QLatin1String("tag")).toString();
            if (!isTag(tag))
                damaged(QStringLiteral("数据字段的标识符“%1”无效。").arg(tag));
            // Each indicator is the first character of its attribute, or a space when the
            // attribute is missing or empty, so a data line always has two indicator characters
            // after "tag ", e.g. "245 10".
            const QString indicators =
                (attributes.value(QLatin1String("ind1")).left(1).toString().leftJustified(1, u' ') +
                 attributes.value(QLatin1String("ind2")).left(1).toString().leftJustified(1, u' '));
            line = tag + u' ' + indicators;
            // Reads the children up to the datafield's end tag. Other child elements are skipped
            // whole, and subfields whose code is not one character or whose value is empty are
            // left out.
            while (reader.readNextStartElement()) {
                if (reader.name() != u"subfield") {
                    reader.skipCurrentElement();
                    continue;
                }
                const QString code = reader.attributes().value(QLatin1String("code")).toString();
                const QString value = reader.readElementText();
                if (code.size() == 1 && !value.isEmpty())
                    line += u'|' + code + lineValue(value);
            }
            marc.append(line);
        }
    }
    // Checked after the loop because reading stops, and atEnd turns true, at the first XML error.
    if (reader.hasError())
        damaged(reader.errorString());
    if (!inRecord)
        damaged(QStringLiteral("没有 record 元素。"));
    if (marc.isEmpty())
        damaged(QStringLiteral("记录中没有字段。"));
    marc.Format = DetectMarcFormat(marc);
    // In MARC 21, leader position 5 is the record status and 17 the encoding level, and "p" or "3"
    // there marks the record incomplete. A leader under 18 characters leaves the state as it is.
    if (leader.size() >= 18 && (leader[5] == u'p' || leader[17] == u'3'))
        marc.State = msIncomplete;
    return marc;
}
