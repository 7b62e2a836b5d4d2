#include "readers/ReadersWindows.h"

#include "readers/ReaderCateFrm.h"
#include "readers/ReadersFrm.h"
#include "shell/FunctionRegistry.h"

void RegisterReadersWindows()
{
    RegisterFunctionWindow(21, [] { return std::make_unique<TReadersForm>(); });
    RegisterFunctionWindow(22, [] { return std::make_unique<TReaderCateForm>(); });
}
