/*
 * Opens a Qt SQL connection from a connection string, picks the engine and driver from its
 * provider, applies per-engine settings and session setup, and keeps a process-wide count of open
 * SQLite files so other code can refuse to touch them. Statements run through exec (text passed
 * through the dialect) or execBound (prepared, with positional binds). Any failure marks the
 * innermost transaction level as failed and throws, turning a recognised unique-index violation
 * into DuplicateValueError. Transactions nest: the outermost level is a BEGIN and inner levels are
 * savepoints, with afterCommit actions handed upward until the outermost commit. TransactionGuard
 * rolls back its level unless commit was called.
 */
#include "foundation/Database.h"

#include "foundation/ConnectionString.h"
#include "foundation/Errors.h"
#include "foundation/Schema.h"

#include <QAtomicInt>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSqlError>
#include <QSqlRecord>
#include <sys/stat.h>

namespace {

QString newConnectionName()
{
    static QAtomicInt counter;
    // QSqlDatabase registers connections by name, so every Database needs its own; the atomic
    // counter keeps names distinct across threads, e.g. velmora-0, then velmora-1.
    return QStringLiteral("velmora-%1").arg(counter.fetchAndAddRelaxed(1));
}

DatabaseEngine engineOf(const QString& provider)
{
    // Matching ignores case, so "sqlite" and "SQLite" both select SQLite; any other provider
    // throws.
    if (provider.compare(QLatin1String("SQLite"), Qt::CaseInsensitive) == 0)
        return DatabaseEngine::SQLite;
    if (provider.compare(QLatin1String("PostgreSQL"), Qt::CaseInsensitive) == 0)
        return DatabaseEngine::PostgreSQL;
    if (provider.compare(QLatin1String("ODBC"), Qt::CaseInsensitive) == 0)
        return DatabaseEngine::ODBC;
    throw DatabaseError(QStringLiteral("不支持的数据库类型：%1").arg(provider));
}

QString driverOf(DatabaseEngine engine)
{
    switch (engine) {
    case DatabaseEngine::SQLite:
        return QStringLiteral("QSQLITE");
    case DatabaseEngine::PostgreSQL:
        return QStringLiteral("QPSQL");
    case DatabaseEngine::ODBC:
        return QStringLiteral("QODBC");
    }
    // Returned only for a value outside the three cases; open() then finds the connection invalid
    // and throws.
    return {};
}

void applySettings(QSqlDatabase& db, DatabaseEngine engine, const ConnectionString& settings, Database::OpenMode mode)
{
    switch (engine) {
    case DatabaseEngine::SQLite: {
        const QString path = settings.value(QStringLiteral("Data Source"));
        if (path.isEmpty())
            throw DatabaseError(QStringLiteral("未指定数据库文件。"));
        // The engine would quietly create an empty database for a missing file.
        if (mode == Database::OpenMode::Existing && !QFileInfo::exists(path))
            throw DatabaseError(QStringLiteral("找不到数据库文件“%1”。").arg(path));
        db.setDatabaseName(path);
        // Waits up to 5000 ms for another connection's lock before a statement fails as busy.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        break;
    }
    case DatabaseEngine::PostgreSQL: {
        db.setHostName(settings.value(QStringLiteral("Data Source")));
        const QString port = settings.value(QStringLiteral("Port"));
        // Without a Port entry the driver keeps its default port.
        if (!port.isEmpty())
            db.setPort(port.toInt());
        db.setDatabaseName(settings.value(QStringLiteral("Initial Catalog")));
        db.setUserName(settings.value(QStringLiteral("User ID")));
        db.setPassword(settings.value(QStringLiteral("Password")));
        // Quoting doubles single quotes only, so a backslash must be an ordinary character
        // whatever the server's default. Set at connection start, before the driver looks at
        // how the server reads literals, so that its quoting of bound values agrees.
        db.setConnectOptions(QStringLiteral("connect_timeout=10;options='-c standard_conforming_strings=on'"));
        break;
    }
    case DatabaseEngine::ODBC: {
        // Every entry except Provider goes to the ODBC driver as its own connection string.
        ConnectionString rest = settings;
        rest.remove(QStringLiteral("Provider"));
        db.setDatabaseName(rest.toString());
        break;
    }
    }
}

// The file databases open in this process, by absolute path, with the number of
// connections to each (pages of lists are read on connections of their own threads).
struct OpenFiles
{
    QMutex mutex;
    QHash<QString, int> counts;
};

OpenFiles& openFiles()
{
    static OpenFiles files;
    return files;
}

// The empty suffix stands for the file itself; the others are the write-ahead log, shared-memory
// and rollback journal files that belong to the same database.
const QStringList DatabaseFileSuffixes = {QString(), QStringLiteral("-wal"), QStringLiteral("-shm"),
                                          QStringLiteral("-journal")};

// The absolute name of `path` with its folder's links resolved (and the file's own, when it
// is there), so that two spellings of one file compare equal.
QString comparableName(const QString& path)
{
    const QFileInfo info(path);
    if (info.exists())
        return info.canonicalFilePath();
    // For a file that does not exist yet, only its folder is canonicalised; if the folder is
    // missing too, the plain absolute path is used.
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return (folder.isEmpty() ? info.absolutePath() : folder) + QLatin1Char('/') + info.fileName();
}

bool sameFile(const QString& path, const struct stat& candidate)
{
    struct stat other;
    // Equal device and inode means the same file, whether reached through a hard link or another
    // spelling; a path that cannot be stat'ed never matches.
    return ::stat(QFile::encodeName(path).constData(), &other) == 0 && other.st_dev == candidate.st_dev &&
        other.st_ino == candidate.st_ino;
}

std::unique_ptr<Dialect> dialectOf(DatabaseEngine engine)
{
    if (engine == DatabaseEngine::PostgreSQL)
        return std::make_unique<PostgresDialect>();
    // ODBC uses the SQLite dialect as well.
    return std::make_unique<SqliteDialect>();
}

} // namespace

