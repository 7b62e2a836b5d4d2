#include "catalogue/books/BookWindows.h"
#include "catalogue/ClassificationWindows.h"
#include "circulation/CirculationWindows.h"
#include "foundation/Configs.h"
#include "import/BatchGeneratorFrm.h"
#include "import/ImportWindows.h"
#include "printing/PrintingUtilityFrm.h"
#include "readers/ReadersWindows.h"
#include "shell/ShellWindows.h"
#include "shell/UserLogFrm.h"

// Every folder's function windows, registered with the main window's registry before it
// opens. A folder adds its registration function here.
void RegisterFunctionWindows()
{
    RegisterShellWindows(ConfigManager());
    RegisterClassificationWindows();
    RegisterReadersWindows();
    RegisterUserWindows();
    RegisterCirculationWindows();
    RegisterBookWindows();
    RegisterPrintingUtility();
    RegisterBatchGenerators();
    RegisterImportWindows();
}
