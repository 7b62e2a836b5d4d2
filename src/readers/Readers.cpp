#include "readers/Readers.h"

#include "catalogue/inputcode/InputCode.h"
#include "foundation/DataSet.h"
#include "foundation/Database.h"
#include "foundation/Dialect.h"
#include "foundation/Errors.h"
#include "foundation/Messages.h"
#include "foundation/SQLBuilder.h"
#include "foundation/UtilsDB.h"

#include <QSqlRecord>

namespace {

const QString ReaderIdField = QStringLiteral("ReaderID");
const QString InputCodeField = QStringLiteral("ReaderInputCode");

TReaderTreeNode dictBranch(const QString& caption, const QString& column, const QString& conditionColumn,
                           const TDictItemsLoader& loadItems)
{
    TReaderTreeNode branch {caption, {}, {}};
    if (!loadItems)
        return branch;
    for (const QString& value : loadItems(column))
        branch.children.append({value, conditionColumn + QStringLiteral(" = ") + Dialect::quote(value), {}});
    return branch;
}

int columnWidth(const QString& table, const QString& column)
{
    const TableDef* def = Schema::instance().table(table);
    const ColumnDef* c = def ? def->column(column) : nullptr;
    return c ? c->width : 0;
}

// Puts a reader whose save was rolled back after its record was written back into the
// state it was saved from, so that saving again writes it again.
void resumeEdit(DataSet& readers, bool inserting, const QVariantList& values)
{
    if (inserting) {
        // The row the data set kept is no longer in the table; dropping it deletes nothing.
        readers.remove();
        readers.append();
    } else {
        // The data set holds the values the rollback undid: read the stored ones back, so
        // that the edit below differs from them again.
        readers.refresh();
        readers.edit();
    }
    for (int i = 0; i < readers.fieldCount() && i < values.size(); ++i) {
        const DataFieldDef& def = readers.fieldDefs().at(i);
        if (def.posted && def.name.compare(ReaderIdField, Qt::CaseInsensitive) != 0)
            readers.field(i).setValue(values.at(i));
    }
}

// The reader's category must still be there when the reader is written: another
// workstation may have deleted it since the editor offered it. Held until the save commits,
// so a delete of the category waits for the save and then finds the category in use.
void requireReaderCate(Database& database, const QVariant& readerCateId)
{
    if (readerCateId.isNull())
        return;
    QSqlQuery query = database.execBound(database.dialect().sharedRowLock(QStringLiteral(
                                             "SELECT ReaderCateID FROM ReaderCate_tab WHERE ReaderCateID = ?")),
                                         {readerCateId});
    if (!query.next())
        throw AppError(ReaderCateGoneMessage);
}

} // namespace

QList<TReaderTreeNode> ReaderTree(Database& database, const TDictItemsLoader& loadItems)
{
    TReaderTreeNode root {QStringLiteral("全部读者"), {}, {}};

    TReaderTreeNode cates {QStringLiteral("读者类别"), {}, {}};
    // Ordered by key so that both engines list the categories alike.
    QSqlQuery query = database.exec(QStringLiteral("SELECT * FROM ReaderCate_tab ORDER BY ReaderCateID"));
    while (query.next()) {
        const QSqlRecord record = query.record();
        cates.children.append(
            {record.value(QStringLiteral("ReaderCateName")).toString(),
             QStringLiteral("ReaderCateID = %1").arg(record.value(QStringLiteral("ReaderCateID")).toLongLong()),
             {}});
    }
    root.children.append(cates);
    root.children.append(
        dictBranch(QStringLiteral("工作单位"), QStringLiteral("CorpName"), QStringLiteral("CorpName"), loadItems));
    root.children.append(
        dictBranch(QStringLiteral("所在部门"), QStringLiteral("DeptName"), QStringLiteral("DeptName"), loadItems));
    if (!HasBookRoom())
        root.children.append(
            dictBranch(QStringLiteral("所在书室"), QStringLiteral("BookRoom"), QStringLiteral("HomePhone"), loadItems));
    return {root};
}

QString ReaderInputCodeFor(const QString& name)
{
    QString code = MakeInputCode(name);
    if (const int width = columnWidth(QStringLiteral("Readers_tab"), InputCodeField); width > 0)
        code.truncate(width);
    return code;
}

void SetReaderName(DataSet& readers, const QString& name)
{
    if (!readers.isEditing())
        return;
    readers.fieldByName(QStringLiteral("ReaderName")).setValue(name);
    readers.fieldByName(InputCodeField).setValue(ReaderInputCodeFor(name));
}

