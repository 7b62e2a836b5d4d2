/*
 * Streams the rows of one SELECT straight from the SQLite or PostgreSQL client library under a Qt
 * database connection, without QSqlQuery. NativeQuery picks a Source from the connection's engine
 * and the native handle its driver exposes. Each Source runs the statement and fetches the first
 * row in its constructor so it can build the QSqlRecord of columns, then holds that row back so
 * the first next() returns it. After that, next() moves one row at a time, value converts a column
 * of the current row much as Qt's driver would, and raw exposes the engine's own buffer for it
 * without copying.
 */
#include "foundation/NativeQuery.h"

#include "foundation/Database.h"
#include "foundation/Errors.h"

#include <QDateTime>
#include <QSqlDriver>
#include <QSqlField>

#include <libpq-fe.h>
#include <utility>
#include <sqlite3.h>

// The record is filled once, in the engine source's constructor, and stays the same for every row.
class NativeQuery::Source
{
public:
    virtual ~Source() = default;
    virtual bool next() = 0;
    virtual QVariant value(int column) const = 0;
    virtual NativeQuery::Raw raw(int column) const = 0;
    QSqlRecord record;
};

namespace {

// The driver's handle is a QVariant holding a pointer to the engine's connection. Its type name is
// checked before the pointer is read out, so another driver or type gives nullptr. otherName
// allows a second spelling of the same pointer type.
template <typename Handle>
Handle* engineHandle(Database& database, const char* typeName, const char* otherName = nullptr)
{
    QSqlDriver* driver = database.sql().driver();
    const QVariant handle = driver ? driver->handle() : QVariant();
    if (!handle.isValid() || !handle.constData())
        return nullptr;
    const char* type = handle.typeName();
    if (qstrcmp(type, typeName) != 0 && (!otherName || qstrcmp(type, otherName) != 0))
        return nullptr;
    return *static_cast<Handle* const*>(handle.constData());
}

sqlite3* sqliteHandle(Database& database)
{
    return database.engine() == DatabaseEngine::SQLite ? engineHandle<sqlite3>(database, "sqlite3*") : nullptr;
}

PGconn* postgresHandle(Database& database)
{
    return database.engine() == DatabaseEngine::PostgreSQL ? engineHandle<PGconn>(database, "PGconn*", "pg_conn*")
                                                           : nullptr;
}

// ---- SQLite ----

// The field type Qt's driver reports: by the declared type, else (an expression) by the
// first row's value.
QMetaType::Type sqliteDeclaredType(const QString& declared)
{
    // The whole lowercased name is matched: NUMERIC(10,2) gives Double, INTEGER gives Int, and
    // VARCHAR(20) or any unknown name gives QString.
    const QString name = declared.toLower();
    if (name == QLatin1String("integer") || name == QLatin1String("int"))
        return QMetaType::Int;
    if (name == QLatin1String("double") || name == QLatin1String("float") || name == QLatin1String("real") ||
        name.startsWith(QLatin1String("numeric")))
        return QMetaType::Double;
    if (name == QLatin1String("blob"))
        return QMetaType::QByteArray;
    if (name == QLatin1String("boolean") || name == QLatin1String("bool"))
        return QMetaType::Bool;
    return QMetaType::QString;
}

// Used for columns with no declared type, such as expressions; the -1 passed for a result without
// rows gives UnknownType.
QMetaType::Type sqliteStorageType(int storage)
{
    switch (storage) {
    case SQLITE_INTEGER:
        return QMetaType::Int;
    case SQLITE_FLOAT:
        return QMetaType::Double;
    case SQLITE_BLOB:
        return QMetaType::QByteArray;
    case SQLITE_TEXT:
        return QMetaType::QString;
    default:
        return QMetaType::UnknownType;
    }
}

class SqliteSource : public NativeQuery::Source
{
public:
    SqliteSource(sqlite3* db, const QString& select)
        : m_db(db)
    {
        const QByteArray text = select.toUtf8();
        const char* tail = nullptr;
        if (sqlite3_prepare_v2(m_db, text.constData(), int(text.size()), &m_statement, &tail) != SQLITE_OK)
            fail();
        // prepare compiles only the first statement and points tail past it; any non-blank text
        // left over means a second statement, which is refused.
        if (tail && !QByteArray(tail).trimmed().isEmpty())
            throw DatabaseError(QStringLiteral("Unable to execute multiple statements at a time"));
        // The first row is fetched before describe so that columns without a declared type can
        // take their type from its values.
        step();
        describe();
        m_pending = m_hasRow;
    }

    ~SqliteSource() override { sqlite3_finalize(m_statement); }

