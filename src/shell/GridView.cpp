/*
 * Shows a list in a table, in one of two modes. With a data set, DataSetModel feeds a SortProxy,
 * and sorting, filtering, value lists and footer sums are all worked out locally. With a grid
 * query, a PagedQueryModel reads the rows; each sort or filter rewrites the SQL, checks it and
 * reopens it, and value lists and sums run as queries on a worker thread with its own connection.
 * The two modes exclude each other: setDataSet drops the paged model, and setGridQuery drops the
 * data set. Every reload ends in modelReset, which reapplies column visibility, caption widths,
 * boolean texts, the current row, the count and the footer.
 */
#include "shell/GridView.h"

#include "foundation/DataSet.h"
#include "foundation/DataSetModel.h"
#include "foundation/Database.h"
#include "foundation/Messages.h"
#include "foundation/PagedQueryModel.h"
#include "foundation/SQLBuilder.h"
#include "shell/BoolTextDelegate.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QStyleOptionButton>
#include <QStyleOptionHeader>
#include <QThread>
#include <QToolTip>
#include <QVBoxLayout>

using namespace GridService;

// The footer row: one value under each summed column, following the header's geometry.
class TGridFooter : public QWidget
{
public:
    // Parented to the grid, so the grid's vertical layout puts it under the table. It stays hidden
    // until setFooter gives it fields, and its height matches the table's default row height.
    explicit TGridFooter(TGridView* grid)
        : QWidget(grid)
        , m_grid(grid)
    {
        setFixedHeight(fontMetrics().height() + 8);
        setVisible(false);
    }

protected:
    // Each summed column gets a cell at the column's current viewport position. The grid repaints
    // the footer on section resize, section move and horizontal scroll, so the cells follow the
    // header. Fields with no column and hidden columns are skipped.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), palette().window());
        painter.setPen(palette().mid().color());
        painter.drawLine(rect().topLeft(), rect().topRight());
        painter.setPen(palette().windowText().color());
        QTableView* view = m_grid->tableView();
        // sectionViewportPosition is measured from the header viewport, which starts after the
        // frame and the row indicator. With a 1 px frame and a 40 px indicator, a column at
        // viewport x 0 is drawn at x 41 of the footer.
        const int offset = view->frameWidth() +
            (view->verticalHeader()->isVisible() ? view->verticalHeader()->width() : 0);
        for (const QString& field : m_grid->footerFields()) {
            const int column = m_grid->columnOf(field);
            if (column < 0 || view->isColumnHidden(column))
                continue;
            const QRect cell(offset + view->horizontalHeader()->sectionViewportPosition(column), 0,
                             view->columnWidth(column), height());
            // 4 px padding on each side, right-aligned as numbers usually are.
            painter.drawText(cell.adjusted(4, 0, -4, 0), Qt::AlignRight | Qt::AlignVCenter, m_grid->footerText(field));
        }
    }

private:
    TGridView* m_grid;
};

namespace {

// A row indicator that shows a check box per row, checked when the row is selected.
class CheckHeader : public QHeaderView
{
public:
    // Only paints the selection state of each row; the rows themselves are selected by the view's
    // own handling of header clicks.
    explicit CheckHeader(QTableView* view)
        : QHeaderView(Qt::Vertical, view)
        , m_table(view)
    { }

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override
    {
        QStyleOptionHeader header;
        initStyleOption(&header);
        header.rect = rect;
        header.section = logicalIndex;
        style()->drawControl(QStyle::CE_HeaderSection, &header, painter, this);
        QStyleOptionButton option;
        option.initFrom(this);
        const int size = style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, this);
        option.rect = QRect(rect.center().x() - size / 2, rect.center().y() - size / 2, size, size);
        // The selection model can be missing before a model is set; in that case every box is
        // drawn unchecked.
        const bool selected = m_table->selectionModel() && m_table->selectionModel()->isRowSelected(logicalIndex, {});
        option.state = QStyle::State_Enabled | (selected ? QStyle::State_On : QStyle::State_Off);
        style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, painter, this);
    }
    QSize sectionSizeFromContents(int logicalIndex) const override
    {
        QSize size = QHeaderView::sectionSizeFromContents(logicalIndex);
        // The width depends only on the style's check box size plus 12 px padding, not on the row
        // number text.
        size.setWidth(style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, this) + 12);
        return size;
    }

private:
    QTableView* m_table;
};

// The row indicator: the row numbers, with a mark on the current row (the row the actions
// on "the current row" take), whether or not it is selected.
class RowIndicator : public QHeaderView
{
public:
    // Marks the current row with a small triangle on the left of the number.
    explicit RowIndicator(QTableView* view)
        : QHeaderView(Qt::Vertical, view)
        , m_table(view)
    {
        setSectionsClickable(true);
        setHighlightSections(true);
        setDefaultAlignment(Qt::AlignRight | Qt::AlignVCenter); // the mark goes on the left
    }

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override
    {
        // save/restore keeps the base painter state from leaking into the mark drawn next.
        painter->save();
        QHeaderView::paintSection(painter, rect, logicalIndex);
        painter->restore();
        if (m_table->currentIndex().isValid() && m_table->currentIndex().row() == logicalIndex) {
            // The triangle is at most 8 px high and shrinks on short rows: a 12 px row gives h =
            // 6. It starts 3 px from the left and points right, h/2 wide.
            const int h = qMin(rect.height() - 6, 8);
            const QPoint tip(rect.left() + 3 + h / 2, rect.center().y());
            const QPolygon mark(
                {QPoint(rect.left() + 3, tip.y() - h / 2), tip, QPoint(rect.left() + 3, tip.y() + h / 2)});
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setPen(Qt::NoPen);
            painter->setBrush(palette().color(QPalette::Text));
            painter->drawPolygon(mark);
            painter->restore();
        }
    }
    QSize sectionSizeFromContents(int logicalIndex) const override
    {
        QSize size = QHeaderView::sectionSizeFromContents(logicalIndex);
        // 12 extra pixels leave room for the mark left of the right-aligned number.
        size.setWidth(size.width() + 12);
        return size;
    }
    // The current row can change without any change in selection, so the whole indicator is
    // repainted to move the mark from the old row to the new one.
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override
    {
        QHeaderView::currentChanged(current, previous);
        viewport()->update();
    }

private:
    QTableView* m_table;
};

