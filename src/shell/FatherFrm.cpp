/*
 * Base list window with a menu bar, a toolbar, a grid and a status bar, carrying the shared
 * actions for refresh, filtering, export, column choice and deletion. The grid is fed in one of
 * two ways. SetGridQuery gives it a SQL query read through a connection, which is grid mode, while
 * SetDataSet binds a DataSet; each clears the other's source, and SQL, Connection, reopen and the
 * delete path branch on which one is set. Derived windows create their record actions with
 * NewRecordActions, arrange the toolbar with PlaceToolBar, and can override CanDeleteRecord and
 * DoDeleteRecord.
 */
#include "shell/FatherFrm.h"
#include "shell/ListActions.h"

#include "foundation/Configs.h"
#include "foundation/DataModule.h"
#include "foundation/DataSet.h"
#include "foundation/Database.h"
#include "foundation/Messages.h"
#include "foundation/PagedQueryModel.h"
#include "foundation/ProgressFrm.h"
#include "foundation/SQLBuilder.h"
#include "foundation/UtilsApp.h"
#include "shell/AboutFrm.h"
#include "shell/GridOutputFrm.h"
#include "shell/GridView.h"
#include "shell/QLDBFilterDialog.h"
#include "session/FunctionWindow.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// The tag is stored as the dynamic property "rightsTag": Print and Export get 2, the others 0. A
// shortcut is set only when one is given.
QAction* makeAction(QObject* owner, const char* name, const QString& caption, int tag,
                    const QKeySequence& shortcut = {})
{
    auto* action = new QAction(caption, owner);
    action->setObjectName(QString::fromLatin1(name));
    action->setProperty("rightsTag", tag);
    if (!shortcut.isEmpty())
        action->setShortcut(shortcut);
    return action;
}

} // namespace

// Delegates to the constructor below, using the program-wide ConfigManager.
TFatherForm::TFatherForm(QWidget* parent)
    : TFatherForm(ConfigManager(), parent)
{ }

