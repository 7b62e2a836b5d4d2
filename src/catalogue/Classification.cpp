#include "catalogue/Classification.h"

#include "catalogue/DataDict.h"
#include "catalogue/inputcode/InputCode.h"
#include "foundation/DataModule.h"
#include "foundation/DataSet.h"
#include "foundation/Database.h"
#include "foundation/Messages.h"
#include "foundation/SQLBuilder.h"
#include "foundation/UtilsDB.h"

namespace {

// The questions of these windows have their own caption.
bool ask(const QString& text)
{
    return Confirm(QStringLiteral("询问"), text, DefaultAnswer::Cancel);
}

bool deleteRow(const char* table, const char* key, qint64 id)
{
    DataModule().CodexaConn().execBound(
        QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(QLatin1String(table), QLatin1String(key)), {id});
    return true;
}

} // namespace

namespace Classification {

void EditRecord(DataSet& dataSet, const QVariant& key)
{
    if (dataSet.isActive())
        dataSet.discardAndClose();
    dataSet.openRecord(key);
    if (dataSet.isEmpty())
        throw AppError(QStringLiteral("该记录已被删除。"));
    dataSet.edit();
}

void AppendRecord(DataSet& dataSet)
{
    if (dataSet.isActive())
        dataSet.discardAndClose();
    dataSet.openWhere(QStringLiteral("1 = 0"));
    dataSet.append();
}

void ReleaseRecord(DataSet& dataSet)
{
    if (dataSet.isActive())
        dataSet.discardAndClose();
}

void AppendBookCate(DataSet& dataSet, qint64 parentId)
{
    AppendRecord(dataSet);
    dataSet.fieldByName(QStringLiteral("BookCateParentID")).setValue(parentId);
}

void SaveBookCate(DataSet& dataSet)
{
    DataField code = dataSet.fieldByName(QStringLiteral("BookCateCode"));
    if (!code.isNull())
        code.setValue(code.asString().toUpper());
    Database& database = dataSet.connection();
    TransactionGuard transaction(database);
    // Another workstation may have deleted the parent since the tree showed it; held until
    // the save commits, so a delete of the parent waits and then finds this class under it.
    const qint64 parentId = dataSet.value(QStringLiteral("BookCateParentID")).toLongLong();
    const QString parent = QStringLiteral("SELECT BookCateID FROM BookCate_tab WHERE BookCateID = ?");
    if (parentId > 0 && !database.execBound(database.dialect().sharedRowLock(parent), {parentId}).next())
        throw AppError(ParentClassGoneText);
    dataSet.post();
    transaction.commit();
}

bool DeleteBookCateRow(Database& database, qint64 id)
{
    TransactionGuard transaction(database);
    database.execBound(QStringLiteral("DELETE FROM BookCate_tab WHERE BookCateID = ?"), {id});
    // Asked once the row is deleted: a subclass another workstation saved meanwhile is seen
    // here (its save holds this class until it commits).
    const QString subclasses = QStringLiteral("SELECT COUNT(*) FROM BookCate_tab WHERE BookCateParentID = %1").arg(id);
    if (database.scalar(subclasses).toLongLong() > 0)
        return false;
    transaction.commit();
    return true;
}

bool DeleteBookCate(qint64 id)
{
    if (RecordExists(QString::number(id), QStringLiteral("BookCateParentID"), QStringLiteral("BookCate_tab"), {},
                     false)) {
        ShowInfo(HasSubclassesText);
        return false;
    }
    if (!Confirm(QStringLiteral("确定要删除选中的记录吗？ "), DefaultAnswer::Cancel))
        return false;
    if (DeleteBookCateRow(DataModule().CodexaConn(), id))
        return true;
    ShowInfo(HasSubclassesText);
    return false;
}

QString DictItemsSql(int itemCate)
{
    // The category is the list's always-condition, so that a query narrows within it.
    return TSQLBuilder::SQL(QStringLiteral("SELECT * FROM Items_tab"), {},
                            itemCate >= 0 ? QStringLiteral("ItemCate = ") + QString::number(itemCate) : QString(),
                            QStringLiteral("ItemCode"));
}

void AppendDictItem(DataSet& dataSet, int itemCate)
{
    AppendRecord(dataSet);
    dataSet.fieldByName(QStringLiteral("ItemCate")).setValue(itemCate);
}

void SaveDictItem(DataSet& dataSet)
{
    if (dataSet.state() != DataSetState::Edit) {
        dataSet.post();
        return;
    }
    const DataField name = dataSet.fieldByName(QStringLiteral("ItemName"));
    // The record rules run before anything is renamed.
    CheckRequired(name);
    Database& database = dataSet.connection();
    TransactionGuard transaction(database);
    // Another workstation may have renamed the item since it was read: the rows are renamed
    // only from the name the item still has, and the item stays held until the save commits.
    const QString holdItem = QStringLiteral(
        "UPDATE Items_tab SET ItemName = ItemName WHERE ItemID = ? AND ItemName = ?");
    const QVariantList item {dataSet.value(QStringLiteral("ItemID")), name.oldValue()};
    if (name.oldValue().toString() != name.asString() && database.execBound(holdItem, item).numRowsAffected() != 1)
        throw AppError(DictItemChangedText);
    RenameDictValue(database, dataSet.value(QStringLiteral("ItemCate")).toInt(), name.oldValue().toString(),
                    name.asString(), [&] { dataSet.post(); });
    transaction.commit();
}

bool DeleteDictItem(qint64 id)
{
    return ask(QStringLiteral("确定要删除此条记录吗?")) && deleteRow("Items_tab", "ItemID", id);
}

void FollowPublisherName(DataSet& dataSet)
{
    if (!dataSet.isEditing())
        return;
    dataSet.fieldByName(QStringLiteral("PublisherInputCode"))
        .setValue(MakeInputCode(dataSet.fieldByName(QStringLiteral("PublisherName")).asString()));
}

bool DeletePublisher(qint64 id)
{
    return ask(QStringLiteral("确定要删除该出版单位信息吗？")) && deleteRow("Publishers_tab", "PublisherID", id);
}

bool DeleteBylaw(qint64 id)
{
    return ask(QStringLiteral("确定要删除该借阅规章制度吗？")) && deleteRow("Bylaw_tab", "BylawID", id);
}

} // namespace Classification
