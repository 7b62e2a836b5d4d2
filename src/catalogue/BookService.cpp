#include "catalogue/BookService.h"

#include "catalogue/BarCode.h"
#include "foundation/DataModule.h"
#include "foundation/DataSet.h"
#include "foundation/Database.h"
#include "foundation/Dialect.h"
#include "foundation/Messages.h"
#include "foundation/UserInfo.h"
#include "foundation/UtilsDB.h"

#include <QSqlQuery>

#include <algorithm>

TBookSaveService::TBookSaveService(DataSet& books, DataSet& copies)
    : m_books(books)
    , m_copies(copies)
{ }

void TBookSaveService::LoadCopies()
{
    QString condition;
    if (m_books.state() == DataSetState::Insert || m_books.isEmpty())
        condition = QStringLiteral("1<>1");
    else
        condition = QStringLiteral("BookID = %1").arg(m_books.value(QStringLiteral("BookID")).toLongLong());
    condition += BookRoomCondition(QStringLiteral(" AND "));
    if (m_copies.isActive())
        m_copies.discardAndClose();
    m_copies.openWhere(condition, QStringLiteral("CopyID"));
    m_loadedCopyCount = m_copies.recordCount();
    rememberStates();
}

void TBookSaveService::rememberStates()
{
    m_loadedStates.clear();
    const int key = m_copies.fieldIndex(QStringLiteral("CopyID"));
    const int state = m_copies.fieldIndex(QStringLiteral("BookState"));
    for (int row = 0; row < m_copies.recordCount(); ++row)
        m_loadedStates.insert(m_copies.value(row, key).toLongLong(), m_copies.value(row, state).toString());
}

QList<qint64> TBookSaveService::copiesWithStateChanged() const
{
    QList<qint64> changed;
    const int key = m_copies.fieldIndex(QStringLiteral("CopyID"));
    const int state = m_copies.fieldIndex(QStringLiteral("BookState"));
    for (int row = 0; row < m_copies.recordCount(); ++row) {
        const qint64 copyId = m_copies.value(row, key).toLongLong();
        const auto loaded = m_loadedStates.constFind(copyId);
        if (loaded != m_loadedStates.constEnd() && *loaded != m_copies.value(row, state).toString())
            changed.append(copyId);
    }
    return changed;
}

namespace {

QString idList(const QList<qint64>& ids)
{
    QStringList texts;
    for (const qint64 id : ids)
        texts.append(QString::number(id));
    return texts.join(QLatin1Char(','));
}

QList<qint64> copyIds(Database& database, const QString& sql)
{
    QList<qint64> ids;
    QSqlQuery query = database.exec(sql);
    while (query.next())
        ids.append(query.value(0).toLongLong());
    return ids;
}

// Asked once the copies were written, their rows held by this transaction as a desk's loan
// holds them: a loan another desk committed meanwhile is seen here, a loan still to come
// waits for the save and then finds the copy gone or not lendable. The copies removed from
// the grid that have any loan, and those whose state was changed that are on loan.
QList<qint64> copiesLentMeanwhile(Database& database, const QList<qint64>& removed, const QList<qint64>& stateChanged)
{
    const QString loans = QStringLiteral("SELECT DISTINCT CopyID FROM LoanList_tab WHERE ");
    QList<qint64> lent;
    if (!removed.isEmpty())
        lent += copyIds(database, loans + QStringLiteral("CopyID IN (%1)").arg(idList(removed)));
    if (!stateChanged.isEmpty())
        lent += copyIds(database, loans + QStringLiteral("IsReturn = 0 AND CopyID IN (%1)").arg(idList(stateChanged)));
    return lent;
}

// How many of the removed copies are still stored, held until the save commits so that
// exactly these go with it: a copy another desk deleted meanwhile has lowered TotalCount
// already.
int storedCopies(Database& database, const QList<qint64>& removed)
{
    if (removed.isEmpty())
        return 0;
    const QString stored = QStringLiteral("SELECT CopyID FROM Copies_tab WHERE CopyID IN (%1)").arg(idList(removed));
    return int(copyIds(database, database.dialect().sharedRowLock(stored)).size());
}

// Thrown inside the save's transaction so that it rolls back; the save turns it into the
// refusal once the copies' held changes are held again.
struct CopiesLentMeanwhile
{
    QList<qint64> copyIds;
};

} // namespace

