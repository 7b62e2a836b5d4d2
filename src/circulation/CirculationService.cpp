/*
 * Runs the loan desk's database work: finding copies and readers, and lending, returning and
 * renewing copies. Each change runs in one transaction over Copies_tab, LoanList_tab and
 * Books_tab. Each relies on an UPDATE whose WHERE clause repeats the expected state, so when two
 * desks act at once only one affects the row. The other desk's zero row count becomes a Warning in
 * TCirculationResult. Done is set only after commit, and dates come from CurrentDateTime, which
 * may read the database server's clock.
 */
#include "circulation/CirculationService.h"

#include "foundation/Database.h"
#include "foundation/Dialect.h"
#include "foundation/UtilsCommon.h"
#include "foundation/UtilsDB.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace {

const QString Lendable = QStringLiteral("可借");
const QString OnLoan = QStringLiteral("借出");

// Loan and return times are stored as text, apart from the date, to the second.
QString timeText(const QDateTime& dateTime)
{
    return dateTime.time().toString(QStringLiteral("HH:mm:ss"));
}

QString text(const QSqlQuery& query, const char* field)
{
    const int index = query.record().indexOf(QLatin1String(field));
    // A column absent from the result gives an empty string instead of a failed lookup.
    return index < 0 ? QString() : query.value(index).toString();
}

} // namespace

CirculationService::CirculationService(Database& database, QString operatorCode)
    : m_db(database)
    , m_operator(std::move(operatorCode))
{ }

QDateTime CirculationService::CurrentDateTime() const
{
    QDateTime now;
    // A file database has no server, so the local clock is used. Otherwise the server's now
    // expression is read, so that all desks share one clock.
    if (m_db.isFileDatabase()) {
        now = QDateTime::currentDateTime();
    } else {
        const QVariant value = m_db.scalar(QStringLiteral("SELECT ") + m_db.dialect().nowExpression());
        // Some drivers return the timestamp as text, which is parsed here.
        now = value.typeId() == QMetaType::QString ? ParseDateTimeText(value.toString()) : value.toDateTime();
    }
    // Milliseconds are dropped: 10:15:30.250 becomes 10:15:30.
    const QTime time(now.time().hour(), now.time().minute(), now.time().second());
    // When m_temporaryDate is set, it replaces today's date, but the time of day stays current.
    return QDateTime(m_temporaryDate.isValid() ? m_temporaryDate : now.date(), time);
}

std::optional<TDeskCopy> CirculationService::findCopy(const QString& condition) const
{
    // The LEFT JOIN keeps a copy whose title row is missing, with an empty BookName. The caller's
    // condition is followed by the book-room restriction.
    QString sql = QStringLiteral("SELECT Copies_tab.CopyID, Copies_tab.BookID, BookName, BookBarCode, ISBNISSN, "
                                 "BookRoom, BookPos, BookState FROM Copies_tab LEFT JOIN Books_tab "
                                 "ON Copies_tab.BookID = Books_tab.BookID WHERE ") +
        condition + BookRoomCondition(QStringLiteral(" AND "));
    QSqlQuery query = m_db.exec(sql);
    // Only the first matching row is used.
    if (!query.next())
        return std::nullopt;
    TDeskCopy copy;
    copy.CopyID = query.value(0).toLongLong();
    copy.BookID = query.value(1).toLongLong();
    copy.BookName = query.value(2).toString();
    copy.BookBarCode = query.value(3).toString();
    copy.ISBNISSN = query.value(4).toString();
    copy.BookRoom = query.value(5).toString();
    copy.BookPos = query.value(6).toString();
    copy.BookState = query.value(7).toString();
    return copy;
}

std::optional<TDeskCopy> CirculationService::FindCopy(qint64 copyID) const
{
    return findCopy(QStringLiteral("Copies_tab.CopyID = %1").arg(copyID));
}

std::optional<TDeskCopy> CirculationService::FindCopyByBarCode(const QString& barCode) const
{
    // The barcode goes into the SQL text quoted by Dialect, not as a bound value.
    return findCopy(QStringLiteral("BookBarCode = ") + Dialect::quote(barCode));
}