QString databaseErrorText(const QSqlError& error)
{
    QString text = error.databaseText().trimmed();
    const QString driver = error.driverText().trimmed();
    if (text.isEmpty())
        text = driver;
    // Prefers the server's text, then the driver's, and falls back to the combined text only when
    // both are empty.
    return text.isEmpty() ? error.text() : text;
}

Database::Database(QString connectionName, DatabaseEngine engine, QString connectionString)
    : m_connectionName(std::move(connectionName))
    , m_engine(engine)
    , m_connectionString(std::move(connectionString))
    , m_dialect(dialectOf(engine))
{ }

std::unique_ptr<Database> Database::open(const QString& connectionString, OpenMode mode)
{
    const ConnectionString settings = ConnectionString::parse(connectionString);
    const DatabaseEngine engine = engineOf(settings.provider());
    // If anything below throws, the unique_ptr runs the destructor, which removes the registered
    // connection and hands back any file count already taken.
    std::unique_ptr<Database> database(new Database(newConnectionName(), engine, connectionString));
    database->m_db = QSqlDatabase::addDatabase(driverOf(engine), database->m_connectionName);
    if (!database->m_db.isValid())
        throw DatabaseError(QStringLiteral("数据库驱动 %1 不可用。").arg(driverOf(engine)));
    applySettings(database->m_db, engine, settings, mode);
    if (!database->m_db.open())
        throw DatabaseError(databaseErrorText(database->m_db.lastError()));
    if (engine == DatabaseEngine::SQLite) {
        const QString file = database->m_db.databaseName();
        // In-memory databases are not counted; the absolute path stored here is the same key the
        // destructor decrements.
        if (!file.isEmpty() && file != QLatin1String(":memory:")) {
            database->m_openFile = QFileInfo(file).absoluteFilePath();
            QMutexLocker lock(&openFiles().mutex);
            ++openFiles().counts[database->m_openFile];
        }
    }
    database->configure();
    return database;
}

Database::~Database()
{
    if (m_db.isOpen())
        m_db.close();
    // The handle is cleared before removeDatabase, because Qt keeps a connection in use while any
    // QSqlDatabase still refers to it.
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connectionName);
    if (!m_openFile.isEmpty()) {
        QMutexLocker lock(&openFiles().mutex);
        // The entry is removed at zero, so a file whose last connection has closed no longer
        // counts as open.
        if (--openFiles().counts[m_openFile] <= 0)
            openFiles().counts.remove(m_openFile);
    }
}

