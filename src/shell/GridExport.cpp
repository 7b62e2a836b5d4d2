/*
 * Writes the rows of a query or an open data set to an export file, and maps export formats to
 * their names and extensions. Both entry points first resolve each requested column to a position
 * in the source. They then give writeRows a row producer that adds one row per call, and writeRows
 * drives the ExportWriter from begin to finish and calls the progress callback. ExportQuery reads
 * through NativeQuery when the Engine reader is asked for and the database supports it, otherwise
 * through QSqlQuery. On the engine path, writers that take display text get the engine's raw bytes
 * wherever those already equal the display text, and only the other cells are converted.
 */
#include "shell/GridExport.h"

#include "shell/ExportWriters.h"

#include "foundation/DataSet.h"
#include "foundation/Database.h"
#include "foundation/Errors.h"
#include "foundation/NativeQuery.h"
#include "foundation/UtilsCommon.h"

#include <QSqlError>
#include <QSqlRecord>

namespace {

// Writes the rows `addNext` adds (it returns false at the end) and reports progress; the
// file is completed also after a stop.
qint64 writeRows(ExportFormat format, const QString& path, const QList<ExportColumn>& columns,
                 const std::function<bool(ExportWriter&)>& addNext, const ExportProgress& progress)
{
    // begin receives the column list before the first row is read, and finish runs after a stop as
    // well as at the end of the rows.
    std::unique_ptr<ExportWriter> writer = CreateExportWriter(format, path);
    writer->begin(columns);
    qint64 rows = 0;
    bool stopped = false;
    while (addNext(*writer)) {
        ++rows;
        // Progress is asked only on every ExportProgressInterval-th row. A false answer stops
        // reading, and the row just added still counts.
        if (progress && rows % ExportProgressInterval == 0 && !progress(rows)) {
            stopped = true;
            break;
        }
    }
    writer->finish();
    // A final report covers the rows that no interval reached: 130 rows report at 64, 128 and then
    // 130, while 128 rows report only at 64 and 128. No final report follows a stop, and zero rows
    // report nothing.
    if (progress && !stopped && rows % ExportProgressInterval != 0)
        progress(rows);
    return rows;
}

// Rows of values, the same for every writer.
std::function<bool(ExportWriter&)> valueRows(const std::function<bool(QVariantList&)>& next)
{
    // The mutable capture keeps one QVariantList for the whole export, so each row refills the
    // same list; the producer is responsible for its size.
    return [next, values = QVariantList()](ExportWriter& writer) mutable {
        if (!next(values))
            return false;
        writer.addRow(values);
        return true;
    };
}

// Checks the whole byte range against the UTF-8 rules, so engine text is passed on unconverted
// only when it is well formed.
bool isValidUtf8(const char* text, qsizetype size)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    for (qsizetype i = 0; i < size;) {
        const unsigned char lead = bytes[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        // The lead byte gives the sequence length: 0xC2–0xDF two bytes, 0xE0–0xEF three, 0xF0–0xF4
        // four. Bytes 0x80–0xC1 give 0, because continuation bytes and overlong two-byte leads
        // cannot start a sequence.
        const int length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 && lead < 0xE0 ? 2 : 0;
        // Leads of 0xF5 and above fall into the three-byte branch and are rejected here, as is a
        // sequence cut off by the end of the range.
        if (length == 0 || (length == 3 && lead >= 0xF0) || i + length > size)
            return false;
        for (int k = 1; k < length; ++k) {
            if ((bytes[i + k] & 0xC0) != 0x80)
                return false;
        }
        // Only the second byte narrows the range: after 0xE0 it must be at least 0xA0, after 0xED
        // below 0xA0, after 0xF0 at least 0x90, and after 0xF4 below 0x90.
        const unsigned char second = bytes[i + 1];
        if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second >= 0xA0) || (lead == 0xF0 && second < 0x90) ||
            (lead == 0xF4 && second >= 0x90))
            return false; // overlong, surrogate or beyond U+10FFFF
        i += length;
    }
    return true;
}

// True only when all `count` characters from `from` are ASCII digits. The caller checks the length
// first, so the indices stay inside the text.
bool isDigits(const char* text, int from, int count)
{
    for (int i = from; i < from + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
    }
    return true;
}

// A date as the file engine stores it ("yyyy-MM-dd", optionally " HH:mm:ss") or the server
// writes its date and timestamp types: DisplayText gives the text itself, midnight apart.
bool storedDateText(const char* text, qsizetype size, QByteArrayView& out)
{
    // Only the exact 10- or 19-byte shapes pass. Digits are checked but their ranges are not, so a
    // month of 13 still counts as stored text and is written as it stands.
    if ((size != 10 && size != 19) || !isDigits(text, 0, 4) || text[4] != '-' || !isDigits(text, 5, 2) ||
        text[7] != '-' || !isDigits(text, 8, 2))
        return false;
    if (size == 19 &&
        (text[10] != ' ' || !isDigits(text, 11, 2) || text[13] != ':' || !isDigits(text, 14, 2) || text[16] != ':' ||
         !isDigits(text, 17, 2)))
        return false;
    // A value that is no date stays as it was written.
    const auto number = [text](int at, int digits) {
        int value = 0;
        for (int i = at; i < at + digits; ++i)
            value = value * 10 + (text[i] - '0');
        return value;
    };
    // Only a time of 00:00:00 on a real calendar date is trimmed to its first 10 bytes, matching
    // DisplayText's date-only form at midnight. An impossible date keeps its time part.
    const bool midnight = size == 19 && qstrncmp(text + 11, "00:00:00", 8) == 0 &&
        QDate::isValid(number(0, 4), number(5, 2), number(8, 2));
    out = QByteArrayView(text, midnight ? 10 : size);
    return true;
}

