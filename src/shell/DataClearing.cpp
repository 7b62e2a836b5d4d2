/*
 * Builds a fixed catalogue of bulk-clearing actions once, and turns an action's plans into
 * statements run in one transaction. makeGroups lists the actions and their plans. ClearingGroups
 * keeps that list in a function-local static, so the references FindClearAction returns stay valid
 * for the rest of the program. DeletionStatements expands each plan into table-emptying statements
 * from the dialect, followed by the plan's own SQL. RunDeletionPlans executes those statements in
 * order and commits only after the last one has succeeded.
 */
#include "shell/DataClearing.h"

#include "foundation/Database.h"
#include "foundation/Errors.h"

namespace {

// Splits on ';' and drops pieces that are blank after trimming, so "A; B;" and " A ;;B" both give
// [A, B], and an empty string gives an empty list. A statement passed through here therefore
// cannot contain a ';' of its own.
QStringList pieces(const QString& text)
{
    QStringList result;
    for (const QString& piece : text.split(QLatin1Char(';'))) {
        const QString trimmed = piece.trimmed();
        if (!trimmed.isEmpty())
            result.append(trimmed);
    }
    return result;
}

// Shared by every plan that empties the loan list: copies marked as lent return to the available
// state, and each title's loan count goes back to zero, so those two tables agree with an empty
// LoanList_tab.
const QString ResetLoanState = QStringLiteral(
    "UPDATE Copies_tab SET BookState = '可借' WHERE BookState = '借出'; UPDATE Books_tab SET LoanCount = 0");
const QString DeleteReaderPictures = QStringLiteral("DELETE FROM Pictures_tab WHERE PictureCate = 'Reader'");

QList<TClearGroup> makeGroups()
{
    // Listed by several actions, so deleting titles, readers or copies also clears the loans. In
    // the copies action it comes first: the loans go, then Copies_tab is emptied and TotalCount is
    // zeroed.
    const TDeletionInfo loans {QStringLiteral("LoanList_tab"), ResetLoanState};
    return {
        {QStringLiteral("主要数据"),
         {},
         {
             {QStringLiteral("删除所有书刊信息"),
              QStringLiteral("删除所有书刊信息及其复本记录，同时也会删除所有书刊的借阅记录。"),
              {{QStringLiteral("Books_tab; Copies_tab"),
                QStringLiteral("DELETE FROM Pictures_tab WHERE PictureCate = 'Book'")},
               loans}},
             {QStringLiteral("删除所有读者信息"),
              QStringLiteral("删除所有读者信息，同时也会删除所有读者的借阅记录。"),
              {{QStringLiteral("Readers_tab"), DeleteReaderPictures}, loans}},
             {QStringLiteral("删除所有借阅记录"), QStringLiteral("删除所有书刊和读者的借阅记录。"), {loans}},
             {QStringLiteral("删除所有复本信息"),
              QStringLiteral("只删除所有书刊的复本信息。"),
              {loans, {QStringLiteral("Copies_tab"), QStringLiteral("UPDATE Books_tab SET TotalCount = 0")}}},
         }},
        {QStringLiteral("其它数据"),
         QStringLiteral("以下项目包含系统自带的一些公共数据，建议保留，非特殊需要不要删除。"),
         {
             {QStringLiteral("删除所有出版单位"), {}, {{QStringLiteral("Publishers_tab"), {}}}},
             {QStringLiteral("删除所有书刊类别"), {}, {{QStringLiteral("BookCate_tab"), {}}}},
         }},
        {QStringLiteral("次要数据"),
         {},
         {
             {QStringLiteral("删除所有读者类别"),
              QStringLiteral("删除所有读者类别设置，同时也会删除所有读者信息。"),
              {{QStringLiteral("ReaderCate_tab"), {}}, {QStringLiteral("Readers_tab"), DeleteReaderPictures}}},
             {QStringLiteral("删除所有规章制度"), {}, {{QStringLiteral("Bylaw_tab"), {}}}},
             {QStringLiteral("删除所有数据字典"), {}, {{QStringLiteral("Items_tab"), {}}}},
             {QStringLiteral("删除所有用户信息"), {}, {{QStringLiteral("Users_tab; UserAccredit_tab"), {}}}},
             {QStringLiteral("删除所有用户日志"), {}, {{QStringLiteral("UserLog_tab"), {}}}},
         }},
    };
}

} // namespace

const QList<TClearGroup>& ClearingGroups()
{
    // Built on the first call only, because the language initialises a function-local static once.
    // Every later call returns the same list.
    static const QList<TClearGroup> groups = makeGroups();
    return groups;
}

// A linear search over all groups that returns the first action whose caption matches exactly.
const TClearAction& FindClearAction(const QString& caption)
{
    for (const TClearGroup& group : ClearingGroups())
        for (const TClearAction& action : group.Actions)
            if (action.Caption == caption)
                return action;
    throw AppError(QStringLiteral("没有名为“%1”的删除项目。").arg(caption));
}

QStringList DeletionStatements(const Dialect& dialect, const QList<TDeletionInfo>& plans)
{
    QStringList statements;
    // Plans expand in the order they are listed. For example, the first plan of the titles action,
    // "Books_tab; Copies_tab" with one SQL statement, yields three statements: two table empties,
    // then the picture delete.
    for (const TDeletionInfo& plan : plans) {
        for (const QString& table : pieces(plan.Tables))
            statements.append(dialect.emptyTable(table));
        statements.append(pieces(plan.SQLs));
    }
    return statements;
}

void RunDeletionPlans(Database& database, const QList<TDeletionInfo>& plans)
{
    // Both engines roll TRUNCATE and DELETE back: a failure halfway must not leave copies
    // on loan without their loans, or titles without their copies.
    TransactionGuard transaction(database);
    // commit is reached only if every statement ran. An exception from exec skips it and
    // propagates to the caller.
    for (const QString& statement : DeletionStatements(database.dialect(), plans))
        database.exec(statement);
    transaction.commit();
}
