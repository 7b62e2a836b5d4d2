#include "readers/ReadersWindows.h"

#include "readers/ReaderCateFrm.h"
#include "readers/ReaderSyncFrm.h"
#include "readers/ReadersFrm.h"
#include "shell/FunctionRegistry.h"

void RegisterReadersWindows()
{
    RegisterFunctionWindow(21, [] { return std::make_unique<TReadersForm>(); });
    RegisterFunctionWindow(22, [] { return std::make_unique<TReaderCateForm>(); });
    // Opened by the main window at start-up when the synchronisation settings ask so.
    RegisterFunctionWindow(
        21, [] { return std::make_unique<TReaderSyncForm>(); }, QStringLiteral("ReaderSync"));
}