TFatherForm::TFatherForm(TConfigManager& config, QWidget* parent)
    : QDialog(parent)
    , m_config(config)
{
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint);
    resize(900, 600);

    SystemExit = makeAction(this, "SystemExit", QStringLiteral("关闭(&C)"), 0, QKeySequence(Qt::ALT | Qt::Key_F4));
    ToolsCalc = makeAction(this, "ToolsCalc", QStringLiteral("计算器(&C)"), 0, QKeySequence(Qt::CTRL | Qt::Key_F11));
    ToolsNote = makeAction(this, "ToolsNote", QStringLiteral("记事本(&N)"), 0, QKeySequence(Qt::CTRL | Qt::Key_F12));
    HelpBook = makeAction(this, "HelpBook", QStringLiteral("用户手册"), 0, QKeySequence(Qt::Key_F1));
    HelpURL = makeAction(this, "HelpURL", QStringLiteral("公司网站(&W)"), 0, QKeySequence(Qt::CTRL | Qt::Key_W));
    HelpAbout = makeAction(this, "HelpAbout", QStringLiteral("关于(&A)..."), 0, QKeySequence(Qt::CTRL | Qt::Key_A));
    ActionPrint = makeAction(this, "ActionPrint", QStringLiteral("打印(&P)"), 2);
    ActionExport = makeAction(this, "ActionExport", QStringLiteral("导出(&E)"), 2);
    ActionCustomColumns = makeAction(this, "ActionCustomColumns", QStringLiteral("自定义列"), 0);
    ActionShowAll = makeAction(this, "ActionShowAll", QStringLiteral("显示全部"), 0);
    ActionRefreshAction = makeAction(this, "ActionRefresh", QStringLiteral("刷新(&R)"), 0);
    ActionRefreshWithLocateAction = makeAction(this, "ActionRefreshWithLocate", QStringLiteral("刷新(&R)"), 0);
    ActionShowFilter = makeAction(this, "ActionShowFilter", QStringLiteral("查询(&F)"), 0);
    ActionShowDBFilter = makeAction(this, "ActionShowDBFilter", QStringLiteral("查询(&F)"), 0);
    ActionShowSQL = makeAction(this, "ActionShowSQL", QString(), 0, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F1));

    MenuBar = new QMenuBar(this);
    SystemMenu = MenuBar->addMenu(QStringLiteral("系统(&S)"));
    SystemMenu->addAction(SystemExit);
    ToolsMenu = MenuBar->addMenu(QStringLiteral("工具(&T)"));
    ToolsMenu->addAction(ToolsCalc);
    ToolsMenu->addAction(ToolsNote);
    HelpMenu = MenuBar->addMenu(QStringLiteral("帮助(&H)"));
    HelpMenu->addAction(HelpBook);
    HelpMenu->addAction(HelpURL);
    HelpMenu->addSeparator();
    HelpMenu->addAction(HelpAbout);
    // Shortcuts of actions that sit on no menu or toolbar still work.
    addActions({ActionShowSQL, ActionPrint, ActionExport, ActionCustomColumns, ActionShowAll, ActionRefreshAction,
                ActionRefreshWithLocateAction, ActionShowFilter, ActionShowDBFilter});

    ToolBar = new QToolBar(this);
    ToolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // FGridView and FGrid point to the same grid object.
    FGrid = TDevExpress::CreateGrid(this, this);
    FGridView = FGrid;
    StatusBar = new QStatusBar(this);
    StatusLabel = new QLabel(StatusBar);
    StatusBar->addWidget(StatusLabel, 1);
    StatusBar->setSizeGripEnabled(false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setMenuBar(MenuBar);
    layout->addWidget(ToolBar);
    layout->addWidget(FGrid, 1);
    layout->addWidget(StatusBar);

    // Closing rejects the dialog, so done runs and closes an idle data set.
    connect(SystemExit, &QAction::triggered, this, &QDialog::reject);
    connect(ToolsCalc, &QAction::triggered, this, [] { RunProgram(QStringLiteral("calc.exe")); });
    connect(ToolsNote, &QAction::triggered, this, [] { RunProgram(QStringLiteral("notepad.exe")); });
    connect(HelpBook, &QAction::triggered, this, [] { OpenHelpTopic({}); });
    // An About form is built only to read its web address and is discarded at once.
    connect(HelpURL, &QAction::triggered, this, [this] { RunProgram(TAboutForm(this).webAddress()); });
    connect(HelpAbout, &QAction::triggered, this, [this] { TAboutForm(this).exec(); });
    connect(ActionExport, &QAction::triggered, this, [this] { exportGrid(); });
    connect(ActionCustomColumns, &QAction::triggered, FGrid, &TGridView::showColumnChooser);
    connect(ActionShowAll, &QAction::triggered, this, [this] { ApplyWhere({}); });
    connect(ActionRefreshAction, &QAction::triggered, this, &TFatherForm::ActionRefresh);
    connect(ActionRefreshWithLocateAction, &QAction::triggered, this, &TFatherForm::ActionRefreshWithLocate);
    // The value list opens for the current cell's column, or for column 0 when no cell is current.
    connect(ActionShowFilter, &QAction::triggered, this, [this] {
        const int column = FGrid->tableView()->currentIndex().isValid() ? FGrid->tableView()->currentIndex().column()
                                                                        : 0;
        FGrid->showValueListPopup(column);
    });
    connect(ActionShowDBFilter, &QAction::triggered, this, [this] { showDBFilter(); });
    connect(ActionShowSQL, &QAction::triggered, this, [this] { ShowInfo(SQL()); });

    // Activating a row runs the modify action, but only once NewRecordActions has set FActionEdit
    // and only while it is enabled.
    connect(FGrid, &TGridView::activated, this, [this] {
        if (FActionEdit && FActionEdit->isEnabled())
            FActionEdit->trigger();
    });
    connect(FGrid, &TGridView::countChanged, this, &TFatherForm::updateStatus);
    // The flag is cleared first, so only the first data change after a located refresh moves the
    // cursor. In grid mode the search stops at the first row not yet loaded, so a key beyond the
    // loaded rows is not found and the current row stays where it is.
    connect(FGrid, &TGridView::dataChanged, this, [this] {
        if (!m_locatePending)
            return;
        m_locatePending = false;
        const QVariant key = m_locateKey;
        for (int row = 0; row < FGrid->rowCount(); ++row) {
            if (FGrid->isGridMode() && !FGrid->pagedModel()->isRowLoaded(row))
                break;
            if (FGrid->keyAt(row) == key) {
                FGrid->setCurrentRow(row);
                break;
            }
        }
    });
}

