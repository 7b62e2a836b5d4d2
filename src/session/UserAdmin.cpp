/*
 * Keeps the user-maintenance work that the user list, user editor, rights editor and log window
 * need, working only on the data sets and connection passed in. A user's deletion and their rights
 * rows go through one transaction. A user's rights rows are created lazily: OpenUserRights queries
 * first and fills in one row per catalogue function only when the user has none. Each edit follows
 * the same order of edit, set and post, and cancels the edit when anything throws. This keeps a
 * shared data set from being left in edit mode.
 */
#include "session/UserAdmin.h"

#include "foundation/DataSet.h"
#include "foundation/Database.h"
#include "foundation/Errors.h"
#include "foundation/Messages.h"
#include "foundation/SQLBuilder.h"
#include "foundation/UtilsDB.h"
#include "session/PasswordDigest.h"
#include "session/Rights.h"
#include "session/SessionMessages.h"

namespace {

const QString UserCodeField = QStringLiteral("UserCode");
const QString UserIdField = QStringLiteral("UserID");

// A row is current only when the data set is open and holds at least one row; every action below
// returns quietly otherwise.
bool hasCurrentRow(const DataSet& users)
{
    return users.isActive() && !users.isEmpty();
}

} // namespace

void OpenUserList(DataSet& users)
{
    // An already open list is left as it is, so calling this again keeps its position and does not
    // re-run the query.
    if (users.isActive())
        return;
    users.setSQL(TSQLBuilder::SQL(QStringLiteral("SELECT * FROM Users_tab")));
    users.open();
}

void AppendUser(DataSet& users)
{
    users.append();
    // Only the new row is filled and nothing is posted here; the row stays in insert mode for the
    // caller to post or cancel.
    users.fieldByName(QStringLiteral("UserPwd")).setValue(EmptyPasswordDigest());
}

bool CurrentRowIsAdministrator(const DataSet& users)
{
    return hasCurrentRow(users) && IsAdministrator(users.value(UserCodeField).toString().trimmed());
}

bool DeleteCurrentUser(DataSet& users)
{
    if (!hasCurrentRow(users))
        return false;
    // The administrator check comes before the question, so the user is never asked to confirm a
    // deletion that would be refused.
    if (CurrentRowIsAdministrator(users)) {
        ShowCaptioned(MessageKind::Info, InfoCaption, AdministratorNoDeleteMessage);
        return false;
    }
    if (!Confirm(QuestionCaption, ConfirmDeleteUserMessage, DefaultAnswer::Cancel))
        return false;
    Database& database = users.connection();
    // The key is taken while the user's row is still current, because the rights delete below
    // needs it and runs before the row itself is removed.
    const qint64 userId = users.value(UserIdField).toLongLong();
    try {
        TransactionGuard transaction(database);
        // The rights rows go first, inside the same transaction as the user row, and commit is
        // reached only when both deletes succeeded.
        database.execBound(QStringLiteral("DELETE FROM UserAccredit_tab WHERE UserID=?"), {userId});
        users.remove();
        transaction.commit();
    } catch (const AppError&) {
        // The data set dropped the row before the rollback put it back in the table.
        try {
            // A failed refresh is swallowed so that the caller sees the deletion message rather
            // than the refresh error; exceptions other than AppError are not caught here and pass
            // through unchanged.
            users.refresh();
        } catch (const AppError&) { }
        throw AppError(UserDeleteFailedMessage);
    }
    return true;
}

bool AccreditAllowed(const DataSet& users)
{
    if (!hasCurrentRow(users))
        return false;
    if (CurrentRowIsAdministrator(users)) {
        ShowCaptioned(MessageKind::Info, InfoCaption, AdministratorNoAccreditMessage);
        return false;
    }
    return true;
}

bool ResetCurrentUserPassword(DataSet& users)
{
    if (!hasCurrentRow(users))
        return false;
    const QString code = users.value(UserCodeField).toString();
    // The message marks the user code with a literal "%s", so it is substituted with replace() and
    // not arg(); the code is used untrimmed.
    if (!Confirm(QString(ConfirmResetPasswordMessage).replace(QStringLiteral("%s"), code), DefaultAnswer::Cancel))
        return false;
    users.edit();
    try {
        users.fieldByName(QStringLiteral("UserPwd")).setValue(EmptyPasswordDigest());
        users.post();
    } catch (...) {
        // The edit is cancelled only if the data set is still editing, so a failure raised after
        // post() left edit mode does not cancel a second time.
        if (users.isEditing())
            users.cancel();
        throw;
    }
    ShowInfo(PasswordResetMessage);
    return true;
}

