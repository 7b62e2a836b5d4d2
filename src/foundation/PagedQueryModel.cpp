/*
 * Serves the rows of a SELECT to Qt views a page at a time, read on a worker thread with its own
 * connection so that scrolling does not wait on the engine. setQuery splits the statement into its
 * unordered part and an order that always ends in the unique key, fixes both in a shared Plan, and
 * queues an open and a count. The view's data and fetchMore calls then queue page reads on demand.
 * The worker takes jobs from Shared under its mutex and posts each result or failure back to the
 * model's thread, where an answer whose generation is no longer the model's is ignored. clear and
 * setQuery bump the generation and cancel any read still running for an older one, and stopWorker
 * ends the thread before the model goes.
 */
#include "foundation/PagedQueryModel.h"

#include "foundation/DataModule.h"
#include "foundation/Database.h"
#include "foundation/Errors.h"
#include "foundation/QueryCancel.h"
#include "foundation/SqlQuotes.h"
#include "foundation/UtilsCommon.h"

#include <QColor>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMutex>
#include <QSqlField>
#include <QSqlRecord>
#include <QThread>
#include <QTimer>
#include <QWaitCondition>

// Shown in each cell of a row whose page has not arrived yet.
const QString PagedQueryModel::Placeholder = QStringLiteral("…");

namespace {

enum JobKind { OpenJob, PageJob, CountJob };

// Queued page reads beyond this are dropped, oldest first: a view scrolled quickly past
// many pages wants only the ones it shows now, and asks again for any it still shows.
constexpr int MaxQueuedPages = 8;
// Pages further than this from the nearer end of a key-ordered result are reached through
// their first key: skipping keys alone is much cheaper than skipping whole rows.
constexpr int FarPages = 10;

// Calls `visit(i)` for every character of `text` outside quotes, brackets and parentheses.
template <typename Visit>
void forEachTopLevel(const QString& text, Visit visit)
{
    // Each character goes through the tracker first so that it can follow quoting; characters it
    // does not report as outside are skipped.
    SqlQuoteTracker quotes(SqlQuoteTracker::BracketsQuote);
    int depth = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (!quotes.outside(c))
            continue;
        if (c == '(')
            ++depth;
        else if (c == ')')
            --depth;
        else if (depth == 0)
            visit(i);
    }
}

// Where a SELECT's own ORDER BY starts: outside parentheses, quotes and brackets; -1
// when it has none.
qsizetype topLevelOrderBy(const QString& sql)
{
    qsizetype found = -1;
    forEachTopLevel(sql, [&](qsizetype i) {
        const QChar c = sql[i];
        // A match must start a word, so the "order" inside "reorder" is rejected.
        if ((c != 'O' && c != 'o') || (i > 0 && sql[i - 1].isLetterOrNumber()) ||
            sql.mid(i, 5).compare(QLatin1String("ORDER"), Qt::CaseInsensitive) != 0)
            return;
        // Because found is overwritten, the last top-level ORDER BY is the one returned. In
        // "SELECT * FROM t ORDER  BY id" it is the position of the O.
        qsizetype j = i + 5;
        if (j >= sql.size() || !sql[j].isSpace())
            return;
        while (j < sql.size() && sql[j].isSpace())
            ++j;
        // "BY" must end the text or be followed by something other than a letter, digit or
        // underscore, so "ORDER BYTES" is not taken.
        if (sql.mid(j, 2).compare(QLatin1String("BY"), Qt::CaseInsensitive) == 0 &&
            (j + 2 == sql.size() || (!sql[j + 2].isLetterOrNumber() && sql[j + 2] != '_')))
            found = i;
    });
    return found;
}

// Splits an ORDER BY list at its top-level commas, so "COALESCE(a, b) DESC, id" gives two items.
// Empty pieces, such as the one after a trailing comma, are dropped.
QStringList topLevelItems(const QString& list)
{
    QStringList items;
    qsizetype start = 0;
    forEachTopLevel(list, [&](qsizetype i) {
        if (list[i] == ',') {
            items.append(list.mid(start, i - start).trimmed());
            start = i + 1;
        }
    });
    items.append(list.mid(start).trimmed());
    items.removeAll(QString());
    return items;
}

// Strips a trailing keyword, ignoring case, only when whitespace and something else come before
// it. "name desc" loses "desc", but "DESC" alone or "xdesc" stays whole.
bool takeSuffix(QString& text, QLatin1String suffix)
{
    if (text.size() <= suffix.size() || !text.endsWith(suffix, Qt::CaseInsensitive) ||
        !text[text.size() - suffix.size() - 1].isSpace())
        return false;
    text.chop(suffix.size());
    text = text.trimmed();
    return true;
}

struct OrderItem
{
    QString expression;
    bool descending = false;
    bool nullsFirst = true;