// A data set with pending changes is left open. Otherwise an active one is closed.
TFatherForm::~TFatherForm()
{
    if (m_dataSet && m_dataSet->isActive() && !m_dataSet->hasPendingChanges())
        m_dataSet->close();
}

void TFatherForm::SetGridQuery(const QString& sql, const QString& key, Database* database)
{
    // A null database means the shared connection. Clearing m_dataSet puts SQL, Connection and
    // reopen into grid mode.
    m_database = database ? database : &SharedConnection();
    m_dataSet = nullptr;
    TDevExpress::InitGridDBTableView(FGrid, true, true);
    FGrid->setGridQuery(*m_database, sql, key);
}

void TFatherForm::SetDataSet(DataSet* dataSet, bool readOnly)
{
    // Clearing m_database makes Connection use the data set's own connection.
    m_dataSet = dataSet;
    m_database = nullptr;
    TDevExpress::CreateGridDBTableView(FGrid, dataSet, readOnly, false);
}

void TFatherForm::SetDeleteTable(const QString& table, const QString& keyColumn)
{
    m_deleteTable = table;
    m_deleteKey = keyColumn;
}

// Empty when neither source has been set.
QString TFatherForm::SQL() const
{
    if (FGrid->isGridMode())
        return FGrid->gridSql();
    return m_dataSet ? m_dataSet->sql() : QString();
}

// Order of preference: the data set's connection, then the one given to SetGridQuery, then the
// shared one.
Database& TFatherForm::Connection() const
{
    if (m_dataSet)
        return m_dataSet->connection();
    return m_database ? *m_database : SharedConnection();
}

// For a data set with the same SQL, an active set is refreshed, and a new SQL is set and opened.
// On a DatabaseError the message is shown, a set left closed is reopened with its previous SQL,
// and false is returned. Other exceptions propagate.
bool TFatherForm::reopen(const QString& sql)
{
    if (FGrid->isGridMode())
        return FGrid->reopenGridQuery(sql);
    if (!m_dataSet)
        return false;
    const QString previous = m_dataSet->sql();
    try {
        if (m_dataSet->isActive() && sql == previous) {
            m_dataSet->refresh();
        } else {
            m_dataSet->setSQL(sql);
            m_dataSet->open();
        }
    } catch (const DatabaseError& error) {
        ShowError(error.message());
        if (!m_dataSet->isActive()) {
            m_dataSet->setSQL(previous);
            m_dataSet->open();
        }
        return false;
    }
    return true;
}

bool TFatherForm::ApplyWhere(const QString& AWhere)
{
    // TSQLBuilder::NoCondition is treated as no condition at all, so the query is rebuilt without
    // a WHERE part from this call.
    const QString condition = AWhere.trimmed() == TSQLBuilder::NoCondition ? QString() : AWhere.trimmed();
    // Read first: a refused condition leaves the list, its condition and its filter as they were.
    if (!reopen(TSQLBuilder::Where(SQL(), condition)))
        return false;
    // The grid filter is cleared and the base condition recorded only after the reopen has
    // succeeded.
    TDevExpress::ClearFilter(FGrid);
    FGrid->setBaseCondition(condition);
    return true;
}

