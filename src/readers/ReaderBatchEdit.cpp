/*
 * Runs the reader batch editor's database work. BatchEditRefusal screens the ticked operations.
 * RunReaderBatchEdit builds one filter per selected department with BatchEditFilter, then checks
 * memo room with requireMemoRoom inside the transaction. It then counts and updates each
 * department, doing the renames last so every earlier statement still finds readers by their old
 * department name. Column widths come from the schema's Readers_tab definition.
 */
#include "readers/ReaderBatchEdit.h"

#include "foundation/Database.h"
#include "foundation/Dialect.h"
#include "foundation/Errors.h"
#include "foundation/Schema.h"

#include <QSqlQuery>

namespace {

// How many reader names the memo refusal lists before it closes with "等".
constexpr int MemoNamesListed = 5;

// The schema's table and column are dereferenced directly, so the column must be defined for
// Readers_tab.
int readersColumnWidth(const QString& column)
{
    return Schema::instance().table(QStringLiteral("Readers_tab"))->column(column)->width;
}

// The memo with the old codes after it; a code that is NULL counts as empty, so the
// memo keeps its text.
QString memoWithCodes(const Dialect& dialect)
{
    // Example: memo "x", code "R1" and card "C9" give "x 原读者编码\证卡编码：R1\C9"; each C++ "\\" is one
    // backslash in the SQL.
    return QStringLiteral("%1 || ' 原读者编码\\证卡编码：' || %2 || '\\' || %3")
        .arg(dialect.nullToEmpty(QStringLiteral("Memo")), dialect.nullToEmpty(QStringLiteral("ReaderCode")),
             dialect.nullToEmpty(QStringLiteral("CardID")));
}

// Readers whose memo cannot take their old codes would stop the run half way at the
// column's width: they are named before anything is changed.
void requireMemoRoom(Database& database, const QStringList& filters)
{
    const int width = readersColumnWidth(QStringLiteral("Memo"));
    QStringList names;
    // Each department filter is queried on its own and the names are pooled, so one refusal
    // reports every such reader in every selected department.
    for (const QString& filter : filters) {
        QSqlQuery tooLong = database.exec(QStringLiteral("SELECT ReaderName FROM Readers_tab%1 AND LENGTH(%2) > %3")
                                              .arg(filter, memoWithCodes(database.dialect()), QString::number(width)));
        while (tooLong.next())
            names << tooLong.value(0).toString();
    }
    if (names.isEmpty())
        return;
    // With seven names, the first five are joined by "、", "等" follows, and the count says 7.
    QString list = names.mid(0, MemoNamesListed).join(QStringLiteral("、"));
    if (names.size() > MemoNamesListed)
        list += QStringLiteral("等");
    throw AppError(
        QStringLiteral("以下读者的备注加上原读者编码\\证卡编码后将超过 %1 个字符，请先缩短其备注：%2（共 %3 位）。"
                       "本次未作任何修改。")
            .arg(QString::number(width), list, QString::number(names.size())));
}

} // namespace

QList<TDeptRow> BatchDeptRows(const QStringList& dictDepartments)
{
    QList<TDeptRow> rows;
    // Walks the list backwards: {"A", "B", "C"} yields rows C, B, A, each unticked with an empty
    // new name.
    for (auto it = dictDepartments.crbegin(); it != dictDepartments.crend(); ++it)
        rows.append({false, *it, {}});
    return rows;
}

QString BatchEditFilter(const QString& dept, const QString& bookRoom)
{
    QString filter = QStringLiteral(" WHERE DeptName = ") + Dialect::quote(dept);
    // An empty bookRoom leaves the filter on the department alone.
    if (!bookRoom.isEmpty())
        filter += QStringLiteral(" AND HomePhone = ") + Dialect::quote(bookRoom);
    return filter;
}

QString BatchEditRefusal(const TBatchEditOperations& operations)
{
    // The no-operation check comes first, so a run with nothing ticked reports that even when no
    // category is chosen either.
    if (!operations.RenameDept && !operations.ClearCodes && !operations.SetCate)
        return BatchEditNoOperationMessage;
    if (operations.SetCate && operations.ReaderCateID.isNull())
        return BatchEditNoCateMessage;
    return {};
}

qint64 RunReaderBatchEdit(Database& database, const QList<TDeptRow>& rows, const TBatchEditOperations& operations,
                          const QString& bookRoom)
{
    // Checked again here so that callers other than the dialog are stopped the same way.
    if (const QString refusal = BatchEditRefusal(operations); !refusal.isEmpty())
        throw AppError(refusal);
    const int deptWidth = readersColumnWidth(QStringLiteral("DeptName"));
    QList<TDeptRow> selected;
    QStringList filters;
    for (const TDeptRow& row : rows) {
        if (!row.Selected)
            continue;
        // The width check runs before the transaction and only when renaming. A name that is too
        // long stops every operation. Blank new names pass here and are skipped later.
        if (operations.RenameDept && row.DeptNameNew.trimmed().size() > deptWidth)
            throw AppError(
                QStringLiteral("新部门名称不能超过 %1 个字符：%2").arg(deptWidth).arg(row.DeptNameNew.trimmed()));
        selected << row;
        filters << BatchEditFilter(row.DeptName, bookRoom);
    }

    // Everything from here to commit() is one transaction, the memo check included.
    TransactionGuard transaction(database);
    if (operations.ClearCodes)
        requireMemoRoom(database, filters);
    qint64 total = 0;
    for (qsizetype i = 0; i < selected.size(); ++i) {
        const QString& filter = filters[i];
        // The count is taken before this department's updates. SetCate and ClearCodes leave
        // DeptName alone, so the later filters still match the same readers.
        total += database.scalar(QStringLiteral("SELECT COUNT(ReaderID) FROM Readers_tab") + filter).toLongLong();
        if (operations.SetCate)
            database.exec(
                QStringLiteral("UPDATE Readers_tab SET ReaderCateID = %1").arg(operations.ReaderCateID.toLongLong()) +
                filter);
        if (operations.ClearCodes)
            database.exec(QStringLiteral("UPDATE Readers_tab SET Memo = %1, ReaderCode = NULL, CardID = NULL")
                              .arg(memoWithCodes(database.dialect())) +
                          filter);
    }
    // Renames run after every count and update because they change the DeptName that the filters
    // match on.
    if (operations.RenameDept) {
        for (qsizetype i = 0; i < selected.size(); ++i) {
            const QString newName = selected[i].DeptNameNew.trimmed();
            if (newName.isEmpty())
                continue;
            database.exec(QStringLiteral("UPDATE Readers_tab SET DeptName = ") + Dialect::quote(newName) + filters[i]);
            // The Items_tab row with ItemCate 1 that carries the old department name takes the new
            // one too.
            database.exec(QStringLiteral("UPDATE Items_tab SET ItemName = %1 WHERE ItemCate = 1 AND ItemName = %2")
                              .arg(Dialect::quote(newName), Dialect::quote(selected[i].DeptName)));
        }
    }
    transaction.commit();
    return total;
}