    // The NULLS suffix is taken before the direction because it is written after it. Example:
    // "price DESC" has no NULLS clause, so descending is true and nullsFirst becomes false,
    // keeping NULLs at the low end.
    static OrderItem parse(QString text)
    {
        OrderItem item;
        bool explicitNulls = true;
        if (takeSuffix(text, QLatin1String("NULLS FIRST")))
            item.nullsFirst = true;
        else if (takeSuffix(text, QLatin1String("NULLS LAST")))
            item.nullsFirst = false;
        else
            explicitNulls = false;
        if (takeSuffix(text, QLatin1String("DESC")))
            item.descending = true;
        else
            takeSuffix(text, QLatin1String("ASC"));
        // NULLs are the smallest values on both engines as far as the user can tell.
        if (!explicitNulls)
            item.nullsFirst = !item.descending;
        item.expression = text;
        return item;
    }

    // Flipping both the direction and the NULLS position makes a backward read give the forward
    // order's rows in mirror image: "price DESC NULLS LAST" reversed is "price ASC NULLS FIRST".
    QString text(bool reversed) const
    {
        const bool desc = descending != reversed;
        const bool first = nullsFirst != reversed;
        return expression + (desc ? QStringLiteral(" DESC") : QStringLiteral(" ASC")) +
            (first ? QStringLiteral(" NULLS FIRST") : QStringLiteral(" NULLS LAST"));
    }
};

// Models whose worker runs, so that the application does not end while one still does.
// Touched on the models' thread only.
QList<PagedQueryModel*>& liveModels()
{
    // startWorker adds entries and stopWorker removes them, so stopAllWorkers can reach every
    // thread still running at shutdown.
    static QList<PagedQueryModel*> models;
    return models;
}

} // namespace

// Everything a read of one generation needs, fixed when the query is set.
struct PagedQueryModel::Plan
{
    // Copied from the model's generation in setQuery. Every answer carries it, so answers for a
    // replaced query are dropped.
    quint64 generation = 0;
    QString connectionString;
    QString sql; // as given
    QString unordered; // without its order
    // Filled by the model's count rewrite of unordered. It also supplies the keys for file-engine
    // pages.
    QString countSelect; // counted instead of unordered when not empty
    QString key;
    QString forward; // the whole order, the key last
    QString backward; // the exact reverse of forward
    // Only then can far pages be reached by comparing the key with a first key.
    bool byKey = false; // ordered by the key alone
    bool keyDescending = false;
    int pageSize = 200;

    // Wraps the unordered SELECT as a derived table, so that the ORDER BY and the key filters
    // below can name its output columns.
    static QString rowsIn(const QString& unordered) { return QStringLiteral("(%1) AS PagedRows").arg(unordered); }
};

// State shared by the model's thread and the worker's thread. Outside thread, which only the
// model's thread touches, it is read and written under mutex.
struct PagedQueryModel::Shared
{
    struct Job
    {
        int kind = OpenJob;
        qint64 page = 0;
        // Lets the worker choose a backward read, and skip pages past the end, without waiting for
        // the count.
        qint64 count = -1; // known when the read was asked for
        // Keeps the plan alive for the job even after setQuery has replaced the model's plan.
        std::shared_ptr<const Plan> plan;
        // Set at the one requeue, so a read that keeps failing is reported rather than tried
        // forever.
        bool retried = false;
    };

    QMutex mutex;
    QWaitCondition wake;
    QList<Job> jobs;
    // The model's current generation, written by clear. Jobs and running reads of any other
    // generation are stale.
    quint64 generation = 0;
    bool stopping = false;
    bool running = false;
    quint64 runningGeneration = 0;
    // Built on the worker's connection. Both threads call it, always with the mutex held.
    std::unique_ptr<StatementCanceller> canceller;
    QThread* thread = nullptr;
    // When the last read failed because of a cancel, or when it was cancelled.
    QElapsedTimer sinceCancel;

    // With the mutex held: interrupts a running read of an older generation. True when
    // there was one.
    bool cancelStale()
    {
        // Nothing to do when no read runs, when the running read is still current, or before the
        // worker has opened a connection.
        if (!running || runningGeneration == generation || !canceller)
            return false;
        canceller->cancel();
        sinceCancel.start();
        return true;
    }
};

// The reads of one model, on its own thread and connection.
class PagedQueryWorker
{
public:
    using Shared = PagedQueryModel::Shared;
    using Plan = PagedQueryModel::Plan;
    using Page = PagedQueryModel::Page;

    // The worker uses the model pointer only to post queued calls to it; Shared is its one link
    // with the model's state.
    PagedQueryWorker(PagedQueryModel* model, std::shared_ptr<Shared> shared)
        : m_model(model)
        , m_shared(std::move(shared))
    { }

