#pragma once

#include <QMutex>
#include <atomic>

class QSqlDatabase;
struct sqlite3;
struct pg_cancel;

// Stops the statement running on one connection from another thread. Made on the
// connection's own thread after it is open; cancel() may be called from any thread and
// does nothing when the engine has no way to interrupt.
//
// A cancel holds until the connection's thread calls rearm() before its next piece of
// work: on the file engine a statement that was only about to start when the cancel
// came stops at its first step.
class StatementCanceller
{
public:
    explicit StatementCanceller(const QSqlDatabase& database);
    ~StatementCanceller();
    StatementCanceller(const StatementCanceller&) = delete;
    StatementCanceller& operator=(const StatementCanceller&) = delete;

    void cancel();
    void rearm() { m_cancelled = false; }
    bool cancelled() const { return m_cancelled; }

private:
    static int progress(void* canceller);

    QMutex m_mutex;
    std::atomic<bool> m_cancelled = false;
    sqlite3* m_sqlite = nullptr;
    pg_cancel* m_postgres = nullptr;
};
