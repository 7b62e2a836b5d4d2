/*
 * Edits an INI file as a list of lines: each call reads the whole file, uses locate to find the
 * section, the key and the insertion point, changes the list and writes it all back. readLines and
 * writeLines are the only file access, and the path is the only state, so calls share nothing but
 * the file on disk.
 */
#include "foundation/IniFile.h"

#include <QFile>
#include <QSaveFile>

namespace {

// A file that cannot be opened reads as no lines. The empty piece after a final newline is dropped
// because writeLines ends every line with a newline; keeping it would add a blank line on each
// rewrite.
QStringList readLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(file.readAll());
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    QStringList lines = text.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// A line such as "  [ Main ] " gives Main, because both the line and the name inside the brackets
// are trimmed.
std::optional<QString> sectionName(const QString& line)
{
    const QString trimmed = line.trimmed();
    if (trimmed.startsWith('[') && trimmed.endsWith(']'))
        return trimmed.mid(1, trimmed.size() - 2).trimmed();
    return std::nullopt;
}

// The key of a "key=value" line, or nothing for comments and other lines.
std::optional<QString> keyOf(const QString& line)
{
    const QString trimmed = line.trimmed();
    if (trimmed.startsWith(';') || trimmed.startsWith('#'))
        return std::nullopt;
    // The first = splits the line, so a value may itself contain =; a line starting with = has no
    // key.
    const qsizetype equals = line.indexOf('=');
    if (equals <= 0)
        return std::nullopt;
    const QString key = line.left(equals).trimmed();
    if (key.isEmpty())
        return std::nullopt;
    return key;
}

bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Index of the key's line within the section, and the index where the section ends
// (where a new key would go); -1 for a section that does not exist.
struct Location
{
    qsizetype sectionLine = -1;
    qsizetype keyLine = -1;
    qsizetype sectionEnd = -1;
};

// Only the first matching section is searched, because any header met inside it stops the scan.
// sectionEnd follows the last non-blank line: for [A], x=1, a blank line and [B] it is 2, so a new
// key lands before the blank line.
Location locate(const QStringList& lines, const QString& section, const QString& key)
{
    Location location;
    bool inSection = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (const auto name = sectionName(lines[i])) {
            if (inSection)
                break;
            inSection = sameName(*name, section);
            if (inSection && location.sectionLine < 0) {
                location.sectionLine = i;
                location.sectionEnd = i + 1;
            }
            continue;
        }
        if (!inSection)
            continue;
        if (!lines[i].trimmed().isEmpty())
            location.sectionEnd = i + 1;
        const auto lineKey = keyOf(lines[i]);
        // Of duplicate keys in the section, only the first is read, changed or deleted.
        if (lineKey && sameName(*lineKey, key) && location.keyLine < 0)
            location.keyLine = i;
    }
    return location;
}

// QSaveFile replaces the target only when commit succeeds, and commit also fails if an earlier
// write failed.
bool writeLines(const QString& path, const QStringList& lines)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray data;
    for (const QString& line : lines) {
        data += line.toUtf8();
        data += '\n';
    }
    file.write(data);
    return file.commit();
}

} // namespace

std::optional<QString> IniFile::value(const QString& section, const QString& key) const
{
    const QStringList lines = readLines(m_path);
    const Location location = locate(lines, section, key);
    if (location.keyLine < 0)
        return std::nullopt;
    const QString& line = lines[location.keyLine];
    // Example: the line "a = b=c" reads as b=c.
    return line.mid(line.indexOf('=') + 1).trimmed();
}

QString IniFile::readString(const QString& section, const QString& key, const QString& defaultValue) const
{
    return value(section, key).value_or(defaultValue);
}

bool IniFile::writeString(const QString& section, const QString& key, const QString& value)
{
    QStringList lines = readLines(m_path);
    const Location location = locate(lines, section, key);
    QString flat = value;
    // A value must stay on its one line, so line breaks become spaces.
    flat.replace('\r', ' ').replace('\n', ' ');
    const QString entry = key + '=' + flat;
    if (location.keyLine >= 0) {
        lines[location.keyLine] = entry;
    } else if (location.sectionLine >= 0) {
        lines.insert(location.sectionEnd, entry);
    } else {
        // A new section goes at the end, after one blank line unless the file is empty or already
        // ends with a blank line.
        if (!lines.isEmpty() && !lines.last().trimmed().isEmpty())
            lines.append(QString());
        lines.append('[' + section + ']');
        lines.append(entry);
    }
    return writeLines(m_path, lines);
}

bool IniFile::deleteKey(const QString& section, const QString& key)
{
    QStringList lines = readLines(m_path);
    const Location location = locate(lines, section, key);
    // A missing key counts as deleted, and the file is not rewritten.
    if (location.keyLine < 0)
        return true;
    lines.removeAt(location.keyLine);
    return writeLines(m_path, lines);
}

QStringList IniFile::sections() const
{
    QStringList names;
    for (const QString& line : readLines(m_path)) {
        if (const auto name = sectionName(line))
            names.append(*name);
    }
    return names;
}

bool IniFile::replaceSections(const QString& prefix, const QList<Section>& sections)
{
    QStringList kept;
    bool dropping = false;
    // Each header switches dropping on or off for the lines under it. Lines before the first
    // header are always kept, and an empty prefix drops every section.
    for (const QString& line : readLines(m_path)) {
        if (const auto name = sectionName(line))
            dropping = name->startsWith(prefix, Qt::CaseInsensitive);
        if (!dropping)
            kept.append(line);
    }
    // Trailing blank lines are removed so that each appended section follows exactly one blank
    // line.
    while (!kept.isEmpty() && kept.last().trimmed().isEmpty())
        kept.removeLast();
    for (const Section& section : sections) {
        if (!kept.isEmpty())
            kept.append(QString());
        kept.append('[' + section.name + ']');
        for (const auto& [key, value] : section.entries) {
            QString flat = value;
            flat.replace('\r', ' ').replace('\n', ' ');
            kept.append(key + '=' + flat);
        }
    }
    return writeLines(m_path, kept);
}
