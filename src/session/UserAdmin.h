#pragma once

#include <QString>
#include <QStringList>

class DataSet;
class Database;

// The user maintenance work behind the user list, the user editor, the rights editor and
// the operation log window, apart from any widget. The data sets are the shared UserQuery
// and FunQuery of the data module (or any data set over the same SQL, in tests).

inline const QString AdministratorNoDeleteMessage = QStringLiteral("管理员帐户不能删除。");
inline const QString AdministratorNoAccreditMessage = QStringLiteral("管理员帐户自动拥有所有权限，无需授权。");
inline const QString ConfirmDeleteUserMessage = QStringLiteral("确定要删除当前记录吗?");
inline const QString UserDeleteFailedMessage = QStringLiteral("更新数据库时出错,请重试!");
inline const QString ConfirmResetPasswordMessage = QStringLiteral("确定要重置用户 %s 的密码为空吗？");
inline const QString PasswordResetMessage = QStringLiteral("密码重置成功！");
inline const QString RightsCreationFailedMessage = QStringLiteral("更新数据库时出错，请重试！");
inline const QString QuestionCaption = QStringLiteral("询问");

// Opens the user list (all users) on `users` when it is closed.
void OpenUserList(DataSet& users);

// Starts a new user whose password is the empty password's digest; the editor saves it.
void AppendUser(DataSet& users);
// The current user is the built-in administrator ("admin" in any case).
bool CurrentRowIsAdministrator(const DataSet& users);
// Refuses the administrator, asks, then removes the user's rights and the user in one
// transaction. Any failure rolls both back and raises AppError with the deletion message.
// True when the user was deleted.
bool DeleteCurrentUser(DataSet& users);
// False (with the box) for the administrator, who needs no rights rows.
bool AccreditAllowed(const DataSet& users);
// After the question, the current user's password becomes the empty password's digest.
bool ResetCurrentUserPassword(DataSet& users);

// The rights editor's rows of one user: the functions in use, with the user's flags.
QString UserRightsSql(int userId);
// A user without rights rows gets one per catalogue function (functions not in use
// included): closed, but with the change and export rights. One transaction; the keys are
// bound as integers. A failure rolls back and raises AppError with the creation message.
void CreateUserRights(Database& database, int userId);
// Opens `rights` on the user's rows, creating them first when there are none; the flags
// post to UserAccredit_tab row by row.
void OpenUserRights(DataSet& rights, int userId);
// 0 shows every row; 1 to 5 only the functions of that category.
void FilterUserRights(DataSet& rights, int funCate);
// Sets one flag (IsOpen, IsOperate or IsPrint) of the right on `row` and stores it.
void SetUserRight(DataSet& rights, int row, const QString& field, bool granted);

// The operation log list as it opens: today's entries.
QString UserLogListSql();

// The values of one data dictionary category in their order (the user editor's 书室 and
// 部门 lists).
QStringList DictCategoryValues(int itemCate);
