/*
 * Registers the parameters window, whose factory holds the configuration by reference, and the
 * advanced tools window.
 */
#include "shell/ShellWindows.h"

#include "shell/AdvManFrm.h"
#include "shell/FunctionRegistry.h"
#include "shell/ParametersFrm.h"

void RegisterShellWindows(TConfigManager& config)
{
    RegisterFunctionWindow(54, [&config] { return std::make_unique<TParForm>(config); });
    RegisterFunctionWindow(55, [] { return std::make_unique<TAdvManForm>(); });
}