    // Each pass takes one job, runs it with the mutex released, and on failure either requeues it
    // once or reports it. Only stopping ends the loop, and jobs still queued then are not run.
    void run()
    {
        for (;;) {
            Shared::Job job;
            {
                QMutexLocker lock(&m_shared->mutex);
                while (!m_shared->stopping && m_shared->jobs.isEmpty())
                    m_shared->wake.wait(&m_shared->mutex);
                if (m_shared->stopping)
                    break;
                job = takeNext();
                // Marked running before the mutex is released, so clear and stopWorker know there
                // is a read they can cancel.
                m_shared->running = true;
                m_shared->runningGeneration = job.plan->generation;
                if (m_shared->canceller)
                    m_shared->canceller->rearm();
            }
            QString error;
            bool done = false;
            try {
                execute(job);
                done = true;
            } catch (const AppError& e) {
                // Only AppError is caught. Its message goes to failureArrived, and it is empty for
                // a job whose open already failed.
                error = e.message();
            }
            QMutexLocker lock(&m_shared->mutex);
            m_shared->running = false;
            // A finished job has posted its own answer. A failed job of an older generation is
            // dropped silently.
            if (done || job.plan->generation != m_shared->generation)
                continue;
            // A cancel meant for the read before may reach the server only as this one
            // begins; this read is still wanted.
            if (!job.retried && m_shared->sinceCancel.isValid() && m_shared->sinceCancel.elapsed() < 2000) {
                // Appended at the back, yet takeNext still picks by kind, so a retried open runs
                // before any page.
                job.retried = true;
                m_shared->jobs.append(job);
                continue;
            }
            lock.unlock();
            const quint64 generation = job.plan->generation;
            // Queued to the model's thread, where failureArrived works on the model's own state.
            // The lambda copies everything it needs.
            QMetaObject::invokeMethod(
                m_model,
                [model = m_model, generation, kind = job.kind, page = job.page, error] {
                    model->failureArrived(generation, kind, page, error);
                },
                Qt::QueuedConnection);
        }
        {
            QMutexLocker lock(&m_shared->mutex);
            // The canceller goes first, under the mutex, because it was built on the connection
            // reset below and the model's thread may still call it.
            m_shared->canceller.reset();
        }
        m_database.reset();
    }

private:
    // The first page first, then the page asked for last (the one a view shows now), the
    // count when nothing else waits.
    Shared::Job takeNext()
    {
        // Within a kind the newest job wins, because the scan runs from the back. A CountJob runs
        // only when no open or page job waits.
        QList<Shared::Job>& jobs = m_shared->jobs;
        for (int kind : {int(OpenJob), int(PageJob), int(CountJob)}) {
            for (qsizetype i = jobs.size() - 1; i >= 0; --i) {
                if (jobs[i].kind == kind)
                    return jobs.takeAt(i);
            }
        }
        return jobs.takeFirst();
    }

    Database& database(const QString& connectionString)
    {
        // A connection is opened on the first job and reopened only when a plan names another
        // connection string.
        if (!m_database || m_database->connectionString() != connectionString) {
            {
                QMutexLocker lock(&m_shared->mutex);
                // Dropped under the mutex before the old database goes, so the model's thread
                // never cancels through a connection that is being torn down.
                m_shared->canceller.reset();
            }
            m_database.reset();
            m_database = Database::open(connectionString);
            auto canceller = std::make_unique<StatementCanceller>(m_database->sql());
            QMutexLocker lock(&m_shared->mutex);
            m_shared->canceller = std::move(canceller);
        }
        return *m_database;
    }

