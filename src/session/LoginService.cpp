/*
 * Runs the login checks against Users_tab without any dialog. LoadUserCodes and Login use one
 * shared query of the data module, which Finish closes. The user list always ends up containing a
 * built-in administrator, inserted when missing. A successful Login fills CurrentUser and stores
 * the code as the last user in the configuration, for InitialUserCode to pick next time.
 */
#include "session/LoginService.h"

#include "foundation/Configs.h"
#include "foundation/DataModule.h"
#include "foundation/Database.h"
#include "foundation/Dialect.h"
#include "foundation/Errors.h"
#include "foundation/UserInfo.h"
#include "foundation/UtilsDB.h"
#include "session/PasswordDigest.h"
#include "session/Rights.h"
#include "session/SessionMessages.h"

namespace {

DataSet& pubQuery()
{
    return DataModule().PubQuery;
}

} // namespace

void InsertAdministrator(Database& database)
{
    database.exec(QStringLiteral("INSERT INTO Users_tab(UserCode, UserName, UserPwd)VALUES('Admin', '管理员', ") +
                  Dialect::quote(EmptyPasswordDigest()) + QLatin1Char(')'));
}

TLoginService::TLoginService(TConfigManager& config)
    : m_config(config)
{ }

QStringList TLoginService::LoadUserCodes()
{
    DataSet& query = pubQuery();
    OpenSQL(query, QStringLiteral("SELECT UserCode FROM Users_tab"));
    QStringList codes;
    for (int row = 0; row < query.recordCount(); ++row)
        codes << query.value(row, 0).toString().trimmed();
    // The check ignores case, so an existing "admin" counts as the administrator and no second row
    // is inserted.
    if (!codes.contains(AdministratorCode, Qt::CaseInsensitive)) {
        InsertAdministrator(DM1->CodexaConn());
        codes << AdministratorCode;
    }
    return codes;
}

QString TLoginService::InitialUserCode(const QStringList& codes) const
{
    const QString last = m_config.ReadString(QStringLiteral("UI"), QStringLiteral("LastUserName"), AdministratorCode);
    for (const QString& code : codes) {
        // Compares without case but returns the list's own spelling, so the preselected entry
        // matches a combo item exactly.
        if (code.compare(last, Qt::CaseInsensitive) == 0)
            return code;
    }
    return AdministratorCode;
}

bool TLoginService::AutomaticLoginAllowed(const QStringList& codes, const QString& userText, const QString& password)
{
    // The database is queried only when the list holds one user, the text is exactly
    // AdministratorCode and no password was typed.
    return codes.size() == 1 && userText == AdministratorCode && password.isEmpty() &&
        QueryScalar(QStringLiteral("SELECT UserPwd FROM Users_tab WHERE UserCode = 'Admin'")) == EmptyPasswordDigest();
}

TLoginService::Result TLoginService::Login(const QString& userText, const QString& password)
{
    // Checks run in order: empty name, unknown user, locked, wrong password. The first failure
    // shows its box and returns, leaving CurrentUser untouched.
    if (userText.trimmed().isEmpty()) {
        ShowCaptioned(MessageKind::Info, InfoCaption, QStringLiteral("请输入您的用户名称!"));
        return Result::NoUserName;
    }
    DataSet& query = pubQuery();
    OpenSQL(query, QStringLiteral("SELECT * FROM Users_tab WHERE UserCode = ") + Dialect::quote(userText));
    if (query.isEmpty()) {
        ShowCaptioned(MessageKind::Error, ErrorCaption, QStringLiteral("您输入的用户名不存在!"));
        return Result::UnknownUser;
    }
    query.first();
    if (query.fieldByName(QStringLiteral("IsLock")).asBoolean()) {
        ShowCaptioned(MessageKind::Info, InfoCaption, QStringLiteral("该用户已被管理员锁定，无法登录。"));
        return Result::Locked;
    }
    if (!PasswordMatches(password, query.fieldByName(QStringLiteral("UserPwd")).asString())) {
        ShowCaptioned(MessageKind::Error, ErrorCaption, QStringLiteral("密码错误，请重新输入。"));
        return Result::WrongPassword;
    }
    TUserInfo user;
    user.UserID = query.fieldByName(QStringLiteral("UserID")).asInteger();
    user.UserCode = query.fieldByName(QStringLiteral("UserCode")).asString();
    user.UserPwd = query.fieldByName(QStringLiteral("UserPwd")).asString();
    user.UserName = query.fieldByName(QStringLiteral("UserName")).asString();
    // BookRoom is read from the Title column.
    user.BookRoom = query.fieldByName(QStringLiteral("Title")).asString();
    user.Dept = query.fieldByName(QStringLiteral("Dept")).asString();
    CurrentUser = user;
    m_config.WriteString(QStringLiteral("UI"), QStringLiteral("LastUserName"), user.UserCode);
    return Result::Success;
}

void TLoginService::Finish()
{
    // Skipped when the data module is already gone.
    if (DM1)
        DM1->PubQuery.close();
}
