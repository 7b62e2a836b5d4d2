#include "catalogue/Books.h"

#include "foundation/DataModule.h"
#include "foundation/Database.h"
#include "foundation/Dialect.h"
#include "foundation/SQLBuilder.h"
#include "foundation/SearchFields.h"
#include "foundation/UtilsDB.h"

#include <QComboBox>

namespace {

const Dialect& sharedDialect()
{
    return DataModule().CodexaConn().dialect();
}

} // namespace

QString BookListSql(const QString& condition)
{
    return TSQLBuilder::SQL(
        QStringLiteral("SELECT * FROM Books_view"), condition,
        BookRoomCondition(QStringLiteral("BookID IN(SELECT BookID FROM Copies_tab WHERE "), QStringLiteral(")")),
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
    return TSQLBuilder::SQL(QStringLiteral("SELECT * FROM Readers_view"), condition, BookRoomCondition({}, {}, true),
                            QStringLiteral("ReaderID"));
}

QString LoanListSql(const Dialect& dialect, const QString& condition, bool withBookRoom)
{
    const QString room = withBookRoom
        ? BookRoomCondition(QStringLiteral("CopyID IN(SELECT CopyID FROM Copies_tab WHERE "), QStringLiteral(")"))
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

void FillFindFields(QComboBox* combo, const QString& column)
{
    combo->clear();
    int selected = 0;
    for (const auto& [name, caption] : TitleSearchFields()) {
        if (name.compare(column, Qt::CaseInsensitive) == 0)
            selected = combo->count();
        combo->addItem(caption, name);
    }
    combo->setCurrentIndex(selected);
}

QString FindFieldCondition(const QString& column, const QString& text)
{
    if (text.isEmpty() || column.isEmpty())
        return {};
    const bool barCode = column.compare(QLatin1String("BookBarCode"), Qt::CaseInsensitive) == 0;
    QString condition;
    if (barCode && DM1 && DM1->isConnected() && !sharedDialect().isFileDatabase()) {
        // The server's trigram index is on the barcode as plain text; ILIKE folds ASCII case
        // under the database's "C" character classification, as the column does.
        condition = QStringLiteral("CAST(BookBarCode AS text) ILIKE %1 ESCAPE %2")
                        .arg(Dialect::quote(QLatin1Char('%') + Dialect::escapeLike(text) + QLatin1Char('%')),
                             Dialect::quote(QString(Dialect::LikeEscape)));
    } else {
        condition = Dialect::likeCondition(column, text, LikeMatch::Contains);
    }
    if (barCode || column.compare(QLatin1String("BookCode"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("BookID IN(SELECT BookID FROM Copies_tab WHERE ") + condition + QLatin1Char(')');
    return condition;
}

QString FindFieldCondition(const QComboBox* combo, const QString& text)
{
    if (!combo || combo->currentIndex() < 0)
        return {};
    return FindFieldCondition(combo->currentData().toString(), text);
}

QString CateNameOfClass(const QString& classNumber)
{
    if (classNumber.isEmpty())
        return {};
    qsizetype cut = classNumber.lastIndexOf(QLatin1Char('.'));
    if (cut < 0)
        cut = classNumber.lastIndexOf(QLatin1Char('-'));
    const QString prefix = cut < 0 ? QString() : classNumber.left(cut);
    return QueryScalar(
        QStringLiteral("SELECT BookCateName FROM BookCate_tab WHERE (BookCateCode = %1) or "
                       "(BookCateCode = %2) or (BookCateCode = %3) ORDER BY BookCateCode DESC")
            .arg(Dialect::quote(classNumber), Dialect::quote(prefix), Dialect::quote(classNumber.left(1))));
}