std::optional<TDeskReader> CirculationService::findReader(const QString& condition) const
{
    QSqlQuery query = m_db.exec(QStringLiteral("SELECT * FROM Readers_view WHERE ") + condition);
    if (!query.next())
        return std::nullopt;
    TDeskReader reader;
    reader.ReaderID = query.value(query.record().indexOf(QStringLiteral("ReaderID"))).toLongLong();
    reader.ReaderName = text(query, "ReaderName");
    reader.CardID = text(query, "CardID");
    reader.ReaderCode = text(query, "ReaderCode");
    reader.ReaderCateName = text(query, "ReaderCateName");
    reader.IDCard = text(query, "IDCard");
    return reader;
}

std::optional<TDeskReader> CirculationService::FindReader(qint64 readerID) const
{
    return findReader(QStringLiteral("ReaderID = %1").arg(readerID));
}

std::optional<TDeskReader> CirculationService::FindReaderByCardID(const QString& cardID) const
{
    return findReader(QStringLiteral("CardID = ") + Dialect::quote(cardID) +
                      BookRoomCondition(QStringLiteral(" AND "), {}, true));
}

qint64 CirculationService::BorrowerOf(qint64 copyID) const
{
    // Gives 0 when the copy has no open loan; Lend's error handling treats nonzero as on loan.
    return m_db
        .scalar(QStringLiteral("SELECT ReaderID FROM LoanList_tab WHERE IsReturn = 0 AND CopyID = %1").arg(copyID))
        .toLongLong();
}

qint64 CirculationService::OpenLoanCount(qint64 readerID) const
{
    return m_db
        .scalar(QStringLiteral("SELECT COUNT(LoanListID) FROM LoanList_tab WHERE IsReturn = 0 AND ReaderID = %1")
                    .arg(readerID))
        .toLongLong();
}

CirculationService::ReaderRules CirculationService::rulesOf(qint64 readerID) const
{
    // A missing category or value counts as 0: such a reader may borrow nothing.
    QSqlQuery query = m_db.exec(
        QStringLiteral("SELECT LimitBooksCount, LimitDays, ReLoanTimes, ReLoanDays FROM ReaderCate_tab "
                       "WHERE ReaderCateID = (SELECT ReaderCateID FROM Readers_tab WHERE ReaderID = %1)")
            .arg(readerID));
    ReaderRules rules;
    if (query.next()) {
        rules.LimitBooksCount = query.value(0).toInt();
        rules.LimitDays = query.value(1).toInt();
        rules.ReLoanTimes = query.value(2).toInt();
        rules.ReLoanDays = query.value(3).toInt();
    }
    return rules;
}

void CirculationService::lockReader(qint64 readerID) const
{
    // Two desks lending to one reader count that reader's loans one after the other. The file
    // engine's transaction holds the database's write lock already.
    if (!m_db.isFileDatabase())
        m_db.exec(QStringLiteral("SELECT ReaderID FROM Readers_tab WHERE ReaderID = %1 FOR UPDATE").arg(readerID));
}

