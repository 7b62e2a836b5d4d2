/*
 * Keeps one window factory per (FunKey, variant) pair in a function-local static map.
 * RegisterFunctionWindow fills it, and OpenRegisteredFunction builds a fresh window on each call
 * and passes it to OpenFunctionWindow.
 */
#include "shell/FunctionRegistry.h"

#include "session/FunctionWindow.h"

#include <QDialog>
#include <map>
#include <utility>

namespace {

using RegistryKey = std::pair<int, QString>;

std::map<RegistryKey, TFunctionWindowFactory>& registry()
{
    // A function-local static, so registrations made during other files' static initialisation
    // find it constructed.
    static std::map<RegistryKey, TFunctionWindowFactory> factories;
    return factories;
}

} // namespace

void RegisterFunctionWindow(int funKey, TFunctionWindowFactory factory, const QString& variant)
{
    // Registering the same pair again replaces the earlier factory.
    registry()[{funKey, variant}] = std::move(factory);
}

bool IsFunctionWindowRegistered(int funKey, const QString& variant)
{
    return registry().count({funKey, variant}) > 0;
}

bool OpenRegisteredFunction(int funKey, const QString& funParam, const QString& variant)
{
    const auto found = registry().find({funKey, variant});
    if (found == registry().end())
        return false;
    return OpenFunctionWindow(found->second(), funKey, funParam);
}

void ClearFunctionRegistry()
{
    registry().clear();
}
