/*
 * Gives each test its own fresh database, copied from a template that already has the schema, so a
 * test never sees another test's rows. VELMORA_TEST_ENGINE picks SQLite, where a template file is
 * copied into a temporary folder, or Postgres, where a uniquely named database is created from a
 * server-side template. The destructor drops the server copy, and InstallDataModule points the
 * global DM1 at a module with its own connection.
 */
#include "TestDatabase.h"

#include "foundation/ConnectionString.h"
#include "foundation/Errors.h"
#include "foundation/Schema.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

namespace {

const QString ServerTemplate = QStringLiteral("velmora_template");

QString sqliteConnection(const QString& path)
{
    return QStringLiteral("Provider = SQLite; Data Source = ") + path;
}

// Built once per process; every test copies it.
QString sqliteTemplate()
{
    // Static so the folder, and the template file in it, lasts until the process ends.
    static QTemporaryDir folder;
    static const QString path = [] {
        const QString file = folder.filePath(QStringLiteral("template.db"));
        auto database = Database::open(sqliteConnection(file), Database::OpenMode::CreateIfMissing);
        CreateDatabaseSchema(*database);
        return file;
    }();
    return path;
}

// Built once per cluster, under an advisory lock because test processes run in parallel.
void ensureServerTemplate(Database& server)
{
    // Every test process uses the same lock key, so only one of them can check for the template
    // and create it.
    server.exec(QStringLiteral("SELECT pg_advisory_lock(775501)"));
    try {
        if (!server.scalar(QStringLiteral("SELECT 1 FROM pg_database WHERE datname = '%1'").arg(ServerTemplate))
                 .isValid()) {
            server.exec(PostgresDialect::createDatabaseSql(ServerTemplate));
            auto database = Database::open(testServerConnection(ServerTemplate));
            CreateDatabaseSchema(*database);
        }
    } catch (...) {
        server.exec(QStringLiteral("SELECT pg_advisory_unlock(775501)"));
        throw;
    }
    server.exec(QStringLiteral("SELECT pg_advisory_unlock(775501)"));
}

QString uniqueServerName()
{
    // Process id, a millisecond timestamp and a counter keep names apart across parallel processes
    // and within one; e.g. pid 4123 gives test_4123_<ms>_1, then _2.
    static int counter = 0;
    return QStringLiteral("test_%1_%2_%3")
        .arg(QCoreApplication::applicationPid())
        .arg(QDateTime::currentMSecsSinceEpoch() % 100000000)
        .arg(++counter);
}

} // namespace

QString testEngine()
{
    const QString engine = qEnvironmentVariable("VELMORA_TEST_ENGINE", QStringLiteral("sqlite"));
    // A set but empty variable also means SQLite.
    return engine.isEmpty() ? QStringLiteral("sqlite") : engine;
}

QString testServerConnection(const QString& databaseName)
{
    ConnectionString settings = ConnectionString::parse(qEnvironmentVariable("VELMORA_TEST_PG"));
    // An empty provider means the variable is unset or holds no provider.
    if (settings.provider().isEmpty())
        throw AppError(QStringLiteral("VELMORA_TEST_PG is not set: run the postgres tests through ctest"));
    settings.set(QStringLiteral("Initial Catalog"), databaseName);
    return settings.toString();
}

std::unique_ptr<TestDatabase> TestDatabase::create()
{
    std::unique_ptr<TestDatabase> test(new TestDatabase);
    if (testEngine() == QLatin1String("postgres")) {
        auto server = Database::open(testServerConnection());
        ensureServerTemplate(*server);
        test->m_serverDatabase = uniqueServerName();
        server->exec(QStringLiteral("CREATE DATABASE %1 TEMPLATE %2").arg(test->m_serverDatabase, ServerTemplate));
        test->m_connectionString = testServerConnection(test->m_serverDatabase);
    } else {
        test->m_folder = std::make_unique<QTemporaryDir>();
        const QString file = test->m_folder->filePath(QStringLiteral("Codexa.DB"));
        // The target folder is new, so the copy only fails on a real file error.
        if (!QFile::copy(sqliteTemplate(), file))
            throw AppError(QStringLiteral("cannot copy the template database"));
        // Makes the copy readable and writable by its owner so the test can change it.
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
        test->m_connectionString = sqliteConnection(file);
    }
    test->m_database = Database::open(test->m_connectionString);
    return test;
}

std::unique_ptr<Database> TestDatabase::openAnother() const
{
    return Database::open(m_connectionString);
}

TestDatabase::~TestDatabase()
{
    // Closes this object's own connection before the drop is attempted.
    m_database.reset();
    if (m_serverDatabase.isEmpty())
        return;
    try {
        auto server = Database::open(testServerConnection());
        // FORCE disconnects other sessions still open on it, such as those from openAnother.
        server->exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_serverDatabase));
    } catch (...) {
        // The cluster is thrown away at the end of the run anyway.
    }
}

std::unique_ptr<TDM1> InstallDataModule(const TestDatabase& test)
{
    auto dataModule = std::make_unique<TDM1>();
    // The module gets its own connection, separate from the test's m_database.
    dataModule->UseConnection(test.openAnother());
    // DM1 only borrows the module; the returned pointer owns it and must outlive any use of DM1.
    DM1 = dataModule.get();
    return dataModule;
}