    void execute(const Shared::Job& job)
    {
        const Plan& plan = *job.plan;
        Database& db = database(plan.connectionString);
        const quint64 generation = plan.generation;
        switch (job.kind) {
        case OpenJob: {
            // Cleared first so that, if this open throws, the page and count jobs of its
            // generation see the mismatch and fail with an empty message instead of reading with
            // old fields.
            m_fieldsGeneration = 0;
            // The names of the statement as written: a sub-select renames columns that
            // occur twice on some engines.
            QSqlRecord names = db.exec(db.dialect().pageSql(plan.unordered, 0, 0)).record();
            // A count of -1 makes the first page always read forwards from offset 0.
            QSqlQuery first = readPage(db, plan, 0, -1);
            QSqlRecord record;
            const QSqlRecord read = first.record();
            // The names come from the unwrapped statement and the types from the paged read,
            // matched by position.
            for (int i = 0; i < read.count(); ++i) {
                QSqlField field = read.field(i);
                if (i < names.count())
                    field.setName(names.fieldName(i));
                record.append(field);
            }
            m_fields = DescribeFields(plan.sql, QString(), record);
            m_fieldsGeneration = generation;
            Page rows = readRows(first);
            // A first page shorter than a full page is the whole result, so its size serves as the
            // count. 37 rows at a page size of 200 give a count of 37 with no count query.
            m_shortCount = rows.size() < plan.pageSize ? rows.size() : -1;
            QMetaObject::invokeMethod(
                m_model,
                [model = m_model, generation, fields = m_fields, rows = std::move(rows)] {
                    model->openArrived(generation, fields, rows);
                },
                Qt::QueuedConnection);
            break;
        }
        case CountJob: {
            // takeNext always runs the open before the count, so this mismatch means the open of
            // this generation failed.
            if (m_fieldsGeneration != generation)
                throw AppError(QString()); // its query could not be opened; that was reported
            qint64 count = m_fieldsGeneration == generation ? m_shortCount : -1;
            if (count < 0)
                count = countRows(db, plan);
            QMetaObject::invokeMethod(
                m_model, [model = m_model, generation, count] { model->countArrived(generation, count); },
                Qt::QueuedConnection);
            break;
        }
        case PageJob: {
            if (m_fieldsGeneration != generation)
                throw AppError(QString()); // its query could not be opened; that was reported
            Page rows;
            // Example: page 4 at a page size of 200 starts at offset 800. With a known count of
            // 750 nothing is read, and an empty page is posted, which still answers the request.
            const qint64 offset = job.page * plan.pageSize;
            if (job.count < 0 || offset < job.count) {
                QSqlQuery query = readPage(db, plan, job.page, job.count);
                rows = readRows(query);
                // Backward reads return the rows last first, so they are turned round into the
                // forward order the view expects.
                if (readsBackwards(plan, job.page, job.count))
                    std::reverse(rows.begin(), rows.end());
            }
            QMetaObject::invokeMethod(
                m_model,
                [model = m_model, generation, page = job.page, rows = std::move(rows)] {
                    model->pageArrived(generation, page, rows);
                },
                Qt::QueuedConnection);
            break;
        }
        }
    }

    // Values are normalised by the types in m_fields, so this must run after the open of the same
    // generation has set them.
    Page readRows(QSqlQuery& query) const
    {
        Page rows;
        while (query.next()) {
            QVariantList values;
            values.reserve(m_fields.size());
            for (int i = 0; i < m_fields.size(); ++i)
                values.append(NormaliseValue(m_fields[i].type, query.value(i)));
            rows.append(values);
        }
        return rows;
    }

    static qint64 countRows(Database& db, const Plan& plan)
    {
        // The faster SELECT from the count rewrite is tried first. Its failure is expected and not
        // reported.
        if (!plan.countSelect.isEmpty()) {
            try {
                return db.scalar(db.dialect().countSql(plan.countSelect)).toLongLong();
            } catch (const DatabaseError&) {
                // A condition on columns the faster SELECT lacks: count the query itself.
            }
        }
        return db.scalar(db.dialect().countSql(plan.unordered)).toLongLong();
    }

    // The file engine computes every column of every row before it sorts them, so a page
    // in another order than the key's first takes the keys from the cheaper SELECT of the
    // same rows and then computes only those rows. The server postpones costly columns past
    // the sort by itself.
    static QSqlQuery readPage(Database& db, const Plan& plan, qint64 index, qint64 count)
    {
        // The shortcut applies only to forward reads on the file engine, for a plan that has a
        // count SELECT and is not ordered by the key alone.
        if (!plan.byKey && !plan.countSelect.isEmpty() && db.isFileDatabase() && !readsBackwards(plan, index, count)) {
            // Sorts and pages only the keys and order columns of the cheaper SELECT, then computes
            // the full columns for just those rows.
            const QString keys = db.dialect().pageSql(QStringLiteral("SELECT %1 FROM (%2) AS PagedKeys ORDER BY %3")
                                                          .arg(plan.key, plan.countSelect, plan.forward),
                                                      index * plan.pageSize, plan.pageSize);
            try {
                return db.exec(QStringLiteral("SELECT * FROM %1 WHERE %2 IN (%3) ORDER BY %4")
                                   .arg(Plan::rowsIn(plan.unordered), plan.key, keys, plan.forward));
            } catch (const DatabaseError&) {
                // An order on columns the cheaper SELECT lacks.
            }
        }
        // Reached for the server, for backward reads, and when the shortcut's statement fails.
        return db.exec(pageText(db, plan, index, count));
    }

    // True when the page starts past half the known count. With a count of 1000 and a page size of
    // 200, page 3 (offset 600) reads backwards and page 2 (offset 400) forwards. An unknown count
    // (-1) always reads forwards.
    static bool readsBackwards(const Plan& plan, qint64 index, qint64 count)
    {
        return count >= 0 && index * plan.pageSize > count / 2;
    }

