/*
 * A dialog for importing data: it loads a data source into a grid model and lets the user map each
 * data column to a target field through the header menu. Rows can be edited, inserted or deleted
 * with the mouse or keys. On import it asks for the duplicate condition through a replaceable
 * chooser or the standard dialog, then drives TImportRun under a progress window. Each committed
 * outcome is written back to its grid row, and rows really stored are removed afterwards.
 * SetTarget must come before Import and the mapping menu, which rely on the target.
 */
#include "import/ImportToolFrm.h"

#include "catalogue/DuplicateCheckFrm.h"
#include "foundation/BusyWindow.h"
#include "foundation/Errors.h"
#include "foundation/Messages.h"
#include "foundation/ProgressFrm.h"
#include "foundation/UtilsApp.h"
#include "foundation/Database.h"
#include "import/ImportDialogs.h"
#include "import/ImportSources.h"
#include "session/FunctionWindow.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// A function-local static, so one chooser serves every window. It stays empty unless
// SetDuplicateConditionChooser fills it, and while it is empty Import uses
// chooseDuplicateCondition.
TDuplicateConditionChooser& duplicateChooser()
{
    static TDuplicateConditionChooser chooser;
    return chooser;
}

// "重复记录" over the mapped fields of the target's own table; the choice lasts while the
// window lives.
bool chooseDuplicateCondition(TImportTarget& target, QWidget* parent)
{
    // Only fields of the target's own table are offered; the fourth member is left empty.
    QList<TDuplicateField> fields;
    for (int index : target.DuplicateCandidateFields()) {
        const TImportField& field = target.AllFields[index];
        fields.append({field.Name, field.Label, field.Type, {}});
    }
    // The dialog edits a copy, so cancelling keeps the previous condition. The condition stays on
    // the target, so the next import starts from it.
    QStringList checked = target.DuplicateCheckFields;
    if (!TDuplicateCheckForm::Execute(fields, checked, parent))
        return false;
    target.DuplicateCheckFields = checked;
    return true;
}

} // namespace

void SetDuplicateConditionChooser(TDuplicateConditionChooser chooser)
{
    duplicateChooser() = std::move(chooser);
}

