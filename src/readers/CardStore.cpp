/*
 * Keeps the table of issued card numbers: enabling creates it and disabling drops it. The listing,
 * adding, changing and removing functions each check through requireStore that the table exists,
 * throwing AppError when it does not. Writes run inside a TransactionGuard and are committed at
 * the end, so an AppError thrown on the way skips the commit. Numbers are checked against the
 * column's limits before they are written.
 */
#include "readers/CardStore.h"

#include "foundation/CardStoreCheck.h"
#include "foundation/Database.h"
#include "foundation/Dialect.h"
#include "foundation/Errors.h"
#include "foundation/Schema.h"

#include <QSet>
#include <QSqlQuery>

namespace {

void requireStore(Database& database)
{
    if (!CardStoreExists(database))
        throw AppError(CardStoreDisabledMessage);
}

// Refuses what the column would refuse, naming the number.
void requireFits(const QString& card, const QString& where)
{
    if (card.contains(QChar(0)))
        throw AppError(QStringLiteral("%1卡号中不能含有空字符。").arg(where));
    if (card.size() > CardIdWidth)
        throw AppError(QStringLiteral("%1卡号不能超过 %2 个字符：%3").arg(where, QString::number(CardIdWidth), card));
}

// Lower-cases only ASCII letters, matching how the column compares, so "AB1" and "ab1" fold alike
// while other characters stay as they are.
QString foldedCard(const QString& text)
{
    QString result = text;
    for (QChar& c : result) {
        if (c.unicode() < 128)
            c = c.toLower();
    }
    return result;
}

} // namespace

void EnableCardStore(Database& database)
{
    // The number compares as the readers' CardID does (ignoring ASCII case, width checked).
    const ColumnDef column {QStringLiteral("CardID"), ColumnType::Text, CardIdWidth, QStringLiteral("卡号"), {}};
    // IF NOT EXISTS leaves an existing table and its numbers untouched.
    database.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS CardStore(%1 NOT NULL PRIMARY KEY)")
                      .arg(database.dialect().columnDefinition(column)));
}

void DisableCardStore(Database& database)
{
    database.exec(QStringLiteral("DROP TABLE IF EXISTS CardStore"));
}

QStringList CardStoreCards(Database& database)
{
    requireStore(database);
    QStringList cards;
    QSqlQuery query = database.exec(QStringLiteral("SELECT CardID FROM CardStore ORDER BY CardID"));
    while (query.next())
        cards << query.value(0).toString();
    return cards;
}

TCardAddResult AddCardsToStore(Database& database, const QString& text)
{
    QStringList cards;
    const QStringList lines = text.split(QLatin1Char('\n'));
    // Every line is checked before the transaction opens, so one bad line refuses the text before
    // any number is written. Lines are counted from 1, and trimming also drops a trailing carriage
    // return.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString card = lines[i].trimmed();
        if (card.isEmpty())
            continue;
        requireFits(card, QStringLiteral("第 %1 行：").arg(i + 1));
        cards << card;
    }

    TCardAddResult result;
    TransactionGuard transaction(database);
    requireStore(database);
    QSet<QString> seen;
    for (const QString& card : cards) {
        // The key decides, also against another workstation adding the same number.
        const bool fresh = !seen.contains(foldedCard(card)) &&
            database.execBound(QStringLiteral("INSERT INTO CardStore (CardID) VALUES (?) ON CONFLICT DO NOTHING"),
                               {card})
                    .numRowsAffected() == 1;
        seen.insert(foldedCard(card));
        ++(fresh ? result.added : result.present);
    }
    transaction.commit();
    return result;
}

void ChangeCardInStore(Database& database, const QString& oldCard, const QString& newCard)
{
    const QString card = newCard.trimmed();
    if (card.isEmpty())
        throw AppError(QStringLiteral("卡号不能为空。"));
    requireFits(card, {});
    TransactionGuard transaction(database);
    requireStore(database);
    // The NOT EXISTS guard refuses a new number that another row holds. Excluding the old row
    // itself lets a number change only in case, such as ab1 to AB1.
    const QSqlQuery update = database.execBound(
        QStringLiteral("UPDATE CardStore SET CardID = ? WHERE CardID = ? AND NOT EXISTS "
                       "(SELECT 1 FROM CardStore other WHERE other.CardID = ? AND other.CardID <> ?)"),
        {card, oldCard, card, oldCard});
    // Zero rows means either the new number is taken or the old one is gone; a second lookup of
    // the old number decides which message is given.
    if (update.numRowsAffected() != 1) {
        const bool stillThere =
            database.execBound(QStringLiteral("SELECT 1 FROM CardStore WHERE CardID = ?"), {oldCard}).next();
        throw AppError(stillThere ? QStringLiteral("卡号“%1”已存在。").arg(card)
                                  : QStringLiteral("卡号“%1”已不存在。").arg(oldCard));
    }
    transaction.commit();
}

void RemoveCardsFromStore(Database& database, const QStringList& cards)
{
    TransactionGuard transaction(database);
    requireStore(database);
    // A number not in the store deletes nothing and raises no error.
    for (const QString& card : cards)
        database.execBound(QStringLiteral("DELETE FROM CardStore WHERE CardID = ?"), {card});
    transaction.commit();
}