    // A page is read from the nearer end of the result (the order reversed exactly, then
    // the rows turned round); far into a key-ordered result through its first key.
    static QString pageText(Database& db, const Plan& plan, qint64 index, qint64 count)
    {
        const Dialect& dialect = db.dialect();
        const qint64 offset = index * plan.pageSize;
        // Without a count the far end is unknown, so the page is read forwards with a plain offset
        // and limit.
        if (count < 0)
            return dialect.pageSql(
                QStringLiteral("SELECT * FROM %1 ORDER BY %2").arg(Plan::rowsIn(plan.unordered), plan.forward), offset,
                plan.pageSize);
        const bool backwards = readsBackwards(plan, index, count);
        // Example: with a count of 1050 and a page size of 200, page 5 has offset 1000 and end
        // 1050. It reads backwards with skip 0 and take 50: the last 50 rows, reversed.
        const qint64 end = qMin(offset + plan.pageSize, count);
        const qint64 skip = backwards ? count - end : offset;
        const int take = int(backwards ? end - offset : plan.pageSize);
        const QString order = backwards ? plan.backward : plan.forward;
        // Up to FarPages pages (2000 rows at a page size of 200) from the nearer end, skipping
        // whole rows is acceptable.
        if (skip <= qint64(FarPages) * plan.pageSize)
            return dialect.pageSql(
                QStringLiteral("SELECT * FROM %1 ORDER BY %2").arg(Plan::rowsIn(plan.unordered), order), skip, take);
        if (!plan.byKey) {
            // Far into another order the server sorts the whole result: it sorts just the
            // keys and the order's columns, and reads the page's rows by their keys.
            const QString keys = dialect.pageSql(
                QStringLiteral("SELECT %1 FROM (%2) AS PagedKeys ORDER BY %3").arg(plan.key, plan.unordered, order),
                skip, take);
            return QStringLiteral("SELECT * FROM %1 WHERE %2 IN (%3) ORDER BY %4")
                .arg(Plan::rowsIn(plan.unordered), plan.key, keys, order);
        }
        // A backward read flips the key's direction, so a descending key read backwards is read
        // ascending.
        const bool descending = plan.keyDescending != backwards;
        const QString keyOrder = plan.key + (descending ? QStringLiteral(" DESC") : QString());
        // Pages the key alone to find the page's first key, past skip keys.
        const QString firstKey = dialect.pageSql(
            QStringLiteral("SELECT %1 FROM (%2) AS PagedKeys ORDER BY %3").arg(plan.key, plan.unordered, keyOrder),
            skip, 1);
        // Rows from that key on, in key order and limited to take. Because the key is unique, no
        // row is repeated or missed. Example: for an ascending key with skip 5000, the 5001st key
        // k selects the rows with key >= k.
        return dialect.pageSql(QStringLiteral("SELECT * FROM %1 WHERE %2 %3 (%4) ORDER BY %5")
                                   .arg(Plan::rowsIn(plan.unordered), plan.key,
                                        descending ? QStringLiteral("<=") : QStringLiteral(">="), firstKey, keyOrder),
                               0, take);
    }

    PagedQueryModel* m_model;
    std::shared_ptr<Shared> m_shared;
    std::unique_ptr<Database> m_database;
    QList<DataFieldDef> m_fields;
    quint64 m_fieldsGeneration = 0;
    qint64 m_shortCount = -1;
};

// Starts idle: the worker thread starts at the first setQuery.
PagedQueryModel::PagedQueryModel(QObject* parent)
    : QAbstractTableModel(parent)
{ }

// Stops the worker before the members go, because the worker may still post calls to this model.
PagedQueryModel::~PagedQueryModel()
{
    stopWorker();
}

void PagedQueryModel::startWorker()
{
    // A model keeps one worker thread across queries, and a new setQuery reuses it.
    if (m_shared && m_shared->thread)
        return;
    // Registered once per process, so that every running worker is stopped when the application
    // object is destroyed.
    static const bool registered = [] {
        qAddPostRoutine(stopAllWorkers);
        return true;
    }();
    Q_UNUSED(registered);
    m_shared = std::make_shared<Shared>();
    // Seeded with the current generation, so the first cancelStale compares with the right value.
    m_shared->generation = m_generation;
    // The worker is owned by the thread's function object and shares Shared with the model.
    m_shared->thread = QThread::create(
        [worker = std::make_shared<PagedQueryWorker>(this, m_shared)] { worker->run(); });
    m_shared->thread->setObjectName(QStringLiteral("PagedQueryWorker"));
    liveModels().append(this);
    m_shared->thread->start();
}

void PagedQueryModel::stopWorker()
{
    if (!m_shared || !m_shared->thread)
        return;
    {
        QMutexLocker lock(&m_shared->mutex);
        // stopping makes run leave its loop at its next check. The cleared jobs will never be
        // answered.
        m_shared->stopping = true;
        m_shared->jobs.clear();
        if (m_shared->running && m_shared->canceller)
            m_shared->canceller->cancel();
        m_shared->wake.wakeAll();
    }
    // The server forgets a cancel that comes before its statement starts: cancel again
    // until the worker has finished.
    while (!m_shared->thread->wait(100)) {
        QMutexLocker lock(&m_shared->mutex);
        if (m_shared->running && m_shared->canceller)
            m_shared->canceller->cancel();
    }
    delete m_shared->thread;
    m_shared->thread = nullptr;
    liveModels().removeOne(this);
    m_shared.reset();
}