// Column headers that show every sorted column with its place in the order and direction,
// and mark the columns the grid's own filter restricts.
class MarkedHeader : public QHeaderView
{
public:
    // `mark` maps a logical column to the text drawn at the right of its section; an empty text
    // draws nothing.
    MarkedHeader(QWidget* parent, std::function<QString(int)> mark)
        : QHeaderView(Qt::Horizontal, parent)
        , m_mark(std::move(mark))
    { }

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override
    {
        painter->save();
        QHeaderView::paintSection(painter, rect, logicalIndex);
        painter->restore();
        const QString mark = m_mark(logicalIndex);
        if (mark.isEmpty())
            return;
        painter->save();
        painter->setPen(palette().color(QPalette::Highlight));
        // Drawn over the finished base section, in the highlight colour, 4 px from the right edge.
        painter->drawText(rect.adjusted(2, 0, -4, 0), Qt::AlignRight | Qt::AlignVCenter, mark);
        painter->restore();
    }

private:
    std::function<QString(int)> m_mark;
};

// Normal mode: the grid's multi-column order on fetched rows, and editing in place through
// the data set (edit, assign, post) so that its record rules run.
class SortProxy : public QSortFilterProxyModel
{
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    // In order of precedence: the first column decides, and the later ones only break ties.
    QList<std::pair<int, bool>> columns; // column, descending
    DataSet* dataSet = nullptr;
    bool editable = false;

    // A cell is editable only if the proxy is marked editable, the data set is not read-only, the
    // column is one of the data set's fields, and that field is posted and not read-only.
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        Qt::ItemFlags flags = QSortFilterProxyModel::flags(index);
        if (editable && dataSet && !dataSet->isReadOnly() && index.isValid() &&
            index.column() < dataSet->fieldCount()) {
            const DataFieldDef& def = dataSet->fieldDefs()[index.column()];
            if (def.posted && !def.readOnly)
                flags |= Qt::ItemIsEditable;
        }
        return flags;
    }
    // Writes through the data set rather than the source model. It moves to the source row (sorted
    // proxy rows differ from data set rows), then edits, assigns and posts. Any exception cancels
    // the edit, so the data set doesn't stay in edit state, and is then rethrown to the caller.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        // Checks flags again, so a value can't reach a cell that isn't editable.
        if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable))
            return false;
        dataSet->moveTo(mapToSource(index).row());
        dataSet->edit();
        try {
            dataSet->field(index.column()).setValue(value);
            dataSet->post();
        } catch (...) {
            dataSet->cancel();
            throw;
        }
        return true;
    }

    // sort(-1) restores the source order. Otherwise sort(0, Ascending) only switches sorting on:
    // lessThan ignores the sort column and uses `columns`. Ascending is needed so that the view
    // does not reverse the directions lessThan already applies.
    void resort()
    {
        invalidate();
        if (columns.isEmpty())
            sort(-1);
        else
            sort(0, Qt::AscendingOrder);
    }

protected:
    // Compares the EditRole values column by column. The first pair that is less or greater
    // decides, and a descending column flips the answer; equivalent or unordered pairs move on to
    // the next column. Full ties keep source row order. For example, with columns {(2, asc), (0,
    // desc)}, rows that are equal in column 2 come in descending order of column 0.
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override
    {
        for (const auto& [column, descending] : columns) {
            const QVariant a = sourceModel()->index(left.row(), column).data(Qt::EditRole);
            const QVariant b = sourceModel()->index(right.row(), column).data(Qt::EditRole);
            const QPartialOrdering order = QVariant::compare(a, b);
            if (order == QPartialOrdering::Less)
                return !descending;
            if (order == QPartialOrdering::Greater)
                return descending;
        }
        return left.row() < right.row();
    }
};

// Date-times at midnight show as the date alone (yyyy-MM-dd); other date-times add HH:mm:ss.
// Everything else uses QVariant's text. The normal-mode contains filter and the copied text both
// use this.
QString cellText(const QVariant& value)
{
    if (value.typeId() == QMetaType::QDateTime) {
        const QDateTime dateTime = value.toDateTime();
        return dateTime.time() == QTime(0, 0) ? dateTime.date().toString(Qt::ISODate)
                                              : dateTime.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    return value.toString();
}

} // namespace

// The table starts without edit triggers until setReadOnly runs. Event filters watch three
// objects: the view for keys, its viewport for tooltips, and the header viewport for the modifiers
// held on a press.
TGridView::TGridView(QWidget* parent)
    : QWidget(parent)
    , m_view(new QTableView(this))
    , m_footer(new TGridFooter(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_view);
    layout->addWidget(m_footer);

    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setAlternatingRowColors(true);
    m_view->setWordWrap(false);
    m_view->setVerticalHeader(new RowIndicator(m_view));
    m_view->verticalHeader()->setDefaultSectionSize(m_view->fontMetrics().height() + 8);
    // Each sorted column shows an arrow, with its place in the order added only when more than one
    // column is sorted. With m_sort {Author asc, Year desc}, Author shows ▲1 and Year shows ▼2. A
    // column with a grid filter gets the filter mark appended after the arrow.
    m_view->setHorizontalHeader(new MarkedHeader(m_view, [this](int column) {
        const QList<DataFieldDef> defs = fields();
        if (column < 0 || column >= defs.size())
            return QString();
        QString mark;
        for (int i = 0; i < m_sort.size(); ++i) {
            if (m_sort[i].field.compare(defs[column].name, Qt::CaseInsensitive) == 0)
                mark = (m_sort[i].descending ? QStringLiteral("▼") : QStringLiteral("▲")) +
                    (m_sort.size() > 1 ? QString::number(i + 1) : QString());
        }
        for (const ColumnFilter& filter : m_filters)
            if (filter.field.compare(defs[column].name, Qt::CaseInsensitive) == 0)
                mark += QStringLiteral(" 筛");
        return mark;
    }));
    m_view->horizontalHeader()->setSectionsClickable(true);
    m_view->horizontalHeader()->setSectionsMovable(true);
    // A right-click on a header opens the value-list filter for the column under the cursor.
    // Outside any section logicalIndexAt gives -1, which the popup ignores.
    m_view->horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    m_view->installEventFilter(this);
    m_view->viewport()->installEventFilter(this);
    m_view->horizontalHeader()->viewport()->installEventFilter(this);

    connect(m_view->horizontalHeader(), &QHeaderView::sectionClicked, this, &TGridView::headerClicked);
    connect(m_view->horizontalHeader(), &QHeaderView::customContextMenuRequested, this,
            [this](const QPoint& pos) { showValueListPopup(m_view->horizontalHeader()->logicalIndexAt(pos)); });
    connect(m_view, &QAbstractItemView::doubleClicked, this, [this] { emit activated(); });
    // The footer cells follow the header geometry, so any resize, move or scroll repaints them.
    auto repaintFooter = [this] { m_footer->update(); };
    connect(m_view->horizontalHeader(), &QHeaderView::sectionResized, this, repaintFooter);
    connect(m_view->horizontalHeader(), &QHeaderView::sectionMoved, this, repaintFooter);
    connect(m_view->horizontalScrollBar(), &QScrollBar::valueChanged, this, repaintFooter);
}

