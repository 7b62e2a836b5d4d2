#pragma once

#include <QString>
#include <QStringList>

class Database;

// The card store: the register of issued card numbers (table CardStore). While the table
// exists (CardStoreExists), a reader can only be saved with a card number it holds; the
// numbers compare ignoring ASCII case, as every unique column does.

// Creates the table (nothing happens when another workstation did so already).
void EnableCardStore(Database& database);
// Drops the table with every number in it.
void DisableCardStore(Database& database);

// Every number, in order.
QStringList CardStoreCards(Database& database);

struct TCardAddResult
{
    int added = 0;
    int present = 0; // already in the store (or repeated in the text), left as they were
};

// Adds the numbers of `text`, one a line, trimmed, blank lines skipped, in one transaction.
// A number too long for the column (or holding a NUL) refuses the whole text (AppError
// naming its line); numbers the store holds already are counted and skipped.
TCardAddResult AddCardsToStore(Database& database, const QString& text);
// Changes one number; refuses (AppError) an empty or too long one, or one the store holds.
void ChangeCardInStore(Database& database, const QString& oldCard, const QString& newCard);
void RemoveCardsFromStore(Database& database, const QStringList& cards);

inline const QString EnableCardStoreQuestion = QStringLiteral("要启用卡库管理吗？");
inline const QString DisableCardStoreQuestion = QStringLiteral("禁用卡库管理将清空卡号表，确定吗？");
inline const QString CardStoreDisabledMessage = QStringLiteral("卡库未启用。");
inline const QString InvalidCardMessage = QStringLiteral("无效的证卡编码。");
// The width of a card number, as the reader's CardID.
inline constexpr int CardIdWidth = 20;