// Both branches ignore whether the reopen succeeded. In the data-set branch, reopen with an
// unchanged SQL on an active set only refreshes it.
void TFatherForm::ActionRefresh()
{
    if (FGrid->isGridMode()) {
        FGrid->reopenGridQuery(SQL());
        return;
    }
    reopen(SQL());
}

// When there is no current key, nothing is pending, so the refresh leaves the cursor where the
// grid puts it.
void TFatherForm::ActionRefreshWithLocate()
{
    m_locateKey = CurrentKey();
    m_locatePending = !m_locateKey.isNull();
    ActionRefresh();
}

// keyAt captures `rows` by reference, which holds because DeleteRecords runs synchronously inside
// this method. In data-set mode it moves the cursor to the row first, so the remove() in
// DoDeleteRecord deletes that record.
void TFatherForm::DeleteSelectedRecords()
{
    const QList<int> rows = FGrid->selectedRows();
    GridService::DeleteRequest request;
    request.count = int(rows.size());
    request.keyAt = [this, &rows](int index) {
        const int row = rows[index];
        if (m_dataSet)
            m_dataSet->moveTo(row);
        return FGrid->keyAt(row).toLongLong();
    };
    request.canDelete = [this](qint64 key) { return CanDeleteRecord(key); };
    request.doDelete = [this](qint64 key) { return DoDeleteRecord(key); };
    request.processEvents = [] { QApplication::processEvents(); };

    // The grid is disabled because processEvents runs during the deletion, and clicks on the grid
    // must not change rows meanwhile.
    FGrid->setEnabled(false);
    GridService::DeleteOutcome outcome;
    try {
        outcome = GridService::DeleteRecords(Connection(), ProgressService(), request);
    } catch (...) {
        FGrid->clearSelection();
        FGrid->setEnabled(true);
        // The rows the data set dropped were restored by the rollback.
        if (m_dataSet && m_dataSet->isActive())
            m_dataSet->refresh();
        else if (FGrid->isGridMode())
            ActionRefresh();
        throw;
    }
    FGrid->clearSelection();
    FGrid->setEnabled(true);
    // Only grid mode reloads here, and only when something was deleted. In data-set mode remove()
    // has already dropped the rows.
    if (outcome.deleted > 0 && FGrid->isGridMode())
        ActionRefresh();
}

bool TFatherForm::CanDeleteRecord(qint64)
{
    return true;
}

// In data-set mode this removes the record the cursor is on. Otherwise it deletes by key from the
// table set with SetDeleteTable, with the key written as a number, and throws when no table was
// set.
bool TFatherForm::DoDeleteRecord(qint64 AKey)
{
    if (m_dataSet) {
        m_dataSet->remove();
        return true;
    }
    if (m_deleteTable.isEmpty())
        throw AppError(QStringLiteral("此列表不能删除记录。"));
    Connection().exec(QStringLiteral("DELETE FROM %1 WHERE %2 = %3").arg(m_deleteTable, m_deleteKey).arg(AKey));
    return true;
}

// The current row wins. Without one, the first selected row is used, and with neither the result
// is a null QVariant.
QVariant TFatherForm::CurrentKey() const
{
    const QList<int> selected = FGrid->selectedRows();
    const int row = FGrid->currentRow();
    if (row >= 0)
        return FGrid->keyAt(row);
    return selected.isEmpty() ? QVariant() : FGrid->keyAt(selected.first());
}

QVariant TFatherForm::RequireCurrentKey() const
{
    // For an empty grid the key is null and the user is told that no row is current. Callers must
    // check the result for null.
    const QVariant key = FGrid->rowCount() > 0 ? CurrentKey() : QVariant();
    if (key.isNull())
        ShowInfo(NoCurrentRowText);
    return key;
}

QString TFatherForm::StatusText() const
{
    return StatusLabel->text();
}

