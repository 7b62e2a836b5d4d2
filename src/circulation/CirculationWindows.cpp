#include "circulation/CirculationWindows.h"

#include "circulation/CirculationService.h"
#include "circulation/ExceedFrm.h"
#include "circulation/LoanAndReturnFrm.h"
#include "circulation/LoanListFrm.h"
#include "circulation/LoanStatFrm.h"
#include "foundation/DataModule.h"
#include "foundation/UserInfo.h"
#include "shell/FunctionRegistry.h"

namespace {

// The loan lists' batch return closes each loan exactly as the desk does, as the signed-in user.
TReturnLoan deskReturn()
{
    return [](qint64 loanListID) {
        CirculationService desk(SharedConnection(), CurrentUser.UserCode);
        return bool(desk.ReturnLoan(loanListID));
    };
}

} // namespace

void RegisterCirculationWindows()
{
    // The desk; the main window passes "Loan", "Return" or "Reloan" to preselect the business type.
    RegisterFunctionWindow(31, [] { return std::make_unique<TLoanAndReturnForm>(); });
    RegisterFunctionWindow(32, [] { return std::make_unique<TLoanListForm>(deskReturn()); });
    RegisterFunctionWindow(41, [] { return std::make_unique<TExceedForm>(deskReturn()); });
    RegisterFunctionWindow(42, [] { return std::make_unique<TLoanStatForm>(); });
}
