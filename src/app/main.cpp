/*
 * Starts the desktop application, registering the function windows before RunVelmora opens the
 * main window.
 */
#include "foundation/Application.h"
#include "foundation/Configs.h"
#include "shell/Startup.h"

void RegisterFunctionWindows();

int main(int argc, char* argv[])
{
    TVelmoraApplication app(argc, argv);
    RegisterFunctionWindows();
    return RunVelmora(app, ConfigManager());
}
