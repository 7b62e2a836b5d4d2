/*
 * Provides the drop-down picker dialog and two entry points that run it. PickFromDropDown reopens
 * a DataSet and wraps it in a DataSetModel. PickRowFromDropDown first probes at most two rows of
 * the SQL and only then builds a PagedQueryModel. Both pass the built TDropDownForm to runPicker,
 * which uses the chooser from SetDropDownChooser when one is set and otherwise runs the dialog
 * modally; both accept only a returned row inside the model's range. The form hides columns whose
 * field definitions are not visible, sizes itself from the visible column widths, positions itself
 * through DropDownGeometry and makes the first row current once rows exist.
 */
#include "catalogue/DropDownFrm.h"

#include "foundation/DataModule.h"
#include "foundation/DataSet.h"
#include "foundation/DataSetModel.h"
#include "foundation/Database.h"
#include "foundation/Dialect.h"
#include "foundation/Messages.h"
#include "foundation/PagedQueryModel.h"
#include "foundation/SQLBuilder.h"
#include "foundation/UtilsDB.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScreen>
#include <QScrollBar>
#include <QSqlField>
#include <QSqlQuery>
#include <QTableView>
#include <QVBoxLayout>

namespace {

DropDownChooser& chooser()
{
    // Function-local static, so there is one chooser for the whole program; it stays empty until
    // SetDropDownChooser is called.
    static DropDownChooser instance;
    return instance;
}

// The popup's height is reserved for this many rows, however many the model holds.
constexpr int VisibleRows = 12;
// Bounds for the width computed in placeUnderAnchor; wider column sets scroll horizontally.
constexpr int MinWidth = 240;
constexpr int MaxWidth = 900;

int runPicker(TDropDownForm& form)
{
    // A non-empty std::function stands in for the user, and its result is returned unchecked; the
    // callers range-check it.
    if (chooser())
        return chooser()(form);
    form.exec();
    // After exec this is -1 unless choose() accepted a row.
    return form.chosenRow();
}

} // namespace

void SetDropDownChooser(DropDownChooser c)
{
    chooser() = std::move(c);
}

TDropDownForm::TDropDownForm(QAbstractItemModel* model, QWidget* anchor)
    : QDialog(anchor ? anchor->window() : nullptr, Qt::Popup | Qt::FramelessWindowHint)
    , FGrid(new QTableView(this))
    , m_anchor(anchor)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FGrid);
    FGrid->setModel(model);
    FGrid->horizontalHeader()->setStretchLastSection(true);
    FGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    FGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    FGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FGrid->setAlternatingRowColors(true);
    FGrid->verticalHeader()->hide();
    // Row height is the font height plus 6 pixels. placeUnderAnchor multiplies it by VisibleRows,
    // so it must be set before the first placement.
    FGrid->verticalHeader()->setDefaultSectionSize(FGrid->fontMetrics().height() + 6);
    FGrid->horizontalHeader()->setHighlightSections(false);
    // The filter runs before the grid handles its own key presses, so Enter on the grid reaches
    // choose() first.
    FGrid->installEventFilter(this);
    connect(FGrid, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            choose();
    });
    // The first row is current as soon as there is one (a paged list fills in later),
    // in a column the user sees.
    const auto selectFirst = [this] {
        QAbstractItemModel* rows = FGrid->model();
        if (FGrid->currentIndex().isValid() || !rows || rows->rowCount() == 0)
            return;
        int column = 0;
        // Skips hidden leading columns, but never past the last column. With four columns where 0
        // and 1 are hidden, column 2 becomes current.
        while (column < rows->columnCount() - 1 && FGrid->isColumnHidden(column))
            ++column;
        FGrid->setCurrentIndex(rows->index(0, column));
    };
    // A paged list learns its fields with its first page.
    connect(model, &QAbstractItemModel::modelReset, this, [this, selectFirst] {
        // Columns are hidden before sizing, because placeUnderAnchor counts only visible columns.
        hideUnlabelledColumns();
        placeUnderAnchor();
        selectFirst();
    });
    // Later rows, such as further pages, call selectFirst too; it returns at once when an index is
    // already current.
    connect(model, &QAbstractItemModel::rowsInserted, this, selectFirst);
    hideUnlabelledColumns();
    selectFirst();
    placeUnderAnchor();
    FGrid->setFocus();
    // A click elsewhere closes the popup; so does the program losing the activation.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        // Losing application activation closes a visible popup without a choice.
        if (state != Qt::ApplicationActive && isVisible())
            reject();
    });
}

