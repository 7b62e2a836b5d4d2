#pragma once

#include <QDate>
#include <QRandomGenerator>
#include <QString>
#include <functional>

class Database;

// Fills the loan table with random returned loans for demonstrations, and deletes them
// again. Generated loans carry GeneratorOperator as loan and return operator.
class TLoanListGenerator
{
public:
    static inline const QString GeneratorOperator = QStringLiteral("systemadming");
    static inline const QString NoDataMessage = QStringLiteral("无读者信息或书刊信息。");

    struct Options
    {
        QDate from;
        QDate to;
        int readersFrom = 20; // readers per day, either order
        int readersTo = 30;
        int copiesFrom = 2; // copies per reader, either order
        int copiesTo = 5;
    };

    struct Result
    {
        int daysWritten = 0; // weekdays whose loans were committed
        qint64 loans = 0;
        bool stopped = false;
        QString error; // empty unless a day failed; the days before it stay written
    };

    explicit TLoanListGenerator(Database& database, QRandomGenerator* random = QRandomGenerator::global());

    // Days between the two dates inclusive (the progress bar's length).
    static int DayCount(const Options& options);
    // Every day from the earlier to the later date; Monday to Friday get loans, each day in
    // one transaction. `step` runs after each day and answers false to stop.
    Result Generate(const Options& options, const std::function<bool()>& step = {});
    // Deletes the generated loans; the number deleted.
    qint64 DeleteGenerated();

private:
    struct KeyRange
    {
        qint64 first = 0;
        qint64 last = -1;
    };
    KeyRange keyRange(const QString& table, const QString& key);
    // A random row without sorting the table: a random key within the key range and the
    // next existing row from there (the first row when the keys above it are gone).
    qint64 pickReader();
    QPair<qint64, qint64> pickCopy(); // CopyID, BookID
    int between(int a, int b);
    qint64 generateDay(const QDate& day, const Options& options);

    Database& m_database;
    QRandomGenerator* m_random;
    KeyRange m_readers;
    KeyRange m_copies;
};
