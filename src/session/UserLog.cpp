/*
 * Builds one INSERT for UserLog_tab from the logged-in user, the given window and operation texts,
 * and the computer name. Every value is written as a quoted literal through the dialect.
 * WriteUserLog stamps the entry with the server's clock and runs it on the shared connection.
 */
#include "session/UserLog.h"

#include "foundation/DataModule.h"
#include "foundation/Dialect.h"
#include "foundation/Errors.h"
#include "foundation/UserInfo.h"
#include "foundation/UtilsApp.h"
#include "foundation/UtilsCommon.h"
#include "foundation/UtilsDB.h"

#include <QDateTime>

namespace {

// Host names may be longer than the column; the log must not fail because of them.
constexpr int ComputerNameWidth = 20;

} // namespace

QString UserLogInsertSql(const QDateTime& now, const QString& WinName, const QString& OperateContent,
                         const QString& Memo, const QString& ComputerName)
{
    // An empty user code means no one is logged in, and then both the code and the name columns
    // get NotLoggedInText.
    const bool loggedIn = !CurrentUser.UserCode.isEmpty();
    const QStringList values = {
        DateText(now.date()),
        now.time().toString(QStringLiteral("HH:mm:ss")),
        WinName,
        OperateContent,
        loggedIn ? CurrentUser.UserCode : NotLoggedInText,
        loggedIn ? CurrentUser.UserName : NotLoggedInText,
        Memo,
        ComputerName.left(ComputerNameWidth),
    };
    QStringList literals;
    for (const QString& value : values)
        literals << Dialect::quote(value);
    // Memo is written in brackets so that it is read as a column name.
    return QStringLiteral("INSERT INTO UserLog_tab(LogDate,LogTime,WinName,OperateContent,UserCode,UserName,[Memo],"
                          "ComputerName)VALUES(") +
        literals.join(QLatin1Char(',')) + QLatin1Char(')');
}

void WriteUserLog(const QString& WinName, const QString& OperateContent, const QString& Memo)
{
    SharedConnection().exec(UserLogInsertSql(ServerNow(), WinName, OperateContent, Memo, ComputerNameText()));
}
