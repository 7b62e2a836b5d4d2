#include "circulation/ScanQueue.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>

#include <utility>

TScanQueue::TScanQueue(QObject* parent)
    : QObject(parent)
{
    // Application-wide: while busy the keys go to whatever box is open, not to the desk.
    QCoreApplication::instance()->installEventFilter(this);
}

TScanQueue::~TScanQueue()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
}

QString TScanQueue::takePartial()
{
    QString partial = m_partial;
    m_partial.clear();
    return partial;
}

bool TScanQueue::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    // Decide once per key press, at the first widget it reaches (a window hands it on to
    // its focus widget, an unaccepted key climbs to the parents, each step passing here).
    if (!watched->isWidgetType())
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    const bool climbing = event == m_lastEvent && m_lastWidget && widget != m_lastWidget &&
        widget->isAncestorOf(m_lastWidget) && m_sinceKey.elapsed() < 5;
    if (climbing) {
        m_lastWidget = widget;
        return m_lastKept;
    }
    m_lastEvent = event;
    m_lastWidget = widget;
    const auto& key = static_cast<const QKeyEvent&>(*event);
    const bool fast = m_sinceKey.isValid() && m_sinceKey.elapsed() < BurstGapMs;
    m_sinceKey.restart();
    m_lastKept = m_busy > 0 && keep(key, fast);
    return m_lastKept;
}

bool TScanQueue::keep(const QKeyEvent& event, bool fast)
{
    if (event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter) {
        // Only a scanner's Enter ends a held line; a slow one is the librarian's answer.
        if (!fast)
            return false;
        if (!m_partial.isEmpty())
            m_lines.enqueue(std::exchange(m_partial, QString()));
        return true;
    }
    if (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const QString text = event.text();
    if (text.isEmpty() || !text.at(0).isPrint())
        return false;
    m_partial += text;
    return true;
}