void PagedQueryModel::stopAllWorkers()
{
    // Copied because stopWorker removes each model from the list being walked.
    const QList<PagedQueryModel*> models = liveModels();
    for (PagedQueryModel* model : models)
        model->stopWorker();
}

void PagedQueryModel::clear()
{
    beginResetModel();
    // Every answer already posted, or still being read, for the old generation is ignored when it
    // arrives.
    ++m_generation;
    m_sql.clear();
    m_key.clear();
    m_plan.reset();
    m_open = false;
    m_fields.clear();
    m_pages.clear();
    m_recent.clear();
    m_requested.clear();
    m_failedPages.clear();
    m_pending = 0;
    m_count = -1;
    m_visibleRows = 0;
    m_endReached = false;
    if (m_shared) {
        QMutexLocker lock(&m_shared->mutex);
        // The worker now drops its stale failures, and cancelStale sees the running read as stale.
        m_shared->generation = m_generation;
        m_shared->jobs.clear();
        if (m_shared->cancelStale())
            recancelLater();
    }
    endResetModel();
    // Ends a waitForIdle, because the answers it waited for will never count.
    if (m_idleLoop)
        m_idleLoop->quit();
}

// The server forgets a cancel that comes just before its statement starts: until the
// replaced read has ended, it is cancelled again now and then.
void PagedQueryModel::recancelLater()
{
    // Rescheduling stops once the read has ended or is current again, or once the worker is gone.
    QTimer::singleShot(100, this, [this] {
        if (!m_shared)
            return;
        QMutexLocker lock(&m_shared->mutex);
        if (m_shared->cancelStale()) {
            lock.unlock();
            recancelLater();
        }
    });
}

void PagedQueryModel::setFieldLabels(const QHash<QString, QString>& labels)
{
    // Keys are stored lowercased and matched with lowercased field names in openArrived. Labels
    // therefore apply without regard to case, and only from the next open.
    m_labels.clear();
    for (auto it = labels.constBegin(); it != labels.constEnd(); ++it)
        m_labels.insert(it.key().toLower(), it.value());
}

void PagedQueryModel::setQuery(const QString& sql, const QString& key)
{
    // The order and all key-based paging rely on a unique key, so a query without one is refused.
    if (key.trimmed().isEmpty())
        throw AppError(QStringLiteral("列表没有指定唯一的键列。"));
    clear();
    m_sql = sql;
    m_key = key.trimmed();

    auto plan = std::make_shared<Plan>();
    plan->generation = m_generation;
    // Only the connection string reaches the worker, which opens its own connection from it.
    plan->connectionString = (m_database ? *m_database : SharedConnection()).connectionString();
    plan->sql = sql;
    plan->key = m_key;
    plan->pageSize = m_pageSize;
    const qsizetype orderAt = topLevelOrderBy(sql);
    // Example: "SELECT * FROM t WHERE a > 1 ORDER BY name" leaves "SELECT * FROM t WHERE a > 1"
    // for counting and wrapping.
    plan->unordered = orderAt < 0 ? sql.trimmed() : sql.left(orderAt).trimmed();
    if (m_countRewrite)
        plan->countSelect = m_countRewrite(plan->unordered);
    QStringList forward;
    QStringList backward;
    // Skips "ORDER", the whitespace and "BY". "ORDER BY name DESC, id" gives the items "name DESC"
    // and "id".
    const QStringList items = orderAt < 0 ? QStringList() : topLevelItems(sql.mid(orderAt + 5).trimmed().mid(2));
    bool keyListed = false;
    for (const QString& text : items) {
        const OrderItem item = OrderItem::parse(text);
        // The key is recognised only when written as m_key, ignoring case. A qualified or quoted
        // form counts as another column.
        if (item.expression.compare(m_key, Qt::CaseInsensitive) == 0) {
            // The key is never NULL, and a NULLS clause would keep a server from reading
            // it in index order. Nothing after a unique key changes the order.
            plan->byKey = forward.isEmpty();
            plan->keyDescending = item.descending;
            forward.append(m_key + (item.descending ? QStringLiteral(" DESC") : QString()));
            backward.append(m_key + (item.descending ? QString() : QStringLiteral(" DESC")));
            keyListed = true;
            break;
        }
        forward.append(item.text(false));
        backward.append(item.text(true));
    }
    // The key is appended so the order is total. "ORDER BY name" becomes "name ASC NULLS FIRST,
    // id", reversed as "name DESC NULLS LAST, id DESC".
    if (!keyListed) {
        plan->byKey = forward.isEmpty();
        forward.append(m_key);
        backward.append(m_key + QStringLiteral(" DESC"));
    }
    plan->forward = forward.join(QStringLiteral(", "));
    plan->backward = backward.join(QStringLiteral(", "));
    m_plan = std::move(plan);

    startWorker();
    enqueue(OpenJob, 0);
    enqueue(CountJob, 0);
}

