#include "foundation/QueryCancel.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QVariant>

#include <libpq-fe.h>
#include <sqlite3.h>

namespace {

// Virtual machine steps between two looks at the cancel flag.
constexpr int ProgressSteps = 1000;

} // namespace

StatementCanceller::StatementCanceller(const QSqlDatabase& database)
{
    const QVariant handle = database.driver() ? database.driver()->handle() : QVariant();
    if (!handle.isValid() || !handle.constData())
        return;
    const char* type = handle.typeName();
    if (qstrcmp(type, "sqlite3*") == 0) {
        m_sqlite = *static_cast<sqlite3* const*>(handle.constData());
        // sqlite3_interrupt is forgotten when no statement runs at that moment; the
        // progress handler also stops one that starts after the cancel.
        if (m_sqlite)
            sqlite3_progress_handler(m_sqlite, ProgressSteps, &StatementCanceller::progress, this);
    } else if (qstrcmp(type, "PGconn*") == 0 || qstrcmp(type, "pg_conn*") == 0) {
        // The cancel object is read from the connection, so it is made on the
        // connection's thread; PQcancel itself is safe from any thread.
        if (PGconn* connection = *static_cast<PGconn* const*>(handle.constData()))
            m_postgres = PQgetCancel(connection);
    }
}

StatementCanceller::~StatementCanceller()
{
    if (m_sqlite)
        sqlite3_progress_handler(m_sqlite, 0, nullptr, nullptr);
    if (m_postgres)
        PQfreeCancel(m_postgres);
}

int StatementCanceller::progress(void* canceller)
{
    return static_cast<StatementCanceller*>(canceller)->m_cancelled ? 1 : 0;
}

void StatementCanceller::cancel()
{
    QMutexLocker lock(&m_mutex);
    m_cancelled = true;
    if (m_sqlite) {
        sqlite3_interrupt(m_sqlite);
    } else if (m_postgres) {
        char error[256];
        PQcancel(m_postgres, error, int(sizeof error));
    }
}
