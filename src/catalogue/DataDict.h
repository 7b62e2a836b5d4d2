#pragma once

#include <QList>
#include <functional>
#include <QString>
#include <QStringList>

class Database;
class QComboBox;
class QWidget;

// One category of the data dictionary: the column whose values it lists, its caption, and
// where the values are stored ("Table" for a column of the same name, "Column=Table"
// otherwise; targets separated by ';').
struct TDataDictCate
{
    QString Name;
    QString Title;
    QString Updates;
};

// One place a dictionary value is stored.
struct TDictTarget
{
    QString table;
    QString column;
};

// The categories in ItemCate order.
const QList<TDataDictCate>& DataDictCates();
// The ItemCate whose Name is `column` (case-sensitive); -1 when there is none.
int FindDictCate(const QString& column);
// The category's title for `column`; empty when there is none.
QString DictCateTitle(const QString& column);
// The tables and columns of a category's Updates, in order.
QList<TDictTarget> DictTargets(int itemCate);

// The values offered for `column`: for a user bound to a book room, the work units and
// departments of that room's readers and the shelf positions of its copies; otherwise the
// dictionary's values in their order. `list` is cleared first.
void LoadDictItems(const QString& column, QStringList& list);
// The items of a bound combo box (its "dataField" property) become the values of its
// column; the text typed stays free.
void FillDictCombo(QComboBox* combo);
// FillDictCombo for every bound combo box directly on `page` whose column has a category.
void FillDictCombos(QWidget* page);

// A combo box filtering by book room: a bound user's room alone, otherwise "<全部>" and
// the book rooms. The first item is selected.
void FillBookRoomFilter(QComboBox* combo);
inline const QString AllBookRooms = QStringLiteral("<全部>");
// prefix + (HomePhone or BookRoom) + " = " + the quoted room of the combo + suffix; empty
// for a user who is not bound when "<全部>" or nothing is chosen.
QString BookRoomFilterCondition(const QComboBox* combo, const QString& prefix = {}, const QString& suffix = {},
                                bool readers = false);

// Renames a dictionary value: when `newName` differs from `oldName`, every place the
// category stores values is updated from the old to the new text, in Updates order, and
// then `saveRow` runs (the dictionary row's own post), all in one transaction on
// `database`. Any failure rolls everything back and propagates. Returns whether updates ran.
bool RenameDictValue(Database& database, int itemCate, const QString& oldName, const QString& newName,
                     const std::function<void()>& saveRow);

// The publisher lookup of the title editor: publishers whose input code or name contains
// `text`.
QString PublisherLookupSql(const QString& text);