bool IsOpenDatabaseFile(const QString& path)
{
    if (path.trimmed().isEmpty())
        return false;
    QStringList files;
    {
        QMutexLocker lock(&openFiles().mutex);
        // The paths are copied under the lock, and the file-system checks below run without
        // holding it.
        files = openFiles().counts.keys();
    }
    if (files.isEmpty())
        return false;
    struct stat candidate;
    // The candidate is stat'ed once; when it does not exist, only the name comparison below can
    // match.
    const bool exists = ::stat(QFile::encodeName(QFileInfo(path).absoluteFilePath()).constData(), &candidate) == 0;
    const QString name = comparableName(path);
    for (const QString& file : std::as_const(files)) {
        for (const QString& suffix : DatabaseFileSuffixes) {
            // Each open file is checked together with its siblings: for an open shop.db, a
            // candidate shop.db-wal matches through the "-wal" suffix, by inode when it exists and
            // by name when it does not.
            if (exists && sameFile(file + suffix, candidate))
                return true;
            if (comparableName(file + suffix) == name)
                return true;
        }
    }
    return false;
}

void RefuseOpenDatabaseFile(const QString& path, const QString& what)
{
    if (IsOpenDatabaseFile(path))
        throw AppError(
            QStringLiteral("“%1”是本程序正在使用的数据库文件，不能%2。").arg(QDir::toNativeSeparators(path), what));
}

void Database::configure()
{
    switch (m_engine) {
    case DatabaseEngine::SQLite:
        // Reading the catalogue proves the file is a database at all.
        exec(QStringLiteral("SELECT COUNT(*) FROM sqlite_master"));
        exec(QStringLiteral("PRAGMA foreign_keys = OFF"));
        // Readers (the kiosk) go on reading while a desk writes.
        exec(QStringLiteral("PRAGMA journal_mode = WAL"));
        break;
    case DatabaseEngine::PostgreSQL:
        exec(QStringLiteral("SET client_min_messages = warning"));
        // ISO, YMD makes the server give dates as year-month-day text.
        exec(QStringLiteral("SET DateStyle = ISO, YMD"));
        break;
    case DatabaseEngine::ODBC:
        break;
    }
}

QSqlQuery Database::newQuery(bool forwardOnly)
{
    QSqlQuery query(m_db);
    query.setForwardOnly(forwardOnly);
    // Numbers as numbers on both engines (QPSQL would hand numeric columns over as text).
    query.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
    return query;
}

void Database::requireUsableTransaction() const
{
    // Once a level has failed, every statement is refused until that level is rolled back.
    if (!m_levels.isEmpty() && m_levels.last().failed)
        throw DatabaseError(SpoiltTransactionMessage);
}

void Database::fail(const QSqlError& error)
{
    // Only the innermost level is marked, so a caller can roll back that savepoint and carry on in
    // the enclosing level.
    if (!m_levels.isEmpty())
        m_levels.last().failed = true;
    const QString text = databaseErrorText(error);
    if (const UniqueIndex* index = Schema::instance().violatedUniqueIndex(text))
        throw DuplicateValueError(Schema::instance().uniqueViolationMessage(text), index->table, index->column);
    throw DatabaseError(text);
}

QSqlQuery Database::exec(const QString& sql, bool forwardOnly)
{
    requireUsableTransaction();
    QSqlQuery query = newQuery(forwardOnly);
    // Only exec translates through the dialect; SQL given to execBound must already suit the
    // engine.
    if (!query.exec(m_dialect->translate(sql)))
        fail(query.lastError());
    return query;
}

QSqlQuery Database::execBound(const QString& sql, const QVariantList& values)
{
    requireUsableTransaction();
    QSqlQuery query = newQuery(true);
    if (!query.prepare(sql))
        fail(query.lastError());
    for (const QVariant& value : values)
        query.addBindValue(value);
    if (!query.exec())
        fail(query.lastError());
    return query;
}

QVariant Database::scalar(const QString& sql)
{
    QSqlQuery query = exec(sql);
    // An empty result gives an invalid QVariant.
    if (!query.next())
        return {};
    return query.value(0);
}

QStringList Database::tables()
{
    return m_db.tables(QSql::Tables);
}

