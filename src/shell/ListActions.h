#pragma once

#include <QString>
#include <functional>

class QAction;
class TFatherForm;

// Tools of folders above the list windows (the import tool, the batch generators) take
// over list entries by their caption: a list window shows such an entry and, once a
// handler is registered for the caption, enables it and runs the handler on the window.
using TListActionHandler = std::function<void(TFatherForm& window)>;

void RegisterListAction(const QString& caption, TListActionHandler handler);
bool IsListActionRegistered(const QString& caption);
// Connects the entries of `window` (menus included) that have a handler; entries hidden
// for want of a right stay as they are. Runs once per window, when it is first shown.
void BindListActions(TFatherForm& window);
// Only for tests: forgets every handler.
void ClearListActions();
