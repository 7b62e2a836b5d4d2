#pragma once

#include <QString>
#include <functional>
#include <memory>

class QDialog;

// The main window opens the function windows of folders it does not link against (the
// catalogue, readers, circulation…) through this registry: each folder registers a factory
// per FunKey at start-up. A FunKey may carry named variants beside its main window (the
// copy list is opened under FunKey 11 as "CopyList").
using TFunctionWindowFactory = std::function<std::unique_ptr<QDialog>()>;

void RegisterFunctionWindow(int funKey, TFunctionWindowFactory factory, const QString& variant = {});
bool IsFunctionWindowRegistered(int funKey, const QString& variant = {});
// Creates the registered window and opens it through OpenFunctionWindow (rights, start
// parameter, log). False when nothing is registered or the user may not open it.
bool OpenRegisteredFunction(int funKey, const QString& funParam = {}, const QString& variant = {});
// Only for tests: forgets every registration.
void ClearFunctionRegistry();