TCirculationResult CirculationService::Lend(qint64 copyID, qint64 readerID)
{
    TCirculationResult result;
    result.CopyID = copyID;
    result.ReaderID = readerID;
    const QDateTime now = CurrentDateTime();
    try {
        TransactionGuard transaction(m_db);
        // The reader is locked first, so the open-loan count below cannot change under this desk
        // before commit.
        lockReader(readerID);
        // Taking the copy depends on it being 可借. One affected row means this desk got it; a loan
        // by another desk, or any other state, leaves 0 rows.
        const QSqlQuery taken = m_db.execBound(
            QStringLiteral("UPDATE Copies_tab SET BookState = ? WHERE CopyID = ? AND BookState = ?"),
            {OnLoan, copyID, Lendable});
        if (taken.numRowsAffected() != 1) {
            const QString state =
                m_db.scalar(QStringLiteral("SELECT BookState FROM Copies_tab WHERE CopyID = %1").arg(copyID))
                    .toString();
            // The warning names the state that was found, such as 借出.
            result.Warning = NotLendableWarning.arg(state);
            // This return skips commit(), so the state change is not committed here.
            return result;
        }
        const ReaderRules rules = rulesOf(readerID);
        // The count is taken before the new loan is inserted. With LimitBooksCount 5 and 5 open
        // loans, the sixth is refused; a limit of 0 refuses every loan.
        if (OpenLoanCount(readerID) >= rules.LimitBooksCount) {
            result.Warning = LimitReachedWarning;
            return result;
        }
        result.BookID =
            m_db.scalar(QStringLiteral("SELECT BookID FROM Copies_tab WHERE CopyID = %1").arg(copyID)).toLongLong();
        // For example, a copy lent on the 1st with LimitDays 30 is due on the 31st.
        result.ShouldReturnDate = now.date().addDays(rules.LimitDays);
        const Dialect& dialect = m_db.dialect();
        // Dates go in as dialect literals; the ids, the time and the operator go in as bound
        // values.
        m_db.execBound(QStringLiteral("INSERT INTO LoanList_tab(CopyID, BookID, ReaderID, LoanDate, LoanTime, "
                                      "ShouldReturnDate, LoanOperator) VALUES (?, ?, ?, %1, ?, %2, ?)")
                           .arg(dialect.dateLiteral(now.date()), dialect.dateLiteral(result.ShouldReturnDate)),
                       {copyID, result.BookID, readerID, timeText(now), m_operator});
        m_db.exec(
            QStringLiteral("UPDATE Books_tab SET LoanCount = LoanCount + 1 WHERE BookID = %1").arg(result.BookID));
        // The new row's id is read back through the copy's open loan, which is now the one just
        // inserted.
        result.LoanListID = m_db.scalar(QStringLiteral(
                                            "SELECT LoanListID FROM LoanList_tab WHERE IsReturn = 0 AND CopyID = %1")
                                            .arg(copyID))
                                .toLongLong();
        transaction.commit();
    } catch (const DatabaseError&) {
        // The open-loan index refuses a second loan of a copy whose state was wrong: that is
        // the state warning, not a database fault.
        if (!m_db.inTransaction() && BorrowerOf(copyID) != 0) {
            result = TCirculationResult();
            result.CopyID = copyID;
            result.ReaderID = readerID;
            result.Warning = NotLendableWarning.arg(OnLoan);
            return result;
        }
        throw;
    }
    result.Done = true;
    return result;
}

TCirculationResult CirculationService::closeLoan(const QString& condition)
{
    TCirculationResult result;
    const QDateTime now = CurrentDateTime();
    TransactionGuard transaction(m_db);
    // Only the first open loan that matches the condition is closed.
    QSqlQuery loan = m_db.exec(
        QStringLiteral("SELECT LoanListID, CopyID, BookID, ReaderID FROM LoanList_tab WHERE IsReturn = 0 AND ") +
        condition);
    if (!loan.next()) {
        result.Warning = NotBorrowedWarning;
        return result;
    }
    result.LoanListID = loan.value(0).toLongLong();
    result.CopyID = loan.value(1).toLongLong();
    result.BookID = loan.value(2).toLongLong();
    result.ReaderID = loan.value(3).toLongLong();
    // The read is finished before the update, so no result set is held open during it.
    loan.finish();
    // Another desk may have closed it since it was read: only one of the two returns counts.
    const QSqlQuery closed = m_db.execBound(
        QStringLiteral(
            "UPDATE LoanList_tab SET IsReturn = 1, FactReturnDate = %1, FactReturnTime = ?, ReturnOperator = ? "
            "WHERE LoanListID = ? AND IsReturn = 0")
            .arg(m_db.dialect().dateLiteral(now.date())),
        {timeText(now), m_operator, result.LoanListID});
    // Zero rows means another desk closed the loan between the read and the update.
    if (closed.numRowsAffected() != 1) {
        result.Warning = NotBorrowedWarning;
        return result;
    }
    // A merge of titles may have moved the loan to another title since it was read.
    result.BookID =
        m_db.scalar(QStringLiteral("SELECT BookID FROM LoanList_tab WHERE LoanListID = %1").arg(result.LoanListID))
            .toLongLong();
    // Copy before title, as a loan takes them, so that desks never wait on each other in a circle.
    m_db.execBound(QStringLiteral("UPDATE Copies_tab SET BookState = ? WHERE CopyID = ?"), {Lendable, result.CopyID});
    // The count goes down on the title the loan belongs to now, the one read just above.
    m_db.exec(QStringLiteral("UPDATE Books_tab SET LoanCount = LoanCount - 1 WHERE BookID = %1").arg(result.BookID));
    transaction.commit();
    result.Done = true;
    return result;
}

