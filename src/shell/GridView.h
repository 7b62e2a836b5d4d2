#pragma once

#include "foundation/DataSet.h"
#include "foundation/PagedQueryModel.h"
#include "shell/GridService.h"

#include <QPointer>
#include <QTableView>
#include <QWidget>
#include <functional>

class DataSet;
class DataSetModel;
class Database;
class PagedQueryModel;
class QSortFilterProxyModel;
class QChartView;
class TBoolTextDelegate;
class TGridFooter;
class TGridWorker;
class QThread;

// The list grid: a table view over a grid-mode PagedQueryModel (read-only; sorting, the
// column filter, value lists and footer sums become SQL) or over a data set (normal mode;
// the same done on the fetched rows). Header: click sorts, Shift+click adds a column to
// the sort, Ctrl+click removes the sort; right click opens the column's value list.
class TGridView : public QWidget
{
    Q_OBJECT

public:
    explicit TGridView(QWidget* parent = nullptr);
    ~TGridView() override;

    QTableView* tableView() const { return m_view; }

    // Normal mode over `dataSet` (not owned).
    void setDataSet(DataSet* dataSet);
    DataSet* dataSet() const { return m_dataSet; }
    // Grid mode: pages of `sql` read on their own connection to `database`'s database.
    void setGridQuery(Database& database, const QString& sql, const QString& key);
    bool isGridMode() const { return m_paged != nullptr; }
    PagedQueryModel* pagedModel() const { return m_paged; }
    // The SQL the grid-mode list shows now (condition and order included).
    QString gridSql() const;
    // Reads `sql` in grid mode after checking it; false (after one error box) when the
    // engine refuses it, the list staying as it was.
    bool reopenGridQuery(const QString& sql);
    // See PagedQueryModel::setCountRewrite; kept for the grid's model.
    void setCountRewrite(PagedQueryModel::CountRewrite rewrite);

    void setReadOnly(bool readOnly);
    bool isReadOnly() const { return m_readOnly; }

    // Rows of the model in view order (normal mode: rows of the data set's view).
    QList<int> selectedRows() const;
    int rowCount() const;
    // The first column's value of a row (the list's key); waits for a page not read yet.
    QVariant keyAt(int row) const;
    void clearSelection();
    // The current row (model rows as selectedRows); -1 when none. Setting it selects it alone,
    // scrolls to it and, in normal mode, moves the data set there.
    int currentRow() const;
    void setCurrentRow(int row);
    void selectRows(const QList<int>& rows);

    void setMultiSelect(bool withCheckBox);
    bool hasCheckBoxes() const { return m_checkBoxes; }

    // Sort (server side in grid mode).
    const QList<GridService::SortColumn>& sortColumns() const { return m_sort; }
    void setSortColumns(const QList<GridService::SortColumn>& columns);

    // The grid's own filter. In grid mode it joins `baseCondition` in the SQL condition.
    const QList<GridService::ColumnFilter>& columnFilters() const { return m_filters; }
    void setColumnFilter(const GridService::ColumnFilter& filter);
    // Clears the grid filter without reading the list again.
    void clearFilter();
    void setBaseCondition(const QString& condition) { m_baseCondition = condition; }
    const QString& baseCondition() const { return m_baseCondition; }
    // The table whose substring indexes serve the column filter's contains-texts (see
    // GridService::FilterCondition); empty for none.
    void setIndexedTable(const QString& table) { m_indexedTable = table; }
    // The base condition and the column filters joined.
    QString effectiveCondition() const;

    // Value lists: asked for asynchronously, answered by valueListReady.
    void requestValueList(const QString& field);
    // Opens the value-list drop-down of a column under its header.
    void showValueListPopup(int column);

    // Footer sums of the named fields (`format` as QString::asprintf takes a number, e.g. "%.2f").
    void setFooter(const QStringList& fields, const QString& format = {});
    const QStringList& footerFields() const { return m_footerFields; }
    QList<QVariant> footerValues() const { return m_footerValues; }
    QString footerText(const QString& field) const;
    void refreshFooter();