void TDropDownForm::hideUnlabelledColumns()
{
    // Keys and other columns without a label are not for the user, as in the lists.
    QList<DataFieldDef> fields;
    // Only these two model types supply field definitions; with any other model, or an empty list,
    // no column is hidden. Field c is taken to be column c.
    if (auto* paged = qobject_cast<PagedQueryModel*>(FGrid->model()))
        fields = paged->fields();
    else if (auto* rows = qobject_cast<DataSetModel*>(FGrid->model()); rows && rows->dataSet())
        fields = rows->dataSet()->fieldDefs();
    for (int c = 0; c < fields.size(); ++c)
        FGrid->setColumnHidden(c, !fields[c].visible);
}

QAbstractItemModel* TDropDownForm::model() const
{
    return FGrid->model();
}

void TDropDownForm::placeUnderAnchor()
{
    QAbstractItemModel* rows = FGrid->model();
    // Columns are fitted to their contents, then each visible column counts at most 300 pixels.
    // Widths 120, 450 and 80 give 500, plus twice the frame and the vertical scroll bar.
    FGrid->resizeColumnsToContents();
    int columns = 0;
    for (int c = 0; c < (rows ? rows->columnCount() : 0); ++c)
        if (!FGrid->isColumnHidden(c))
            columns += qMin(FGrid->columnWidth(c), 300);
    int width = FGrid->frameWidth() * 2 + FGrid->verticalScrollBar()->sizeHint().width() + columns;
    int height = FGrid->frameWidth() * 2 + FGrid->horizontalHeader()->sizeHint().height() +
        VisibleRows * FGrid->verticalHeader()->defaultSectionSize();
    // Room for the horizontal scroll bar only when the columns cannot all be shown.
    if (width > MaxWidth)
        height += FGrid->horizontalScrollBar()->sizeHint().height();
    QRect anchorRect(0, 0, 0, 0);
    // Falls back to a 1024 by 768 area when there is no primary screen.
    QRect work = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                  : QRect(0, 0, 1024, 768);
    // Without an anchor the anchor rectangle stays at the origin with no size, so the popup starts
    // at y = 1 of the work area's coordinates.
    if (m_anchor) {
        anchorRect = QRect(m_anchor->mapToGlobal(QPoint(0, 0)), m_anchor->size());
        if (QScreen* screen = m_anchor->screen())
            work = screen->availableGeometry();
    }
    // The width is clamped to 240 to 900 pixels; the height is not clamped here.
    setGeometry(DropDownGeometry(anchorRect, QSize(qBound(MinWidth, width, MaxWidth), height), work));
}

QRect DropDownGeometry(const QRect& anchor, const QSize& size, const QRect& workArea)
{
    // Example: work area (0,0,1920,1040), anchor (1800,900,100,20) and size 400x300. The left edge
    // moves to 1520 so the popup fits. Below there are 120 pixels and above 900, so top becomes
    // 600. The result is (1518,600,400,300).
    const int workRight = workArea.x() + workArea.width();
    const int workBottom = workArea.y() + workArea.height();
    const int anchorBottom = anchor.y() + anchor.height();
    int left = anchor.x();
    int top = anchorBottom + 1;
    int width = qMin(size.width(), workArea.width());
    int height = size.height();
    // Pulled left so the right edge stays in the work area, then never left of the area's left
    // edge.
    if (left + width > workRight)
        left = workRight - width;
    left = qMax(left, workArea.x());
    // Flips above only when it does not fit below and the room above the anchor is larger than the
    // room below it.
    if (top + height > workBottom && anchor.y() - workArea.y() > workBottom - anchorBottom)
        top = anchor.y() - height;
    // Any part above the work area is cut off, shortening the height.
    if (top < workArea.y()) {
        height -= workArea.y() - top;
        top = workArea.y();
    }
    if (top + height > workBottom)
        height = workBottom - top;
    // The height is never negative; only the x position is shifted by 2 after clamping.
    return QRect(left - 2, top, width, qMax(height, 0));
}