TImportToolForm::TImportToolForm(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("ImportToolForm"));
    setWindowTitle(QStringLiteral("数据导入工具"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint);
    setWindowState(windowState() | Qt::WindowMaximized);

    const auto action = [this](const char* name, const QString& caption, int tag) {
        QAction* created = NewRightsAction(this, tag, name, caption);
        return created;
    };
    // Opening sources, closing and the dry run need only view rights; only the real import carries
    // the operate right.
    ActionOpenExcel = action("ActionOpenExcel", QStringLiteral("打开 Excel 文件"), rtView);
    ActionOpenAccess = action("ActionOpenAccess", QStringLiteral("打开 Access 文件"), rtView);
    ActionOpenMARC = action("ActionOpenMARC", QStringLiteral("打开 MARC 文件"), rtView);
    ActionOpenOther = action("ActionOpenOther", QStringLiteral("打开其它数据源"), rtView);
    ActionClose = action("ActionClose", QStringLiteral("关闭数据源"), rtView);
    ActionImport = action("ActionImport", QStringLiteral("导入"), rtOperate);
    ActionTryImport = action("ActionTryImport", QStringLiteral("试导入"), rtView);
    ActionTryImport->setToolTip(QStringLiteral("试导入：逐行导入后全部撤销，只显示每行的结果"));
    ActionHelp = action("ActionHelp", QStringLiteral("使用说明"), rtView);
    ActionExit = action("ActionExit", QStringLiteral("退出"), rtView);
    ActionExit->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));

    MenuBar = new QMenuBar(this);
    QMenu* file = MenuBar->addMenu(QStringLiteral("文件(&F)"));
    file->addActions({ActionOpenExcel, ActionOpenAccess, ActionOpenMARC, ActionOpenOther});
    file->addSeparator();
    file->addAction(ActionClose);
    file->addSeparator();
    file->addActions({ActionImport, ActionTryImport});
    file->addSeparator();
    file->addAction(ActionHelp);
    file->addSeparator();
    file->addAction(ActionExit);

    ToolBar = new QToolBar(this);
    ToolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    ToolBar->addActions({ActionOpenExcel, ActionOpenAccess, ActionOpenMARC, ActionOpenOther});
    ToolBar->addSeparator();
    ToolBar->addActions({ActionImport, ActionTryImport});
    ToolBar->addSeparator();
    ToolBar->addActions({ActionHelp, ActionExit});

    m_model = new TImportGridModel(this);
    m_grid = new QTableView;
    m_grid->setObjectName(QStringLiteral("ImportGrid"));
    m_grid->setModel(m_model);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->verticalHeader()->hide();
    m_grid->verticalHeader()->setDefaultSectionSize(m_grid->fontMetrics().height() + 6);
    m_grid->horizontalHeader()->setSectionsClickable(true);
    m_grid->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    // The filter turns Return, Down, Insert and Delete on the grid into editing commands.
    m_grid->installEventFilter(this);
    // Stays hidden until a source has been loaded; the stretch below takes the space meanwhile.
    m_grid->hide();

    StatusLabel = new QLabel;
    StatusLabel->setFrameShape(QFrame::StyledPanel);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setMenuBar(MenuBar);
    layout->addWidget(ToolBar);
    layout->addWidget(m_grid, 1);
    layout->addStretch();
    layout->addWidget(StatusLabel);
    resize(1000, 640);

    connect(ActionOpenExcel, &QAction::triggered, this, [this] { OpenSource(QStringLiteral("Excel")); });
    connect(ActionOpenAccess, &QAction::triggered, this, [this] { OpenSource(QStringLiteral("Access")); });
    connect(ActionOpenMARC, &QAction::triggered, this, [this] { OpenSource(QStringLiteral("MARC")); });
    connect(ActionOpenOther, &QAction::triggered, this, [this] { OpenSource(QStringLiteral("Other")); });
    connect(ActionClose, &QAction::triggered, this, &TImportToolForm::CloseSource);
    connect(ActionImport, &QAction::triggered, this, [this] { Import(false); });
    connect(ActionTryImport, &QAction::triggered, this, [this] { Import(true); });
    connect(ActionHelp, &QAction::triggered, this, [] { OpenHelpTopic(QStringLiteral("import")); });
    connect(ActionExit, &QAction::triggered, this, &QDialog::close);
    connect(m_grid, &QTableView::clicked, this,
            [this](const QModelIndex& index) { ClickCell(index.row(), index.column()); });
    connect(m_grid, &QTableView::doubleClicked, this,
            [this](const QModelIndex& index) { EditCell(index.row(), index.column()); });
    // Sections past the fixed columns open the mapping menu for the matching data column.
    connect(m_grid->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        if (section >= TImportGridModel::FixedColumns)
            ShowMappingMenu(section - TImportGridModel::FixedColumns);
    });
}

TImportToolForm::~TImportToolForm() = default;

// The MARC action is shown only for the book target.
void TImportToolForm::SetTarget(std::unique_ptr<TImportTarget> target)
{
    m_target = std::move(target);
    setWindowTitle(m_target->Name + QStringLiteral("导入工具"));
    // MARC records describe titles; the other targets have nothing to take from them.
    ActionOpenMARC->setVisible(dynamic_cast<TImportTargetBooks*>(m_target.get()) != nullptr);
}

// The initial source is opened once, on the first show, and deferred through the event loop so the
// dialog appears before the source's own dialogs.
void TImportToolForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (m_opened)
        return;
    m_opened = true;
    if (!m_initialSource.isEmpty())
        QTimer::singleShot(0, this, [this] { OpenSource(m_initialSource); });
}

QString TImportToolForm::StatusText() const
{
    return StatusLabel->text();
}

void TImportToolForm::setStatus(const QString& text)
{
    StatusLabel->setText(text.trimmed());
}

// A source of the same kind is reused; a new kind replaces it and marks the grid as not open. A
// cancelled or failed open returns false and leaves the current grid as it is.
bool TImportToolForm::OpenSource(const QString& kind)
{
    if (!m_source || m_source->Kind() != kind) {
        m_source = NewImportSource(kind);
        m_sourceOpen = false;
    }
    if (!m_source)
        return false;
    TImportData data;
    if (!OpenImportSource(*m_source, data, this))
        return false;
    m_sourceOpen = true;
    {
        TBusyWindow busy(this);
        m_model->Load(data, m_target.get());
        m_grid->show();
        fitColumns();
    }
    const int rows = m_model->HasData() ? m_model->DataRowCount() : 0;
    setStatus(QStringLiteral("共读取数据记录：%1 条。").arg(rows));
    ShowInfo(StatusText());
    return true;
}

