/*
 * Holds the fixed data-dictionary categories and the helpers that offer, filter by and rename
 * their values. A category's position in DataDictCates is its ItemCate, and its Updates text is
 * parsed into the table-column pairs that RenameDictValue rewrites. Offered values come from
 * Items_tab or, for a user bound to a book room, from that room's readers and copies. The combo
 * helpers refill items without disturbing the bound value.
 */
#include "catalogue/DataDict.h"

#include "foundation/Database.h"
#include "foundation/Dialect.h"
#include "foundation/FieldBinder.h"
#include "foundation/UserInfo.h"
#include "foundation/UtilsDB.h"

#include <QComboBox>
#include <QWidget>

const QList<TDataDictCate>& DataDictCates()
{
    // A function-local static, built on the first call; its order fixes each category's ItemCate.
    static const QList<TDataDictCate> cates = {
        {QStringLiteral("CorpName"), QStringLiteral("工作单位"), QStringLiteral("Readers_tab")},
        {QStringLiteral("DeptName"), QStringLiteral("所在部门"), QStringLiteral("Readers_tab;Dept=Users_tab")},
        {QStringLiteral("BookType"), QStringLiteral("馆藏类型"), QStringLiteral("Books_tab")},
        {QStringLiteral("BookRoom"), QStringLiteral("所在书室"),
         QStringLiteral("Copies_tab;HomePhone=Readers_tab;Title=Users_tab")},
        {QStringLiteral("BookPos"), QStringLiteral("书刊架位"), QStringLiteral("Copies_tab")},
        {QStringLiteral("PublishPlace"), QStringLiteral("出版地点"), QStringLiteral("Books_tab")},
        {QStringLiteral("BookFaceInfo"), QStringLiteral("载体形态"), QStringLiteral("Books_tab")},
        {QStringLiteral("BookLanguage"), QStringLiteral("书刊语言"), QStringLiteral("Books_tab")},
        {QStringLiteral("BookAddons"), QStringLiteral("书刊附件"), QStringLiteral("Books_tab")},
        {QStringLiteral("PublishPeriods"), QStringLiteral("出版周期"), QStringLiteral("Books_tab")},
        {QStringLiteral("EditionTime"), QStringLiteral("出版版次"), QStringLiteral("Books_tab")},
    };
    return cates;
}

int FindDictCate(const QString& column)
{
    const QList<TDataDictCate>& cates = DataDictCates();
    for (int i = 0; i < cates.size(); ++i)
        if (cates[i].Name == column)
            return i;
    return -1;
}

QString DictCateTitle(const QString& column)
{
    const int cate = FindDictCate(column);
    return cate < 0 ? QString() : DataDictCates()[cate].Title;
}

QList<TDictTarget> DictTargets(int itemCate)
{
    QList<TDictTarget> targets;
    // An out-of-range category has no targets.
    if (itemCate < 0 || itemCate >= DataDictCates().size())
        return targets;
    const TDataDictCate& cate = DataDictCates()[itemCate];
    for (const QString& part : cate.Updates.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        // A part without '=' stores under the category's own column. Example: BookRoom's
        // "Copies_tab;HomePhone=Readers_tab;Title=Users_tab" gives (Copies_tab, BookRoom),
        // (Readers_tab, HomePhone), (Users_tab, Title).
        if (eq < 0)
            targets.append({part.trimmed(), cate.Name});
        else
            targets.append({part.mid(eq + 1).trimmed(), part.left(eq).trimmed()});
    }
    return targets;
}

void LoadDictItems(const QString& column, QStringList& list)
{
    list.clear();
    const int cate = FindDictCate(column);
    QString sql;
    // Column names come from the fixed categories (or the caller's code), never from users.
    if (HasBookRoom() && (column == QLatin1String("CorpName") || column == QLatin1String("DeptName")))
        sql = QStringLiteral("SELECT DISTINCT %1 AS ItemName FROM Readers_tab WHERE HomePhone = %2")
                  .arg(column, Dialect::quote(CurrentUser.BookRoom));
    else if (HasBookRoom() && column == QLatin1String("BookPos"))
        sql = QStringLiteral("SELECT DISTINCT %1 AS ItemName FROM Copies_tab WHERE BookRoom = %2")
                  .arg(column, Dialect::quote(CurrentUser.BookRoom));
    else
        sql = QStringLiteral("SELECT ItemName FROM Items_tab WHERE ItemCate = %1 ORDER BY ItemCode").arg(cate);
    QueryList(list, sql);
}

