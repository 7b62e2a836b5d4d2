#pragma once

#include "foundation/Dialect.h"
#include "foundation/Errors.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariantList>
#include <functional>
#include <memory>

enum class DatabaseEngine { SQLite, PostgreSQL, ODBC };

// One open connection, made from a "Provider = …; …" connection string, with the dialect
// of its engine. Statements that fail throw DatabaseError carrying the driver's message.
// A Qt connection belongs to the thread that opened it.
//
// Transactions nest: the outermost level is a real transaction, inner levels are
// savepoints. A statement that fails inside a transaction spoils its level on both
// engines alike (the server would refuse every later statement anyway): later
// statements and the commit of that level fail until it is rolled back.
class Database
{
public:
    enum class OpenMode { Existing, CreateIfMissing };

    // Throws DatabaseError when the connection cannot be opened.
    static std::unique_ptr<Database> open(const QString& connectionString, OpenMode mode = OpenMode::Existing);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    QSqlDatabase& sql() { return m_db; }
    DatabaseEngine engine() const { return m_engine; }
    const Dialect& dialect() const { return *m_dialect; }
    bool isFileDatabase() const { return m_engine == DatabaseEngine::SQLite; }
    const QString& connectionString() const { return m_connectionString; }

    // With `forwardOnly` false the result keeps its rows and every driver names the table
    // each column comes from (QSqlField::tableName).
    QSqlQuery exec(const QString& sql, bool forwardOnly = true);
    // A statement of ours with `?` markers and values bound in their order (never quoted
    // into the text).
    QSqlQuery execBound(const QString& sql, const QVariantList& values);
    // First column of the first row; an invalid QVariant when there is no row.
    QVariant scalar(const QString& sql);
    QStringList tables();
    bool hasTable(const QString& name);

    void beginTransaction();
    void commit();
    // Never throws: it runs while exceptions unwind.
    void rollback();
    bool inTransaction() const { return !m_levels.isEmpty(); }
    // Runs `action` once the outermost transaction has committed (at once outside one);
    // dropped when it rolls back.
    void afterCommit(std::function<void()> action);
    // Runs `action` when the current level, or one around it, rolls back; dropped when the
    // outermost transaction commits.
    void afterRollback(std::function<void()> action);

private:
    struct Level
    {
        bool failed = false;
        // Both lists are handed to the outer level when a savepoint is released.
        QList<std::function<void()>> afterCommit;
        QList<std::function<void()>> afterRollback;
    };

    Database(QString connectionName, DatabaseEngine engine, QString connectionString);
    void configure();
    void requireUsableTransaction() const;
    [[noreturn]] void fail(const QSqlError& error);
    QSqlQuery newQuery(bool forwardOnly);

    QString m_connectionName;
    QString m_openFile; // the file database's absolute path while it is open here
    DatabaseEngine m_engine;
    QString m_connectionString;
    std::unique_ptr<Dialect> m_dialect;
    QSqlDatabase m_db;
    QList<Level> m_levels;
};

// Rolls back unless commit() was reached, so that an exception leaving a multi-statement
// change undoes all of it. Inside another guard it is a savepoint of the outer transaction.
class TransactionGuard
{
public:
    explicit TransactionGuard(Database& database);
    ~TransactionGuard();
    TransactionGuard(const TransactionGuard&) = delete;
    TransactionGuard& operator=(const TransactionGuard&) = delete;
    void commit();

private:
    Database& m_database;
    bool m_done = false;
};

QString databaseErrorText(const QSqlError& error);

// Whether `path` is a file database this process has open, or its -wal, -shm or -journal
// file (the same file by device and inode, or the same absolute name for a file not there).
// Only SQLite may open such a file: opening and closing it any other way (reading it as a
// picture, looking at its type, copying or writing it) gives up every POSIX lock the
// process holds on it, and another program closing the database then deletes the
// write-ahead log under this one.
bool IsOpenDatabaseFile(const QString& path);
// Throws AppError when `path` is such a file; `what` says what the file was chosen for.
void RefuseOpenDatabaseFile(const QString& path, const QString& what);

// A write refused by a unique index: another row (perhaps another workstation's, saved a
// moment ago) holds the value. The message is the record rule's "您输入的…已存在。".
class DuplicateValueError : public DatabaseError
{
public:
    DuplicateValueError(QString message, QString table, QString column)
        : DatabaseError(std::move(message))
        , m_table(std::move(table))
        , m_column(std::move(column))
    { }
    const QString& table() const noexcept { return m_table; }
    const QString& column() const noexcept { return m_column; }

private:
    QString m_table;
    QString m_column;
};

inline const QString SpoiltTransactionMessage = QStringLiteral("数据库操作出错，本次修改已无法继续，请取消后重试。");
