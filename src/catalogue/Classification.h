#pragma once

#include <QString>
#include <QVariant>

class DataSet;
class Database;

// The work of the class, dictionary, publisher and bylaw windows, apart from their widgets.
// Editors work on a data set of their own holding the one record they edit.
namespace Classification {

// Opens `dataSet` on the record with `key` and starts editing it.
void EditRecord(DataSet& dataSet, const QVariant& key);
// Opens `dataSet` without rows and starts a new record.
void AppendRecord(DataSet& dataSet);
// Closes a shared data set an editor is done with (a record still being edited is given up).
void ReleaseRecord(DataSet& dataSet);

// Classes. A new class under the class `parentId` (0 at top level).
void AppendBookCate(DataSet& dataSet, qint64 parentId);
// Class numbers are kept in upper case. A new class whose parent another workstation
// deleted meanwhile is refused with ParentClassGoneText.
void SaveBookCate(DataSet& dataSet);
inline const QString ParentClassGoneText = QStringLiteral("上级类别已被删除，不能在其下添加子类。");
// Refuses a class with subclasses (one box), asks, and deletes it, deciding again inside
// the delete's transaction. Titles keep their class number. True when deleted.
bool DeleteBookCate(qint64 id);
// The delete itself on `database`: false, with nothing deleted, when the class has subclasses.
bool DeleteBookCateRow(Database& database, qint64 id);
inline const QString HasSubclassesText = QStringLiteral("该类别已有子类不能删除，如要删除此类别请先删除其所有子类别。");

// Dictionary. The rows of a category (all rows for -1) in their order.
QString DictItemsSql(int itemCate);
void AppendDictItem(DataSet& dataSet, int itemCate);
// Saves the row; an edited name is carried into every place the category stores it, in
// one transaction with the row. An item another workstation renamed or deleted meanwhile
// is refused with DictItemChangedText.
void SaveDictItem(DataSet& dataSet);
inline const QString DictItemChangedText = QStringLiteral("该条目已被其他用户修改或删除，请关闭后重新打开再修改。");
bool DeleteDictItem(qint64 id);

// Publishers: the input code follows the name while a record is being edited.
void FollowPublisherName(DataSet& dataSet);
bool DeletePublisher(qint64 id);

bool DeleteBylaw(qint64 id);

} // namespace Classification