qint64 TBookSaveService::Save()
{
    const bool isNew = m_books.state() == DataSetState::Insert;
    if (isNew)
        m_books.fieldByName(QStringLiteral("TotalCount")).setValue(m_copies.recordCount());
    const QVariant oldKey = isNew ? QVariant() : m_books.value(QStringLiteral("BookID"));
    // What the librarian changed; only that is entered again after a failed save, so that
    // the stale LoanCount read with the title never overwrites the desks' count.
    QList<QPair<QString, QVariant>> entered;
    for (int i = 0; i < m_books.fieldCount(); ++i) {
        const DataFieldDef& def = m_books.fieldDefs().at(i);
        const DataField field = m_books.field(i);
        if (def.posted && def.name.compare(m_books.keyFieldName(), Qt::CaseInsensitive) != 0 &&
            (isNew || field.value() != field.oldValue()))
            entered.append({def.name, field.value()});
    }

    QList<qint64> removed;
    for (const QVariant& key : m_copies.heldDeleteKeys())
        removed.append(key.toLongLong());
    const QList<qint64> stateChanged = copiesWithStateChanged();

    Database& database = m_books.connection();
    try {
        TransactionGuard transaction(database);
        m_books.post();
        const qint64 key = m_books.value(QStringLiteral("BookID")).toLongLong();
        if (StorePicture)
            StorePicture(key);
        if (isNew) {
            // Copies entered with the title carry 0 until the title has its key.
            const int current = m_copies.recNo();
            for (int row = 0; row < m_copies.recordCount(); ++row) {
                m_copies.moveTo(row);
                m_copies.edit();
                m_copies.fieldByName(QStringLiteral("BookID")).setValue(key);
                m_copies.post();
            }
            if (current >= 0)
                m_copies.moveTo(current);
        } else if (const int difference = m_copies.recordCount() - m_loadedCopyCount + int(removed.size()) -
                       storedCopies(database, removed);
                   difference != 0) {
            database.exec(QStringLiteral("UPDATE Books_tab SET TotalCount = TotalCount + (%1) WHERE BookID = %2")
                              .arg(difference)
                              .arg(key));
        }
        m_copies.applyUpdates();
        if (const QList<qint64> lent = copiesLentMeanwhile(database, removed, stateChanged); !lent.isEmpty())
            throw CopiesLentMeanwhile {lent};
        transaction.commit();
        m_loadedCopyCount = m_copies.recordCount();
        rememberStates();
        return key;
    } catch (const CopiesLentMeanwhile& refusal) {
        if (!m_books.isEditing())
            restoreBook(isNew, oldKey, entered);
        refuseLentCopies(refusal.copyIds);
    } catch (...) {
        // A post that went through was rolled back with the rest: put the title back into
        // the state it was entered in, so that saving again writes it again.
        if (!m_books.isEditing())
            restoreBook(isNew, oldKey, entered);
        throw;
    }
}

void TBookSaveService::refuseLentCopies(const QList<qint64>& lent)
{
    QVariantList keys;
    for (const qint64 id : lent)
        keys.append(id);
    m_copies.undoHeldDeletes(keys);
    const int keyField = m_copies.fieldIndex(QStringLiteral("CopyID"));
    const int barCodeField = m_copies.fieldIndex(QStringLiteral("BookBarCode"));
    QStringList barCodes;
    for (int row = 0; row < m_copies.recordCount(); ++row) {
        if (lent.contains(m_copies.value(row, keyField).toLongLong()))
            barCodes.append(m_copies.value(row, barCodeField).toString());
    }
    throw AppError(CopiesLentMeanwhileMessage.arg(barCodes.join(QStringLiteral("、"))));
}

