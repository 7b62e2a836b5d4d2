#pragma once

#include "foundation/Schema.h"

#include <QList>
#include <QString>
#include <functional>

class Database;
class DataSet;
struct DataFieldDef;

enum class ExportFormat { Xls, Xlsx, Html, Txt };

// One column of an export: the field of the result it reads, its caption in the header row
// and its type (which decides how a cell is written: number, date, money or text).
struct ExportColumn
{
    QString field;
    QString caption;
    ColumnType type = ColumnType::Text;
};

// The export progress callback is called with the rows written so far every
// ExportProgressInterval rows and after the last one; returning false stops the export.
// A stopped export still leaves a complete file holding the rows written until then.
constexpr qint64 ExportProgressInterval = 64;
using ExportProgress = std::function<bool(qint64 rows)>;

// Streams the rows of `select` on `database` through a forward-only query (the result is
// never held in memory) and returns the rows written. The query holds its connection until
// the export ends: while the progress window lets events run, give it a connection the
// user interface does not use meanwhile (a server connection serves one statement at a time). Throws AppError (DatabaseError for
// the query) when the file cannot be written or a column is not in the result. Without
// columns every column of the result is written, captioned with its display label.
// The rows are read through the engine's own client library (see NativeQuery); QtSql
// reads them through Qt's layer, as a reference for tests and benchmarks.
enum class ExportReader { Engine, QtSql };
qint64 ExportQuery(Database& database, const QString& select, const QList<ExportColumn>& columns, ExportFormat format,
                   const QString& path, const ExportProgress& progress = {},
                   ExportReader reader = ExportReader::Engine);

// The visible rows of an open data set, in its current order.
qint64 ExportDataSet(const DataSet& dataSet, const QList<ExportColumn>& columns, ExportFormat format,
                     const QString& path, const ExportProgress& progress = {});

// The columns of every field of a result, captioned with their display labels.
QList<ExportColumn> ExportColumnsOf(const QList<DataFieldDef>& fields);

// The format's name as the export dialog lists it and its extension (".xls").
QString ExportFormatName(ExportFormat format);
QString ExportFormatExtension(ExportFormat format);
// "xls" → Xls; false for an unknown name.
bool ExportFormatFromName(const QString& name, ExportFormat& format);