// Each job raises m_pending, and answered lowers it once for each answer.
void PagedQueryModel::enqueue(int kind, qint64 page) const
{
    QMutexLocker lock(&m_shared->mutex);
    QList<Shared::Job>& jobs = m_shared->jobs;
    if (kind == PageJob) {
        qsizetype queued = 0;
        for (const Shared::Job& job : jobs)
            queued += job.kind == PageJob ? 1 : 0;
        // With eight page jobs queued, the oldest is removed before the new one is added. A
        // dropped page leaves m_requested so that it can be asked for again, and leaves m_pending
        // because it will get no answer.
        for (qsizetype i = 0; i < jobs.size() && queued >= MaxQueuedPages; ++i) {
            if (jobs[i].kind == PageJob) {
                m_requested.remove(jobs[i].page);
                jobs.removeAt(i);
                --m_pending;
                --queued;
                --i;
            }
        }
    }
    // Takes the count known now, so a page asked for before the count arrives is read forwards.
    jobs.append({kind, page, m_count, m_plan, false});
    ++m_pending;
    m_shared->wake.wakeOne();
}

void PagedQueryModel::requestPage(qint64 index) const
{
    // A page already asked for is not queued twice. A failed page is not asked for again until the
    // next clear.
    if (!m_open || !m_plan || m_requested.contains(index) || m_failedPages.contains(index))
        return;
    // Pages starting at or past the known count have no rows.
    if (countKnown() && index * m_pageSize >= m_count)
        return;
    m_requested.insert(index);
    enqueue(PageJob, index);
}

void PagedQueryModel::answered()
{
    // Kept at zero or above. Once every queued job has been answered, a waiting waitForIdle
    // returns.
    m_pending = qMax(0, m_pending - 1);
    if (m_pending == 0 && m_idleLoop)
        m_idleLoop->quit();
}

void PagedQueryModel::openArrived(quint64 generation, const QList<DataFieldDef>& fields, const Page& rows)
{
    if (generation != m_generation)
        return;
    // A full reset, because the columns change with the query.
    beginResetModel();
    m_open = true;
    m_fields = fields;
    for (DataFieldDef& field : m_fields) {
        if (const auto label = m_labels.constFind(field.name.toLower()); label != m_labels.constEnd())
            field.label = *label;
    }
    storePage(0, rows);
    // Only the first page is shown until the count arrives or fetchMore appends more.
    m_visibleRows = rows.size();
    m_endReached = rows.size() < m_pageSize;
    endResetModel();
    emit opened();
    if (!rows.isEmpty())
        emit pageLoaded(0, rows.size() - 1);
    answered();
}

void PagedQueryModel::countArrived(quint64 generation, qint64 count)
{
    if (generation != m_generation)
        return;
    m_count = count;
    // Capped at INT_MAX, because views count rows in int.
    const qint64 rows = qMin<qint64>(count, INT_MAX);
    if (rows > m_visibleRows) {
        beginInsertRows({}, int(m_visibleRows), int(rows - 1));
        m_visibleRows = rows;
        endInsertRows();
    } else if (rows < m_visibleRows) {
        beginRemoveRows({}, int(rows), int(m_visibleRows - 1));
        m_visibleRows = rows;
        endRemoveRows();
    }
    // A known count ends fetchMore. Further pages are read only as the view asks for them.
    m_endReached = true;
    emit countReady(m_count);
    answered();
}

void PagedQueryModel::pageArrived(quint64 generation, qint64 page, const Page& rows)
{
    if (generation != m_generation)
        return;
    m_requested.remove(page);
    storePage(page, rows);
    const qint64 first = page * m_pageSize;
    // Rows grow page by page only while the count is unknown.
    if (!countKnown() && first == m_visibleRows) {
        // The page after the last one shown, asked for by fetchMore.
        if (rows.size() < m_pageSize)
            m_endReached = true;
        if (!rows.isEmpty()) {
            beginInsertRows({}, int(first), int(first + rows.size() - 1));
            m_visibleRows += rows.size();
            endInsertRows();
        }
    } else {
        // Only the part of the page within the shown rows is announced; rows past m_visibleRows
        // are not in the view yet.
        const qint64 last = qMin<qint64>(first + rows.size(), m_visibleRows) - 1;
        if (last >= first && !m_fields.isEmpty())
            emit dataChanged(index(int(first), 0), this->index(int(last), int(m_fields.size() - 1)));
    }
    if (!rows.isEmpty())
        emit pageLoaded(first, first + rows.size() - 1);
    answered();
}

