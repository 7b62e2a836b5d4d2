/*
 * Sets the shelf position of copies by barcode ranges, entered as the rows of a table. The table
 * keeps one empty row at its end, and adds a new one as soon as the last row gets text.
 * UpdatePositions sends each non-empty row to UpdateShelfPositions, writes the count that call
 * returns into the row's fourth column, and shows the sum in the footer. SetRow fills rows from
 * code.
 */
#include "catalogue/books/BookPosSetupFrm.h"

#include "catalogue/BookService.h"
#include "foundation/DataModule.h"
#include "foundation/Messages.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The three text columns take at most 40 characters, as the copy columns do.
class LimitedTextDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Only line-edit editors get the limit; any other editor is returned unchanged.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto* line = qobject_cast<QLineEdit*>(editor))
            line->setMaxLength(40);
        return editor;
    }
};

QString cellText(const QTableWidget* table, int row, int column)
{
    // A cell that never got an item reads as empty text.
    const QTableWidgetItem* item = table->item(row, column);
    return item ? item->text() : QString();
}

} // namespace

TBookPosSetupForm::TBookPosSetupForm(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("书刊架位设置"));
    Table = new QTableWidget(1, 4, this);
    Table->setHorizontalHeaderLabels({QStringLiteral("条码起始号"), QStringLiteral("条码结束号"),
                                      QStringLiteral("书刊架位"), QStringLiteral("更新记录数量")});
    Table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    Table->setItemDelegate(new LimitedTextDelegate(Table));
    // Every cell of the first row gets an item, because SetRow and UpdatePositions write through
    // item() without checking for null.
    for (int column = 0; column < 4; ++column)
        Table->setItem(0, column, new QTableWidgetItem);
    FooterLabel = new QLabel(QStringLiteral("0"), this);
    FooterLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    UpdateButton = new QPushButton(QStringLiteral("更新(&U)"), this);

    auto* footer = new QHBoxLayout;
    footer->addWidget(new QLabel(QStringLiteral("合计："), this));
    footer->addWidget(FooterLabel, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(UpdateButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Table, 1);
    layout->addLayout(footer);
    layout->addLayout(buttons);
    resize(620, 360);

    // Any cell change checks the last row. Changes made under a signal blocker do not reach this
    // connection.
    connect(Table, &QTableWidget::itemChanged, this, [this](QTableWidgetItem*) { ensureEmptyLastRow(); });
    connect(UpdateButton, &QPushButton::clicked, this, &TBookPosSetupForm::UpdatePositions);
}

// Typing into the last row opens a new empty one below it, so rows are added by keyboard.
void TBookPosSetupForm::ensureEmptyLastRow()
{
    const int last = Table->rowCount() - 1;
    // Only the first three columns count. A count in the last column alone never opens a new row.
    if (last >= 0 && cellText(Table, last, BarCodeBegin).isEmpty() && cellText(Table, last, BarCodeEnd).isEmpty() &&
        cellText(Table, last, BookPos).isEmpty())
        return;
    // Blocking signals stops the new items from firing itemChanged and calling this method again.
    const QSignalBlocker blocker(Table);
    Table->insertRow(last + 1);
    for (int column = 0; column < 4; ++column)
        Table->setItem(last + 1, column, new QTableWidgetItem);
}

void TBookPosSetupForm::SetRow(int row, const QString& begin, const QString& end, const QString& position)
{
    while (Table->rowCount() <= row)
        ensureEmptyLastRow();
    // These writes are not blocked, so itemChanged fires and opens the next empty row.
    Table->item(row, BarCodeBegin)->setText(begin);
    Table->item(row, BarCodeEnd)->setText(end);
    Table->item(row, BookPos)->setText(position);
}

void TBookPosSetupForm::UpdatePositions()
{
    // The cell being edited counts as entered.
    if (QWidget* editor = Table->focusWidget(); editor && editor != Table)
        Table->setFocus();
    Table->setCurrentItem(nullptr);
    qint64 sum = 0;
    bool any = false;
    for (int row = 0; row < Table->rowCount(); ++row) {
        const QString begin = cellText(Table, row, BarCodeBegin).trimmed();
        const QString end = cellText(Table, row, BarCodeEnd).trimmed();
        // The empty row kept for typing is not a range.
        if (begin.isEmpty() && end.isEmpty())
            continue;
        any = true;
        // Begin and end are trimmed, but the position is passed as typed. A row with only one
        // bound still runs the update.
        const int count = UpdateShelfPositions(SharedConnection(), begin, end, cellText(Table, row, BookPos));
        // The count is written under a blocker, so it does not count as typing into the last row.
        const QSignalBlocker blocker(Table);
        Table->item(row, UpdateCount)->setText(QString::number(count));
        sum += count;
    }
    // With no range at all, the footer keeps its old value and no message is shown.
    if (!any)
        return;
    FooterLabel->setText(QString::number(sum));
    ShowInfo(QStringLiteral("更新完成！"));
}
