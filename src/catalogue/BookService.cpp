#include "catalogue/BookService.h"

#include "catalogue/BarCode.h"
#include "foundation/DataModule.h"
#include "foundation/DataSet.h"
#include "foundation/Database.h"
#include "foundation/Dialect.h"
#include "foundation/Messages.h"
#include "foundation/UserInfo.h"
#include "foundation/UtilsDB.h"

#include <algorithm>

TBookSaveService::TBookSaveService(DataSet& books, DataSet& copies) : m_books(books), m_copies(copies)
{
}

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
}

qint64 TBookSaveService::Save()
{
    const bool isNew = m_books.state() == DataSetState::Insert;
    if (isNew)
        m_books.fieldByName(QStringLiteral("TotalCount")).setValue(m_copies.recordCount());
    const QVariant oldKey = isNew ? QVariant() : m_books.value(QStringLiteral("BookID"));
    QList<QPair<QString, QVariant>> entered;
    for (int i = 0; i < m_books.fieldCount(); ++i) {
        const DataFieldDef& def = m_books.fieldDefs().at(i);
        if (def.posted && def.name.compare(m_books.keyFieldName(), Qt::CaseInsensitive) != 0)
            entered.append({def.name, m_books.field(i).value()});
    }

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
        } else if (const int difference = m_copies.recordCount() - m_loadedCopyCount; difference != 0) {
            database.exec(QStringLiteral("UPDATE Books_tab SET TotalCount = TotalCount + (%1) WHERE BookID = %2")
                              .arg(difference)
                              .arg(key));
        }
        m_copies.applyUpdates();
        transaction.commit();
        m_loadedCopyCount = m_copies.recordCount();
        return key;
    } catch (...) {
        // A post that went through was rolled back with the rest: put the title back into
        // the state it was entered in, so that saving again writes it again.
        if (!m_books.isEditing())
            restoreBook(isNew, oldKey, entered);
        throw;
    }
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

void DeleteBookRows(Database& database, qint64 bookId)
{
    TransactionGuard transaction(database);
    database.exec(QStringLiteral("DELETE FROM Copies_tab WHERE BookID = %1").arg(bookId));
    database.exec(QStringLiteral("DELETE FROM LoanList_tab WHERE BookID = %1").arg(bookId));
    database.exec(QStringLiteral("DELETE FROM Pictures_tab WHERE PictureCate = 'Book' AND JoinID = %1").arg(bookId));
    database.exec(QStringLiteral("DELETE FROM Books_tab WHERE BookID = %1").arg(bookId));
    transaction.commit();
}

bool CanDeleteCopy(qint64 copyId)
{
    return !RecordExists(QString::number(copyId), QStringLiteral("CopyID"), QStringLiteral("LoanList_tab"),
                         QStringLiteral("IsReturn = 0"), false);
}

void DeleteCopyRows(Database& database, qint64 copyId)
{
    TransactionGuard transaction(database);
    database.exec(QStringLiteral("DELETE FROM LoanList_tab WHERE CopyID = %1").arg(copyId));
    database.exec(QStringLiteral("UPDATE Books_tab SET TotalCount = TotalCount - 1 WHERE BookID IN "
                                 "(SELECT BookID FROM Copies_tab WHERE CopyID = %1)")
                      .arg(copyId));
    database.exec(QStringLiteral("DELETE FROM Copies_tab WHERE CopyID = %1").arg(copyId));
    transaction.commit();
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
