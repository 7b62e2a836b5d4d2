#include "catalogue/Books.h"

#include "foundation/DataModule.h"
#include "foundation/Database.h"
#include "foundation/Dialect.h"
#include "foundation/SQLBuilder.h"
#include "foundation/UtilsDB.h"

namespace {

const Dialect& sharedDialect()
{
    return DataModule().CodexaConn().dialect();
}

} // namespace

QString BookListSql(const QString& condition)
{
    return TSQLBuilder::SQL(QStringLiteral("SELECT * FROM Books_view"), condition,
                            BookRoomCondition(QStringLiteral("BookID IN(SELECT BookID FROM Copies_tab WHERE "),
                                              QStringLiteral(")")),
                            QStringLiteral("BookID"));
}

QString BookViewSql(const QString& condition)
{
    return TSQLBuilder::SQL(QStringLiteral("SELECT * FROM Books_view"), condition);
}

QString CopyListSql(const Dialect& dialect, const QString& condition)
{
    return TSQLBuilder::SQL(dialect.copyListSelect(), condition, BookRoomCondition(), QStringLiteral("CopyID"));
}

QString CopyListSql(const QString& condition)
{
    return CopyListSql(sharedDialect(), condition);
}

QString ReaderListSql(const QString& condition)
{
    return TSQLBuilder::SQL(QStringLiteral("SELECT * FROM Readers_view"), condition,
                            BookRoomCondition({}, {}, true), QStringLiteral("ReaderID"));
}

QString LoanListSql(const Dialect& dialect, const QString& condition, bool withBookRoom)
{
    const QString room =
        withBookRoom ? BookRoomCondition(QStringLiteral("CopyID IN(SELECT CopyID FROM Copies_tab WHERE "),
                                         QStringLiteral(")"))
                     : QString();
    return TSQLBuilder::SQL(dialect.loanListSelect(), condition, room);
}

QString LoanListSql(const QString& condition, bool withBookRoom)
{
    return LoanListSql(sharedDialect(), condition, withBookRoom);
}

QString PublisherListSql(const QString& condition)
{
    return TSQLBuilder::SQL(QStringLiteral("SELECT * FROM Publishers_tab"), condition);
}