    bool next() override
    {
        if (m_pending) {
            m_pending = false;
            return true;
        }
        // After SQLITE_DONE the statement is not stepped again, so next keeps returning false.
        if (m_hasRow)
            step();
        return m_hasRow;
    }

    QVariant value(int column) const override
    {
        // The storage class is checked for each value, so one column can yield different QVariant
        // types from row to row.
        switch (sqlite3_column_type(m_statement, column)) {
        case SQLITE_INTEGER:
            return qlonglong(sqlite3_column_int64(m_statement, column));
        case SQLITE_FLOAT:
            return sqlite3_column_double(m_statement, column);
        case SQLITE_NULL:
            // NULL becomes a null QVariant of type QString, whatever the column's declared type.
            return QVariant(QMetaType::fromType<QString>());
        case SQLITE_BLOB: {
            const void* bytes = sqlite3_column_blob(m_statement, column);
            return QByteArray(static_cast<const char*>(bytes), sqlite3_column_bytes(m_statement, column));
        }
        default: {
            // As UTF-16 from the engine, as Qt's driver reads it (damaged UTF-8 included).
            const auto* text = static_cast<const QChar*>(sqlite3_column_text16(m_statement, column));
            return QString(text, sqlite3_column_bytes16(m_statement, column) / qsizetype(sizeof(QChar)));
        }
        }
    }

    NativeQuery::Raw raw(int column) const override
    {
        NativeQuery::Raw raw;
        switch (sqlite3_column_type(m_statement, column)) {
        case SQLITE_NULL:
            break;
        case SQLITE_INTEGER:
            raw.kind = NativeQuery::Raw::Integer;
            raw.integer = sqlite3_column_int64(m_statement, column);
            break;
        case SQLITE_TEXT:
            raw.kind = NativeQuery::Raw::Text;
            // The pointer and size refer to SQLite's UTF-8 buffer for this row and hold only until
            // the statement steps or is finalized. NULL leaves raw at its defaults, and floats and
            // blobs are Other.
            raw.text = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
            raw.size = sqlite3_column_bytes(m_statement, column);
            break;
        default:
            raw.kind = NativeQuery::Raw::Other;
            break;
        }
        return raw;
    }

private:
    [[noreturn]] void fail() { throw DatabaseError(QString::fromUtf8(sqlite3_errmsg(m_db))); }

    void step()
    {
        const int result = sqlite3_step(m_statement);
        if (result == SQLITE_ROW)
            m_hasRow = true;
        else if (result == SQLITE_DONE)
            m_hasRow = false;
        else
            fail();
    }

    void describe()
    {
        const int columns = sqlite3_column_count(m_statement);
        for (int i = 0; i < columns; ++i) {
            // Double quotes are removed from column and table names.
            const auto text = [](const char* utf8) { return QString::fromUtf8(utf8).remove(u'"'); };
            const QString name = text(sqlite3_column_name(m_statement, i));
            const QString table = text(sqlite3_column_table_name(m_statement, i));
            const QString declared = QString::fromUtf8(sqlite3_column_decltype(m_statement, i));
            // Without a row there is no storage class, and the field's SQL type becomes -1.
            const int storage = m_hasRow ? sqlite3_column_type(m_statement, i) : -1;
            const QMetaType::Type type = declared.isEmpty() ? sqliteStorageType(storage) : sqliteDeclaredType(declared);
            QSqlField field(name, QMetaType(type), table);
            field.setSqlType(storage);
            record.append(field);
        }
    }