// The UTF-8 of DisplayText(NormaliseValue(type, value), type) straight from the engine's
// bytes where they are that text already: texts, integers, and dates as stored. `out`
// views the engine's bytes or `scratch`. False when the value must be converted.
bool displayUtf8(const NativeQuery::Raw& raw, ColumnType type, QByteArrayView& out, QByteArray& scratch)
{
    // Text columns take the engine's text as is. Integral columns, Bool included, take an
    // integer's decimal digits.
    const bool text = type == ColumnType::Text || type == ColumnType::Memo;
    const bool integral = type == ColumnType::Int || type == ColumnType::SmallInt || type == ColumnType::Identity ||
        type == ColumnType::Bool;
    switch (raw.kind) {
    case NativeQuery::Raw::Null:
        out = QByteArrayView();
        return true;
    case NativeQuery::Raw::Integer:
        if (!text && !integral)
            return false;
        // The integer is written in decimal into scratch and out views scratch, so scratch must
        // stay unchanged for as long as out is used.
        scratch.setNum(raw.integer);
        out = scratch;
        return true;
    case NativeQuery::Raw::Text:
        // A text column with malformed UTF-8 falls through to the date test, which fails for a
        // text type, so the cell goes through DisplayText instead.
        if (text && isValidUtf8(raw.text, raw.size)) {
            out = QByteArrayView(raw.text, raw.size);
            return true;
        }
        return type == ColumnType::DateTime && storedDateText(raw.text, raw.size, out);
    case NativeQuery::Raw::Date:
        return type == ColumnType::DateTime && storedDateText(raw.text, raw.size, out);
    // Other kinds, and integers in columns that are neither text nor integral, always go through
    // conversion.
    case NativeQuery::Raw::Other:
        break;
    }
    return false;
}

QString missingColumn(const QString& field)
{
    return QStringLiteral("导出的列 %1 不在查询结果中。").arg(field);
}

// The position in the result of each column to export.
QList<int> exportSources(const QList<DataFieldDef>& fields, const QList<ExportColumn>& columns)
{
    // Each column takes the first field whose name or result name matches, ignoring case. A column
    // listed twice maps to the same position twice.
    QList<int> sources;
    for (const ExportColumn& column : columns) {
        int index = -1;
        for (qsizetype i = 0; i < fields.size() && index < 0; ++i) {
            if (fields[i].name.compare(column.field, Qt::CaseInsensitive) == 0 ||
                fields[i].resultName.compare(column.field, Qt::CaseInsensitive) == 0)
                index = int(i);
        }
        if (index < 0)
            throw AppError(missingColumn(column.field));
        sources.append(index);
    }
    return sources;
}

// The columns to write and, in the same order, the result position each one reads.
struct ExportPlan
{
    QList<ExportColumn> columns;
    QList<int> sources;
};

ExportPlan exportPlan(const QSqlRecord& record, const QString& select, const QList<ExportColumn>& requested)
{
    const QList<DataFieldDef> fields = DescribeFields(select, {}, record);
    ExportPlan plan;
    // With no requested columns, every field of the result is written, captioned as
    // ExportColumnsOf gives it.
    plan.columns = requested.isEmpty() ? ExportColumnsOf(fields) : requested;
    plan.sources = exportSources(fields, plan.columns);
    return plan;
}

qint64 exportThroughQt(Database& database, const QString& select, const QList<ExportColumn>& requested,
                       ExportFormat format, const QString& path, const ExportProgress& progress)
{
    QSqlQuery query = database.exec(select, true);
    const ExportPlan plan = exportPlan(query.record(), select, requested);
    const auto next = [&](QVariantList& values) {
        // lastError tells the end of the result apart from a failed fetch, so a read error partway
        // through raises DatabaseError instead of looking like the last row.
        if (!query.next()) {
            if (query.lastError().isValid())
                throw DatabaseError(databaseErrorText(query.lastError()));
            return false;
        }
        // Each value is normalised for its column's type, as the engine path does for writers that
        // take values.
        values.resize(plan.columns.size());
        for (qsizetype i = 0; i < plan.columns.size(); ++i)
            values[i] = NormaliseValue(plan.columns[i].type, query.value(plan.sources[i]));
        return true;
    };
    return writeRows(format, path, plan.columns, valueRows(next), progress);
}

