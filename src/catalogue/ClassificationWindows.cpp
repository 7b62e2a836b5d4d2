/*
 * Registers the four classification windows with the function registry, each under its number with
 * a lambda that builds a new form on every call.
 */
#include "catalogue/ClassificationWindows.h"

#include "catalogue/BookCateFrm.h"
#include "catalogue/DataDictFrm.h"
#include "catalogue/PublishersFrm.h"
#include "shell/FunctionRegistry.h"

#include <QDialog>

void RegisterClassificationWindows()
{
    RegisterFunctionWindow(13, [] { return std::make_unique<TBookCateForm>(); });
    RegisterFunctionWindow(51, [] { return std::make_unique<TDataDictForm>(); });
    RegisterFunctionWindow(12, [] { return std::make_unique<TPublishersForm>(); });
    RegisterFunctionWindow(23, [] { return std::make_unique<TBylawForm>(); });
}