QString UserRightsSql(int userId)
{
    // With the LEFT JOIN, a rights row whose function no longer exists has a NULL IsUsed, and the
    // WHERE test drops it just as it drops unused functions. For example, userId 7 gives
    // "UserID=7".
    return QStringLiteral("SELECT AccID,FunName,IsOpen,IsOperate,IsPrint,FunCate\r\n"
                          "FROM UserAccredit_tab LEFT JOIN UserFun_tab\r\n"
                          "ON UserAccredit_tab.FunID=UserFun_tab.FunID\r\n"
                          "WHERE IsUsed <> 0 AND UserID=%1\r\n"
                          "ORDER BY FunCode")
        .arg(userId);
}

void CreateUserRights(Database& database, int userId)
{
    try {
        TransactionGuard transaction(database);
        // Existing rows are deleted first, so repeated calls never leave duplicate rights for one
        // function.
        database.execBound(QStringLiteral("DELETE FROM UserAccredit_tab WHERE UserID=?"), {userId});
        QSqlQuery functions = database.exec(QStringLiteral("SELECT FunID FROM UserFun_tab ORDER BY FunID"));
        QList<qint64> funIds;
        // All function keys are read to the end before the first insert, so no insert runs while
        // the select's result is still being stepped.
        while (functions.next())
            funIds << functions.value(0).toLongLong();
        // Each row starts with IsOpen 0, IsOperate 1 and IsPrint 1.
        for (const qint64 funId : funIds)
            database.execBound(QStringLiteral("INSERT INTO UserAccredit_tab(UserID,FunID,IsOpen,IsOperate,IsPrint)"
                                              "VALUES(?,?,0,1,1)"),
                               {userId, funId});
        transaction.commit();
    } catch (const AppError&) {
        // The original error text is replaced by the creation message.
        throw AppError(RightsCreationFailedMessage);
    }
}

void OpenUserRights(DataSet& rights, int userId)
{
    // Pending edits of the previous user are discarded before the data set is pointed at another
    // user.
    rights.discardAndClose();
    rights.setUpdateTable(QStringLiteral("UserAccredit_tab"), QStringLiteral("AccID"));
    rights.setSQL(UserRightsSql(userId));
    rights.open();
    // An empty result can also mean that every row of the user points to an unused function. In
    // that case all of them are re-created, and the reopened set may still be empty; no second
    // attempt follows.
    if (!rights.isEmpty())
        return;
    CreateUserRights(rights.connection(), userId);
    rights.close();
    rights.open();
}

void FilterUserRights(DataSet& rights, int funCate)
{
    // Zero and negative values both clear the filter. A positive category that no function has
    // leaves the view empty.
    if (funCate <= 0) {
        rights.clearFilter();
        return;
    }
    rights.setFilter([funCate](const DataSet& set, const QVariantList& values) {
        return set.valueIn(values, QStringLiteral("FunCate")).toInt() == funCate;
    });
}

void SetUserRight(DataSet& rights, int row, const QString& field, bool granted)
{
    // A row that cannot be reached is ignored without an error.
    if (!rights.moveTo(row))
        return;
    rights.edit();
    try {
        // The flag is stored as 1 or 0, matching the integer flags that CreateUserRights writes.
        rights.fieldByName(field).setValue(granted ? 1 : 0);
        rights.post();
    } catch (...) {
        if (rights.isEditing())
            rights.cancel();
        throw;
    }
}

QString UserLogListSql()
{
    // Only entries dated on the server's current day are listed, in the order of their UserLogID.
    return TSQLBuilder::SQL(QStringLiteral("SELECT * FROM UserLog_tab"),
                            QStringLiteral("LogDate = ") + ServerDateLiteral(), {}, QStringLiteral("UserLogID"));
}

QStringList DictCategoryValues(int itemCate)
{
    QStringList values;
    // The names come ordered by ItemCode, with ItemID breaking ties between equal codes.
    QueryList(
        values,
        QStringLiteral("SELECT ItemName FROM Items_tab WHERE ItemCate = %1 ORDER BY ItemCode, ItemID").arg(itemCate));
    return values;
}