bool Database::hasTable(const QString& name)
{
    return tables().contains(name, Qt::CaseInsensitive);
}

namespace {

QString savepointName(int level)
{
    // The name comes from nesting depth: the second begin, with one level open, creates
    // velmora_level_1, and commit or rollback at two levels address that same name through size
    // minus one.
    return QStringLiteral("velmora_level_%1").arg(level);
}

} // namespace

void Database::beginTransaction()
{
    requireUsableTransaction();
    if (m_levels.isEmpty()) {
        // IMMEDIATE takes the write lock at once, so two desks queue on the busy time-out
        // instead of one failing when its read lock cannot be upgraded.
        exec(m_engine == DatabaseEngine::SQLite ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN"));
    } else {
        exec(QStringLiteral("SAVEPOINT ") + savepointName(int(m_levels.size())));
    }
    // The level is pushed only after its statement succeeds, so a failed BEGIN or SAVEPOINT leaves
    // the stack as it was.
    m_levels.append(Level());
}

void Database::commit()
{
    if (m_levels.isEmpty())
        throw DatabaseError(QStringLiteral("没有可以提交的事务。"));
    if (m_levels.last().failed) {
        // A spoilt level is rolled back first, so the stack stays in step with the server before
        // the error is thrown.
        rollback();
        throw DatabaseError(SpoiltTransactionMessage);
    }
    QSqlQuery query = newQuery(true);
    if (m_levels.size() > 1) {
        if (!query.exec(QStringLiteral("RELEASE SAVEPOINT ") + savepointName(int(m_levels.size()) - 1))) {
            const QSqlError error = query.lastError();
            rollback();
            throw DatabaseError(databaseErrorText(error));
        }
        Level done = m_levels.takeLast();
        // Releasing a savepoint does not make its work durable, so its afterCommit actions wait
        // for the outermost commit, and its afterRollback actions still run if an enclosing level
        // is rolled back.
        m_levels.last().afterCommit.append(done.afterCommit);
        m_levels.last().afterRollback.append(done.afterRollback);
        return;
    }
    if (!query.exec(QStringLiteral("COMMIT"))) {
        const QSqlError error = query.lastError();
        // When COMMIT fails, the outermost level is rolled back and its afterRollback actions run.
        rollback();
        throw DatabaseError(databaseErrorText(error));
    }
    // The level is popped before its actions run, so an action that begins a transaction starts a
    // new outermost one.
    const Level done = m_levels.takeLast();
    for (const auto& action : done.afterCommit)
        action();
}

void Database::rollback()
{
    if (m_levels.isEmpty())
        return;
    QSqlQuery query = newQuery(true);
    if (m_levels.size() > 1) {
        const QString name = savepointName(int(m_levels.size()) - 1);
        // Errors are ignored here; the level is popped regardless. Releasing after the rollback
        // removes the savepoint, so the next begin at this depth can reuse its name.
        query.exec(QStringLiteral("ROLLBACK TO SAVEPOINT ") + name);
        query.exec(QStringLiteral("RELEASE SAVEPOINT ") + name);
    } else {
        query.exec(QStringLiteral("ROLLBACK"));
    }
    const Level undone = m_levels.takeLast();
    for (const auto& action : undone.afterRollback)
        action();
}

void Database::afterCommit(std::function<void()> action)
{
    if (m_levels.isEmpty()) {
        // With no transaction open there is nothing to wait for, so the action runs at once.
        action();
        return;
    }
    m_levels.last().afterCommit.append(std::move(action));
}

void Database::afterRollback(std::function<void()> action)
{
    // Outside a transaction the action is dropped, since there is nothing to roll back.
    if (!m_levels.isEmpty())
        m_levels.last().afterRollback.append(std::move(action));
}

TransactionGuard::TransactionGuard(Database& database)
    : m_database(database)
{
    m_database.beginTransaction();
}

TransactionGuard::~TransactionGuard()
{
    if (!m_done)
        m_database.rollback();
}

void TransactionGuard::commit()
{
    // The flag is set first because commit() rolls back on failure itself; a second rollback from
    // the destructor would pop the enclosing level.
    m_done = true; // a failed commit has rolled back already
    m_database.commit();
}
