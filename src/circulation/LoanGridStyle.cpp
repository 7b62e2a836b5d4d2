/*
 * Maps a loan's overdue days to one of three levels and a 0/nonzero sex value to 男/女, and puts
 * both on a loan grid through two column delegates. DecorateLoanGrid creates each delegate once,
 * parented to the grid. It binds them by column name to Sex and ExceedDays, and binds them again
 * each time the grid emits dataChanged, so the icons and texts follow the columns when the query
 * changes.
 */
#include "circulation/LoanGridStyle.h"

#include "shell/GridView.h"

#include <QApplication>
#include <QPointer>
#include <QStyle>
#include <QStyledItemDelegate>

TExceedLevel ExceedLevel(int exceedDays)
{
    // Limits are inclusive: 45 days gives elSerious, 5 gives elWarning, and 0 or a negative count
    // gives elNone.
    if (exceedDays >= 30)
        return TExceedLevel::elSerious;
    if (exceedDays >= 1)
        return TExceedLevel::elWarning;
    return TExceedLevel::elNone;
}

QString SexText(const QVariant& value)
{
    // An empty string counts as no value; otherwise toInt() would give 0 and a blank cell would
    // read 女.
    if (!value.isValid() || value.isNull() || value.toString().isEmpty())
        return {};
    return value.toInt() != 0 ? QStringLiteral("男") : QStringLiteral("女");
}

namespace {

class SexDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QString displayText(const QVariant& value, const QLocale& locale) const override
    {
        const QString text = SexText(value);
        // With no sex text, the cell falls back to the default display of the value.
        return text.isEmpty() ? QStyledItemDelegate::displayText(value, locale) : text;
    }
};

class ExceedDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // A missing or NULL day count gets no icon; the cell's other options are left as the base
        // class set them.
        const QVariant value = index.data(Qt::EditRole);
        if (!value.isValid() || value.isNull())
            return;
        const TExceedLevel level = ExceedLevel(value.toInt());
        if (level == TExceedLevel::elNone)
            return;
        // Without a widget on the option, the application style supplies the icon.
        QStyle* style = option->widget ? option->widget->style() : QApplication::style();
        option->icon = style->standardIcon(level == TExceedLevel::elSerious ? QStyle::SP_MessageBoxCritical
                                                                            : QStyle::SP_MessageBoxWarning);
        option->features |= QStyleOptionViewItem::HasDecoration;
        option->decorationSize = QSize(16, 16);
    }
};

} // namespace

void DecorateLoanGrid(TGridView* grid)
{
    auto* sex = new SexDelegate(grid);
    auto* exceed = new ExceedDelegate(grid);
    auto apply = [grid, sex, exceed] {
        QTableView* view = grid->tableView();
        if (!view->model())
            return;
        // Removes only these two delegates from every column, so after a change they are not left
        // on columns that moved; other delegates stay in place.
        for (int c = 0; c < view->model()->columnCount(); ++c) {
            QAbstractItemDelegate* current = view->itemDelegateForColumn(c);
            if (current == sex || current == exceed)
                view->setItemDelegateForColumn(c, nullptr);
        }
        if (const int c = grid->columnOf(QStringLiteral("Sex")); c >= 0)
            view->setItemDelegateForColumn(c, sex);
        if (const int c = grid->columnOf(QStringLiteral("ExceedDays")); c >= 0)
            view->setItemDelegateForColumn(c, exceed);
    };
    // The grid is the context object, so the connection ends when the grid is destroyed.
    QObject::connect(grid, &TGridView::dataChanged, grid, apply);
    apply();
}
