/*
 * Implements the import sources. Each kind opens its file or connection, lists its tables and
 * reads one into TImportData. A statement over a file source runs against an in-memory SQLite copy
 * of all its tables, while another database runs it directly. Reading throws AppError once a
 * source passes MaxImportRows rows instead of returning a cut-short result. File sources call
 * RefuseOpenDatabaseFile on the chosen file before reading it. NewImportSource picks a source by
 * kind name and ImportSourceKindOf by file format; callers open a source with OpenConnection
 * before listing or reading tables.
 */
#include "import/ImportSources.h"

#include "foundation/Database.h"
#include "import/MarcFile.h"
#include "import/SpreadsheetReaders.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>

#include <cmath>

#include <mdbtools.h>

namespace {

// %1 is filled with MaxImportRows.
const QString TooManyRowsMessage = QStringLiteral("数据源的记录超过 %1 条，无法一次导入，请分批导入。");

// Turns a column value into cell text. Null gives an empty string, binary gives a placeholder, a
// date-time at midnight gives only its ISO date, and other values are trimmed text.
QString valueText(const QVariant& value)
{
    if (value.isNull())
        return {};
    switch (value.typeId()) {
    case QMetaType::QByteArray:
        return QStringLiteral("(BLOB)");
    case QMetaType::QDateTime: {
        const QDateTime dateTime = value.toDateTime();
        return dateTime.time() == QTime(0, 0) ? dateTime.date().toString(Qt::ISODate)
                                              : dateTime.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    }
    case QMetaType::QDate:
        return value.toDate().toString(Qt::ISODate);
    case QMetaType::Double: {
        const double number = value.toDouble();
        // Whole numbers below 1e15 print without a decimal point, keeping the qint64 cast in range
        // and exact: 12.0 gives "12". Others use 15 significant digits: 12.5 gives "12.5".
        if (std::floor(number) == number && std::fabs(number) < 1e15)
            return QString::number(qint64(number));
        return QString::number(number, 'g', 15);
    }
    default:
        return value.toString().trimmed();
    }
}

TImportData readQuery(QSqlQuery& query, bool withNames)
{
    TImportData data;
    const QSqlRecord record = query.record();
    for (int i = 0; i < record.count(); ++i) {
        if (withNames)
            data.FieldNames.append(record.fieldName(i));
    }
    // The column count comes from the record, so it is set even when the query returns no rows.
    data.ColumnCount = record.count();
    while (query.next()) {
        // Checked before appending, so exactly MaxImportRows rows are accepted and the next one
        // throws.
        if (data.Rows.size() >= MaxImportRows)
            throw AppError(TooManyRowsMessage.arg(MaxImportRows));
        QStringList cells;
        cells.reserve(record.count());
        for (int i = 0; i < record.count(); ++i)
            cells.append(valueText(query.value(i)));
        data.appendRow(std::move(cells));
    }
    return data;
}

QString quotedName(const QString& name)
{
    // Embedded quotes are doubled: a"b becomes "a""b".
    return u'"' + QString(name).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

// Deleter for the unique_ptr, so the handle is closed on every exit, including throws.
struct MdbCloser
{
    void operator()(MdbHandle* mdb) const { mdb_close(mdb); }
};

std::unique_ptr<MdbHandle, MdbCloser> openMdb(const QString& fileName)
{
    QFile file(fileName);
    // Missing and oversized files are refused before mdb_open runs.
    if (!file.exists())
        throw AppError(QStringLiteral("文件“%1”不存在。").arg(fileName));
    if (file.size() > MaxImportFileBytes)
        throw AppError(QStringLiteral("文件“%1”太大，无法导入。").arg(fileName));
    std::unique_ptr<MdbHandle, MdbCloser> mdb(mdb_open(QFile::encodeName(fileName).constData(), MDB_NOFLAGS));
    // A failed open or catalog read gets one message, covering a wrong format, damage or a
    // password.
    if (!mdb || !mdb_read_catalog(mdb.get(), MDB_TABLE))
        throw AppError(QStringLiteral("文件“%1”不是 Access 数据库，或文件已损坏、设置了密码。").arg(fileName));
    // Dates come back as text in the same formats valueText produces for other sources.
    mdb_set_date_fmt(mdb.get(), "%Y-%m-%d %H:%M:%S");
    mdb_set_shortdate_fmt(mdb.get(), "%Y-%m-%d");
    return mdb;
}

} // namespace

// ---- common --------------------------------------------------------------------------

TImportSource::~TImportSource() = default;

TImportData TImportSource::ReadSql(const QString& sql)
{
    return readSqlOverTables(sql);
}

QString TImportSource::TableSql(const QString& table) const
{
    return QStringLiteral("SELECT * FROM ") + table;
}

// The file's tables copied into a private in-memory database, so that a statement can
// choose and combine their rows as it would over a database.
TImportData TImportSource::readSqlOverTables(const QString& sql)
{
    // A fresh connection name keeps this private database apart from every other QSqlDatabase
    // connection. Both the normal and the throwing path remove it by this name.
    const QString name = QStringLiteral("import-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    TImportData data;
    {
        QSqlDatabase memory = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        memory.setDatabaseName(QStringLiteral(":memory:"));
        try {
            if (!memory.open())
                throw AppError(memory.lastError().text());
            QSqlQuery query(memory);
            // One transaction around every table's inserts.
            memory.transaction();
            for (const QString& table : Tables()) {
                const TImportData rows = ReadTable(table);
                QStringList columns;
                QStringList markers;
                // At least one column per table. Unnamed columns become F1, F2, …, and named ones
                // are quoted, so a sheet with three unnamed columns yields columns F1, F2 and F3.
                for (int i = 0; i < qMax(1, rows.ColumnCount); ++i) {
                    columns.append(rows.FieldNames.value(i).isEmpty() ? QStringLiteral("F%1").arg(i + 1)
                                                                      : quotedName(rows.FieldNames[i]));
                    markers.append(QStringLiteral("?"));
                }
                if (!query.exec(QStringLiteral("CREATE TABLE %1 (%2)").arg(quotedName(table), columns.join(u','))))
                    throw AppError(query.lastError().text());
                query.prepare(QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(quotedName(table), markers.join(u',')));
                for (const QStringList& row : rows.Rows) {
                    // A row shorter than the table binds an empty value for each missing cell.
                    for (int i = 0; i < markers.size(); ++i)
                        query.bindValue(i, row.value(i));
                    query.exec();
                }
            }
            memory.commit();
            QSqlQuery select(memory);
            select.setForwardOnly(true);
            if (!select.exec(sql))
                throw AppError(QStringLiteral("SQL 语句执行出错：") + select.lastError().text());
            // Excel results carry no field names; instead the first row is flagged as titles,
            // which the grid then leaves unchecked.
            data = readQuery(select, !IsExcel());
            data.FirstRowIsTitles = IsExcel();
        } catch (...) {
            memory.close();
            QSqlDatabase::removeDatabase(name);
            throw;
        }
        memory.close();
    }
    QSqlDatabase::removeDatabase(name);
    return data;
}

std::unique_ptr<TImportSource> NewImportSource(const QString& kind)
{
    // Kind names match without regard to case. Any other name gives null.
    if (kind.compare(QLatin1String("Excel"), Qt::CaseInsensitive) == 0)
        return std::make_unique<TImportSourceExcel>();
    if (kind.compare(QLatin1String("Access"), Qt::CaseInsensitive) == 0)
        return std::make_unique<TImportSourceAccess>();
    if (kind.compare(QLatin1String("MARC"), Qt::CaseInsensitive) == 0)
        return std::make_unique<TImportSourceMARC>();
    if (kind.compare(QLatin1String("Other"), Qt::CaseInsensitive) == 0)
        return std::make_unique<TImportSourceOther>();
    return nullptr;
}

QString ImportSourceKindOf(const QString& fileName)
{
    switch (ImportFileFormatOf(fileName)) {
    case iffExcel2003:
    case iffExcel2007:
    // Delimited text files are read by the Excel source.
    case iffText:
        return QStringLiteral("Excel");
    case iffAccess2003:
    case iffAccess2007:
        return QStringLiteral("Access");
    case iffCNMARC:
        return QStringLiteral("MARC");
    case iffNone:
        break;
    }
    return {};
}

// Reading a file of this program's open database through another library would close its
// descriptor, and with it every lock SQLite holds on the file.
const QString ImportSourceUse = QStringLiteral("作为导入的数据源");

// ---- Excel and text files ------------------------------------------------------------

TImportSourceExcel::TImportSourceExcel() = default;
TImportSourceExcel::~TImportSourceExcel() = default;

void TImportSourceExcel::OpenConnection()
{
    // Drops any workbook from an earlier open before opening the new file.
    CloseConnection();
    RefuseOpenDatabaseFile(FileName, ImportSourceUse);
    TImportFileFormat format = CurrentFileFormat;
    const TImportFileFormat byName = ImportFileFormatOf(FileName);
    // The chosen format wins unless none was chosen, but a file whose name marks it as text is
    // always read as text.
    if (format == iffNone || byName == iffText)
        format = byName;
    switch (format) {
    case iffExcel2003:
        m_xls = std::make_unique<TXlsWorkbook>(FileName);
        break;
    case iffText: {
        if (!QFileInfo::exists(FileName))
            throw ImportFileError(QStringLiteral("文件“%1”不存在。").arg(FileName));
        // A text file is one table, named by the file name without its directory.
        m_textTable = QFileInfo(FileName).fileName();
        break;
    }
    default:
        // The 2007 format and any format other than 2003 or text open as an xlsx workbook.
        m_xlsx = std::make_unique<TXlsxWorkbook>(FileName);
        break;
    }
}

void TImportSourceExcel::CloseConnection()
{
    m_xlsx.reset();
    m_xls.reset();
    m_textTable.clear();
}

QStringList TImportSourceExcel::Tables() const
{
    if (m_xlsx)
        return m_xlsx->SheetNames();
    if (m_xls)
        return m_xls->SheetNames();
    if (!m_textTable.isEmpty())
        return {m_textTable};
    return {};
}

QString TImportSourceExcel::TableSql(const QString& table) const
{
    return QStringLiteral("SELECT * FROM [") + table + u']';
}

TImportData TImportSourceExcel::ReadTable(const QString& table)
{
    // Accepts the "[name]" form TableSql writes by stripping the brackets. The rest must equal a
    // sheet name exactly.
    QString name = table.trimmed();
    if (name.startsWith(u'[') && name.endsWith(u']'))
        name = name.mid(1, name.size() - 2);
    const qsizetype index = Tables().indexOf(name);
    if (index < 0)
        throw AppError(QStringLiteral("找不到工作表“%1”。").arg(table));
    if (m_xlsx)
        return m_xlsx->ReadSheet(int(index));
    if (m_xls)
        return m_xls->ReadSheet(int(index));
    // Neither workbook is open, so this is the text table; the whole file is read.
    return ReadDelimitedText(FileName);
}

// ---- Access --------------------------------------------------------------------------

TImportSourceAccess::~TImportSourceAccess() = default;

void TImportSourceAccess::OpenConnection()
{
    // Cleared first, so a failed open leaves no tables from an earlier file. The handle opened
    // here is closed when the function returns.
    m_tables.clear();
    RefuseOpenDatabaseFile(FileName, ImportSourceUse);
    auto mdb = openMdb(FileName);
    for (unsigned int i = 0; i < mdb->num_catalog; ++i) {
        auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
        // Only user tables are listed; catalog entries of other kinds are skipped.
        if (entry->object_type == MDB_TABLE && mdb_is_user_table(entry))
            m_tables.append(QString::fromUtf8(entry->object_name));
    }
}

TImportData TImportSourceAccess::ReadTable(const QString& table)
{
    // Every read opens the file again and closes it on return through the deleter.
    auto mdb = openMdb(FileName);
    QByteArray name = table.toUtf8();
    MdbTableDef* definition = mdb_read_table_by_name(mdb.get(), name.data(), MDB_TABLE);
    if (!definition)
        throw AppError(QStringLiteral("找不到数据表“%1”。").arg(table));
    TImportData data;
    try {
        mdb_read_columns(definition);
        mdb_rewind_table(definition);
        const int columns = int(definition->num_cols);
        // One zero-filled buffer per column, one byte longer than bind_size. mdb_bind_column makes
        // each fetch write the value and its length into them.
        std::vector<QByteArray> buffers(size_t(columns), QByteArray(int(mdb->bind_size) + 1, '\0'));
        std::vector<int> lengths(size_t(columns), 0);
        std::vector<bool> binary(size_t(columns), false);
        for (int i = 0; i < columns; ++i) {
            auto* column = static_cast<MdbColumn*>(g_ptr_array_index(definition->columns, i));
            data.FieldNames.append(QString::fromUtf8(column->name));
            // OLE and binary columns are not converted; a non-empty value shows as "(BLOB)".
            binary[size_t(i)] = column->col_type == MDB_OLE || column->col_type == MDB_BINARY;
            mdb_bind_column(definition, i + 1, buffers[size_t(i)].data(), &lengths[size_t(i)]);
        }
        data.ColumnCount = columns;
        while (mdb_fetch_row(definition)) {
            if (data.Rows.size() >= MaxImportRows)
                throw AppError(TooManyRowsMessage.arg(MaxImportRows));
            QStringList cells;
            for (int i = 0; i < columns; ++i) {
                if (binary[size_t(i)])
                    cells.append(lengths[size_t(i)] > 0 ? QStringLiteral("(BLOB)") : QString());
                else
                    cells.append(
                        QString::fromUtf8(buffers[size_t(i)].constData(), qMin(lengths[size_t(i)], int(mdb->bind_size)))
                            .trimmed());
            }
            data.appendRow(std::move(cells));
        }
    } catch (...) {
        // The table definition is freed on both the throwing and the normal path.
        mdb_free_tabledef(definition);
        throw;
    }
    mdb_free_tabledef(definition);
    return data;
}

// ---- MARC ------------------------------------------------------------------------------

void TImportSourceMARC::OpenConnection()
{
    RefuseOpenDatabaseFile(FileName, ImportSourceUse);
    // Only existence is checked here. ReadTable ignores the table name and reads the whole MARC
    // file.
    if (!QFileInfo::exists(FileName))
        throw AppError(QStringLiteral("您选择的文件不存在。"));
}

TImportData TImportSourceMARC::ReadTable(const QString&)
{
    return ReadMarcFile(FileName);
}

// ---- another database ------------------------------------------------------------------

TImportSourceOther::TImportSourceOther() = default;
TImportSourceOther::~TImportSourceOther() = default;

void TImportSourceOther::OpenConnection()
{
    // Any earlier connection is released before opening the new one.
    m_database.reset();
    m_database = Database::open(ConnString);
}

void TImportSourceOther::CloseConnection()
{
    m_database.reset();
}

QStringList TImportSourceOther::Tables() const
{
    if (!m_database)
        return {};
    QStringList tables;
    for (const QString& table : m_database->sql().tables(QSql::Tables)) {
        // SQLite's internal tables are left out of the list.
        if (!table.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive))
            tables.append(table);
    }
    return tables;
}

QString TImportSourceOther::TableSql(const QString& table) const
{
    return QStringLiteral("SELECT * FROM ") + quotedName(table);
}

TImportData TImportSourceOther::ReadTable(const QString& table)
{
    return ReadSql(TableSql(table));
}

TImportData TImportSourceOther::ReadSql(const QString& sql)
{
    // Opens the connection on first use when it is not yet open.
    if (!m_database)
        OpenConnection();
    QSqlQuery query = m_database->exec(sql);
    // Unlike Excel statements, results carry the database's column names.
    return readQuery(query, true);
}
