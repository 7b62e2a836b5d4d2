/*
 * Walks every visible child of a shown window and compares each caption-bearing widget's current
 * width with the width its text needs, collecting one line per shortfall. The window title is
 * measured with CaptionWidth, while labels, buttons, group boxes and combo boxes are measured with
 * Qt's size hints. Table headers and tab captions are measured per column or per tab. describe
 * formats each line, shown filters out hidden or zero-width widgets, and checkTable serves both
 * plain tables and a combo box's open table drop-down.
 */
#include "CaptionCheck.h"

#include "foundation/UtilsApp.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QStyle>
#include <QTabBar>
#include <QTableView>
#include <QWidget>

namespace {

QString describe(const QWidget* widget, const QString& text, int has, int needs)
{
    // Newlines are flattened so each finding stays on one output line.
    QString shown = text;
    shown.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return QStringLiteral("%1 '%2': %3 < %4")
        .arg(QString::fromLatin1(widget->metaObject()->className()), shown)
        .arg(has)
        .arg(needs);
}

bool shown(const QWidget* widget, const QWidget* window)
{
    // isVisibleTo also rejects widgets inside a hidden parent such as a tab page that is not
    // current.
    return widget->isVisible() && widget->isVisibleTo(window) && widget->width() > 0;
}

// The columns of a table view need their header captions; with `available` (a drop-down's
// width) they must also fit side by side.
void checkTable(const QTableView* view, const QString& owner, int available, QStringList& found)
{
    const QHeaderView* header = view->horizontalHeader();
    if (!header || header->isHidden() || !view->model())
        return;
    int total = 0;
    for (int column = 0; column < header->count(); ++column) {
        if (header->isSectionHidden(column))
            continue;
        const int needed = header->sectionSizeHint(column);
        const QString caption = view->model()->headerData(column, Qt::Horizontal).toString();
        // A stretched last column takes whatever width the view has left, so its own width is not
        // judged when a drop-down width is given.
        const bool stretched = header->stretchLastSection() && column == header->count() - 1;
        if (header->sectionSize(column) < needed && !(stretched && available > 0))
            found << describe(header, owner + caption, header->sectionSize(column), needed);
        // Sums what the columns need side by side; e.g. widths 80 and 120 with hints 100 and 90
        // give 100 + 120 = 220.
        total += stretched ? needed : qMax(header->sectionSize(column), needed);
    }
    if (available > 0) {
        // Usable width excludes both frame edges and a vertical scroll bar; e.g. 300 − 2×1 − 15 =
        // 283, so a total of 290 is reported.
        const int inner = available - 2 * view->frameWidth() - view->verticalScrollBar()->sizeHint().width();
        if (total > inner)
            found << describe(view, owner + QStringLiteral("(所有列)"), inner, total);
    }
}

} // namespace

QStringList ClippedCaptions(QWidget* window)
{
    QStringList found;
    if (!window->windowTitle().isEmpty() && window->width() < CaptionWidth(window->windowTitle()))
        found << describe(window, window->windowTitle(), window->width(), CaptionWidth(window->windowTitle()));

    QList<QWidget*> widgets = window->findChildren<QWidget*>();
    for (QWidget* widget : widgets) {
        if (!shown(widget, window))
            continue;
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            // Wrapping labels grow taller instead of being cut, and pixmap labels have no text to
            // clip.
            if (label->wordWrap() || label->text().isEmpty() || !label->pixmap().isNull())
                continue;
            const int needed = label->minimumSizeHint().width();
            if (label->width() < needed)
                found << describe(label, label->text(), label->width(), needed);
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            if (button->text().isEmpty())
                continue;
            const int needed = button->minimumSizeHint().width();
            if (button->width() < needed)
                found << describe(button, button->text(), button->width(), needed);
        } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
            if (group->title().isEmpty())
                continue;
            const int needed = group->minimumSizeHint().width();
            if (group->width() < needed)
                found << describe(group, group->title(), group->width(), needed);
        } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
            // The closed box shows its current item; its drop-down every item and column.
            const int needed = combo->sizeHint().width();
            // Editable boxes are skipped, and an empty box shows no item.
            if (!combo->isEditable() && combo->width() < needed && combo->count() > 0)
                found << describe(combo, combo->currentText(), combo->width(), needed);
            if (auto* table = qobject_cast<QTableView*>(combo->view()); table && table->isVisible())
                checkTable(table, QStringLiteral("下拉列表 "), table->width(), found);
        } else if (auto* table = qobject_cast<QTableView*>(widget)) {
            // A table whose parent's parent is a combo box is that combo's drop-down; it is
            // checked only from the combo branch, with the drop-down's width.
            if (!qobject_cast<QComboBox*>(table->parentWidget() ? table->parentWidget()->parentWidget() : nullptr))
                checkTable(table, QString(), -1, found);
        } else if (auto* tabs = qobject_cast<QTabBar*>(widget)) {
            for (int tab = 0; tab < tabs->count(); ++tab) {
                QString text = tabs->tabText(tab);
                // Ampersands mark shortcut letters and are not drawn, so they must not count
                // towards the width.
                text.remove(QLatin1Char('&'));
                const int needed = tabs->fontMetrics().horizontalAdvance(text) +
                    tabs->style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, tabs);
                // Hidden tabs keep their index but are not drawn, so their rectangles are skipped.
                if (tabs->isTabVisible(tab) && tabs->tabRect(tab).width() < needed)
                    found << describe(tabs, tabs->tabText(tab), tabs->tabRect(tab).width(), needed);
            }
        }
    }
    return found;
}