void TBookSaveService::restoreBook(bool wasInsert, const QVariant& key, const QList<QPair<QString, QVariant>>& entered)
{
    m_books.discardAndClose();
    if (wasInsert) {
        m_books.openWhere(QStringLiteral("1<>1"));
        m_books.append();
    } else {
        m_books.openRecord(key);
        m_books.edit();
    }
    for (const auto& [name, value] : entered)
        m_books.fieldByName(name).setValue(value);
}

bool CanDeleteBook(qint64 bookId)
{
    return !RecordExists(QString::number(bookId), QStringLiteral("BookID"), QStringLiteral("LoanList_tab"),
                         QStringLiteral("IsReturn = 0"), false);
}

namespace {

// Whether an open loan matches `condition`. Asked after the rows it would leave dangling are
// deleted in the same transaction: those deletes hold the rows a desk's loan writes (the
// copy's state, the reader), so a loan another desk committed meanwhile is seen here, and a
// loan still to come finds the row gone and is refused.
bool openLoanRemains(Database& database, const QString& condition)
{
    return database.scalar(QStringLiteral("SELECT COUNT(*) FROM LoanList_tab WHERE IsReturn = 0 AND ") + condition)
               .toLongLong() > 0;
}

} // namespace

bool DeleteBookRows(Database& database, qint64 bookId)
{
    TransactionGuard transaction(database);
    database.exec(QStringLiteral("DELETE FROM Copies_tab WHERE BookID = %1").arg(bookId));
    if (openLoanRemains(database, QStringLiteral("BookID = %1").arg(bookId)))
        return false;
    database.exec(QStringLiteral("DELETE FROM LoanList_tab WHERE BookID = %1").arg(bookId));
    database.exec(QStringLiteral("DELETE FROM Pictures_tab WHERE PictureCate = 'Book' AND JoinID = %1").arg(bookId));
    database.exec(QStringLiteral("DELETE FROM Books_tab WHERE BookID = %1").arg(bookId));
    transaction.commit();
    return true;
}

bool CanDeleteCopy(qint64 copyId)
{
    return !RecordExists(QString::number(copyId), QStringLiteral("CopyID"), QStringLiteral("LoanList_tab"),
                         QStringLiteral("IsReturn = 0"), false);
}

bool DeleteCopyRows(Database& database, qint64 copyId)
{
    TransactionGuard transaction(database);
    // The title whose count goes down is the one the deleted row named: a copy another desk
    // deleted or moved meanwhile lowers nothing here.
    QSqlQuery deleted = database.exec(
        QStringLiteral("DELETE FROM Copies_tab WHERE CopyID = %1 RETURNING BookID").arg(copyId));
    const QVariant bookId = deleted.next() ? deleted.value(0) : QVariant();
    deleted.finish();
    if (openLoanRemains(database, QStringLiteral("CopyID = %1").arg(copyId)))
        return false;
    database.exec(QStringLiteral("DELETE FROM LoanList_tab WHERE CopyID = %1").arg(copyId));
    if (!bookId.isNull() && bookId.isValid())
        database.exec(QStringLiteral("UPDATE Books_tab SET TotalCount = TotalCount - 1 WHERE BookID = %1")
                          .arg(bookId.toLongLong()));
    transaction.commit();
    return true;
}

int RemoveGridCopies(DataSet& copies, QList<int> rows, const std::function<bool(int)>& keepGoing)
{
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    const int key = copies.fieldIndex(QStringLiteral("CopyID"));
    int kept = 0;
    int done = 0;
    for (const int row : std::as_const(rows)) {
        if (keepGoing && !keepGoing(done))
            break;
        ++done;
        if (row < 0 || row >= copies.recordCount())
            continue;
        const QVariant copyId = copies.value(row, key);
        if (!copyId.isNull() && copyId.toLongLong() > 0 &&
            RecordExists(QString::number(copyId.toLongLong()), QStringLiteral("CopyID"), QStringLiteral("LoanList_tab"),
                         {}, false)) {
            ++kept;
            continue;
        }
        copies.moveTo(row);
        copies.remove();
    }
    return kept;
}

