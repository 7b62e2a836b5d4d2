/*
 * Lists the users in the shared UserQuery data set and wires the toolbar. Add and modify put the
 * data set into insert or edit mode and open TUserEditForm on it. Delete and reset password act on
 * the current row, and accredit opens the rights dialog for it. Whatever the editor leaves unsaved
 * is cancelled once it returns and when this window is destroyed. The data set's row signals
 * enable the row actions only while there are rows.
 */
#include "shell/UserFrm.h"

#include "foundation/DataModule.h"
#include "foundation/DataSet.h"
#include "session/FunctionWindow.h"
#include "session/UserAdmin.h"
#include "shell/BoolTextDelegate.h"
#include "shell/GridView.h"
#include "shell/UserEditFrm.h"
#include "shell/UserRightsFrm.h"

#include <QAction>
#include <QToolBar>

namespace {

// Leaves the shared data set browsing whatever the editor did not save.
void cancelLeftOver(DataSet& users)
{
    if (users.isEditing())
        users.cancel();
}

} // namespace

TUserForm::TUserForm(QWidget* parent)
    : TFatherForm(parent)
{
    setObjectName(QStringLiteral("UserForm"));
    setWindowTitle(QStringLiteral("用户授权设置"));
    DataSet& users = DataModule().UserQuery;

    const RecordActions record = NewRecordActions("User", "Mod");
    UserAdd = record.add;
    UserMod = record.modify;
    UserDel = record.remove;
    UserAccredit = NewRightsAction(this, rtOperate, "UserAccredit", QStringLiteral("授权(&E)"));
    UserResetPassword = NewRightsAction(this, rtOperate, "UserResetPassword", QStringLiteral("重置密码"));
    PlaceToolBar({UserAdd, UserMod, UserDel, UserAccredit, UserResetPassword}, ToolBarTail::WithReload);

    // The data set is shared, so any leftover edit and old result are dropped before the list is
    // opened afresh.
    users.discardAndClose();
    OpenUserList(users);
    SetDataSet(&users, true);
    // The password and internal id stay in the data set but are hidden from the grid.
    FGrid->setColumnShown(QStringLiteral("UserPwd"), false);
    FGrid->setColumnShown(QStringLiteral("UserID"), false);
    ShowBooleanColumn(FGrid, QStringLiteral("IsLock"),
                      new TBoolTextDelegate(QStringLiteral("是"), QStringLiteral("否")));

    connect(UserAdd, &QAction::triggered, this, [this, &users] {
        // AppendUser puts the data set into insert mode before the editor opens on it.
        AppendUser(users);
        openEditor();
    });
    connect(UserMod, &QAction::triggered, this, [this, &users] {
        // With no rows there is nothing to edit, so the action does nothing.
        if (users.isEmpty())
            return;
        users.edit();
        openEditor();
    });
    connect(UserDel, &QAction::triggered, this, [this, &users] {
        DeleteCurrentUser(users);
        updateActions();
    });
    connect(UserAccredit, &QAction::triggered, this, [&users] {
        // The dialog gets the current row's id, code and name, and only when AccreditAllowed
        // agrees.
        if (!AccreditAllowed(users))
            return;
        OpenFunctionWindow(std::make_unique<TUserRightsForm>(users.value(QStringLiteral("UserID")).toInt(),
                                                             users.value(QStringLiteral("UserCode")).toString(),
                                                             users.value(QStringLiteral("UserName")).toString()),
                           -1);
    });
    connect(UserResetPassword, &QAction::triggered, this, [&users] { ResetCurrentUserPassword(users); });
    // Reloads, deletions and insertions all refresh which row actions are enabled.
    connect(&users, &DataSet::rowsReset, this, &TUserForm::updateActions);
    connect(&users, &DataSet::rowRemoved, this, &TUserForm::updateActions);
    connect(&users, &DataSet::rowInserted, this, &TUserForm::updateActions);
    updateActions();
}

TUserForm::~TUserForm()
{
    DataSet& users = DataModule().UserQuery;
    // Leaves the shared data set browsing for whoever uses it next.
    cancelLeftOver(users);
}

void TUserForm::openEditor()
{
    DataSet& users = DataModule().UserQuery;
    try {
        OpenFunctionWindow(std::make_unique<TUserEditForm>(users), -1);
    } catch (...) {
        cancelLeftOver(users);
        throw;
    }
    // Once the editor returns, anything it did not save is cancelled.
    cancelLeftOver(users);
    updateActions();
}

void TUserForm::updateActions()
{
    const DataSet& users = DataModule().UserQuery;
    const bool rows = users.isActive() && !users.isEmpty();
    // UserAdd is not in this list, so it stays enabled on an empty list; actions hidden by rights
    // are left as they are.
    for (QAction* action : {UserMod, UserDel, UserAccredit, UserResetPassword}) {
        if (!IsHiddenByRights(action))
            action->setEnabled(rows);
    }
}