qint64 exportThroughEngine(Database& database, const QString& select, const QList<ExportColumn>& requested,
                           ExportFormat format, const QString& path, const ExportProgress& progress)
{
    NativeQuery query(database, select);
    // The plan is built from the query's record before the first fetch, so a missing column throws
    // before the writer is created.
    const ExportPlan plan = exportPlan(query.record(), select, requested);
    const qsizetype count = plan.columns.size();
    const auto value = [&](qsizetype i) { return NormaliseValue(plan.columns[i].type, query.value(plan.sources[i])); };
    // cells, scratch and values are sized once and reused by every row. cells[i] may view
    // scratch[i], so both live outside the row lambda.
    QList<QByteArrayView> cells(count);
    QList<QByteArray> scratch(count);
    QVariantList values(count);
    return writeRows(
        format, path, plan.columns,
        [&](ExportWriter& writer) {
            if (!query.next())
                return false;
            // Writers that take display text get one UTF-8 view per cell. The others get
            // normalised values, as on the Qt path.
            if (writer.takesDisplayText()) {
                for (qsizetype i = 0; i < count; ++i) {
                    const ColumnType type = plan.columns[i].type;
                    // Where the raw bytes are not the display text, the value is normalised and
                    // converted, and the cell views that copy in scratch[i].
                    if (!displayUtf8(query.raw(plan.sources[i]), type, cells[i], scratch[i])) {
                        scratch[i] = DisplayText(value(i), type).toUtf8();
                        cells[i] = scratch[i];
                    }
                }
                writer.addDisplayRow(cells);
            } else {
                for (qsizetype i = 0; i < count; ++i)
                    values[i] = value(i);
                writer.addRow(values);
            }
            return true;
        },
        progress);
}

} // namespace

qint64 ExportQuery(Database& database, const QString& select, const QList<ExportColumn>& requested, ExportFormat format,
                   const QString& path, const ExportProgress& progress, ExportReader reader)
{
    // Engine reading is used only when asked for and when NativeQuery supports the database;
    // otherwise the rows come through QtSql.
    if (reader == ExportReader::Engine && NativeQuery::isSupported(database))
        return exportThroughEngine(database, select, requested, format, path, progress);
    return exportThroughQt(database, select, requested, format, path, progress);
}

qint64 ExportDataSet(const DataSet& dataSet, const QList<ExportColumn>& columns, ExportFormat format,
                     const QString& path, const ExportProgress& progress)
{
    // All columns are resolved before writeRows starts, so a missing field throws before the
    // writer is created.
    QList<int> sources;
    for (const ExportColumn& column : columns) {
        const int index = dataSet.fieldIndex(column.field);
        if (index < 0)
            throw AppError(missingColumn(column.field));
        sources.append(index);
    }
    int row = 0;
    const int count = dataSet.recordCount();
    // Rows are read by index from 0 to recordCount − 1, and the stored values are taken without
    // NormaliseValue.
    return writeRows(format, path, columns, valueRows([&](QVariantList& values) {
                         if (row >= count)
                             return false;
                         values.resize(columns.size());
                         for (qsizetype i = 0; i < columns.size(); ++i)
                             values[i] = dataSet.value(row, sources[i]);
                         ++row;
                         return true;
                     }),
                     progress);
}

QList<ExportColumn> ExportColumnsOf(const QList<DataFieldDef>& fields)
{
    QList<ExportColumn> columns;
    for (const DataFieldDef& field : fields)
        columns.append({field.name, field.label, field.type});
    return columns;
}

QString ExportFormatName(ExportFormat format)
{
    switch (format) {
    case ExportFormat::Xls:
        return QStringLiteral("Excel 97-2003 格式");
    case ExportFormat::Xlsx:
        return QStringLiteral("Excel 2007 及以上格式");
    case ExportFormat::Html:
        return QStringLiteral("Html 网页文件");
    case ExportFormat::Txt:
        return QStringLiteral("文本文件");
    }
    // An ExportFormat value outside the four cases gives an empty string.
    return {};
}

QString ExportFormatExtension(ExportFormat format)
{
    switch (format) {
    case ExportFormat::Xls:
        return QStringLiteral(".xls");
    case ExportFormat::Xlsx:
        return QStringLiteral(".xlsx");
    case ExportFormat::Html:
        return QStringLiteral(".html");
    case ExportFormat::Txt:
        return QStringLiteral(".txt");
    }
    return {};
}

bool ExportFormatFromName(const QString& name, ExportFormat& format)
{
    for (ExportFormat candidate : {ExportFormat::Xls, ExportFormat::Xlsx, ExportFormat::Html, ExportFormat::Txt}) {
        // Compares against the extension without its dot, ignoring case: "XLSX" gives Xlsx, while
        // ".xlsx" matches nothing and leaves `format` unchanged.
        if (ExportFormatExtension(candidate).mid(1).compare(name, Qt::CaseInsensitive) == 0) {
            format = candidate;
            return true;
        }
    }
    return false;
}
