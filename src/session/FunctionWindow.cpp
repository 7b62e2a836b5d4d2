/*
 * Opens function windows under the user's rights. Actions carry an integer tag in a dynamic
 * property. OpenFunctionWindow looks up the function's rights and refuses to open when the open
 * right is explicitly denied. Otherwise it hides every action whose tag matches a denied operate
 * or print right, applies a start parameter and runs the window modally between two log entries.
 */
#include "session/FunctionWindow.h"

#include "foundation/UtilsApp.h"
#include "session/Rights.h"
#include "session/UserLog.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMainWindow>
#include <QSet>

namespace {

// Collects actions owned as children, actions added to the window and actions added to any
// descendant widget. The set keeps an action found by more than one route only once.
QSet<QAction*> actionsOf(QWidget* window)
{
    QSet<QAction*> actions;
    for (QAction* action : window->findChildren<QAction*>())
        actions.insert(action);
    for (QAction* action : window->actions())
        actions.insert(action);
    for (QWidget* child : window->findChildren<QWidget*>()) {
        for (QAction* action : child->actions())
            actions.insert(action);
    }
    return actions;
}

// Returns the first visible QMainWindow among the top-level widgets, or null when none is shown.
QWidget* visibleMainWindow()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMainWindow*>(widget) && widget->isVisible())
            return widget;
    }
    return nullptr;
}

} // namespace

void SetRightsTag(QAction* action, int tag)
{
    action->setProperty(RightsTagProperty, tag);
}

QAction* NewRightsAction(QObject* owner, int tag, const char* name, const QString& caption)
{
    auto* action = new QAction(caption, owner);
    action->setObjectName(QString::fromLatin1(name));
    SetRightsTag(action, tag);
    return action;
}

int RightsTag(const QAction* action)
{
    return action->property(RightsTagProperty).toInt();
}

bool IsHiddenByRights(const QAction* action)
{
    return action->property(RightsHiddenProperty).toBool();
}

void HideActionsByTag(QWidget* window, int tag)
{
    if (!window)
        return;
    // Matches by tag only. An action without the property reads as 0, so it is hidden together
    // with the rtView actions when that tag is passed.
    for (QAction* action : actionsOf(window)) {
        if (RightsTag(action) != tag)
            continue;
        action->setProperty(RightsHiddenProperty, true);
        action->setEnabled(false);
        action->setVisible(false);
    }
}

bool OpenFunctionWindow(std::unique_ptr<QDialog> window, int funKey, const QString& funParam)
{
    ApplySystemFont(window.get());
    QWidget* mainWindow = visibleMainWindow();
    // Stacked over the main window; its lifetime stays with the opener.
    if (mainWindow && !window->parentWidget())
        window->setParent(mainWindow, window->windowFlags());
    if (const std::optional<TFunctionRights> rights = FindFunctionRights(funKey)) {
        // An unset right counts as granted, and only an explicit false denies. When the open right
        // is denied, the unique_ptr frees the window on return without showing it.
        if (rights->IsOpen.has_value() && !*rights->IsOpen)
            return false;
        if (rights->IsOperate.has_value() && !*rights->IsOperate)
            HideActionsByTag(window.get(), rtOperate);
        if (rights->IsPrint.has_value() && !*rights->IsPrint)
            HideActionsByTag(window.get(), rtPrint);
    }
    if (auto* target = dynamic_cast<TStartParameterTarget*>(window.get()); target && !funParam.isEmpty())
        target->ApplyStartParameter(funParam);

    // The title is read once, before exec, so both log entries carry the same caption.
    const QString caption = window->windowTitle();
    WriteUserLog(caption, QStringLiteral("打开"));
    if (mainWindow)
        mainWindow->repaint();
    window->exec();
    WriteUserLog(caption, QStringLiteral("关闭"));
    return true;
}
