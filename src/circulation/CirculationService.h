#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <optional>

class Database;

enum TBusinessType { btLoan = 0, btReturn = 1, btReloan = 2 };

// The copy as the desk shows it.
struct TDeskCopy
{
    qint64 CopyID = 0;
    qint64 BookID = 0;
    QString BookName;
    QString BookBarCode;
    QString ISBNISSN;
    QString BookRoom;
    QString BookPos;
    QString BookState;
};

// The reader as the desk shows it.
struct TDeskReader
{
    qint64 ReaderID = 0;
    QString ReaderName;
    QString CardID;
    QString ReaderCode;
    QString ReaderCateName;
    QString IDCard;
};

// What an operation did: done, or refused with the desk's warning and nothing changed.
struct TCirculationResult
{
    bool Done = false;
    QString Warning;
    qint64 LoanListID = 0;
    qint64 CopyID = 0;
    qint64 BookID = 0;
    qint64 ReaderID = 0;
    QDate ShouldReturnDate;

    explicit operator bool() const { return Done; }
};

// Lending, returning and renewing over one connection, each in one transaction of its own.
// Several desks may race on the same copies and readers: every decision is taken by a
// conditional update inside the transaction (the copy changes state only from 可借, a loan
// closes only while open), so a lost race is a refusal with the usual warning, never a
// second loan of a copy, a limit exceeded or a counter moved twice. On the server engine
// the reader's row is locked before counting their loans; the file engine's transactions
// take the write lock at their start. A unique index on the open loan of a copy stands
// behind all this.
class CirculationService
{
public:
    CirculationService(Database& database, QString operatorCode);

    Database& Connection() const { return m_db; }
    const QString& OperatorCode() const { return m_operator; }
    void SetOperatorCode(const QString& code) { m_operator = code; }

    // A temporary desk date replaces the date of the clock, the time of day stays current.
    // An invalid date goes back to the real date.
    void SetTemporaryDate(const QDate& date) { m_temporaryDate = date; }
    QDate TemporaryDate() const { return m_temporaryDate; }
    // The server's clock (the workstation's for the file database), with the temporary date.
    QDateTime CurrentDateTime() const;

    // Lookups. Copies are those a user bound to a book room may see.
    std::optional<TDeskCopy> FindCopy(qint64 copyID) const;
    std::optional<TDeskCopy> FindCopyByBarCode(const QString& barCode) const;
    std::optional<TDeskReader> FindReader(qint64 readerID) const;
    std::optional<TDeskReader> FindReaderByCardID(const QString& cardID) const;
    // The reader holding the copy's open loan; 0 when it is not on loan.
    qint64 BorrowerOf(qint64 copyID) const;
    qint64 OpenLoanCount(qint64 readerID) const;

    TCirculationResult Lend(qint64 copyID, qint64 readerID);
    // The open loan of this copy by this reader.
    TCirculationResult Return(qint64 copyID, qint64 readerID);
    // The open loan of this copy, whoever holds it.
    TCirculationResult ReturnCopy(qint64 copyID);
    // One loan record, as the loan list's batch return names them.
    TCirculationResult ReturnLoan(qint64 loanListID);
    TCirculationResult Renew(qint64 copyID, qint64 readerID);

    static inline const QString NotLendableWarning = QStringLiteral("该书刊为不可借状态，其当前状态为：%1。");
    static inline const QString LimitReachedWarning = QStringLiteral("该读者借书数量已到限额。");
    static inline const QString NotBorrowedWarning = QStringLiteral("该读者未借阅该书刊。");
    static inline const QString RenewLimitWarning = QStringLiteral("该读者可续借次数已到限额。");

private:
    struct ReaderRules
    {
        int LimitBooksCount = 0;
        int LimitDays = 0;
        int ReLoanTimes = 0;
        int ReLoanDays = 0;
    };
    ReaderRules rulesOf(qint64 readerID) const;
    void lockReader(qint64 readerID) const;
    // Closes the open loan `condition` selects; refused with NotBorrowedWarning when none is open.
    TCirculationResult closeLoan(const QString& condition);
    std::optional<TDeskCopy> findCopy(const QString& condition) const;
    std::optional<TDeskReader> findReader(const QString& condition) const;

    Database& m_db;
    QString m_operator;
    QDate m_temporaryDate;
};
