#pragma once

#include <QDialog>
#include <QVariant>

class DataSet;
class Database;
class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class QStatusBar;
class QToolBar;
class TConfigManager;
class TGridView;

// The base of the list windows: menus and common actions, the grid over the window's list,
// its condition, refresh, the record count in the status bar, double click / Enter to
// edit, and the deletion of selected rows. A derived window gives its SQL (built with
// TSQLBuilder::SQL) and key, places the actions it needs on ToolBar, sets FActionEdit and,
// when rows depend on its key, overrides CanDeleteRecord / DoDeleteRecord.
class TFatherForm : public QDialog
{
    Q_OBJECT

public:
    explicit TFatherForm(QWidget* parent = nullptr);
    // With the configuration that says whether the installation is rebranded (help hidden).
    TFatherForm(TConfigManager& config, QWidget* parent = nullptr);
    ~TFatherForm() override;

    // Grid mode: a read-only, paged list of `sql` whose first column `key` is unique per row.
    // `database` defaults to the shared connection.
    void SetGridQuery(const QString& sql, const QString& key, Database* database = nullptr);
    // Normal mode over `dataSet` (not owned; its SQL is the window's SQL).
    void SetDataSet(DataSet* dataSet, bool readOnly = true);
    // The table the base DoDeleteRecord deletes from in grid mode, by the key column.
    void SetDeleteTable(const QString& table, const QString& keyColumn);

    // The list's SQL now (condition and order included).
    QString SQL() const;
    Database& Connection() const;
    TGridView* Grid() const { return FGrid; }

    // Replaces the list's condition (the always-condition stays), clears the grid's own
    // filter and reads the list again. A condition the engine refuses shows one error box
    // and leaves the list as it was (false).
    bool ApplyWhere(const QString& AWhere = {});
    void ActionRefresh();
    void ActionRefreshWithLocate();
    void DeleteSelectedRecords();
    QString StatusText() const;
    // The key (first column) of the grid's current row; NULL when there is none.
    QVariant CurrentKey() const;
    // The same for an action that needs a row: without one it says so (NoCurrentRowText)
    // and gives NULL.
    QVariant RequireCurrentKey() const;

    static inline const QString RecordCountText = QStringLiteral("共有记录：%d 条");
    static inline const QString NoCurrentRowText = QStringLiteral("请先在列表中选中一条记录。");

    // 新增(&A), 修改(&M) and 删除(&D) of a list whose records an editor changes, tagged with the
    // operate right and named <prefix>Add, <prefix><modify>, <prefix>Del; 修改 becomes the action
    // a double click runs.
    struct RecordActions
    {
        QAction* add;
        QAction* modify;
        QAction* remove;
    };
    RecordActions NewRecordActions(const char* prefix, const char* modify);
    // The window's own actions first on the tool bar, then the filter and column actions (with
    // 显示全部 and 刷新 for WithReload), print and export, and 退出.
    enum class ToolBarTail { Compact, WithReload };
    void PlaceToolBar(const QList<QAction*>& own, ToolBarTail tail);

    QMenuBar* MenuBar;
    QMenu* SystemMenu;
    QMenu* ToolsMenu;
    QMenu* HelpMenu;
    QToolBar* ToolBar;
    QStatusBar* StatusBar;
    QLabel* StatusLabel;

    QAction* SystemExit;
    QAction* ToolsCalc;
    QAction* ToolsNote;
    QAction* HelpBook;
    QAction* HelpURL;
    QAction* HelpAbout;
    QAction* ActionPrint;
    QAction* ActionExport;
    QAction* ActionCustomColumns;
    QAction* ActionShowAll;
    QAction* ActionRefreshAction;
    QAction* ActionRefreshWithLocateAction;
    QAction* ActionShowFilter;
    QAction* ActionShowDBFilter;
    QAction* ActionShowSQL;

protected:
    // False when the row stays after all (the delete's own check inside the transaction).
    virtual bool DoDeleteRecord(qint64 AKey);
    virtual bool CanDeleteRecord(qint64 AKey);
    // "导出(&E)": the grid as shown (its visible columns in their order, its condition and
    // order) to a file of the format the user picks.
    virtual void exportGrid();
    // "查询(&F)": a condition composed in the query dialog replaces the list's condition.
    virtual void showDBFilter();

    void showEvent(QShowEvent* event) override;
    void done(int result) override;

    TGridView* FGrid;
    TConfigManager& m_config;
    TGridView* FGridView; // the grid's table view; one per grid here
    QAction* FActionEdit = nullptr;

private:
    void updateStatus(qint64 count);
    bool reopen(const QString& sql);

    DataSet* m_dataSet = nullptr;
    Database* m_database = nullptr;
    QString m_deleteTable;
    QString m_deleteKey;
    QVariant m_locateKey;
    bool m_locatePending = false;
    qint64 m_count = -1;
};
