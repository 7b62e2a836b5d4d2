/*
 * Shows a boolean grid column as one of two texts, optionally with an icon for each. displayText
 * picks the text and initStyleOption adds the matching icon; both use the same isTrue test and
 * leave null or invalid values to the base delegate. ShowBooleanColumn gives the delegate to the
 * grid and rebinds it to the field's column each time the grid's data changes.
 */
#include "shell/BoolTextDelegate.h"

#include "shell/GridView.h"

#include <QPainter>
#include <QPixmap>
#include <QPointer>

namespace {

bool isTrue(const QVariant& value)
{
    // Counts a value as true when it is a nonzero number or converts to true, so both 1 and true
    // qualify.
    return value.toInt() != 0 || value.toBool();
}

QIcon dotIcon(const QColor& color)
{
    QPixmap pixmap(12, 12);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(1, 1, 10, 10);
    return QIcon(pixmap);
}

} // namespace

TBoolTextDelegate::TBoolTextDelegate(QString trueText, QString falseText, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_trueText(std::move(trueText))
    , m_falseText(std::move(falseText))
{ }

void TBoolTextDelegate::setIcons(const QIcon& trueIcon, const QIcon& falseIcon)
{
    m_trueIcon = trueIcon;
    m_falseIcon = falseIcon;
}

QString TBoolTextDelegate::displayText(const QVariant& value, const QLocale& locale) const
{
    // Null or invalid values show as the base delegate shows them, not as the false text.
    if (value.isNull() || !value.isValid())
        return QStyledItemDelegate::displayText(value, locale);
    return isTrue(value) ? m_trueText : m_falseText;
}

void TBoolTextDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    const QVariant value = index.data(Qt::DisplayRole);
    if (value.isNull() || !value.isValid())
        return;
    const QIcon& icon = isTrue(value) ? m_trueIcon : m_falseIcon;
    // With no icon set for that value, no decoration is added.
    if (!icon.isNull()) {
        option->icon = icon;
        option->features |= QStyleOptionViewItem::HasDecoration;
    }
}

void ShowBooleanColumn(TGridView* grid, const QString& field, TBoolTextDelegate* delegate)
{
    delegate->setParent(grid);
    QPointer<TBoolTextDelegate> guarded(delegate);
    // The guard makes `apply` do nothing once the delegate is gone.
    auto apply = [grid, field, guarded] {
        if (!guarded)
            return;
        QTableView* view = grid->tableView();
        // After a reload the field may sit in another column, so the delegate is first removed
        // from any column that still has it.
        for (int column = 0; column < (view->model() ? view->model()->columnCount() : 0); ++column) {
            if (view->itemDelegateForColumn(column) == guarded)
                view->setItemDelegateForColumn(column, nullptr);
        }
        const int column = grid->columnOf(field);
        // A field missing from the grid leaves the delegate unattached until a later reload brings
        // it back.
        if (column >= 0)
            view->setItemDelegateForColumn(column, guarded);
    };
    // With the delegate as context, the connection ends when the delegate is destroyed.
    QObject::connect(grid, &TGridView::dataChanged, delegate, apply);
    apply();
}

TBoolTextDelegate* SexDelegate(QObject* parent)
{
    auto* delegate = new TBoolTextDelegate(QStringLiteral("男"), QStringLiteral("女"), parent);
    delegate->setIcons(dotIcon(QColor(0x3b, 0x7d, 0xd8)), dotIcon(QColor(0xe0, 0x5a, 0x8a)));
    return delegate;
}
