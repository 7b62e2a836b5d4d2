#include "circulation/CirculationWindows.h"

#include "circulation/LoanAndReturnFrm.h"
#include "shell/FunctionRegistry.h"

void RegisterCirculationWindows()
{
    // The desk; the main window passes "Loan", "Return" or "Reloan" to preselect the business type.
    RegisterFunctionWindow(31, [] { return std::make_unique<TLoanAndReturnForm>(); });
}
