/*
 * Statistics window: a loan ranking per title or reader with its chart below, a summary table at
 * the side, and a search row above. build creates the widgets, replaces the base form's grid in
 * its layout with a new area, sets the range to this month and runs a first Search. Search points
 * the grid at the ranking query for the chosen kind, period and room, installs a matching count
 * rewrite, then refills the summary table. The panel's visibility is read from the config at build
 * and written back in done.
 */
#include "circulation/LoanStatFrm.h"

#include "catalogue/DataDict.h"
#include "circulation/DateRangeControls.h"
#include "circulation/LoanGridStyle.h"
#include "circulation/LoanListGeneratorFrm.h"
#include "foundation/Configs.h"
#include "foundation/Errors.h"
#include "foundation/Messages.h"
#include "foundation/PagedQueryModel.h"
#include "foundation/UtilsDB.h"
#include "shell/GridView.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

const QString StatSection = QStringLiteral("UI");
const QString StatPanelKey = QStringLiteral("StatPanelVisible");

} // namespace

TLoanStatForm::TLoanStatForm(QWidget* parent)
    : TFatherForm(parent)
{
    // Both constructors call build, so every widget exists once either has returned.
    build();
}

TLoanStatForm::TLoanStatForm(TConfigManager& config, QWidget* parent)
    : TFatherForm(config, parent)
{
    build();
}

void TLoanStatForm::build()
{
    setWindowTitle(QStringLiteral("借阅记录统计"));
    setObjectName(QStringLiteral("LoanStatForm"));
    setWindowState(windowState() | Qt::WindowMaximized);

    ActionCustomColumns->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    ActionPrint->setIcon(style()->standardIcon(QStyle::SP_FileIcon));
    ActionExport->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    SystemExit->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    ToolBar->addAction(ActionCustomColumns);
    ToolBar->addAction(ActionPrint);
    ToolBar->addAction(ActionExport);
    ToolBar->addSeparator();
    ToolBar->addAction(SystemExit);

    ActionToggleSummary = new QAction(this);
    ActionToggleSummary->setObjectName(QStringLiteral("ActionToggleSummary"));
    ActionToggleSummary->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F7));
    ActionToggleSummary->setProperty("rightsTag", 0);
    ActionGenerator = new QAction(this);
    ActionGenerator->setObjectName(QStringLiteral("ActionGenerator"));
    ActionGenerator->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F8));
    ActionGenerator->setProperty("rightsTag", 1);
    addActions({ActionToggleSummary, ActionGenerator});

    SearchPanel = new QWidget(this);
    auto* row = new QHBoxLayout(SearchPanel);
    // The range controls own the combo and both date edits; the form keeps pointers to them under
    // its own names.
    m_range = new TDateRangeControls(StatDateRanges(), ServerNow().date(), SearchPanel);
    RangeCombo = m_range->RangeCombo;
    FromDate = m_range->FromDate;
    ToDate = m_range->ToDate;
    CateCombo = new QComboBox(SearchPanel);
    CateCombo->setObjectName(QStringLiteral("CateCombo"));
    for (TRankingKind kind : {TRankingKind::rkTitles, TRankingKind::rkReaders})
        CateCombo->addItem(RankingKindCaption(kind), int(kind));
    BookRoomCombo = new QComboBox(SearchPanel);
    BookRoomCombo->setObjectName(QStringLiteral("BookRoomCombo"));
    BookRoomCombo->setMinimumWidth(120);
    SearchButton = new QPushButton(QStringLiteral("查询 "), SearchPanel);
    SearchButton->setObjectName(QStringLiteral("SearchButton"));
    row->addWidget(new QLabel(QStringLiteral("范围："), SearchPanel));
    row->addWidget(RangeCombo);
    row->addWidget(new QLabel(QStringLiteral("从"), SearchPanel));
    row->addWidget(FromDate);
    row->addWidget(new QLabel(QStringLiteral("到"), SearchPanel));
    row->addWidget(ToDate);
    row->addWidget(new QLabel(QStringLiteral("类别："), SearchPanel));
    row->addWidget(CateCombo);
    row->addWidget(new QLabel(QStringLiteral("书室："), SearchPanel));
    row->addWidget(BookRoomCombo);
    row->addWidget(SearchButton);
    row->addStretch();

    // The ranking above its chart (45% of the height), the summary table at the side.
    auto* central = new QWidget(this);
    auto* columns = new QHBoxLayout(central);
    columns->setContentsMargins(0, 0, 0, 0);
    auto* left = new QVBoxLayout;
    // FGrid must still sit in the base layout when replaceWidget runs; it is then put back in the
    // left column with stretch 1.
    layout()->replaceWidget(FGrid, central);
    left->addWidget(SearchPanel);
    left->addWidget(FGrid, 1);
    // Set before the chart view is created from FGrid.
    FGrid->setProperty("chartRowLimit", ChartRows);
    ChartView = TDevExpress::CreateGridDBChartView(central, FGrid);
    left->addWidget(ChartView);
    columns->addLayout(left, 1);
    // Nine rows, the number LoanSummaryRows returns.
    SummaryTable = new QTableWidget(9, 2, central);
    SummaryTable->setObjectName(QStringLiteral("SummaryTable"));
    SummaryTable->horizontalHeader()->setVisible(false);
    SummaryTable->verticalHeader()->setVisible(false);
    SummaryTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    SummaryTable->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    SummaryTable->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    SummaryTable->setMinimumWidth(330);
    SummaryTable->setMaximumWidth(420);
    columns->addWidget(SummaryTable);
    // The panel shows unless the config says otherwise.
    SummaryTable->setVisible(m_config.ReadBoolean(StatSection, StatPanelKey, true));

    FillBookRoomFilter(BookRoomCombo);
    DecorateLoanGrid(FGrid);
    // The grouping key reads the pages; nobody needs to see it.
    connect(FGrid, &TGridView::dataChanged, this, [this] {
        for (const DataFieldDef& field : FGrid->fields()) {
            if (field.name.compare(QStringLiteral("BookID"), Qt::CaseInsensitive) == 0 ||
                field.name.compare(QStringLiteral("ReaderID"), Qt::CaseInsensitive) == 0)
                FGrid->setColumnShown(field.name, false);
        }
        const int names = FGrid->columnOf(FGrid->property("chartCategoryField").toString());
        if (names >= 0)
            FGrid->tableView()->setColumnWidth(names, 260);
    });

    connect(SearchButton, &QPushButton::clicked, this, &TLoanStatForm::Search);
    connect(ActionToggleSummary, &QAction::triggered, this, &TLoanStatForm::ToggleSummaryPanel);
    connect(ActionGenerator, &QAction::triggered, this, &TLoanStatForm::OpenGenerator);

    SetRange(TDateRange::drThisMonth);
    Search();
}

