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

namespace Classification
{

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
    dataSet.post();
}

bool DeleteBookCate(qint64 id)
{
    if (RecordExists(QString::number(id), QStringLiteral("BookCateParentID"), QStringLiteral("BookCate_tab"), {}, false)) {
        ShowInfo(HasSubclassesText);
        return false;
    }
    if (!Confirm(QStringLiteral("确定要删除选中的记录吗？ "), DefaultAnswer::Cancel))
        return false;
    return deleteRow("BookCate_tab", "BookCateID", id);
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
    RenameDictValue(dataSet.connection(), dataSet.value(QStringLiteral("ItemCate")).toInt(),
                    name.oldValue().toString(), name.asString(), [&] { dataSet.post(); });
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