int UpdateShelfPositions(Database& database, QString begin, QString end, const QString& position)
{
    begin = begin.trimmed();
    end = end.trimmed();
    if (begin.isEmpty())
        begin = end;
    if (end.isEmpty())
        end = begin;
    QString sql = QStringLiteral("UPDATE Copies_tab SET BookPos = %1 WHERE BookBarCode BETWEEN %2 AND %3")
                      .arg(Dialect::quote(position.trimmed()), Dialect::quote(begin), Dialect::quote(end));
    if (HasBookRoom())
        sql += QStringLiteral(" AND BookRoom = ") + Dialect::quote(CurrentUser.BookRoom);
    return database.exec(sql).numRowsAffected();
}

QStringList CopyStatesFor(const QString& state)
{
    if (state == QStringLiteral("借出"))
        return {QStringLiteral("借出")};
    return {QStringLiteral("可借"), QStringLiteral("破损"), QStringLiteral("遗失"), QStringLiteral("保留"),
            QStringLiteral("注销")};
}

bool AddCopiesToGrid(DataSet& copies, const QStringList& lines, const TCopyTemplate& values)
{
    QStringList barCodes;
    for (const QString& line : lines) {
        if (!line.trimmed().isEmpty())
            barCodes.append(line.trimmed());
    }
    if (barCodes.isEmpty()) {
        ShowError(QStringLiteral("书刊条码不能为空。"));
        return false;
    }
    QSet<QString> inGrid;
    for (const QString& barCode : GridBarCodes(copies))
        inGrid.insert(barCode.toLower());
    QStringList ignored;
    int added = 0;
    for (const QString& barCode : std::as_const(barCodes)) {
        if (inGrid.contains(barCode.toLower()) || BarCodeExists(barCode, 0)) {
            ignored.append(barCode);
            continue;
        }
        copies.last();
        copies.append();
        copies.fieldByName(QStringLiteral("BookBarCode")).setValue(barCode);
        copies.fieldByName(QStringLiteral("BookCode")).setValue(values.BookCode);
        if (!HasBookRoom())
            copies.fieldByName(QStringLiteral("BookRoom")).setValue(values.BookRoom);
        copies.fieldByName(QStringLiteral("BookPos")).setValue(values.BookPos);
        copies.fieldByName(QStringLiteral("VolumeInfo")).setValue(values.VolumeInfo);
        if (const QString price = values.Price.trimmed(); !price.isEmpty()) {
            bool ok = false;
            const double amount = price.toDouble(&ok);
            copies.fieldByName(QStringLiteral("Price")).setValue(ok ? QVariant(amount) : QVariant(price));
        }
        copies.post();
        inGrid.insert(barCode.toLower());
        ++added;
    }
    if (!ignored.isEmpty())
        ShowInfo(QStringLiteral("%1 个条码添加成功。\n%2 个条码因重复被忽略：\n%3")
                     .arg(added)
                     .arg(ignored.size())
                     .arg(ignored.join(QLatin1Char('\n'))));
    return added > 0;
}

bool CheckCopyBarCode(const QString& barCode, qint64 copyId, const QStringList& otherRows)
{
    const QString text = barCode.trimmed();
    bool inGrid = false;
    for (const QString& other : otherRows)
        inGrid = inGrid || other.compare(text, Qt::CaseInsensitive) == 0;
    if (inGrid || BarCodeExists(text, copyId)) {
        ShowError(QStringLiteral("书刊条码已存在。"));
        return false;
    }
    return true;
}
