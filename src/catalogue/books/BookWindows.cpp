/*
 * Registers the book list, and the copy list as the CopyList variant, both under function number
 * 11. Each window is built fresh by its factory.
 */
#include "catalogue/books/BookWindows.h"

#include "catalogue/books/BookCopyListFrm.h"
#include "catalogue/books/BooksFrm.h"
#include "shell/FunctionRegistry.h"

#include <QDialog>

void RegisterBookWindows()
{
    RegisterFunctionWindow(11, [] { return std::make_unique<TBooksForm>(); });
    RegisterFunctionWindow(
        11, [] { return std::make_unique<TBookCopyListForm>(); }, QStringLiteral("CopyList"));
}
