#include "readers/ReadersWindows.h"

#include "readers/ReaderCateFrm.h"
#include "shell/FunctionRegistry.h"

void RegisterReadersWindows()
{
    RegisterFunctionWindow(22, [] { return std::make_unique<TReaderCateForm>(); });
}
