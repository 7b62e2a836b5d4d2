/*
 * Supplies report records by index. TGeneratedRecords answers one field by calling a function with
 * the record index. TListRecords keeps the key of each row of a list query in order, fetches full
 * rows lazily in blocks of keys through an IN condition and keeps only the most recently read
 * blocks. It can also load one picture per record, joined by a field value, caching the last one.
 */
#include "printing/ReportRecords.h"

#include "foundation/Database.h"
#include "foundation/SQLBuilder.h"
#include "pictures/PicTools.h"

#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

// Number of keys per block, and so per IN list.
constexpr qint64 BlockSize = 250;
// Blocks beyond this many are evicted, oldest read first.
constexpr int KeptBlocks = 3;

} // namespace

// A negative count is treated as zero records.
TGeneratedRecords::TGeneratedRecords(QString dataSetName, QString field, qint64 count,
                                     std::function<QString(qint64)> value)
    : TReportRecords(std::move(dataSetName))
    , m_field(std::move(field))
    , m_count(std::max<qint64>(count, 0))
    , m_value(std::move(value))
{ }

// Only the one configured field, matched ignoring case, has values; other fields and indices out
// of range give an empty string.
QString TGeneratedRecords::value(qint64 record, const QString& field)
{
    if (record < 0 || record >= m_count || field.compare(m_field, Qt::CaseInsensitive) != 0)
        return {};
    return m_value(record);
}

TListRecords::TListRecords(Database& database, QString dataSetName, ListSql listSql, QString keyColumn,
                           QList<qint64> keys)
    : TReportRecords(std::move(dataSetName))
    , m_database(database)
    , m_listSql(std::move(listSql))
    , m_keyColumn(std::move(keyColumn))
    , m_keys(std::move(keys))
{ }

void TListRecords::setPictures(const QString& category, const QString& joinField)
{
    m_pictureCate = category;
    m_pictureJoinField = joinField;
}

// The keys come back in query order, and that order fixes the record indices.
QList<qint64> TListRecords::KeysOf(Database& database, const ListSql& listSql, const QString& keyColumn,
                                   const QString& condition)
{
    QList<qint64> keys;
    // Only the key column: the rows themselves are read later, a block at a time.
    const QString sql = listSql(condition);
    const QString keyOnly = TSQLBuilder::SelectList(sql, keyColumn);
    QSqlQuery query = database.exec(keyOnly);
    while (query.next())
        keys.append(query.value(0).toLongLong());
    return keys;
}

// Block b covers keys b*250 up to 250 more, fewer at the end; e.g. block 2 is keys 500 to 749.
// Rows are stored by the value of their first column, so the list query's first column must be the
// key. Field names are taken once, from the first row ever read.
void TListRecords::readBlock(qint64 block)
{
    const qint64 first = block * BlockSize;
    const qint64 last = std::min<qint64>(first + BlockSize, m_keys.size());
    QStringList markers;
    QVariantList values;
    for (qint64 i = first; i < last; ++i) {
        markers.append(QStringLiteral("?"));
        values.append(m_keys[i]);
    }
    QHash<qint64, Row> rows;
    QSqlQuery query = m_database.execBound(
        m_listSql(QStringLiteral("%1 IN (%2)").arg(m_keyColumn, markers.join(QLatin1Char(',')))), values);
    while (query.next()) {
        const QSqlRecord record = query.record();
        Row row;
        for (int i = 0; i < record.count(); ++i) {
            const QString name = record.fieldName(i).toLower();
            if (!row.contains(name)) // the first of two like-named columns wins
                row.insert(name, record.value(i));
        }
        if (m_fieldNames.isEmpty()) {
            for (int i = 0; i < record.count(); ++i)
                m_fieldNames.append(record.fieldName(i));
        }
        rows.insert(record.value(0).toLongLong(), row);
    }
    m_blocks[block] = std::move(rows);
    m_blockAge.removeAll(block);
    m_blockAge.append(block);
    while (m_blockAge.size() > KeptBlocks)
        m_blocks.erase(m_blockAge.takeFirst());
}

// Example: record 612 reads block 2. A key with no row in its block yields nullptr.
const TListRecords::Row* TListRecords::row(qint64 record)
{
    if (record < 0 || record >= m_keys.size())
        return nullptr;
    const qint64 block = record / BlockSize;
    if (m_blocks.find(block) == m_blocks.end())
        readBlock(block);
    const auto& rows = m_blocks[block];
    auto found = rows.constFind(m_keys[record]);
    return found == rows.constEnd() ? nullptr : &found.value();
}

QString TListRecords::value(qint64 record, const QString& field)
{
    const Row* values = row(record);
    if (!values)
        return {};
    return values->value(field.toLower()).toString();
}

// Works only once a picture category is set. The result for the last record asked is cached,
// including an empty result, so repeated calls do not query again. A join value that is not an
// integer gives no picture; otherwise the first picture by PictureID is used.
QImage TListRecords::picture(qint64 record)
{
    if (m_pictureCate.isEmpty())
        return {};
    if (record == m_pictureRecord)
        return m_pictureCache;
    m_pictureRecord = record;
    m_pictureCache = QImage();
    const Row* values = row(record);
    if (!values)
        return {};
    bool ok = false;
    const qint64 joinId = values->value(m_pictureJoinField.toLower()).toLongLong(&ok);
    if (!ok)
        return {};
    QSqlQuery query = m_database.execBound(
        QStringLiteral("SELECT PicContent FROM Pictures_tab WHERE PictureCate = ? AND JoinID = ? ORDER BY PictureID"),
        {m_pictureCate, joinId});
    if (query.next())
        m_pictureCache = PictureFromBytes(query.value(0).toByteArray());
    return m_pictureCache;
}
