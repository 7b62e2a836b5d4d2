/*
 * Builds the SQL text of the catalogue, reader and loan lists through TSQLBuilder, together with
 * the search conditions passed into them. Selects that depend on the dialect come from a given
 * dialect or, in the shorter overloads, from the shared connection's. Substring searches use an
 * indexed condition once the schema carries the indexes, and a portable LIKE before that.
 * FillFindFields stores each column name as item data, which FindFieldCondition reads back.
 */
#include "catalogue/Books.h"

#include "foundation/DataModule.h"
#include "foundation/Database.h"
#include "foundation/Dialect.h"
#include "foundation/SQLBuilder.h"
#include "foundation/SearchFields.h"
#include "foundation/SubstringIndex.h"
#include "foundation/UtilsDB.h"

#include <QComboBox>

namespace {

const Dialect& sharedDialect()
{
    return DataModule().CodexaConn().dialect();
}

} // namespace

bool SubstringIndexesReady()
{
    // Without a connection the engine is unknown, and a database not yet upgraded has no
    // indexes.
    return DM1 && DM1->isConnected() && DM1->SchemaVersion() >= SubstringIndexSchemaVersion;
}

QString ContainsCondition(const QString& table, const QString& column, const QString& text)
{
    // The plain LIKE holds everywhere.
    if (!SubstringIndexesReady())
        return Dialect::likeCondition(column, text, LikeMatch::Contains);
    // Only this path uses `table`, through the shared connection's dialect.
    return IndexedContainsCondition(sharedDialect(), table, column, text);
}

QString BookListSql(const QString& condition)
{
    // The room restriction is wrapped in a Copies_tab subquery, so a title is listed when any of
    // its copies passes it.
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
    // Here the room restriction applies to the copy rows themselves, with no subquery.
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
    // Loans reach a room through their copy, hence the CopyID subquery; no order column is passed.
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
        // count() before addItem is the index the item is about to get: a match on the third field
        // gives 2. Case is ignored, the last match wins, and with no match index 0 stays.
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
    // Barcodes and call numbers are columns of Copies_tab, so for them the condition is built on
    // that table and lifted to titles through BookID.
    const bool copyColumn = column.compare(QLatin1String("BookBarCode"), Qt::CaseInsensitive) == 0 ||
        column.compare(QLatin1String("BookCode"), Qt::CaseInsensitive) == 0;
    const QString condition = ContainsCondition(copyColumn ? QStringLiteral("Copies_tab") : QStringLiteral("Books_tab"),
                                                column, text);
    if (copyColumn)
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
    // Example: "TP312.8" cuts at 5, giving prefix "TP312" and first character "T"; "A-3" has no
    // '.', so it cuts at the '-' and gives "A". With neither, the prefix is empty.
    qsizetype cut = classNumber.lastIndexOf(QLatin1Char('.'));
    if (cut < 0)
        cut = classNumber.lastIndexOf(QLatin1Char('-'));
    const QString prefix = cut < 0 ? QString() : classNumber.left(cut);
    // Descending order puts the longer codes first, because a string sorts before every longer
    // string it begins, so the most specific class comes first.
    return QueryScalar(
        QStringLiteral("SELECT BookCateName FROM BookCate_tab WHERE (BookCateCode = %1) or "
                       "(BookCateCode = %2) or (BookCateCode = %3) ORDER BY BookCateCode DESC")
            .arg(Dialect::quote(classNumber), Dialect::quote(prefix), Dialect::quote(classNumber.left(1))));
}