void TImportToolForm::CloseSource()
{
    m_grid->hide();
    m_sourceOpen = false;
    m_source.reset();
    m_model->Clear();
}

// Columns as wide as their texts (a sample of the rows), 64 to 200 pixels; the fixed columns
// as their headers need.
void TImportToolForm::fitColumns()
{
    const QFontMetrics metrics = m_grid->fontMetrics();
    QFont bold = m_grid->font();
    bold.setBold(true);
    const QFontMetrics boldMetrics(bold);
    // One minimum width per fixed column; the array must hold FixedColumns entries.
    const int fixed[] = {35, 45, 52};
    for (int column = 0; column < TImportGridModel::FixedColumns; ++column) {
        const QString header = m_model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
        m_grid->setColumnWidth(column, qMax(fixed[column], metrics.horizontalAdvance(header) + 16));
    }
    // Only the first 500 rows are measured. A 300-pixel text gives 314, which is capped at 200.
    const int sample = qMin(m_model->DataRowCount(), 500);
    for (int column = 0; column < m_model->DataColumnCount(); ++column) {
        int width = 64;
        for (const QString& line :
             m_model->headerData(TImportGridModel::FixedColumns + column, Qt::Horizontal, Qt::DisplayRole)
                 .toString()
                 .split(u'\n'))
            width = qMax(width, boldMetrics.horizontalAdvance(line) + 16);
        for (int row = 0; row < sample; ++row)
            width = qMax(width, metrics.horizontalAdvance(m_model->Cell(row, column)) + 14);
        m_grid->setColumnWidth(TImportGridModel::FixedColumns + column, qMin(width, 200));
    }
    // The header height follows the first data column: doubled when its header has a second line.
    m_grid->horizontalHeader()->setMinimumHeight(
        m_model->headerData(TImportGridModel::FixedColumns, Qt::Horizontal, Qt::DisplayRole).toString().contains(u'\n')
            ? metrics.height() * 2 + 10
            : metrics.height() + 10);
}

// The state cell shows messages only for duplicate or error rows; the check cell toggles the row's
// mark.
void TImportToolForm::ClickCell(int row, int column)
{
    if (row < 0 || row >= m_model->DataRowCount())
        return;
    if (column == TImportGridModel::StateColumn) {
        const TImportRecordState state = m_model->State(row);
        if ((state == irsDuplicate || state == irsError) && !m_model->Messages(row).isEmpty())
            ShowInfo(m_model->Messages(row));
    } else if (column == TImportGridModel::CheckColumn) {
        m_model->SetChecked(row, !m_model->Checked(row));
    }
}

void TImportToolForm::EditCell(int row, int column)
{
    if (row < 0 || row >= m_model->DataRowCount() || column < TImportGridModel::FixedColumns)
        return;
    // Grid columns are shifted past the fixed columns to reach the data column.
    QString text = m_model->Cell(row, column - TImportGridModel::FixedColumns);
    if (InputText(QStringLiteral("编辑"), QStringLiteral("请输入单元格的新值："), text))
        m_model->SetCell(row, column - TImportGridModel::FixedColumns, text);
}

void TImportToolForm::MapColumn(int dataColumn, int field)
{
    m_model->SetMapping(dataColumn, field);
    fitColumns();
}

// "<不导入>" (data -1) comes first. A separator precedes the first field and every switch between
// title and copy fields; the size check makes the first separator certain. Only fields FreeFields
// leaves for this column are listed, with the current mapping checked.
void TImportToolForm::ShowMappingMenu(int dataColumn)
{
    if (!m_target || !m_sourceOpen)
        return;
    QMenu menu(this);
    menu.addAction(QStringLiteral("<不导入>"))->setData(-1);
    bool lastWasCopy = true; // a separator before the first field
    for (int field : m_model->FreeFields(dataColumn)) {
        const TImportField& info = m_target->AllFields[field];
        if (menu.actions().size() == 1 || info.IsCopyField != lastWasCopy)
            menu.addSeparator();
        lastWasCopy = info.IsCopyField;
        QAction* entry = menu.addAction(info.Label);
        entry->setData(field);
        entry->setCheckable(true);
        entry->setChecked(m_model->Mapping(dataColumn) == field);
    }
    if (QAction* chosen = menu.exec(QCursor::pos()))
        MapColumn(dataColumn, chosen->data().toInt());
}