    sqlite3* m_db;
    sqlite3_stmt* m_statement = nullptr;
    bool m_hasRow = false;
    bool m_pending = false;
};

// ---- PostgreSQL ----

// Type oids of the server's built-in types, as Qt's driver maps them.
enum PgOid : Oid {
    BoolOid = 16,
    ByteaOid = 17,
    Int8Oid = 20,
    Int2Oid = 21,
    Int4Oid = 23,
    RegprocOid = 24,
    OidOid = 26,
    XidOid = 28,
    CidOid = 29,
    Float4Oid = 700,
    Float8Oid = 701,
    AbstimeOid = 702,
    ReltimeOid = 703,
    DateOid = 1082,
    TimeOid = 1083,
    TimestampOid = 1114,
    TimestamptzOid = 1184,
    TimetzOid = 1266,
    NumericOid = 1700,
};

QMetaType::Type postgresType(Oid type)
{
    switch (type) {
    case BoolOid:
        return QMetaType::Bool;
    case Int8Oid:
        return QMetaType::LongLong;
    case Int2Oid:
    case Int4Oid:
    case OidOid:
    case RegprocOid:
    case XidOid:
    case CidOid:
        return QMetaType::Int;
    case NumericOid:
    case Float4Oid:
    case Float8Oid:
        return QMetaType::Double;
    case AbstimeOid:
    case ReltimeOid:
    case DateOid:
        return QMetaType::QDate;
    case TimeOid:
    case TimetzOid:
        return QMetaType::QTime;
    case TimestampOid:
    case TimestamptzOid:
        return QMetaType::QDateTime;
    case ByteaOid:
        return QMetaType::QByteArray;
    default:
        return QMetaType::QString;
    }
}

QVariant postgresDouble(const char* text)
{
    bool ok = false;
    const double number = QByteArray::fromRawData(text, qstrlen(text)).toDouble(&ok);
    if (ok)
        return number;
    if (qstricmp(text, "NaN") == 0)
        return qQNaN();
    if (qstricmp(text, "Infinity") == 0)
        return qInf();
    if (qstricmp(text, "-Infinity") == 0)
        return -qInf();
    return QVariant();
}

class PostgresSource : public NativeQuery::Source
{
public:
    PostgresSource(PGconn* connection, const QString& select)
        : m_connection(connection)
    {
        // The query is sent without waiting, and m_running is set at once so that any later
        // failure drains the connection. Single-row mode must be chosen before the first
        // PQgetResult; after that, each result holds one row.
        if (!PQsendQuery(m_connection, select.toUtf8().constData()))
            fail();
        m_running = true;
        if (!PQsetSingleRowMode(m_connection))
            fail();
        // The first result is either the first row or, for a query with no rows, the final result,
        // which still carries the fields that describe reads.
        m_result = PQgetResult(m_connection);
        check();
        describe();
        m_pending = m_hasRow;
    }

    ~PostgresSource() override
    {
        PQclear(m_result);
        // A source that read to the end has nothing left to drain.
        if (!m_running)
            return;
        // Left early: stop the server sending the rest and read what is still under way.
        if (PGcancel* cancel = PQgetCancel(m_connection)) {
            char error[256];
            PQcancel(cancel, error, int(sizeof error));
            PQfreeCancel(cancel);
        }
        while (PGresult* rest = PQgetResult(m_connection))
            PQclear(rest);
    }

    bool next() override
    {
        if (m_pending) {
            m_pending = false;
            return true;
        }
        // Once the end has been reached, no further result is requested.
        if (!m_hasRow)
            return false;
        // Each row's result is freed before the next one is fetched, so pointers that raw gave for
        // the previous row are no longer valid.
        PQclear(m_result);
        m_result = PQgetResult(m_connection);
        check();
        return m_hasRow;
    }

    QVariant value(int column) const override
    {
        // Each result holds one row, so the row index is always 0; the type comes from the
        // column's oid, as mapped in describe.
        const QMetaType::Type type = m_types[column];
        if (PQgetisnull(m_result, 0, column))
            return QVariant(QMetaType(type), nullptr);
        const char* text = PQgetvalue(m_result, 0, column);
        switch (type) {
        case QMetaType::Bool:
            return bool(text[0] == 't');
        case QMetaType::QString:
            return QString::fromUtf8(text, PQgetlength(m_result, 0, column));
        case QMetaType::LongLong: {
            const QByteArray digits = QByteArray::fromRawData(text, PQgetlength(m_result, 0, column));
            // Non-negative values are read as unsigned: 12 yields a qulonglong 12, and -12 a
            // qlonglong -12.
            return text[0] == '-' ? QVariant(digits.toLongLong()) : QVariant(digits.toULongLong());
        }
        case QMetaType::Int:
            return atoi(text);
        case QMetaType::Double:
            return postgresDouble(text);
        case QMetaType::QDate:
            return QDate::fromString(QString::fromLatin1(text), Qt::ISODate);
        case QMetaType::QTime:
            return QTime::fromString(QString::fromLatin1(text), Qt::ISODate);
        case QMetaType::QDateTime:
            // Timestamps are parsed from the server's ISO text and converted to local time.
            return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate).toLocalTime();
        case QMetaType::QByteArray: {
            size_t length = 0;
            // bytea arrives as escaped text; it is unescaped into a buffer that libpq allocates,
            // copied, and then freed.
            unsigned char* bytes = PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &length);
            const QByteArray value(reinterpret_cast<const char*>(bytes), qsizetype(length));
            PQfreemem(bytes);
            return value;
        }
        default:
            return QString::fromUtf8(text);
        }
    }

    NativeQuery::Raw raw(int column) const override
    {
        NativeQuery::Raw raw;
        if (PQgetisnull(m_result, 0, column))
            return raw;
        raw.text = PQgetvalue(m_result, 0, column);
        raw.size = PQgetlength(m_result, 0, column);
        switch (m_types[column]) {
        case QMetaType::Int:
        case QMetaType::LongLong: {
            bool ok = false;
            // Integers are parsed from the text, and text that fails to parse is reported as
            // Other.
            raw.integer = QByteArray::fromRawData(raw.text, raw.size).toLongLong(&ok);
            raw.kind = ok ? NativeQuery::Raw::Integer : NativeQuery::Raw::Other;
            break;
        }
        case QMetaType::QString:
            raw.kind = NativeQuery::Raw::Text;
            break;
        case QMetaType::QDate:
        case QMetaType::QDateTime: {
            // Only the types without a time zone: their text is the value itself.
            const Oid type = PQftype(m_result, column);
            raw.kind = type == DateOid || type == TimestampOid ? NativeQuery::Raw::Date : NativeQuery::Raw::Other;
            break;
        }
        default:
            raw.kind = NativeQuery::Raw::Other;
            break;
        }
        return raw;
    }