TGridView::~TGridView()
{
    // quit stops the worker's event loop, and wait blocks until a task that is running returns.
    // Closing the grid can therefore wait on a query. Answers still queued for this grid are
    // dropped by their QPointer guard.
    if (m_workerThread) {
        m_workerThread->quit();
        m_workerThread->wait();
        delete m_workerThread;
    }
}

// Switches to normal mode. The first call creates the data set model and the proxy; later calls
// only point the model at the new data set.
void TGridView::setDataSet(DataSet* dataSet)
{
    delete m_paged;
    m_paged = nullptr;
    m_dataSet = dataSet;
    if (!m_dataModel) {
        m_dataModel = new DataSetModel(dataSet, this);
        m_proxy = new SortProxy(this);
        m_proxy->setSourceModel(m_dataModel);
        connect(m_dataModel, &QAbstractItemModel::modelReset, this, &TGridView::modelReset);
        connect(m_dataModel, &QAbstractItemModel::rowsRemoved, this, [this] { emit countChanged(rowCount()); });
        connect(m_dataModel, &QAbstractItemModel::rowsInserted, this, [this] { emit countChanged(rowCount()); });
    } else {
        m_dataModel->setDataSet(dataSet);
    }
    // Editability is copied from m_readOnly here as well, because setReadOnly may have run before
    // the proxy existed.
    static_cast<SortProxy*>(m_proxy)->dataSet = dataSet;
    static_cast<SortProxy*>(m_proxy)->editable = !m_readOnly;
    m_view->setModel(m_proxy);
    // Edit actions work on the data set's current record: it follows the grid's current row.
    connect(m_view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (m_dataSet && current.isValid() && m_dataSet->isActive() && !m_dataSet->isEditing())
                    m_dataSet->moveTo(m_proxy->mapToSource(current).row());
            });
    // Called directly, so widths, delegates, count and footer are set up even if the model emits
    // no reset.
    modelReset();
}

// Switches to grid mode. The first call creates the paged model and drops the data set; later
// calls only change the connection and the query. The connection string is kept so the worker can
// open its own connection.
void TGridView::setGridQuery(Database& database, const QString& sql, const QString& key)
{
    m_database = &database;
    m_connectionString = database.connectionString();
    m_key = key;
    if (!m_paged) {
        m_dataSet = nullptr;
        m_paged = new PagedQueryModel(this);
        connect(m_paged, &PagedQueryModel::opened, this, &TGridView::modelReset);
        // The count may arrive after `opened`, so it is forwarded on its own; modelReset emits a
        // count only once it is known.
        connect(m_paged, &PagedQueryModel::countReady, this, [this](qint64 count) { emit countChanged(count); });
        connect(m_paged, &PagedQueryModel::readFailed, this, &TGridView::queryFailed);
        m_view->setModel(m_paged);
    }
    m_paged->setConnection(&database);
    // Set before setQuery, so that the count for this query already uses the rewrite.
    m_paged->setCountRewrite(m_countRewrite);
    m_paged->setQuery(sql, key);
}

void TGridView::setCountRewrite(PagedQueryModel::CountRewrite rewrite)
{
    m_countRewrite = std::move(rewrite);
    if (m_paged)
        m_paged->setCountRewrite(m_countRewrite);
}

// Empty in normal mode.
QString TGridView::gridSql() const
{
    return m_paged ? m_paged->query() : QString();
}

// The new SQL is checked on the grid's connection first. If the engine refuses it, the error is
// shown, the open query stays, and false tells the caller to put back its sort or filter state.
// Otherwise the selection is cleared, because its row numbers would point at rows of the new
// result.
bool TGridView::reopenGridQuery(const QString& sql)
{
    if (!m_paged)
        return false;
    try {
        CheckQuery(*m_database, sql);
    } catch (const AppError& error) {
        ShowError(error.message());
        return false;
    }
    clearSelection();
    m_paged->setQuery(sql, m_key);
    return true;
}