QString TLoanStatForm::filterRoom() const
{
    const QString room = BookRoomCombo->currentText();
    // The all-rooms entry means no room filter, which the SQL helpers read as an empty room.
    return room == AllBookRooms ? QString() : room;
}

void TLoanStatForm::SetRange(TDateRange range)
{
    m_range->SetRange(range);
}

void TLoanStatForm::Search()
{
    // Each CateCombo item holds its TRankingKind as an int, added in build.
    const TRankingKind kind = TRankingKind(CateCombo->currentData().toInt());
    // Ordered so that a to-date before the from-date still gives a valid BETWEEN.
    const TDatePeriod period = OrderedPeriod(FromDate->date(), ToDate->date());
    const QString room = filterRoom();
    FGrid->setProperty("chartCategoryField", RankingCategoryField(kind));
    // The lambda copies kind, period and room, so later edits to the search row do not change how
    // the current query is counted.
    FGrid->setCountRewrite(
        [=](const QString& unordered) { return RankingCountSelect(kind, period.from, period.to, room, unordered); });
    // RankingKey is the grid's unique key, which the paged model needs to read its pages in a
    // stable order.
    SetGridQuery(RankingSql(kind, period.from, period.to, room), RankingKey(kind));
    // The count's caption differs between the two rankings.
    FGrid->pagedModel()->setFieldLabels(
        {{QStringLiteral("LoanCount"),
          kind == TRankingKind::rkTitles ? QStringLiteral("借出次数") : QStringLiteral("借书册数")}});

    QList<QPair<QString, QString>> rows;
    // When the summary fails, the error is shown and the table keeps its previous values; the grid
    // has already been requeried by then.
    try {
        rows = LoanSummaryRows(ReadLoanSummary(Connection(), period.from, period.to, room));
    } catch (const AppError& error) {
        ShowError(error.message());
        return;
    }
    for (int r = 0; r < rows.size(); ++r) {
        auto* caption = new QTableWidgetItem(rows[r].first);
        auto* value = new QTableWidgetItem(rows[r].second);
        value->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Row 0 is the title row: bold and centred.
        if (r == 0) {
            QFont bold = caption->font();
            bold.setBold(true);
            caption->setFont(bold);
            value->setFont(bold);
            value->setTextAlignment(Qt::AlignCenter);
        }
        SummaryTable->setItem(r, 0, caption);
        SummaryTable->setItem(r, 1, value);
    }
}

void TLoanStatForm::ToggleSummaryPanel()
{
    // isVisible also depends on the window, which is shown whenever the action can be triggered.
    SummaryTable->setVisible(!SummaryTable->isVisible());
}

void TLoanStatForm::OpenGenerator()
{
    // A modal generator on this form's connection; the statistics shown are not refreshed when it
    // closes.
    TLoanListGeneratorForm generator(this, &Connection());
    generator.exec();
}

void TLoanStatForm::resizeEvent(QResizeEvent* event)
{
    TFatherForm::resizeEvent(event);
    // The chart keeps 45% of the window's height, and the grid above takes the rest of the left
    // column.
    ChartView->setFixedHeight(height() * 45 / 100);
}

void TLoanStatForm::done(int result)
{
    // isHidden is true only after an explicit hide, so a panel that is on but inside a window not
    // shown is still saved as visible.
    m_config.WriteBoolean(StatSection, StatPanelKey, !SummaryTable->isHidden());
    TFatherForm::done(result);
}
