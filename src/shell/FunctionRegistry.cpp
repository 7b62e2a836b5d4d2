#include "shell/FunctionRegistry.h"

#include "session/FunctionWindow.h"

#include <QAction>
#include <QDialog>
#include <map>
#include <utility>

namespace {

using RegistryKey = std::pair<int, QString>;

std::map<RegistryKey, TFunctionWindowFactory>& registry()
{
    static std::map<RegistryKey, TFunctionWindowFactory> factories;
    return factories;
}

} // namespace

void RegisterFunctionWindow(int funKey, TFunctionWindowFactory factory, const QString& variant)
{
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

QAction* NewRegisteredFunctionAction(QObject* owner, int funKey, const QString& variant, const QString& caption,
                                     int rightsTag)
{
    auto* action = new QAction(caption, owner);
    SetRightsTag(action, rightsTag);
    if (!IsFunctionWindowRegistered(funKey, variant)) {
        action->setEnabled(false);
        action->setToolTip(QStringLiteral("尚未提供"));
        action->setStatusTip(QStringLiteral("尚未提供"));
        return action;
    }
    QObject::connect(action, &QAction::triggered, action, [funKey, variant] { OpenRegisteredFunction(funKey, {}, variant); });
    return action;
}
