#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

class DataSet;
class Database;

// The reader register's work behind the reader list, the reader editor and the category
// window, apart from any widget. Reader records go through the shared ReadersQuery (or any
// data set posting to Readers_tab) so that its record rules run.

// One node of the reader list's grouping tree; `condition` is empty for the root and the
// branch nodes.
struct TReaderTreeNode
{
    QString caption;
    QString condition;
    QList<TReaderTreeNode> children;
};

// The dictionary values offered for a column (work units, departments, book rooms).
using TDictItemsLoader = std::function<QStringList(const QString& column)>;

// "全部读者", then the branches 读者类别, 工作单位, 所在部门 and, for a user not bound to a
// book room, 所在书室.
QList<TReaderTreeNode> ReaderTree(Database& database, const TDictItemsLoader& loadItems);

// The input code a name gives, cut to the column's width.
QString ReaderInputCodeFor(const QString& name);
// While a reader is being edited, the input code follows the name.
void SetReaderName(DataSet& readers, const QString& name);

// Starts a new reader (the data set's rules preset 性别, dates, operator and book room).
void AppendReader(DataSet& readers);
// Opens `readers` on one reader for editing.
void EditReader(DataSet& readers, qint64 readerId);
// Saves the reader being edited and then its photo (`storePhoto` with the reader's key) in
// one transaction on the data set's connection. A failing record rule throws SilentAbort,
// a failing write DatabaseError, a category another workstation deleted meanwhile AppError
// (ReaderCateGoneMessage); either way nothing is written and the record stays in
// edit mode. Returns the reader's key.
using TPhotoStore = std::function<void(qint64 readerId)>;
qint64 SaveReader(DataSet& readers, const TPhotoStore& storePhoto = {});

// A reader with a loan not yet returned cannot be deleted.
bool ReaderHasOpenLoan(Database& database, qint64 readerId);
// Removes the reader's photo, loan history and record (inside the caller's transaction),
// unless the reader has a loan not yet returned: decided inside the transaction, so that a
// loan another desk makes meanwhile keeps the reader. False when nothing was deleted.
bool DeleteReader(Database& database, qint64 readerId);

inline const QString ReaderCateInUseMessage = QStringLiteral("该读者类别正在使用中，不能删除。");
inline const QString ReaderCateGoneMessage = QStringLiteral("该读者类别已被删除，请重新选择读者类别。");
inline const QString ConfirmDeleteReaderCateMessage = QStringLiteral("确定要删除该读者类别吗？");

// The category list as it opens: every category.
QString ReaderCateListSql();
// Each category's name and ReaderCateID, in key order: what a window offers to choose from.
QList<QPair<QString, qint64>> ReaderCateChoices(Database& database);
// The visible columns of the category picker: the name and the four rules.
QStringList ReaderCatePickerColumns();
bool ReaderCateInUse(Database& database, qint64 readerCateId);
// Refuses a category some reader has, otherwise asks and deletes the current category of
// `cates`. True when it was deleted.
bool DeleteReaderCate(DataSet& cates);
