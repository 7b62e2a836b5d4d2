#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QQueue>
#include <QString>

class QKeyEvent;
class QWidget;

// Holds what a barcode scanner types while the desk cannot take it. A scanner types a code
// and Enter within milliseconds; while the desk is busy (a question box or a picker open,
// an operation running) such keys would land in the box, and its Enter would answer the
// question. While busy, printable keys are kept as the line being scanned, and an Enter
// that follows the previous key faster than a hand can ends that line; an Enter after a
// pause is the librarian's and reaches the box. The lines wait in
// order until the desk takes them.
class TScanQueue : public QObject
{
    Q_OBJECT

public:
    // Keys closer together than this come from a scanner.
    static constexpr int BurstGapMs = 40;

    explicit TScanQueue(QObject* parent = nullptr);
    ~TScanQueue() override;

    bool isBusy() const { return m_busy > 0; }
    void beginBusy() { ++m_busy; }
    void endBusy() { --m_busy; }

    bool hasLines() const { return !m_lines.isEmpty(); }
    QString takeLine() { return m_lines.dequeue(); }
    // Characters of a scan whose Enter has not come yet.
    QString takePartial();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool keep(const QKeyEvent& event, bool fast);

    int m_busy = 0;
    QQueue<QString> m_lines;
    QString m_partial;
    QElapsedTimer m_sinceKey;
    const QEvent* m_lastEvent = nullptr;
    QPointer<QWidget> m_lastWidget;
    bool m_lastKept = false;
};

// Marks the desk busy for a scope.
class TScanBusy
{
public:
    explicit TScanBusy(TScanQueue& queue)
        : m_queue(queue)
    {
        m_queue.beginBusy();
    }
    ~TScanBusy() { m_queue.endBusy(); }
    TScanBusy(const TScanBusy&) = delete;
    TScanBusy& operator=(const TScanBusy&) = delete;

private:
    TScanQueue& m_queue;
};