TCirculationResult CirculationService::Return(qint64 copyID, qint64 readerID)
{
    // CopyID and ReaderID in the result are the arguments, which match the loan's because the
    // condition selects on them.
    TCirculationResult result = closeLoan(QStringLiteral("CopyID = %1 AND ReaderID = %2").arg(copyID).arg(readerID));
    result.CopyID = copyID;
    result.ReaderID = readerID;
    return result;
}

TCirculationResult CirculationService::ReturnCopy(qint64 copyID)
{
    TCirculationResult result = closeLoan(QStringLiteral("CopyID = %1").arg(copyID));
    result.CopyID = copyID;
    return result;
}

TCirculationResult CirculationService::ReturnLoan(qint64 loanListID)
{
    // The ids come from the loan row that was found.
    return closeLoan(QStringLiteral("LoanListID = %1").arg(loanListID));
}

TCirculationResult CirculationService::Renew(qint64 copyID, qint64 readerID)
{
    TCirculationResult result;
    result.CopyID = copyID;
    result.ReaderID = readerID;
    const QDateTime now = CurrentDateTime();
    TransactionGuard transaction(m_db);
    QSqlQuery loan = m_db.exec(QStringLiteral("SELECT LoanListID, BookID, ReLoanTimes FROM LoanList_tab "
                                              "WHERE IsReturn = 0 AND CopyID = %1 AND ReaderID = %2")
                                   .arg(copyID)
                                   .arg(readerID));
    if (!loan.next()) {
        result.Warning = NotBorrowedWarning;
        return result;
    }
    result.LoanListID = loan.value(0).toLongLong();
    result.BookID = loan.value(1).toLongLong();
    loan.finish();
    const ReaderRules rules = rulesOf(readerID);
    // The count of renewals is part of the condition, so two desks renewing at once cannot
    // both take the last one; the due date moves on from the old due date, not from today.
    const Dialect& dialect = m_db.dialect();
    // For example, with ReLoanTimes 2 in the rules, a loan already renewed twice matches no row. A
    // NULL count counts as 0.
    const QSqlQuery renewed = m_db.execBound(
        QStringLiteral("UPDATE LoanList_tab SET ShouldReturnDate = %1, ReLoanTimes = ReLoanTimes + 1, ReLoanDate = %2 "
                       "WHERE LoanListID = ? AND IsReturn = 0 AND COALESCE(ReLoanTimes, 0) < ?")
            .arg(dialect.addDays(QStringLiteral("ShouldReturnDate"), QString::number(rules.ReLoanDays)),
                 dialect.dateLiteral(now.date())),
        {result.LoanListID, rules.ReLoanTimes});
    if (renewed.numRowsAffected() != 1) {
        // Zero rows means either the renewal limit was reached or the loan was closed meanwhile;
        // this query tells the two apart.
        const bool stillOpen =
            m_db.scalar(QStringLiteral("SELECT COUNT(*) FROM LoanList_tab WHERE LoanListID = %1 AND IsReturn = 0")
                            .arg(result.LoanListID))
                .toInt() > 0;
        result.Warning = stillOpen ? RenewLimitWarning : NotBorrowedWarning;
        return result;
    }
    // Read again because the new due date was computed in SQL.
    const QVariant due = m_db.scalar(
        QStringLiteral("SELECT ShouldReturnDate FROM LoanList_tab WHERE LoanListID = %1").arg(result.LoanListID));
    // Text values are parsed the same way as in CurrentDateTime.
    result.ShouldReturnDate = due.typeId() == QMetaType::QString ? ParseDateTimeText(due.toString()).date()
                                                                 : due.toDateTime().date();
    transaction.commit();
    result.Done = true;
    return result;
}