private:
    // Leaves the connection free for the next statement: a constructor that throws runs no
    // destructor.
    [[noreturn]] void fail()
    {
        // The message is taken first, and the connection is drained before throwing so that it can
        // run another statement.
        const QString message = QString::fromUtf8(PQerrorMessage(m_connection)).trimmed();
        if (m_running)
            finish();
        throw DatabaseError(message);
    }

    // One row per result in single-row mode; the end comes as an empty result with the
    // fields, followed by no more results.
    void check()
    {
        // A missing result where one was expected is treated as a fatal error.
        const ExecStatusType status = m_result ? PQresultStatus(m_result) : PGRES_FATAL_ERROR;
        if (status == PGRES_SINGLE_TUPLE) {
            m_hasRow = true;
            return;
        }
        m_hasRow = false;
        // End of the rows: the remaining results are read, and m_result is kept so that its fields
        // can still describe an empty result.
        if (status == PGRES_TUPLES_OK) {
            finish();
            return;
        }
        const QString message = m_result ? QString::fromUtf8(PQresultErrorMessage(m_result)).trimmed()
                                         : QString::fromUtf8(PQerrorMessage(m_connection)).trimmed();
        finish();
        // The failed result is freed and the pointer cleared, so later PQclear calls see nullptr.
        PQclear(std::exchange(m_result, nullptr));
        throw DatabaseError(message.isEmpty() ? QStringLiteral("查询没有返回结果。") : message);
    }

    void finish()
    {
        // libpq signals that the command is complete by returning null from PQgetResult.
        while (PGresult* rest = PQgetResult(m_connection))
            PQclear(rest);
        m_running = false;
    }

    void describe()
    {
        const int columns = m_result ? PQnfields(m_result) : 0;
        // m_types runs parallel to the columns and decides the conversions in value and raw for
        // every row.
        m_types.resize(columns);
        for (int i = 0; i < columns; ++i) {
            m_types[i] = postgresType(PQftype(m_result, i));
            // A forward-only result of Qt's driver names no tables either: it cannot ask
            // the server while the rows stream.
            QSqlField field(QString::fromUtf8(PQfname(m_result, i)), QMetaType(m_types[i]), QString());
            record.append(field);
        }
    }

    PGconn* m_connection;
    PGresult* m_result = nullptr;
    QList<QMetaType::Type> m_types;
    bool m_running = false;
    bool m_hasRow = false;
    bool m_pending = false;
};

} // namespace

bool NativeQuery::isSupported(Database& database)
{
    return sqliteHandle(database) || postgresHandle(database);
}

NativeQuery::NativeQuery(Database& database, const QString& select)
{
    // The statement is translated by the connection's dialect before it reaches either engine.
    const QString text = database.dialect().translate(select);
    if (sqlite3* db = sqliteHandle(database))
        m_source = std::make_unique<SqliteSource>(db, text);
    else if (PGconn* connection = postgresHandle(database))
        m_source = std::make_unique<PostgresSource>(connection, text);
    else
        throw DatabaseError(QStringLiteral("此数据库连接不支持直接读取。"));
}

// Defined here, where Source is a complete type, as unique_ptr needs for deleting it.
NativeQuery::~NativeQuery() = default;

const QSqlRecord& NativeQuery::record() const
{
    return m_source->record;
}

bool NativeQuery::next()
{
    return m_source->next();
}

QVariant NativeQuery::value(int column) const
{
    // value and raw read the row that the last call to next made current.
    return m_source->value(column);
}

NativeQuery::Raw NativeQuery::raw(int column) const
{
    return m_source->raw(column);
}
