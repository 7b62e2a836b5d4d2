// Every folder's function windows, registered with the main window's registry before it
// opens. A folder adds its registration function here.
#include "readers/ReadersWindows.h"
#include "shell/UserLogFrm.h"

void RegisterFunctionWindows()
{
    RegisterReadersWindows();
    RegisterUserWindows();
}
