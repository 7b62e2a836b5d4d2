/*
 * Runs one search per target, each on its own thread, and funnels every answer back through a
 * queued call posted to the application object, so Finish runs on the application's thread rather
 * than a worker's. Start advances a generation counter and gives all its workers one shared cancel
 * flag. Finish counts the answers down and drops any that carry an old generation. Cancel raises
 * the flag and, while answers are outstanding, advances the generation so late answers are
 * ignored. Workers free themselves when they end, so nothing ever waits for them.
 */
#include "netcat/Z3950MultiSearch.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>

namespace {

// One target's search. The thread deletes itself when it ends; the owner never waits for it.
class SearchWorker : public QThread
{
public:
    SearchWorker(TZ3950Target target, TSearchField field, QString value, int maxRecords,
                 std::shared_ptr<std::atomic_bool> cancel, std::function<void(const TZ3950Outcome&)> done)
        : m_target(std::move(target))
        , m_field(field)
        , m_value(std::move(value))
        , m_maxRecords(maxRecords)
        , m_cancel(std::move(cancel))
        , m_done(std::move(done))
    {
        // Frees the thread object once run has returned; deleteLater is carried out by the event
        // loop of the thread that created the worker.
        connect(this, &QThread::finished, this, &QObject::deleteLater);
    }

protected:
    // This runs on the worker thread, so the callback runs there too and must only post its result
    // elsewhere.
    void run() override { m_done(RunZ3950Search(m_target, m_field, m_value, m_cancel.get(), m_maxRecords)); }

private:
    TZ3950Target m_target;
    TSearchField m_field;
    QString m_value;
    int m_maxRecords;
    // Shared with the owner, so the flag stays alive after the owner has dropped its copy in
    // Cancel or been destroyed.
    std::shared_ptr<std::atomic_bool> m_cancel;
    std::function<void(const TZ3950Outcome&)> m_done;
};

} // namespace

TZ3950MultiSearch::TZ3950MultiSearch(QObject* parent)
    : QObject(parent)
{
    // Registering the type lets targetFinished be delivered over queued connections.
    qRegisterMetaType<TZ3950Outcome>();
}

TZ3950MultiSearch::~TZ3950MultiSearch()
{
    // Raises the cancel flag so running workers stop soon; answers they still post find the
    // QPointer null and are dropped.
    Cancel();
}

void TZ3950MultiSearch::Start(const TZ3950Targets& targets, TSearchField field, const QString& value, int maxRecords)
{
    // The previous search is cancelled first, so its answers can never be counted in this one.
    Cancel();
    const quint64 generation = ++m_generation;
    m_cancel = std::make_shared<std::atomic_bool>(false);
    m_pending = int(targets.size());
    // With no targets, finished is still emitted, but later through the event loop; it is skipped
    // if a newer Start has advanced the generation in between.
    if (targets.isEmpty()) {
        QMetaObject::invokeMethod(
            this,
            [this, generation] {
                if (generation == m_generation)
                    emit finished();
            },
            Qt::QueuedConnection);
        return;
    }
    for (const TZ3950Target& target : targets) {
        // The answer travels back through the event loop of this object's thread; a QPointer
        // there notices when this object has gone meanwhile.
        QPointer<TZ3950MultiSearch> self(this);
        const QString name = target.Name;
        auto* worker = new SearchWorker(target, field, value, maxRecords, m_cancel,
                                        [self, generation, name](const TZ3950Outcome& outcome) {
                                            // Runs on the worker thread.
                                            QCoreApplication* application = QCoreApplication::instance();
                                            if (!application)
                                                return; // the program is ending
                                            // The outcome is captured into the posted call, which
                                            // runs on the application's thread and reaches Finish
                                            // only while this object still exists.
                                            QMetaObject::invokeMethod(
                                                application,
                                                [self, generation, name, outcome] {
                                                    if (self)
                                                        self->Finish(generation, name, outcome);
                                                },
                                                Qt::QueuedConnection);
                                        });
        worker->start();
    }
}

void TZ3950MultiSearch::Cancel()
{
    if (m_cancel)
        m_cancel->store(true);
    // Only the old search's workers keep this flag now; a later Start makes a fresh one, so this
    // cancel never reaches the new search.
    m_cancel.reset();
    if (m_pending > 0) {
        m_pending = 0;
        // Answers of the cancelled search that are already queued now fail the generation check in
        // Finish.
        ++m_generation;
    }
}

void TZ3950MultiSearch::Finish(quint64 generation, const QString& targetName, const TZ3950Outcome& outcome)
{
    // The m_pending check also drops answers that arrive after Cancel or after the last answer was
    // counted.
    if (generation != m_generation || m_pending <= 0)
        return;
    emit targetFinished(targetName, outcome);
    // finished fires once, on the last answer of the current generation.
    if (--m_pending == 0)
        emit finished();
}
