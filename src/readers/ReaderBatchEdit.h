#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

class Database;

// The reader batch editor's work: for the readers of chosen departments, rename the
// department, clear the reader and card numbers (kept in the memo), or set the category,
// all in one transaction.

// One row of the department table.
struct TDeptRow
{
    bool Selected = false;
    QString DeptName;
    QString DeptNameNew;
};

// The departments the dictionary offers, last first, none selected.
QList<TDeptRow> BatchDeptRows(const QStringList& dictDepartments);

struct TBatchEditOperations
{
    bool RenameDept = false;
    bool ClearCodes = false;
    bool SetCate = false;
    QVariant ReaderCateID; // the category chosen for SetCate; null when none was chosen
};

// " WHERE DeptName = '<dept>'", restricted to `bookRoom` (HomePhone) when it is not empty.
QString BatchEditFilter(const QString& dept, const QString& bookRoom);

// The message that stops a run before it starts, or empty.
QString BatchEditRefusal(const TBatchEditOperations& operations);

// Runs the ticked operations for the selected rows in one transaction on `database` and
// returns how many readers the selected departments held before the changes. A reader
// whose memo could not hold its old codes stops the run (AppError) with nothing changed.
qint64 RunReaderBatchEdit(Database& database, const QList<TDeptRow>& rows, const TBatchEditOperations& operations,
                          const QString& bookRoom);

inline const QString BatchEditNoOperationMessage = QStringLiteral("请选择要执行的操作。");
inline const QString BatchEditNoCateMessage = QStringLiteral("请选择读者类别。");
inline const QString BatchEditDoneMessage = QStringLiteral("执行完成：%1 条记录受影响。");
