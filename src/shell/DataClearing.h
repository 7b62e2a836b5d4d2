#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class Database;
class Dialect;

// One step of a bulk clearing: the tables to empty (names separated by ";") and then the
// statements to run (separated by ";"); either may be empty.
struct TDeletionInfo
{
    QString Tables;
    QString SQLs;
};

// One button of the clearing window with the plans it runs in order.
struct TClearAction
{
    QString Caption;
    QString Explanation; // empty when the button has none
    QList<TDeletionInfo> Plans;
};

struct TClearGroup
{
    QString Caption;
    QString Note; // empty when the group has none
    QList<TClearAction> Actions;
};

// The three groups of the clearing window.
const QList<TClearGroup>& ClearingGroups();
// The action of that caption; throws AppError for an unknown one.
const TClearAction& FindClearAction(const QString& caption);

// The statements of `plans` in order: each table emptied in the engine's way (TRUNCATE on
// the server, which also restarts the numbering), then each statement as written.
QStringList DeletionStatements(const Dialect& dialect, const QList<TDeletionInfo>& plans);

// Runs `plans` in one transaction: an error leaves none of them done and reaches the caller.
void RunDeletionPlans(Database& database, const QList<TDeletionInfo>& plans);

inline const QString ClearConfirmText = QStringLiteral("即将删除数据，确定吗？");
inline const QString ClearDoneText = QStringLiteral("数据删除成功。");