void FillDictCombo(QComboBox* combo)
{
    if (!combo)
        return;
    QStringList items;
    LoadDictItems(combo->property(TFieldBinder::FieldProperty).toString(), items);
    // Refilling must not change what the record holds.
    const QString text = combo->currentText();
    // The combo's signals are blocked while it is cleared and refilled, so bound code does not see
    // the passing index changes.
    const QSignalBlocker block(combo);
    combo->clear();
    combo->addItems(items);
    if (combo->isEditable()) {
        // Index -1 and then the old text keep a typed value even when the new items lack it.
        combo->setCurrentIndex(-1);
        combo->setEditText(text);
    } else {
        // findText gives -1 for a value not in the list, leaving nothing selected.
        combo->setCurrentIndex(combo->findText(text));
    }
}

void FillDictCombos(QWidget* page)
{
    if (!page)
        return;
    // Only direct children are searched; combos nested deeper are left alone.
    for (QComboBox* combo : page->findChildren<QComboBox*>(Qt::FindDirectChildrenOnly))
        if (FindDictCate(combo->property(TFieldBinder::FieldProperty).toString()) >= 0)
            FillDictCombo(combo);
}

void FillBookRoomFilter(QComboBox* combo)
{
    if (!combo)
        return;
    QStringList rooms;
    if (HasBookRoom()) {
        // A bound user is offered only the own room, with no "<全部>".
        rooms.append(CurrentUser.BookRoom);
    } else {
        LoadDictItems(QStringLiteral("BookRoom"), rooms);
        rooms.prepend(AllBookRooms);
    }
    combo->clear();
    combo->addItems(rooms);
    combo->setCurrentIndex(0);
}

QString BookRoomFilterCondition(const QComboBox* combo, const QString& prefix, const QString& suffix, bool readers)
{
    if (!combo)
        return {};
    const int index = combo->currentIndex();
    // For a user who is not bound, index 0 is "<全部>" and -1 is nothing chosen; both mean no
    // restriction.
    if (!HasBookRoom() && index <= 0)
        return {};
    // A bound user's combo holds the own room; with nothing chosen it still restricts.
    const QString room = index >= 0 ? combo->itemText(index) : CurrentUser.BookRoom;
    // An empty room text adds no condition.
    if (room.isEmpty())
        return {};
    const QString column = readers ? QStringLiteral("HomePhone") : QStringLiteral("BookRoom");
    return prefix + column + QStringLiteral(" = ") + Dialect::quote(room) + suffix;
}

bool RenameDictValue(Database& database, int itemCate, const QString& oldName, const QString& newName,
                     const std::function<void()>& saveRow)
{
    // Equal names skip the transaction and the updates; only the row is saved.
    if (oldName == newName) {
        saveRow();
        return false;
    }
    TransactionGuard transaction(database);
    for (const TDictTarget& target : DictTargets(itemCate))
        database.exec(QStringLiteral("UPDATE %1 SET %2 = %3 WHERE %2 = %4")
                          .arg(target.table, target.column, Dialect::quote(newName), Dialect::quote(oldName)));
    // The row is posted inside the transaction, so it and the renamed values commit together.
    saveRow();
    transaction.commit();
    return true;
}

QString PublisherLookupSql(const QString& text)
{
    return QStringLiteral("SELECT * FROM Publishers_tab WHERE ") +
        Dialect::likeCondition(QStringLiteral("PublisherInputCode"), text, LikeMatch::Contains) +
        QStringLiteral(" OR ") + Dialect::likeCondition(QStringLiteral("PublisherName"), text, LikeMatch::Contains);
}
