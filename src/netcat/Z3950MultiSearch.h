#pragma once

#include "netcat/Z3950Client.h"

#include <QObject>

#include <memory>

// Searches several targets at once, each on a worker thread of its own, and reports each
// target's answer as it arrives. A slow or dead target holds up nobody: it ends at its own
// time-out, and Cancel() lets every worker go within a tenth of a second. A worker's answer
// is dropped once a newer search has started or this object is gone.
class TZ3950MultiSearch : public QObject
{
    Q_OBJECT
public:
    explicit TZ3950MultiSearch(QObject* parent = nullptr);
    ~TZ3950MultiSearch() override;

    void Start(const TZ3950Targets& targets, TSearchField field, const QString& value,
               int maxRecords = Z3950MaxRecords);
    void Cancel();
    bool IsRunning() const { return m_pending > 0; }

signals:
    // `outcome.Resources` keep the target's order; their URLs are still empty.
    void targetFinished(const QString& targetName, const TZ3950Outcome& outcome);
    void finished();

private:
    void Finish(quint64 generation, const QString& targetName, const TZ3950Outcome& outcome);

    quint64 m_generation = 0;
    int m_pending = 0;
    std::shared_ptr<std::atomic_bool> m_cancel;
};

Q_DECLARE_METATYPE(TZ3950Outcome)
