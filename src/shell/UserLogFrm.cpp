/*
 * Shows the operation log in a paged, read-only grid keyed by UserLogID, and registers it and the
 * user list as function windows.
 */
#include "shell/UserLogFrm.h"

#include "session/UserAdmin.h"
#include "shell/FunctionRegistry.h"
#include "shell/GridView.h"
#include "shell/UserFrm.h"

#include <QToolBar>

TUserLogForm::TUserLogForm(QWidget* parent)
    : TFatherForm(parent)
{
    setObjectName(QStringLiteral("UserLogForm"));
    setWindowTitle(QStringLiteral("操作日志管理"));
    // Only viewing, filtering, printing and export tools are offered, with no record actions.
    ToolBar->addActions({ActionShowDBFilter, ActionShowAll, ActionRefreshAction, ActionCustomColumns});
    ToolBar->addSeparator();
    ToolBar->addActions({ActionPrint, ActionExport});
    ToolBar->addSeparator();
    ToolBar->addAction(SystemExit);
    // The log grows without bound: a paged, read-only list.
    SetGridQuery(UserLogListSql(), QStringLiteral("UserLogID"));
    // The key column given to the query is hidden from the grid.
    FGrid->setColumnShown(QStringLiteral("UserLogID"), false);
}

void RegisterUserWindows()
{
    RegisterFunctionWindow(52, [] { return std::make_unique<TUserForm>(); });
    RegisterFunctionWindow(53, [] { return std::make_unique<TUserLogForm>(); });
}