bool TImportToolForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_grid || event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    const QModelIndex current = m_grid->currentIndex();
    const int row = current.isValid() ? current.row() : -1;
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        EditCell(row, current.column());
        return true;
    case Qt::Key_Down:
        // Down on the last row appends an empty row when the model allows it; otherwise normal
        // navigation runs.
        if (row == m_model->DataRowCount() - 1 && m_model->AppendEmptyRow()) {
            m_grid->setCurrentIndex(m_model->index(row + 1, current.column()));
            return true;
        }
        return false;
    case Qt::Key_Insert:
        if (row >= 0)
            m_model->InsertEmptyRow(row);
        // Insert and Delete are consumed even without a current row.
        return true;
    case Qt::Key_Delete:
        if (row >= 0 && Confirm(QStringLiteral("即将删除当前行，确定吗？"), DefaultAnswer::Cancel))
            m_model->RemoveDataRow(row);
        return true;
    default:
        return QDialog::eventFilter(watched, event);
    }
}

void TImportToolForm::Import(bool dryRun)
{
    if (!m_sourceOpen || !m_model->HasData()) {
        ShowInfo(QStringLiteral("当前无数据，导入前请先打开一个数据源。"));
        return;
    }
    // The mapping is copied to the target before Prepare, which checks required fields against it.
    m_target->ImportFields = m_model->MappedFields();
    const QString refusal = m_target->Prepare();
    if (!refusal.isEmpty()) {
        ShowInfo(refusal);
        return;
    }
    // A custom chooser replaces the dialog; false from either one cancels the import.
    if (duplicateChooser()) {
        if (!duplicateChooser()(*m_target, this))
            return;
    } else if (!chooseDuplicateCondition(*m_target, this)) {
        return;
    }

    const QList<TImportRunRow> rows = m_model->RowsToImport();
    QList<int> imported;
    TImportCounts counts;
    QString failure;
    {
        TBusyWindow busy(this);
        TProgressService& progress = ProgressService();
        progress.SetTitle(QStringLiteral("正在导入数据..."));
        progress.SetMax(int(rows.size()));
        progress.Start();
        TImportRun run(m_target->database(), *m_target);
        run.DryRun = dryRun;
        run.ShouldStop = [&progress] {
            // Events are processed so the progress window's stop request can register between
            // rows.
            QCoreApplication::processEvents();
            return progress.IsStoped();
        };
        run.AfterRow = [&](int done) {
            progress.StepIt();
            // On rows 1, 101, 201 and so on, the grid moves to that row's state cell, using the
            // grid row number carried in the run row.
            if (done % 100 == 1)
                m_grid->setCurrentIndex(m_model->index(rows[done - 1].Row, TImportGridModel::StateColumn));
        };
        // Outcomes arrive only after their batch commits. Counts are gathered here rather than
        // from Run's result, which is lost when Run throws, so committed batches are still counted
        // after a failure.
        run.RowFinished = [&](const TImportRowOutcome& outcome) {
            m_model->SetOutcome(outcome.Row, outcome.State, outcome.Messages);
            if (outcome.State == irsSuccess && !dryRun)
                imported.append(outcome.Row);
            counts.Add(outcome.State);
        };
        try {
            run.Run(rows);
        } catch (const AppError& error) {
            failure = error.message();
        }
        if (progress.form())
            progress.form()->hide();
        // Stored rows are removed only after the run, so the row numbers in the outcomes stay
        // valid while they are reported.
        m_model->RemoveDataRows(imported);
    }
    QString message = ImportSummaryText(counts);
    if (dryRun)
        message.replace(QStringLiteral("导入完成"), QStringLiteral("试导入完成，未保存任何数据"));
    setStatus(QString(message).replace(u'\n', QStringLiteral("  ")));
    if (!failure.isEmpty()) {
        ShowError(QStringLiteral("导入中断，已提交的记录已保存，其余记录仍在表格中：\n") + failure);
        return;
    }
    // The first newline is doubled to set the heading off from the counts in the message box.
    message.replace(message.indexOf(u'\n'), 1, QStringLiteral("\n\n"));
    ShowInfo(message);
}
