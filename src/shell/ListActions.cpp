/*
 * Keeps a process-wide table from action caption to handler and connects a window's matching
 * QActions to it. BindListActions marks each action it connects with a dynamic property, so a
 * later call on the same window skips that action and never connects the handler twice.
 */
#include "shell/ListActions.h"

#include "shell/FatherFrm.h"

#include <QAction>
#include <QHash>
#include <QPointer>

namespace {

QHash<QString, TListActionHandler>& handlers()
{
    static QHash<QString, TListActionHandler> registry;
    return registry;
}

const char BoundProperty[] = "velmoraListActionBound";

} // namespace

void RegisterListAction(const QString& caption, TListActionHandler handler)
{
    handlers().insert(caption, std::move(handler));
}

bool IsListActionRegistered(const QString& caption)
{
    return handlers().contains(caption);
}

void BindListActions(TFatherForm& window)
{
    for (QAction* action : window.findChildren<QAction*>()) {
        const auto found = handlers().constFind(action->text());
        // Skipped: captions without a handler, actions already bound, and invisible actions. The
        // handler is copied when the action is bound, so registering the caption again later does
        // not reach actions that are already bound.
        if (found == handlers().constEnd() || action->property(BoundProperty).toBool() || !action->isVisible())
            continue;
        action->setProperty(BoundProperty, true);
        action->setEnabled(true);
        action->setToolTip(action->text());
        action->setStatusTip({});
        QPointer<TFatherForm> target(&window);
        const TListActionHandler handler = found.value();
        QObject::connect(action, &QAction::triggered, &window, [target, handler] {
            if (target)
                handler(*target);
        });
    }
}

void ClearListActions()
{
    handlers().clear();
}