void AppendReader(DataSet& readers)
{
    if (!readers.isActive())
        readers.openWhere(QStringLiteral("1=0"));
    readers.append();
}

void EditReader(DataSet& readers, qint64 readerId)
{
    readers.openRecord(readerId);
    if (readers.isEmpty())
        throw AppError(QStringLiteral("该读者已不存在。"));
    readers.edit();
}

qint64 SaveReader(DataSet& readers, const TPhotoStore& storePhoto)
{
    const bool inserting = readers.state() == DataSetState::Insert;
    QVariantList values;
    for (int i = 0; i < readers.fieldCount(); ++i)
        values << readers.field(i).value();

    Database& database = readers.connection();
    bool posted = false;
    try {
        TransactionGuard transaction(database);
        requireReaderCate(database, readers.value(QStringLiteral("ReaderCateID")));
        readers.post();
        posted = true;
        const qint64 key = readers.value(ReaderIdField).toLongLong();
        if (storePhoto)
            storePhoto(key);
        transaction.commit();
        return key;
    } catch (...) {
        if (posted)
            resumeEdit(readers, inserting, values);
        throw;
    }
}

bool ReaderHasOpenLoan(Database& database, qint64 readerId)
{
    QSqlQuery query = database.execBound(
        QStringLiteral("SELECT COUNT(*) FROM LoanList_tab WHERE ReaderID = ? AND IsReturn = 0"), {readerId});
    return query.next() && query.value(0).toLongLong() > 0;
}

bool DeleteReader(Database& database, qint64 readerId)
{
    TransactionGuard transaction(database);
    // Deleting the reader's row first holds it as a desk's loan does, so a loan another desk
    // made meanwhile is seen below and a loan still to come finds no reader.
    database.execBound(QStringLiteral("DELETE FROM Readers_tab WHERE ReaderID = ?"), {readerId});
    if (ReaderHasOpenLoan(database, readerId))
        return false;
    database.execBound(QStringLiteral("DELETE FROM Pictures_tab WHERE PictureCate = 'Reader' AND JoinID = ?"),
                       {readerId});
    database.execBound(QStringLiteral("DELETE FROM LoanList_tab WHERE ReaderID = ?"), {readerId});
    transaction.commit();
    return true;
}

QString ReaderCateListSql()
{
    return TSQLBuilder::SQL(QStringLiteral("SELECT * FROM ReaderCate_tab"), {}, {}, QStringLiteral("ReaderCateID"));
}

QList<QPair<QString, qint64>> ReaderCateChoices(Database& database)
{
    QList<QPair<QString, qint64>> choices;
    QSqlQuery query = database.exec(ReaderCateListSql());
    while (query.next())
        choices.append({query.value(QStringLiteral("ReaderCateName")).toString(),
                        query.value(QStringLiteral("ReaderCateID")).toLongLong()});
    return choices;
}

QStringList ReaderCatePickerColumns()
{
    return {QStringLiteral("ReaderCateName"), QStringLiteral("LimitBooksCount"), QStringLiteral("LimitDays"),
            QStringLiteral("ReLoanTimes"), QStringLiteral("ReLoanDays")};
}

bool ReaderCateInUse(Database& database, qint64 readerCateId)
{
    QSqlQuery query = database.execBound(
        QStringLiteral("SELECT COUNT(ReaderCateID) FROM Readers_tab WHERE ReaderCateID = ?"), {readerCateId});
    return query.next() && query.value(0).toLongLong() > 0;
}

bool DeleteReaderCate(DataSet& cates)
{
    if (!cates.isActive() || cates.isEmpty())
        return false;
    const qint64 id = cates.value(QStringLiteral("ReaderCateID")).toLongLong();
    if (ReaderCateInUse(cates.connection(), id)) {
        ShowInfo(ReaderCateInUseMessage);
        return false;
    }
    if (!Confirm(QStringLiteral("询问"), ConfirmDeleteReaderCateMessage, DefaultAnswer::Cancel))
        return false;
    Database& database = cates.connection();
    {
        // Decided again after the row is deleted: a reader another workstation gave the
        // category meanwhile is seen here (its save holds the category until it commits).
        TransactionGuard transaction(database);
        cates.remove();
        if (!ReaderCateInUse(database, id)) {
            transaction.commit();
            return true;
        }
    }
    cates.refresh();
    ShowInfo(ReaderCateInUseMessage);
    return false;
}
