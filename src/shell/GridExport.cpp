#include "shell/GridExport.h"

#include "shell/ExportWriters.h"

#include "foundation/DataSet.h"
#include "foundation/Database.h"
#include "foundation/Errors.h"
#include "foundation/NativeQuery.h"

#include <QSqlError>
#include <QSqlRecord>

namespace {

// Writes rows from `next` (which fills the values and returns false at the end) and reports
// progress; the file is completed also after a stop.
qint64 writeRows(ExportFormat format, const QString& path, const QList<ExportColumn>& columns,
                 const std::function<bool(QVariantList&)>& next, const ExportProgress& progress)
{
    std::unique_ptr<ExportWriter> writer = CreateExportWriter(format, path);
    writer->begin(columns);
    QVariantList values;
    qint64 rows = 0;
    bool stopped = false;
    while (next(values)) {
        writer->addRow(values);
        ++rows;
        if (progress && rows % ExportProgressInterval == 0 && !progress(rows)) {
            stopped = true;
            break;
        }
    }
    writer->finish();
    if (progress && !stopped && rows % ExportProgressInterval != 0)
        progress(rows);
    return rows;
}

QString missingColumn(const QString& field)
{
    return QStringLiteral("导出的列 %1 不在查询结果中。").arg(field);
}

} // namespace

namespace {

// The position in the result of each column to export.
QList<int> exportSources(const QList<DataFieldDef>& fields, const QList<ExportColumn>& columns)
{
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

// Rows of either reader: `Query` has record(), next() and value(int).
template <typename Query>
qint64 exportRows(Query& query, const QString& select, const QList<ExportColumn>& requested, ExportFormat format,
                  const QString& path, const ExportProgress& progress, const std::function<void()>& checkEnd = {})
{
    const QList<DataFieldDef> fields = DescribeFields(select, {}, query.record());
    const QList<ExportColumn> columns = requested.isEmpty() ? ExportColumnsOf(fields) : requested;
    const QList<int> sources = exportSources(fields, columns);
    return writeRows(
        format, path, columns,
        [&](QVariantList& values) {
            if (!query.next()) {
                if (checkEnd)
                    checkEnd();
                return false;
            }
            values.resize(columns.size());
            for (qsizetype i = 0; i < columns.size(); ++i)
                values[i] = NormaliseValue(columns[i].type, query.value(sources[i]));
            return true;
        },
        progress);
}

} // namespace

qint64 ExportQuery(Database& database, const QString& select, const QList<ExportColumn>& requested, ExportFormat format,
                   const QString& path, const ExportProgress& progress, ExportReader reader)
{
    if (reader == ExportReader::Engine && NativeQuery::isSupported(database)) {
        NativeQuery query(database, select);
        return exportRows(query, select, requested, format, path, progress);
    }
    QSqlQuery query = database.exec(select, true);
    return exportRows(query, select, requested, format, path, progress, [&query] {
        if (query.lastError().isValid())
            throw DatabaseError(databaseErrorText(query.lastError()));
    });
}

qint64 ExportDataSet(const DataSet& dataSet, const QList<ExportColumn>& columns, ExportFormat format,
                     const QString& path, const ExportProgress& progress)
{
    QList<int> sources;
    for (const ExportColumn& column : columns) {
        const int index = dataSet.fieldIndex(column.field);
        if (index < 0)
            throw AppError(missingColumn(column.field));
        sources.append(index);
    }
    int row = 0;
    const int count = dataSet.recordCount();
    return writeRows(
        format, path, columns,
        [&](QVariantList& values) {
            if (row >= count)
                return false;
            values.resize(columns.size());
            for (qsizetype i = 0; i < columns.size(); ++i)
                values[i] = dataSet.value(row, sources[i]);
            ++row;
            return true;
        },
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
        if (ExportFormatExtension(candidate).mid(1).compare(name, Qt::CaseInsensitive) == 0) {
            format = candidate;
            return true;
        }
    }
    return false;
}