void TFatherForm::updateStatus(qint64 count)
{
    m_count = count;
    // Replaces "%d" in the text with the count, so a count of 25 shows 25 where "%d" stood.
    StatusLabel->setText(QString(RecordCountText).replace(QStringLiteral("%d"), QString::number(count)));
}

// Runs on every show: Print is hidden, the Help menu is hidden for OEM configurations, and the
// list actions are bound again.
void TFatherForm::showEvent(QShowEvent* event)
{
    ActionPrint->setVisible(false);
    HelpMenu->menuAction()->setVisible(!m_config.IsOEM());
    BindListActions(*this);
    QDialog::showEvent(event);
}

// Closes the data set under the same rule as the destructor before the dialog finishes.
void TFatherForm::done(int result)
{
    if (m_dataSet && m_dataSet->isActive() && !m_dataSet->hasPendingChanges())
        m_dataSet->close();
    QDialog::done(result);
}

void TFatherForm::exportGrid()
{
    const auto choice = TGridOutputForm::Ask(this);
    if (!choice)
        return;
    const auto& [format, path] = *choice;
    // Exports only the columns the grid currently shows.
    const QList<ExportColumn> columns = ExportColumnsOf(FGrid->shownFields());
    if (FGrid->isGridMode()) {
        // A connection of its own: the progress window lets events run meanwhile, and the
        // list's connection serves one statement at a time.
        const auto connection = Database::open(Connection().connectionString());
        const QString sql = SQL();
        // The grid's row count is passed along as the total for the progress display.
        RunExportWithProgress(FGrid->rowCount(), [&](const ExportProgress& progress) {
            return ExportQuery(*connection, sql, columns, format, path, progress);
        });
        return;
    }
    // With no active data set, the export ends silently after the format and file have been
    // chosen.
    if (!m_dataSet || !m_dataSet->isActive())
        return;
    RunExportWithProgress(m_dataSet->recordCount(), [&](const ExportProgress& progress) {
        return ExportDataSet(*m_dataSet, columns, format, path, progress);
    });
}

void TFatherForm::showDBFilter()
{
    // The filter dialog is one shared instance, so its fields and dialect are set again on every
    // call.
    TQLDBFilterDialog& dialog = TQLDBFilterDialog::Instance();
    dialog.setDataSetFields(FGrid->fields(), Connection().dialect());
    if (dialog.Execute())
        ApplyWhere(dialog.GetFilter());
}

// The prefix and suffixes form the action names: with prefix "Book" and modify "Edit", the names
// are BookAdd, BookEdit and BookDel. The modify action becomes FActionEdit, which row activation
// triggers.
TFatherForm::RecordActions TFatherForm::NewRecordActions(const char* prefix, const char* modify)
{
    const QByteArray name(prefix);
    RecordActions actions {NewRightsAction(this, rtOperate, (name + "Add").constData(), QStringLiteral("新增(&A)")),
                           NewRightsAction(this, rtOperate, (name + modify).constData(), QStringLiteral("修改(&M)")),
                           NewRightsAction(this, rtOperate, (name + "Del").constData(), QStringLiteral("删除(&D)"))};
    FActionEdit = actions.modify;
    return actions;
}

// The layout is the window's own actions, a separator, then one of two tails, with Close always
// last. Print is placed here but hidden by showEvent.
void TFatherForm::PlaceToolBar(const QList<QAction*>& own, ToolBarTail tail)
{
    ToolBar->addActions(own);
    ToolBar->addSeparator();
    if (tail == ToolBarTail::WithReload) {
        ToolBar->addActions({ActionShowDBFilter, ActionShowAll, ActionRefreshAction, ActionCustomColumns});
        ToolBar->addSeparator();
        ToolBar->addActions({ActionPrint, ActionExport});
    } else {
        ToolBar->addActions({ActionShowDBFilter, ActionCustomColumns, ActionPrint, ActionExport});
    }
    ToolBar->addSeparator();
    ToolBar->addAction(SystemExit);
}