void PagedQueryModel::failureArrived(quint64 generation, int kind, qint64 page, const QString& message)
{
    if (generation != m_generation)
        return;
    if (kind == PageJob) {
        m_requested.remove(page);
        // Remembered so that data and value stop asking for this page. Only clear forgets it.
        m_failedPages.insert(page);
    }
    // An empty message comes from a page or count job whose open already failed and was reported.
    if (!message.isEmpty())
        emit readFailed(message);
    answered();
}

void PagedQueryModel::storePage(qint64 index, Page rows)
{
    // Eviction runs only for a new page. The least recently used pages, at the front of m_recent,
    // go until it fits.
    if (!m_pages.contains(index)) {
        while (m_recent.size() >= m_maxPages)
            m_pages.remove(m_recent.takeFirst());
    }
    m_recent.removeOne(index);
    m_recent.append(index);
    m_pages.insert(index, std::move(rows));
}

const PagedQueryModel::Page* PagedQueryModel::cachedPage(qint64 index) const
{
    auto found = m_pages.constFind(index);
    if (found == m_pages.constEnd())
        return nullptr;
    // Reading a page moves it to the end of m_recent, so storePage evicts it last.
    if (m_recent.last() != index) {
        m_recent.removeOne(index);
        m_recent.append(index);
    }
    return &found.value();
}

bool PagedQueryModel::isRowLoaded(qint64 row) const
{
    const auto found = m_pages.constFind(row / m_pageSize);
    // Example: at a page size of 200, row 450 is offset 50 of page 2. It is loaded only if that
    // page holds more than 50 rows.
    return found != m_pages.constEnd() && row % m_pageSize < found->size();
}

QVariant PagedQueryModel::value(qint64 row, int column) const
{
    if (row < 0 || row >= m_visibleRows || column < 0 || column >= m_fields.size())
        return {};
    const Page* rows = cachedPage(row / m_pageSize);
    if (!rows) {
        // The page is queued and a null value returned now. Callers that need the value use
        // valueNow.
        requestPage(row / m_pageSize);
        return {};
    }
    const qint64 offset = row % m_pageSize;
    // A short last page leaves the offsets past its size null.
    return offset < rows->size() ? rows->at(offset).value(column) : QVariant();
}

bool PagedQueryModel::waitForIdle(int timeoutMs)
{
    if (m_pending == 0)
        return true;
    // A nested event loop keeps delivering the worker's answers while the caller waits. It ends
    // when answered finds no pending job, when clear runs, or on timeout.
    QEventLoop loop;
    QTimer timeout;
    timeout.setSingleShot(true);
    connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    timeout.start(timeoutMs);
    // The previous loop is restored afterwards, so waits can nest: answers quit only the innermost
    // loop.
    QEventLoop* outer = std::exchange(m_idleLoop, &loop);
    loop.exec();
    m_idleLoop = outer;
    return m_pending == 0;
}

QVariant PagedQueryModel::valueNow(qint64 row, int column)
{
    // Waits first so that the open has arrived; before it, requestPage queues nothing.
    waitForIdle();
    if (!isRowLoaded(row)) {
        requestPage(row / m_pageSize);
        waitForIdle();
    }
    return value(row, column);
}

int PagedQueryModel::fieldIndex(const QString& name) const
{
    for (int i = 0; i < m_fields.size(); ++i) {
        if (m_fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

int PagedQueryModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_visibleRows);
}

int PagedQueryModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_fields.size());
}

QVariant PagedQueryModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.column() >= m_fields.size())
        return {};
    if (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::ForegroundRole)
        return {};
    // Any handled role on a row that is not loaded asks for its page. The view updates on the
    // dataChanged or rowsInserted that follow its arrival.
    if (!isRowLoaded(index.row())) {
        requestPage(index.row() / m_pageSize);
        if (role == Qt::DisplayRole)
            return Placeholder;
        if (role == Qt::ForegroundRole)
            return QColor(Qt::gray);
        return {};
    }
    if (role == Qt::ForegroundRole)
        return {};
    const QVariant cell = value(index.row(), index.column());
    if (role == Qt::DisplayRole)
        return DisplayText(cell, m_fields[index.column()].type);
    return cell;
}

QVariant PagedQueryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    return section >= 0 && section < m_fields.size() ? QVariant(m_fields[section].label) : QVariant();
}

bool PagedQueryModel::canFetchMore(const QModelIndex& parent) const
{
    // False once the count is known or a short page has been read.
    return !parent.isValid() && m_open && !m_endReached;
}

void PagedQueryModel::fetchMore(const QModelIndex& parent)
{
    if (canFetchMore(parent))
        requestPage(m_visibleRows / m_pageSize);
}