void TGridView::setReadOnly(bool readOnly)
{
    // Grid mode is always read-only. When writable, double-click and the edit key start editing (a
    // double-click also emits activated).
    m_readOnly = readOnly || isGridMode();
    if (m_proxy)
        static_cast<SortProxy*>(m_proxy)->editable = !m_readOnly;
    m_view->setEditTriggers(m_readOnly ? QAbstractItemView::NoEditTriggers
                                       : QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
}

// Gives source rows: data set rows in normal mode (mapped back through the proxy), paged rows in
// grid mode. They come in ascending order, whatever order the user selected them in.
QList<int> TGridView::selectedRows() const
{
    QList<int> rows;
    if (!m_view->selectionModel())
        return rows;
    const QModelIndexList selected = m_view->selectionModel()->selectedRows();
    for (const QModelIndex& index : selected)
        rows.append(m_proxy && !isGridMode() ? m_proxy->mapToSource(index).row() : index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

int TGridView::rowCount() const
{
    if (m_paged)
        return m_paged->rowCount();
    return m_dataModel ? m_dataModel->rowCount() : 0;
}

// The key is column 0 in both modes; `row` is a source row as returned by selectedRows.
QVariant TGridView::keyAt(int row) const
{
    if (m_paged) {
        // A row selected by a range may lie on a page not read yet.
        return m_paged->isRowLoaded(row) ? m_paged->value(row, 0) : m_paged->valueNow(row, 0);
    }
    return m_dataSet ? m_dataSet->value(row, 0) : QVariant();
}

void TGridView::clearSelection()
{
    if (m_view->selectionModel())
        m_view->selectionModel()->clearSelection();
}

// A source row, or -1 when the view has no current index.
int TGridView::currentRow() const
{
    const QModelIndex current = m_view->currentIndex();
    if (!current.isValid())
        return -1;
    return m_proxy && !isGridMode() ? m_proxy->mapToSource(current).row() : current.row();
}

// Takes a source row and ignores rows out of range. The row becomes current and the only
// selection, and is scrolled into view.
void TGridView::setCurrentRow(int row)
{
    QAbstractItemModel* model = m_view->model();
    if (!model || row < 0 || row >= rowCount())
        return;
    const QModelIndex index = (m_proxy && !isGridMode()) ? m_proxy->mapFromSource(m_dataModel->index(row, 0))
                                                         : model->index(row, 0);
    m_view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_view->scrollTo(index);
}

// Takes source rows. Each one is selected across all columns, and the result replaces the previous
// selection.
void TGridView::selectRows(const QList<int>& rows)
{
    QItemSelection selection;
    QAbstractItemModel* model = m_view->model();
    if (!model)
        return;
    for (int row : rows) {
        QModelIndex index = (m_proxy && !isGridMode()) ? m_proxy->mapFromSource(m_dataModel->index(row, 0))
                                                       : model->index(row, 0);
        selection.select(index, index.siblingAtColumn(model->columnCount() - 1));
    }
    m_view->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// With check boxes, a click toggles a row without Ctrl (MultiSelection), and the check header
// takes the place of the row indicator. The section size is reapplied because a new header starts
// from its defaults.
void TGridView::setMultiSelect(bool withCheckBox)
{
    m_checkBoxes = withCheckBox;
    if (withCheckBox) {
        m_view->setVerticalHeader(new CheckHeader(m_view));
        m_view->setSelectionMode(QAbstractItemView::MultiSelection);
        m_view->setCornerButtonEnabled(true);
    } else {
        m_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    }
    m_view->verticalHeader()->setDefaultSectionSize(m_view->fontMetrics().height() + 8);
    m_view->verticalHeader()->setVisible(true);
    // UniqueConnection keeps repeated calls from stacking repaints. modelReset makes the same
    // connection for selection models created later.
    if (m_view->selectionModel())
        connect(m_view->selectionModel(), &QItemSelectionModel::selectionChanged, m_view->verticalHeader()->viewport(),
                qOverload<>(&QWidget::update), Qt::UniqueConnection);
}

// m_sort is set first, so the header marks read the new order. In grid mode the ORDER BY is
// rewritten and the query reopened; if that is refused, m_sort goes back to the previous order so
// the marks match the open query. In normal mode the fields are mapped to column indexes, and
// fields with no column are left out of the proxy but kept in m_sort.
void TGridView::setSortColumns(const QList<SortColumn>& columns)
{
    const QList<SortColumn> previous = m_sort;
    m_sort = columns;
    if (m_paged) {
        if (!reopenGridQuery(SortedSql(gridSql(), columns))) {
            m_sort = previous;
            return;
        }
    } else if (m_proxy) {
        auto* proxy = static_cast<SortProxy*>(m_proxy);
        proxy->columns.clear();
        for (const SortColumn& column : columns)
            if (const int index = columnOf(column.field); index >= 0)
                proxy->columns.append({index, column.descending});
        clearSelection();
        proxy->resort();
    }
    m_view->horizontalHeader()->viewport()->update();
}

// Ctrl-click clears all sorting. Shift-click appends the column ascending, or flips its direction
// where it already stands. A plain click sorts by this column alone: descending if it was already
// ascending, ascending otherwise. With {A asc, B desc}, a plain click on A gives {A desc} and on B
// gives {B asc}.
void TGridView::headerClicked(int section)
{
    const QList<DataFieldDef> defs = fields();
    if (section < 0 || section >= defs.size())
        return;
    const QString field = defs[section].name;
    const Qt::KeyboardModifiers modifiers = m_pressModifiers;
    QList<SortColumn> sort = m_sort;
    if (modifiers & Qt::ControlModifier) {
        sort.clear();
    } else {
        auto found = std::find_if(sort.begin(), sort.end(), [&](const SortColumn& c) { return c.field == field; });
        if (modifiers & Qt::ShiftModifier) {
            if (found != sort.end())
                found->descending = !found->descending;
            else
                sort.append({field, false});
        } else {
            const bool descending = found != sort.end() && !found->descending;
            sort = {{field, descending}};
        }
    }
    setSortColumns(sort);
}

// Replaces this column's filter, or removes it when the new one is empty. If the grid query
// refuses the result, the previous list is restored so the marks and the query agree.
void TGridView::setColumnFilter(const ColumnFilter& filter)
{
    const QList<ColumnFilter> previous = m_filters;
    m_filters.removeIf([&](const ColumnFilter& f) { return f.field == filter.field; });
    if (!filter.isEmpty())
        m_filters.append(filter);
    if (!applyFilter())
        m_filters = previous;
    m_view->horizontalHeader()->viewport()->update();
}

void TGridView::clearFilter()
{
    m_filters.clear();
    m_view->horizontalHeader()->viewport()->update();
    if (!m_paged)
        applyNormalFilter();
}

// Joins the base condition with the grid's own filters. If the filters restrict nothing, the base
// stays as it is. If the base is empty or TSQLBuilder::NoCondition, the filters stand alone.
// Otherwise the result is "(Price > 10) AND <filters>". With no database (normal mode), the grid's
// own part is always empty.
QString TGridView::effectiveCondition() const
{
    const QString own = m_database ? FilterCondition(m_database->dialect(), m_filters, m_indexedTable) : QString();
    if (own.isEmpty())
        return m_baseCondition;
    if (m_baseCondition.trimmed().isEmpty() || m_baseCondition.trimmed() == TSQLBuilder::NoCondition)
        return own;
    return QLatin1Char('(') + m_baseCondition.trimmed() + QStringLiteral(") AND ") + own;
}

// In grid mode the WHERE of the current SQL is replaced by the effective condition. Because that
// condition always includes the base, dropping a filter brings back the base condition. Normal
// mode never fails.
bool TGridView::applyFilter()
{
    if (m_paged)
        return reopenGridQuery(TSQLBuilder::Where(gridSql(), effectiveCondition()));
    applyNormalFilter();
    return true;
}

// Clears the selection because the visible rows change. An empty filter list removes the data
// set's filter.
void TGridView::applyNormalFilter()
{
    if (!m_dataSet)
        return;
    clearSelection();
    if (m_filters.isEmpty()) {
        m_dataSet->clearFilter();
        return;
    }
    // A copy is captured, so later edits to m_filters only take effect when the filter is applied
    // again.
    const QList<ColumnFilter> filters = m_filters;
    // A row passes only if every column filter passes. Value lists compare display texts
    // (ValueText), so a boolean matches by its shown word, and a NULL never matches. The contains
    // text is a case-insensitive substring of cellText; a NULL's text is empty, so it fails any
    // non-empty contains.
    m_dataSet->setFilter([filters](const DataSet& dataSet, const QVariantList& values) {
        for (const ColumnFilter& filter : filters) {
            const QVariant value = dataSet.valueIn(values, filter.field);
            const QString text = ValueText(filter.field, filter.type, value);
            if (!filter.values.isEmpty()) {
                bool any = false;
                for (const QVariant& wanted : filter.values)
                    any = any || (!value.isNull() && text == ValueText(filter.field, filter.type, wanted));
                if (!any)
                    return false;
            }
            if (!filter.contains.isEmpty() && !cellText(value).contains(filter.contains, Qt::CaseInsensitive))
                return false;
        }
        return true;
    });
}

// The grid's own worker: value lists and sums run there one after another, on a connection
// that is opened once and kept (opening one per question costs a server round trip or more).
class TGridWorker : public QObject
{
public:
    // Opens a new connection only when none exists or the connection string has changed. It is
    // only called from tasks running on the worker thread, so the connection stays on that thread.
    Database& database(const QString& connectionString)
    {
        if (!m_database || m_database->connectionString() != connectionString)
            m_database = Database::open(connectionString);
        return *m_database;
    }

private:
    std::unique_ptr<Database> m_database;
};

// The thread and the worker are created on the first call and then reused, so tasks run one after
// another in the order posted. The task captures copies of the connection string and both
// functions. AppError and std::exception become an error message; a result or a message is then
// posted to the application object, so it runs on the user-interface thread.
template <typename Result>
void TGridView::runAsync(std::function<Result(Database&)> work, std::function<void(const Result&)> done)
{
    if (!m_workerThread) {
        m_workerThread = new QThread;
        m_workerThread->setObjectName(QStringLiteral("grid worker"));
        m_worker = new TGridWorker;
        m_worker->moveToThread(m_workerThread);
        // The worker and its connection are freed on the worker thread when it ends.
        connect(m_workerThread, &QThread::finished, m_worker, &QObject::deleteLater);
        m_workerThread->start();
    }
    // The `done` functions capture `this`, and the grid may be destroyed before the answer
    // arrives; the guard turns such answers into no-ops.
    QPointer<TGridView> guard(this);
    const QString connection = m_connectionString;
    TGridWorker* worker = m_worker;
    QMetaObject::invokeMethod(
        worker,
        [worker, guard, connection, work, done] {
            std::optional<Result> result;
            QString failure;
            try {
                result = work(worker->database(connection));
            } catch (const AppError& error) {
                failure = error.message();
            } catch (const std::exception& error) {
                failure = QString::fromUtf8(error.what());
            }
            // Answers are delivered on the user-interface thread, to a grid that still exists.
            QMetaObject::invokeMethod(
                qApp,
                [guard, result, failure, done] {
                    if (!guard)
                        return;
                    if (result) {
                        done(*result);
                    } else {
                        // On a failure `done` is not called: queryFailed is emitted and the
                        // message is shown instead.
                        emit guard->queryFailed(failure);
                        ShowError(failure);
                    }
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

// Answers with valueListReady; a field with no column gets no answer. In grid mode the worker runs
// the query over the current SQL, so the current filters and conditions apply. In normal mode the
// values come from the data set's records.
void TGridView::requestValueList(const QString& field)
{
    const int column = columnOf(field);
    if (column < 0)
        return;
    const DataFieldDef def = fields()[column];
    if (m_paged) {
        const QString sql = gridSql();
        runAsync<QList<ValueItem>>(
            [sql, def](Database& database) { return ReadValueList(database, sql, def.name, def.type); },
            [this, field](const QList<ValueItem>& items) { emit valueListReady(field, items); });
        return;
    }
    // Normal mode: the distinct values of the rows shown.
    QMap<QString, QVariant> distinct;
    if (m_dataSet) {
        for (int row = 0; row < m_dataSet->recordCount(); ++row) {
            const QVariant value = m_dataSet->value(row, column);
            if (!value.isNull())
                distinct.insert(ValueText(def.name, def.type, value), value);
        }
    }
    QList<ValueItem> items;
    for (auto it = distinct.cbegin(); it != distinct.cend(); ++it)
        items.append({it.value(), it.key()});
    // Queued, so both modes answer only after the caller returns, as the worker does in grid mode.
    QMetaObject::invokeMethod(
        this, [this, field, items] { emit valueListReady(field, items); }, Qt::QueuedConnection);
}

// Only fields visible by definition get a popup, and it deletes itself on close. The "all" entry
// stands for no value restriction; a disabled placeholder shows until the values arrive. The
// column's current filter fills in the text box and later the checks.
void TGridView::showValueListPopup(int column)
{
    const QList<DataFieldDef> defs = fields();
    if (column < 0 || column >= defs.size() || !defs[column].visible)
        return;
    const DataFieldDef def = defs[column];

    auto* popup = new QFrame(this, Qt::Popup);
    popup->setObjectName(QStringLiteral("valueListPopup"));
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(popup);
    auto* contains = new QLineEdit(popup);
    contains->setPlaceholderText(QStringLiteral("包含的文字"));
    auto* list = new QListWidget(popup);
    auto* all = new QListWidgetItem(QStringLiteral("(全部)"), list);
    all->setFlags(all->flags() | Qt::ItemIsUserCheckable);
    all->setCheckState(Qt::Checked);
    auto* loading = new QListWidgetItem(QStringLiteral("正在读取..."), list);
    loading->setFlags(Qt::NoItemFlags);
    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton(QStringLiteral("确定"), popup);
    auto* clear = new QPushButton(QStringLiteral("清除"), popup);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(clear);
    layout->addWidget(contains);
    layout->addWidget(list);
    layout->addLayout(buttons);

    ColumnFilter current;
    for (const ColumnFilter& filter : m_filters)
        if (filter.field == def.name)
            current = filter;
    contains->setText(current.contains);

    // The list is the connection's context, so the connection ends with the popup. Answers for
    // other fields are ignored. The values of the current filter are checked again by comparing
    // display texts, and "all" stays checked only when none were chosen.
    connect(this, &TGridView::valueListReady, list,
            [list, all, loading, def, current](const QString& field, const QList<ValueItem>& items) {
                if (field != def.name)
                    return;
                delete loading;
                QStringList chosen;
                for (const QVariant& value : current.values)
                    chosen.append(ValueText(def.name, def.type, value));
                for (const ValueItem& value : items) {
                    auto* item = new QListWidgetItem(value.text, list);
                    item->setData(Qt::UserRole, value.value);
                    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
                    item->setCheckState(chosen.contains(value.text) ? Qt::Checked : Qt::Unchecked);
                }
                all->setCheckState(chosen.isEmpty() ? Qt::Checked : Qt::Unchecked);
            });
    // "All" and single values exclude each other: checking "all" unchecks every value, and
    // checking a value unchecks "all". The blocker keeps these setCheckState calls from
    // re-entering this handler. If the user unchecks everything, no values are collected, which
    // also means no restriction.
    connect(list, &QListWidget::itemChanged, list, [list, all](QListWidgetItem* item) {
        const QSignalBlocker blocker(list);
        if (item == all && all->checkState() == Qt::Checked) {
            for (int i = 1; i < list->count(); ++i)
                if (list->item(i)->flags() & Qt::ItemIsUserCheckable)
                    list->item(i)->setCheckState(Qt::Unchecked);
        } else if (item != all && item->checkState() == Qt::Checked) {
            all->setCheckState(Qt::Unchecked);
        }
    });
    // Values are collected from index 1 on, which skips "all", and the contains text is trimmed.
    // The popup closes before the filter is applied.
    connect(ok, &QPushButton::clicked, popup, [this, popup, list, contains, def] {
        ColumnFilter filter {def.name, def.type, {}, contains->text().trimmed()};
        for (int i = 1; i < list->count(); ++i)
            if (list->item(i)->checkState() == Qt::Checked)
                filter.values.append(list->item(i)->data(Qt::UserRole));
        popup->close();
        setColumnFilter(filter);
    });
    // An empty filter removes this column's filter.
    connect(clear, &QPushButton::clicked, popup, [this, popup, def] {
        popup->close();
        setColumnFilter({def.name, def.type, {}, {}});
    });

    QHeaderView* header = m_view->horizontalHeader();
    // Opens under the column's header section, at least 220 px wide.
    const QPoint below = header->mapToGlobal(QPoint(header->sectionViewportPosition(column), header->height()));
    popup->resize(qMax(220, m_view->columnWidth(column)), 300);
    popup->move(below);
    popup->show();
    // Asked for after the connection above exists; the answer arrives queued in both modes.
    requestValueList(def.name);
}

// An empty list hides the footer.
void TGridView::setFooter(const QStringList& fields, const QString& format)
{
    m_footerFields = fields;
    m_footerFormat = format;
    m_footer->setVisible(!fields.isEmpty());
    refreshFooter();
}

// Empty until the sums for this field have arrived. A format is applied printf-style to the value
// as a double: "%.1f" with 12 gives "12.0". Without a format, doubles show two decimals and other
// values their plain text.
QString TGridView::footerText(const QString& field) const
{
    const int index = int(m_footerFields.indexOf(field));
    if (index < 0 || index >= m_footerValues.size())
        return {};
    const QVariant value = m_footerValues[index];
    if (!m_footerFormat.isEmpty())
        return QString::asprintf(m_footerFormat.toLatin1().constData(), value.toDouble());
    if (value.typeId() == QMetaType::Double)
        return QString::number(value.toDouble(), 'f', 2);
    return value.toString();
}

// Each call raises the generation, and a worker answer is only used if no later call was made, so
// a slow, older sum can't overwrite a newer one. Normal-mode calls raise it too. Grid mode needs
// an open query and sums on the worker over the current SQL.
void TGridView::refreshFooter()
{
    if (m_footerFields.isEmpty())
        return;
    const quint64 generation = ++m_footerGeneration;
    if (m_paged) {
        if (!m_paged->isOpen())
            return;
        const QString sql = gridSql();
        const QStringList fieldsToSum = m_footerFields;
        runAsync<QList<QVariant>>(
            [sql, fieldsToSum](Database& database) { return ReadFooterSums(database, sql, fieldsToSum); },
            [this, generation](const QList<QVariant>& sums) {
                if (generation != m_footerGeneration)
                    return;
                m_footerValues = sums;
                m_footer->update();
                emit footerReady();
            });
        return;
    }
    QList<QVariant> sums;
    for (const QString& field : m_footerFields) {
        const int column = columnOf(field);
        double sum = 0;
        // A sum stays whole unless the column is Money or some value is a Double: counts 3 and 4
        // give the integer 7, while a Money column always gives a double. A field with no column
        // sums to a whole 0.
        bool whole = column < 0 || fields()[column].type != ColumnType::Money;
        for (int row = 0; m_dataSet && column >= 0 && row < m_dataSet->recordCount(); ++row) {
            const QVariant value = m_dataSet->value(row, column);
            whole = whole && value.typeId() != QMetaType::Double;
            sum += value.toDouble();
        }
        sums.append(whole ? QVariant(qlonglong(sum)) : QVariant(sum));
    }
    m_footerValues = sums;
    m_footer->update();
    // Queued, so footerReady comes after the call in both modes.
    QMetaObject::invokeMethod(this, &TGridView::footerReady, Qt::QueuedConnection);
}

// The column definitions of whichever mode is active; empty when neither is set.
QList<DataFieldDef> TGridView::fields() const
{
    if (m_paged)
        return m_paged->fields();
    if (m_dataSet)
        return m_dataSet->fieldDefs();
    return {};
}

// In visual order, so columns the user moved come where they are shown. Fields hidden by
// definition or by the user are left out.
QList<DataFieldDef> TGridView::shownFields() const
{
    const QList<DataFieldDef> defs = fields();
    const QHeaderView* header = m_view->horizontalHeader();
    QList<DataFieldDef> shown;
    for (int visual = 0; visual < header->count(); ++visual) {
        const int column = header->logicalIndex(visual);
        if (column >= 0 && column < defs.size() && defs[column].visible && !m_view->isColumnHidden(column))
            shown.append(defs[column]);
    }
    return shown;
}

// Case-insensitive; the first match wins, -1 when there is none.
int TGridView::columnOf(const QString& field) const
{
    const QList<DataFieldDef> defs = fields();
    for (int i = 0; i < defs.size(); ++i)
        if (defs[i].name.compare(field, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Every field visible by definition, including those the user has hidden, so the chooser can bring
// them back.
QStringList TGridView::chooserFields() const
{
    QStringList names;
    for (const DataFieldDef& def : fields())
        if (def.visible)
            names.append(def.name);
    return names;
}

void TGridView::setColumnShown(const QString& field, bool shown)
{
    // Removed first, so each field is in the list at most once.
    m_hiddenFields.removeAll(field);
    if (!shown)
        m_hiddenFields.append(field);
    applyColumnVisibility();
}

// A column is hidden when its definition isn't visible or the user hid it. The header forgets this
// on a reload, so modelReset calls this again. The footer is repainted because its cells move.
void TGridView::applyColumnVisibility()
{
    const QList<DataFieldDef> defs = fields();
    for (int i = 0; i < defs.size(); ++i)
        m_view->setColumnHidden(i, !defs[i].visible || m_hiddenFields.contains(defs[i].name));
    m_footer->update();
}

// Each check applies at once; there is no confirm button. Items carry the field name, and the
// label is what is shown.
void TGridView::showColumnChooser()
{
    auto* popup = new QFrame(this, Qt::Popup);
    popup->setObjectName(QStringLiteral("columnChooser"));
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(popup);
    layout->addWidget(new QLabel(QStringLiteral("自定义列"), popup));
    auto* list = new QListWidget(popup);
    for (const DataFieldDef& def : fields()) {
        if (!def.visible)
            continue;
        auto* item = new QListWidgetItem(def.label, list);
        item->setData(Qt::UserRole, def.name);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(m_hiddenFields.contains(def.name) ? Qt::Unchecked : Qt::Checked);
    }
    connect(list, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        setColumnShown(item->data(Qt::UserRole).toString(), item->checkState() == Qt::Checked);
    });
    layout->addWidget(list);
    popup->resize(200, 320);
    popup->move(m_view->horizontalHeader()->mapToGlobal(QPoint(0, m_view->horizontalHeader()->height())));
    popup->show();
}

// Tab-separated text: a caption line, then one line per selected row in ascending row order, with
// columns in their shown order. Tabs and line breaks inside cells become spaces so a paste keeps
// the rows and columns.
QString TGridView::selectedRowsText() const
{
    const QList<DataFieldDef> defs = fields();
    QList<int> columns;
    QStringList captions;
    for (int visual = 0; visual < defs.size(); ++visual) {
        const int column = m_view->horizontalHeader()->logicalIndex(visual);
        if (column < 0 || m_view->isColumnHidden(column) || !defs[column].visible)
            continue;
        columns.append(column);
        captions.append(defs[column].label);
    }
    QStringList lines {captions.join(QLatin1Char('\t'))};
    for (int row : selectedRows()) {
        QStringList cells;
        for (int column : columns) {
            QVariant value = m_paged ? m_paged->value(row, column) : m_dataSet->value(row, column);
            if (m_paged && !m_paged->isRowLoaded(row))
                value = m_paged->valueNow(row, column);
            cells.append(cellText(value)
                             .replace(QLatin1Char('\t'), QLatin1Char(' '))
                             .replace(QLatin1Char('\n'), QLatin1Char(' ')));
        }
        lines.append(cells.join(QLatin1Char('\t')));
    }
    return lines.join(QLatin1Char('\n'));
}

void TGridView::copySelectedRows() const
{
    QApplication::clipboard()->setText(selectedRowsText());
}

// The common end of every read in both modes. Visibility comes before the caption widths, which
// skip hidden columns. In grid mode the count is emitted only once known; otherwise countReady
// delivers it later. The footer comes last because its sums depend on the new rows.
void TGridView::modelReset()
{
    applyColumnVisibility();
    fitHeaderCaptions();
    applyBooleanTexts();
    // A model change can bring a new selection model, so the check box repaint is connected again.
    if (m_view->selectionModel() && m_checkBoxes)
        connect(m_view->selectionModel(), &QItemSelectionModel::selectionChanged, m_view->verticalHeader()->viewport(),
                qOverload<>(&QWidget::update), Qt::UniqueConnection);
    showCurrentRow();
    emit dataChanged();
    if (!m_paged || m_paged->countKnown())
        emit countChanged(rowCount());
    refreshFooter();
}

// After every read (opening, a search, a refresh, a filter, a sort) a list with rows has
// a current row, as the view gives itself one when it first gets the focus: the actions on
// "the current row" (edit, the copies of a title) act on the first row shown. Normal mode
// shows the data set's current record. The row becomes current only: what is selected for
// a deletion or a batch return stays the user's choice.
void TGridView::showCurrentRow()
{
    // Does nothing when a current row already exists, so the user's position survives the reset.
    if (!m_view->selectionModel() || rowCount() == 0 || currentRow() >= 0)
        return;
    int row = 0;
    if (!isGridMode() && m_dataSet && m_dataSet->recNo() >= 0 && m_dataSet->recNo() < rowCount())
        row = m_dataSet->recNo();
    const QModelIndex index = (m_proxy && !isGridMode()) ? m_proxy->mapFromSource(m_dataModel->index(row, 0))
                                                         : m_view->model()->index(row, 0);
    if (!index.isValid())
        return;
    // NoUpdate moves the current index without touching the selection.
    m_view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
}

// Every column is at least as wide as its caption (the header forgets its widths when the
// list is read again; the user may narrow a column afterwards).
void TGridView::fitHeaderCaptions()
{
    // Only widens: columns already wider than their caption keep their width.
    QHeaderView* header = m_view->horizontalHeader();
    for (int column = 0; column < header->count(); ++column) {
        if (header->isSectionHidden(column))
            continue;
        const int needed = header->sectionSizeHint(column);
        if (header->sectionSize(column) < needed)
            header->resizeSection(column, needed);
    }
}

// Boolean columns read 是/否 (Sex 男/女) unless the window gave the column its own delegate.
void TGridView::applyBooleanTexts()
{
    // Both delegates are created once and owned by the grid. Its own delegates are first removed
    // from every column, so a column whose type changed loses them. Any other delegate is left in
    // place, and its column is skipped.
    QAbstractItemModel* model = m_view->model();
    if (!model)
        return;
    if (!m_yesNo) {
        m_yesNo = new TBoolTextDelegate(QStringLiteral("是"), QStringLiteral("否"), this);
        m_maleFemale = new TBoolTextDelegate(QStringLiteral("男"), QStringLiteral("女"), this);
    }
    for (int column = 0; column < model->columnCount(); ++column) {
        QAbstractItemDelegate* current = m_view->itemDelegateForColumn(column);
        if (current == m_yesNo || current == m_maleFemale)
            m_view->setItemDelegateForColumn(column, nullptr);
    }
    const QList<DataFieldDef> defs = fields();
    for (int column = 0; column < defs.size() && column < model->columnCount(); ++column) {
        if (defs[column].type != ColumnType::Bool || m_view->itemDelegateForColumn(column))
            continue;
        const bool sex = defs[column].name.compare(QLatin1String("Sex"), Qt::CaseInsensitive) == 0;
        m_view->setItemDelegateForColumn(column, sex ? m_maleFemale : m_yesNo);
    }
}

// Return/Enter emits activated and is consumed; the Copy shortcut copies the selected rows as
// text. On a tooltip event the cell under the cursor shows its full display text, since rows don't
// wrap; an empty cell hides the tooltip.
bool TGridView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_view && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            emit activated();
            return true;
        }
        if (key->matches(QKeySequence::Copy)) {
            copySelectedRows();
            return true;
        }
    }
    // The header's click signal carries no modifiers: they are taken from the press.
    if (watched == m_view->horizontalHeader()->viewport() && event->type() == QEvent::MouseButtonPress)
        m_pressModifiers = static_cast<QMouseEvent*>(event)->modifiers();
    if (watched == m_view->viewport() && event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = m_view->indexAt(help->pos());
        const QString text = index.isValid() ? index.data(Qt::DisplayRole).toString() : QString();
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, m_view->viewport());
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// ---- TDevExpress ----

TGridView* TDevExpress::CreateGrid(QObject* owner, QWidget* parent)
{
    // When the owner is not the parent, the grid is also deleted after the owner is destroyed;
    // otherwise the parent owns it.
    auto* grid = new TGridView(parent);
    if (owner && owner != parent)
        QObject::connect(owner, &QObject::destroyed, grid, &QObject::deleteLater);
    grid->tableView()->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    grid->tableView()->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    return grid;
}

// In grid mode no data is attached here; the query comes later through setGridQuery.
TGridView* TDevExpress::CreateGridDBTableView(TGridView* grid, DataSet* dataSet, bool readOnly, bool gridMode)
{
    InitGridDBTableView(grid, readOnly, gridMode);
    if (!gridMode)
        InitGridDBTableViewData(grid, dataSet);
    return grid;
}

// Grid mode is always read-only. Only writable normal-mode grids switch to cell selection.
void TDevExpress::InitGridDBTableView(TGridView* view, bool readOnly, bool gridMode)
{
    view->setReadOnly(readOnly || gridMode);
    view->tableView()->verticalHeader()->setVisible(true); // row indicator
    EnableMultiSelectForGridDBTableView(view, false);
    if (!readOnly && !gridMode)
        EnableCellRowSelectForGridDBTablView(view);
}

void TDevExpress::InitGridDBTableViewData(TGridView* view, DataSet* dataSet)
{
    view->setDataSet(dataSet);
}

void TDevExpress::EnableMultiSelectForGridDBTableView(TGridView* view, bool withCheckBox)
{
    view->setMultiSelect(withCheckBox);
}

void TDevExpress::EnableCellRowSelectForGridDBTablView(TGridView* view)
{
    // Clicks select single cells instead of whole rows, and the style sheet removes the focus
    // outline.
    view->tableView()->setSelectionBehavior(QAbstractItemView::SelectItems);
    view->tableView()->setFocusPolicy(Qt::StrongFocus);
    view->tableView()->setStyleSheet(QStringLiteral("QTableView { outline: 0; }"));
}

void TDevExpress::AddFooter(TGridView* view, const QStringList& fields, SummaryKind, const QString& format)
{
    view->setFooter(fields, format);
}

void TDevExpress::ClearFilter(TGridView* view)
{
    view->clearFilter();
}