bool TDropDownForm::choose()
{
    const QModelIndex current = FGrid->currentIndex();
    // Requires rows and a valid current index; otherwise the dialog stays open and m_chosen is
    // unchanged.
    if (!FGrid->model() || FGrid->model()->rowCount() == 0 || !current.isValid())
        return false;
    m_chosen = current.row();
    accept();
    return true;
}

void TDropDownForm::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        choose();
        return; // without rows Enter does nothing, and does not close either
    }
    QDialog::keyPressEvent(event); // Escape rejects
}

bool TDropDownForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == FGrid && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            choose();
            // Returning true consumes Enter so neither the grid nor the dialog handles it again.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

bool PickFromDropDown(QWidget* anchor, DataSet& query, bool takeSingle, const QString& notFound)
{
    // The query is run again before counting, so the count and the rows reflect the current data.
    ReopenQuery(query);
    if (query.recordCount() == 0) {
        ShowWarning(notFound.isEmpty() ? NothingFoundText : notFound);
        return false;
    }
    // With a single row and takeSingle, the query's current row is whatever ReopenQuery left.
    if (takeSingle && query.recordCount() == 1)
        return true;
    // Both are stack objects; the form is declared after the model, so it is destroyed before the
    // model it shows.
    DataSetModel model(&query);
    TDropDownForm form(&model, anchor);
    const int row = runPicker(form);
    // -1 from a cancelled dialog or a chooser, or any row outside the data set, means no choice.
    if (row < 0 || row >= query.recordCount())
        return false;
    query.moveTo(row);
    return true;
}

std::optional<QSqlRecord> PickRowFromDropDown(QWidget* anchor, const QString& sql, const QString& key, bool takeSingle,
                                              const QString& notFound)
{
    Database& database = DataModule().CodexaConn();
    {
        // Two rows at most tell whether there is any and whether the answer is a single
        // one, in any order: without the list's order a big list is not sorted to learn it.
        QSqlQuery probe = database.exec(database.dialect().limit(TSQLBuilder::OrderBy(sql, {}), 2));
        // No row at all: a warning is shown and no picker is built.
        if (!probe.next()) {
            ShowWarning(notFound.isEmpty() ? NothingFoundText : notFound);
            return std::nullopt;
        }
        const QSqlRecord first = probe.record();
        // A single row with takeSingle is returned straight from the probe, without a window.
        if (takeSingle && !probe.next())
            return first;
    }
    // The probe's braces have already closed, so its query is gone before the paged model reads on
    // the same connection.
    PagedQueryModel model;
    model.setConnection(&database);
    model.setQuery(sql, key);
    TDropDownForm form(&model, anchor);
    const int row = runPicker(form);
    // rowCount counts the rows fetched so far, which bounds any row the user could have chosen.
    if (row < 0 || row >= model.rowCount())
        return std::nullopt;
    QSqlRecord record;
    const QList<DataFieldDef>& fields = model.fields();
    // The record is rebuilt from the model's field definitions in column order, with the values
    // read from the chosen row.
    for (int c = 0; c < fields.size(); ++c) {
        QSqlField field(fields[c].name);
        field.setValue(model.valueNow(row, c));
        record.append(field);
    }
    return record;
}
