#include "catalogue/ClassificationWindows.h"

// Every folder's function windows, registered with the main window's registry before it
// opens. A folder adds its registration function here.
void RegisterFunctionWindows()
{
    RegisterClassificationWindows();
}