    // "自定义列": visible fields only.
    void showColumnChooser();
    QStringList chooserFields() const;
    void setColumnShown(const QString& field, bool shown);

    // Tab-separated selected rows with a caption line.
    QString selectedRowsText() const;
    void copySelectedRows() const;

    // Field name, label, type and visibility per model column.
    QList<DataFieldDef> fields() const;
    // The fields of the columns the user sees, in their on-screen order.
    QList<DataFieldDef> shownFields() const;
    int columnOf(const QString& field) const;

signals:
    void activated(); // double click or Enter on a row
    void dataChanged(); // rows replaced (open, refresh, filter)
    void countChanged(qint64 count); // exact count known (grid mode: when it arrives)
    void valueListReady(const QString& field, const QList<GridService::ValueItem>& items);
    void footerReady();
    void queryFailed(const QString& message);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void headerClicked(int section);
    bool applyFilter();
    void applyNormalFilter();
    void applyColumnVisibility();
    void modelReset();
    void showCurrentRow();
    void fitHeaderCaptions();
    void applyBooleanTexts();
    template <typename Result>
    void runAsync(std::function<Result(Database&)> work, std::function<void(const Result&)> done);

    QTableView* m_view;
    TGridFooter* m_footer;
    TBoolTextDelegate* m_yesNo = nullptr;
    TBoolTextDelegate* m_maleFemale = nullptr;
    DataSet* m_dataSet = nullptr;
    DataSetModel* m_dataModel = nullptr;
    QSortFilterProxyModel* m_proxy = nullptr;
    PagedQueryModel* m_paged = nullptr;
    PagedQueryModel::CountRewrite m_countRewrite;
    Database* m_database = nullptr; // checks statements before the list takes them
    QString m_connectionString; // value lists and sums read on connections of their own
    QString m_key;
    bool m_readOnly = true;
    bool m_checkBoxes = false;
    QList<GridService::SortColumn> m_sort;
    QList<GridService::ColumnFilter> m_filters;
    QString m_baseCondition;
    QString m_indexedTable;
    QStringList m_hiddenFields;
    QStringList m_footerFields;
    QString m_footerFormat;
    QList<QVariant> m_footerValues;
    quint64 m_footerGeneration = 0;
    Qt::KeyboardModifiers m_pressModifiers;
    QThread* m_workerThread = nullptr;
    TGridWorker* m_worker = nullptr;
};

// The grid operations every list window uses.
class TDevExpress
{
public:
    TDevExpress() = delete;

    enum class SummaryKind { Sum };

    static TGridView* CreateGrid(QObject* owner, QWidget* parent);
    // Normal mode over `dataSet`, or grid mode when `gridMode` (the caller then gives the
    // grid its SQL with setGridQuery).
    static TGridView* CreateGridDBTableView(TGridView* grid, DataSet* dataSet, bool readOnly, bool gridMode);
    static void InitGridDBTableView(TGridView* view, bool readOnly, bool gridMode);
    static void InitGridDBTableViewData(TGridView* view, DataSet* dataSet);
    static void EnableMultiSelectForGridDBTableView(TGridView* view, bool withCheckBox);
    static void EnableCellRowSelectForGridDBTablView(TGridView* view);
    static void AddFooter(TGridView* view, const QStringList& fields, SummaryKind kind = SummaryKind::Sum,
                          const QString& format = {});
    static void ClearFilter(TGridView* view);
    // A chart of the grid's rows (its "diagramSelector" switches column, bar, line, area, pie
    // and stacked kinds): the first visible text column names the categories, each visible
    // numeric column is a series; it follows the grid's data.
    static QWidget* CreateGridDBChartView(QWidget* parent, TGridView* grid);
};
