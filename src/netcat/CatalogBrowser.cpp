/*
 * A dialog that searches one catalogue source for a standard number or a title, lists the hits in
 * a grid and returns the record the user downloads. Built-in servers are searched synchronously
 * through the downloader's active spider, which fills m_resources and the grid in one go.
 * Z39.50/SRU targets are searched in the background by m_targetSearch: each target's rows are
 * appended as it answers, with its name in the source column and a line of per-target states. Grid
 * rows mirror m_resources by index, and m_targetRows records which path filled them, which decides
 * how DownloadCurrent turns a row into a record. TCatalogBrowser keeps one form for the whole
 * program.
 */
#include "netcat/CatalogBrowser.h"

#include "netcat/OrrinMarcFrm.h"
#include "netcat/Z3950SettingsFrm.h"

#include "foundation/Configs.h"
#include "foundation/Messages.h"
#include "foundation/Pictures.h"
#include "foundation/UtilsApp.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScreen>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Configuration section that holds the CatalogServer and EnableLocalCatalogServer keys.
const QString UISection = QStringLiteral("UI");

// Strips spaces, colons and commas from the two ends only and leaves inner ones alone; an
// all-separator text becomes empty because start runs up to end.
QString TrimSeparators(const QString& text)
{
    static const QString separators = QStringLiteral(" :,");
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && separators.contains(text[start]))
        ++start;
    while (end > start && separators.contains(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

// The order fixes the combo indices that Search and RunSearch rely on: index 0 is the standard
// number and index 1 is the title.
const QStringList FieldNames = {QStringLiteral("ISBN/ISSN"), QStringLiteral("书刊名称")};

} // namespace

// Only the ends are trimmed. With place "Beijing", an empty publisher and date "2001", the text
// "Beijing: , 2001" keeps its inner ": ,". With place and publisher both empty, ": , 2001" becomes
// "2001".
QString BrowserPublicationText(const TResource& resource)
{
    return TrimSeparators(resource.PublicationPlace + QStringLiteral(": ") + resource.Publisher + QStringLiteral(", ") +
                          resource.PublicationDate);
}

// When the downloaded record has no title, rowUrl is read as an index into searchResult. For
// example, "3" with five results returns searchResult[3]. A non-number or out-of-range index
// returns the untitled download unchanged. Otherwise the download is kept and only an empty class
// number is taken from the row.
TResource ResolveDownloadedResource(const TResource& downloaded, const QString& rowUrl, const QString& rowClassNumber,
                                    const TResources& searchResult)
{
    if (downloaded.Title.isEmpty()) {
        bool ok = false;
        const int position = rowUrl.toInt(&ok);
        return ok && position >= 0 && position < searchResult.size() ? searchResult[position] : downloaded;
    }
    TResource resource = downloaded;
    if (resource.ClassNumber.isEmpty())
        resource.ClassNumber = rowClassNumber;
    return resource;
}

// The downloader starts on server 0 with the enabled configured targets. FillServerList then
// switches it to the stored server.
TCatalogBrowserForm::TCatalogBrowserForm(TConfigManager& config, const TNetCatSettings& settings,
                                         QString localConnectionString, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
    , m_config(config)
    , m_settings(settings)
    , m_localConnectionString(std::move(localConnectionString))
    , m_downloader(std::make_unique<TCatalogDownloader>(m_settings, m_localConnectionString, 0,
                                                        EnabledTargets(ReadZ3950Targets(config))))
{
    setWindowTitle(QStringLiteral("书目检索"));
    setObjectName(QStringLiteral("CatalogBrowserForm"));
    ApplySystemFont(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 8);
    layout->addWidget(MakeNetCatBanner(this, config.IsOEM()));

    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(8, 4, 8, 4);
    m_fieldLabel = new QLabel(QStringLiteral("检索项目"), this);
    m_fieldList = new QComboBox(this);
    m_fieldList->addItems(FieldNames);
    m_valueLabel = new QLabel(this);
    m_value = new QLineEdit(this);
    // The value box is made wide enough for a hyphenated ISBN-13 plus a small margin.
    m_value->setMinimumWidth(m_value->fontMetrics().horizontalAdvance(QStringLiteral("978-7-5036-1234-3 ")) + 12);
    auto* searchButton = new QPushButton(QStringLiteral("检索"), this);
    // Auto-default is turned off on every button so that Enter in the value box or the grid is
    // handled by returnPressed and the event filter, not by a default button.
    searchButton->setAutoDefault(false);
    m_serverList = new QComboBox(this);
    m_serverList->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_targetsButton = new QPushButton(QStringLiteral("检索目标…"), this);
    m_targetsButton->setAutoDefault(false);
    m_targetsButton->setToolTip(QStringLiteral("设置 Z39.50/SRU 检索目标"));
    m_stopButton = new QPushButton(QStringLiteral("停止"), this);
    m_stopButton->setAutoDefault(false);
    m_stopButton->setEnabled(false);
    // Uses the stored server. When none is stored, it picks 0 or 1 at random, the first two
    // built-in servers.
    FillServerList(
        config.ReadInteger(UISection, QStringLiteral("CatalogServer"), int(QRandomGenerator::global()->bounded(2))));
    searchRow->addWidget(m_fieldLabel);
    searchRow->addWidget(m_fieldList);
    searchRow->addWidget(m_valueLabel);
    searchRow->addWidget(m_value, 1);
    searchRow->addWidget(searchButton);
    searchRow->addWidget(m_stopButton);
    searchRow->addWidget(m_serverList);
    searchRow->addWidget(m_targetsButton);
    layout->addLayout(searchRow);

    // The column count is colSource + 1, matching the Column enum. The hidden colUrl column holds
    // the address or position that DownloadCurrent uses. The source column is shown only for
    // target rows.
    m_grid = new QTableWidget(0, colSource + 1, this);
    m_grid->setHorizontalHeaderLabels({QStringLiteral("书刊名称"), QStringLiteral("著者"), QStringLiteral("出版单位"),
                                       QStringLiteral("分类号"), QString(), QStringLiteral("来源")});
    m_grid->setColumnHidden(colUrl, true);
    m_grid->setColumnHidden(colSource, true);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->verticalHeader()->hide();
    m_grid->horizontalHeader()->setStretchLastSection(false);
    // The grid itself is watched for Enter, which downloads the row. The viewport is watched for
    // resizes, which re-share the column widths.
    m_grid->installEventFilter(this);
    m_grid->viewport()->installEventFilter(this);
    m_grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(m_grid, 1);

    // The status panel floats over the grid.
    m_status = new QLabel(m_grid);
    // The label is a child of the grid, so ShowStatus centres it in grid coordinates.
    m_status->setObjectName(QStringLiteral("status"));
    m_status->setAlignment(Qt::AlignCenter);
    m_status->setStyleSheet(QStringLiteral("background: #fff8dc; border: 1px solid #c0a060; padding: 12px;"));
    m_status->hide();

    // Each target's answer (or failure) while the rows come in.
    m_targetStates = new QLabel(this);
    m_targetStates->setObjectName(QStringLiteral("targetStates"));
    m_targetStates->setWordWrap(true);
    m_targetStates->setContentsMargins(8, 0, 8, 0);
    m_targetStates->hide();
    layout->addWidget(m_targetStates);

    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(8, 0, 8, 0);
    bottom->addWidget(new QLabel(QStringLiteral("提示：如果某一服务器连接异常，可换其它服务器检索。"), this), 1);
    auto* download = new QPushButton(QStringLiteral("下载(&D)"), this);
    auto* close = new QPushButton(QStringLiteral("关闭(&C)"), this);
    download->setAutoDefault(false);
    close->setAutoDefault(false);
    bottom->addWidget(download);
    bottom->addWidget(close);
    layout->addLayout(bottom);

    connect(m_fieldList, &QComboBox::currentIndexChanged, this, [this] { UpdateValueLabel(); });
    connect(m_value, &QLineEdit::returnPressed, this, [this] { RunSearch(); });
    connect(searchButton, &QPushButton::clicked, this, [this] { RunSearch(); });
    connect(m_grid, &QTableWidget::cellDoubleClicked, this, [this] { DownloadCurrent(); });
    connect(download, &QPushButton::clicked, this, [this] { DownloadCurrent(); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_stopButton, &QPushButton::clicked, this, [this] { StopSearch(); });
    connect(m_targetsButton, &QPushButton::clicked, this, [this] { EditTargets(); });
    connect(&m_targetSearch, &TZ3950MultiSearch::targetFinished, this,
            [this](const QString& name, const TZ3950Outcome& outcome) { TargetAnswered(name, outcome); });
    // Runs once every target has answered: disables Stop, shows the empty-result message when no
    // rows arrived, and reports the end.
    connect(&m_targetSearch, &TZ3950MultiSearch::finished, this, [this] {
        m_stopButton->setEnabled(false);
        if (m_grid->rowCount() == 0)
            ShowStatus(QStringLiteral("没有搜索到书刊信息！"));
        emit targetSearchFinished();
    });
    UpdateValueLabel();
    setFixedSize(960, 540);
}

TCatalogBrowserForm::~TCatalogBrowserForm() = default;

// Keeps the prompt in step with the chosen field, for example asking for a title when index 1 is
// selected.
void TCatalogBrowserForm::UpdateValueLabel()
{
    m_valueLabel->setText(QStringLiteral("输入%1并回车进行检索：").arg(m_fieldList->currentText()));
}

// Resizes the label to fit its text and centres it on the grid. The repaint paints it at once,
// because a synchronous search or download that follows blocks the event loop.
void TCatalogBrowserForm::ShowStatus(const QString& text)
{
    m_status->setText(text);
    m_status->adjustSize();
    m_status->move((m_grid->width() - m_status->width()) / 2, (m_grid->height() - m_status->height()) / 2);
    m_status->show();
    m_status->raise();
    m_status->repaint();
}

// Fixes the field and hides the field choice, so only that field is searched. It resets m_result
// so an earlier pick is not returned, centres the dialog on its screen, and sets m_searchOnShow so
// showEvent starts the search. It then runs modally: true only when DownloadCurrent accepted a
// record.
bool TCatalogBrowserForm::Search(TSearchField field, const QString& value, TResource& resource)
{
    m_fieldList->setCurrentIndex(field == sfTitle ? 1 : 0);
    m_fieldList->hide();
    m_fieldLabel->hide();
    UpdateValueLabel();
    m_value->setText(value);
    m_result = TResource();
    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    m_searchOnShow = true;
    if (exec() != QDialog::Accepted)
        return false;
    resource = m_result;
    return true;
}

void TCatalogBrowserForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The flag is cleared so that later show events do not search again. The zero-delay timer runs
    // RunSearch inside exec's event loop, after the dialog has appeared.
    if (m_searchOnShow) {
        m_searchOnShow = false;
        QTimer::singleShot(0, this, [this] { RunSearch(); });
    }
}

// Rebuilds every row from m_resources with an empty source text, which is the path for built-in
// servers.
void TCatalogBrowserForm::Fill()
{
    m_grid->setRowCount(0);
    AppendRows(0, {});
}

// Grows the row count to the size of m_resources, then fills only rows from `from` on, leaving
// earlier rows untouched. The texts follow the Column order and are cut to 100, 100 and 60
// characters for title, author and publication, and to 2048 for the URL.
void TCatalogBrowserForm::AppendRows(qsizetype from, const QString& source)
{
    m_grid->setRowCount(int(m_resources.size()));
    for (int row = int(from); row < m_resources.size(); ++row) {
        const TResource& resource = m_resources[row];
        const QStringList texts = {
            resource.Title.left(100), resource.Responsibility.left(100), BrowserPublicationText(resource).left(60),
            resource.ClassNumber,     resource.URL.left(2048),           source};
        for (int column = 0; column < texts.size(); ++column)
            m_grid->setItem(row, column, new QTableWidgetItem(texts[column]));
    }
}

// Each entry's data is its server index. The local server appears only when
// EnableLocalCatalogServer is set, the all-targets entry (-1) only with two or more targets, and
// target i as ServerCount + i. For example, with local disabled and two targets the data reads 0,
// 1, -1, 3, 4. An unknown server falls back to the first entry. The downloader is switched unless
// all targets are chosen.
void TCatalogBrowserForm::FillServerList(int server)
{
    m_serverList->clear();
    const bool local = m_config.ReadBoolean(UISection, QStringLiteral("EnableLocalCatalogServer"), false);
    const QStringList names = TCatalogDownloader::ServerNames();
    for (int index = 0; index < TCatalogDownloader::ServerCount; ++index) {
        if (index != TCatalogDownloader::LocalServer || local)
            m_serverList->addItem(names[index], index);
    }
    const TZ3950Targets& targets = m_downloader->Targets();
    if (targets.size() > 1)
        m_serverList->addItem(QStringLiteral("全部 Z39.50/SRU 目标"), AllTargets);
    for (int index = 0; index < targets.size(); ++index)
        m_serverList->addItem(targets[index].Name, TCatalogDownloader::ServerCount + index);
    if (!SelectServer(server))
        m_serverList->setCurrentIndex(0);
    if (SelectedServer() != AllTargets)
        m_downloader->SetServer(SelectedServer());
}

bool TCatalogBrowserForm::SelectServer(int server)
{
    const int index = m_serverList->findData(server);
    if (index < 0)
        return false;
    m_serverList->setCurrentIndex(index);
    return true;
}

int TCatalogBrowserForm::SelectedServer() const
{
    return m_serverList->currentData().toInt();
}

// Acts only when the settings dialog is accepted. It stops a running target search and rebuilds
// the downloader with the new targets, which drops the sources it had made. Built-in servers are
// reselected by index. A target's index may have shifted, so it is first mapped to 0 and then
// reselected by its entry text. If that text is gone, the entry for server 0 stays.
void TCatalogBrowserForm::EditTargets()
{
    TZ3950SettingsForm settings(m_config, this);
    if (settings.exec() != QDialog::Accepted)
        return;
    StopSearch();
    const QString selected = m_serverList->currentText();
    const int server = SelectedServer();
    m_downloader = std::make_unique<TCatalogDownloader>(m_settings, m_localConnectionString, 0,
                                                        EnabledTargets(settings.Targets()));
    FillServerList(server < TCatalogDownloader::ServerCount ? server : 0);
    // A target keeps its entry by name, wherever it moved.
    if (server >= TCatalogDownloader::ServerCount || server == AllTargets) {
        const int index = m_serverList->findText(selected);
        if (index >= 0)
            m_serverList->setCurrentIndex(index);
    }
}

// Clears the old rows, shows the source column, and marks every target as searching in the given
// order. It also clears the tooltip of unreadable records left from an earlier search. Rows then
// arrive through TargetAnswered.
void TCatalogBrowserForm::StartTargetSearch(const TZ3950Targets& targets, TSearchField field, const QString& value)
{
    m_grid->setRowCount(0);
    m_resources.clear();
    m_targetRows = true;
    m_grid->setColumnHidden(colSource, false);
    ResizeColumns();
    m_targetOrder.clear();
    m_targetState.clear();
    for (const TZ3950Target& target : targets) {
        m_targetOrder.append(target.Name);
        m_targetState.insert(target.Name, QStringLiteral("检索中…"));
    }
    m_targetStates->setToolTip({});
    ShowTargetStates();
    ShowStatus(QStringLiteral("正在检索中，请稍候..."));
    m_stopButton->setEnabled(true);
    m_targetSearch.Start(targets, field, value);
}

void TCatalogBrowserForm::TargetAnswered(const QString& name, const TZ3950Outcome& outcome)
{
    // Each record's URL becomes its position in m_resources so DownloadCurrent can find it. For
    // example, with two earlier rows, a target returning three gets "2", "3" and "4".
    const qsizetype from = m_resources.size();
    for (TResource resource : outcome.Resources) {
        resource.URL = QString::number(m_resources.size());
        m_resources.append(resource);
    }
    AppendRows(from, name);
    // The state is the record count, or the error text. Unreadable records add their count, and
    // their messages build up in the tooltip one per line.
    QString state = outcome.Error.isEmpty() ? QStringLiteral("%1 条").arg(outcome.Resources.size()) : outcome.Error;
    if (!outcome.RecordErrors.isEmpty()) {
        state += QStringLiteral("，%1 条记录无法读取").arg(outcome.RecordErrors.size());
        const QString tip = m_targetStates->toolTip();
        m_targetStates->setToolTip((tip.isEmpty() ? QString() : tip + u'\n') + outcome.RecordErrors.join(u'\n'));
    }
    m_targetState.insert(name, state);
    ShowTargetStates();
    if (m_grid->rowCount() > 0) {
        m_status->hide();
        // Selects the first row only when none is current, so later answers do not move the user's
        // selection.
        if (m_grid->currentRow() < 0) {
            m_grid->selectRow(0);
            m_grid->setFocus();
        }
    }
}

// Follows m_targetOrder because the QHash has no stable order. The label hides when no targets are
// listed.
void TCatalogBrowserForm::ShowTargetStates()
{
    QStringList lines;
    for (const QString& name : std::as_const(m_targetOrder))
        lines.append(name + QStringLiteral("：") + m_targetState.value(name));
    m_targetStates->setText(lines.join(QStringLiteral("；")));
    m_targetStates->setVisible(!lines.isEmpty());
}

// Does nothing unless a target search runs. It then cancels, marks targets still searching as
// stopped, and emits targetSearchFinished so that anyone waiting learns of the end.
void TCatalogBrowserForm::StopSearch()
{
    if (!m_targetSearch.IsRunning())
        return;
    m_targetSearch.Cancel();
    for (auto it = m_targetState.begin(); it != m_targetState.end(); ++it) {
        if (it.value() == QStringLiteral("检索中…"))
            it.value() = QStringLiteral("已停止");
    }
    ShowTargetStates();
    m_stopButton->setEnabled(false);
    m_status->hide();
    emit targetSearchFinished();
}

void TCatalogBrowserForm::done(int result)
{
    // Ensures no background search outlives the dialog, whether it is accepted or rejected.
    StopSearch();
    QDialog::done(result);
}

void TCatalogBrowserForm::RunSearch()
{
    const QString value = m_value->text();
    // A blank or whitespace-only value starts nothing and leaves the current rows.
    if (value.trimmed().isEmpty())
        return;
    StopSearch();
    const TSearchField field = m_fieldList->currentIndex() == 1 ? sfTitle : sfStandardNumber;
    const int server = SelectedServer();
    // A target entry maps to target server - ServerCount: server 4 searches targets[1]. The
    // all-targets entry searches the whole list.
    if (server == AllTargets || server >= TCatalogDownloader::ServerCount) {
        const TZ3950Targets& targets = m_downloader->Targets();
        StartTargetSearch(server == AllTargets ? targets
                                               : TZ3950Targets {targets[server - TCatalogDownloader::ServerCount]},
                          field, value);
        return;
    }
    m_targetRows = false;
    m_grid->setColumnHidden(colSource, true);
    ResizeColumns();
    m_targetStates->hide();
    try {
        BusyCursor busy;
        ShowStatus(QStringLiteral("正在检索中，请稍候..."));
        m_grid->setRowCount(0);
        m_resources.clear();
        m_downloader->SetServer(server);
        // Blocks until the spider answers. The busy cursor and the painted status panel cover the
        // wait. An AppError is shown as an error, and the grid stays empty without the
        // empty-result message.
        m_resources = m_downloader->GetActiveSpider().Search(field, value);
        Fill();
        if (m_grid->rowCount() > 0) {
            m_grid->selectRow(0);
            m_grid->setFocus();
        }
        m_status->hide();
    } catch (const AppError& error) {
        m_status->hide();
        ShowError(error.message());
        return;
    }
    if (m_grid->rowCount() == 0)
        ShowStatus(QStringLiteral("没有搜索到书刊信息！"));
}

void TCatalogBrowserForm::DownloadCurrent()
{
    const int row = m_grid->currentRow();
    // With no rows or no current row there is nothing to download.
    if (m_grid->rowCount() == 0 || row < 0)
        return;
    if (m_targetRows) {
        // The targets' rows hold the full records already.
        m_result = ResolveDownloadedResource({}, m_grid->item(row, colUrl)->text(), {}, m_resources);
        m_result.URL.clear(); // the row's position, no identifier at the cataloguing service
        accept();
        return;
    }
    try {
        BusyCursor busy;
        ShowStatus(QStringLiteral("正在下载当前书刊信息，请稍候……"));
        const QString url = m_grid->item(row, colUrl)->text();
        // A spider whose GetItem returns no title, such as TDBSpider, makes
        // ResolveDownloadedResource fall back to the search result at the row's position.
        const TResource downloaded = m_downloader->GetActiveSpider().GetItem(url);
        m_result = ResolveDownloadedResource(downloaded, url, m_grid->item(row, colClass)->text(), m_resources);
        m_status->hide();
    } catch (const AppError& error) {
        m_status->hide();
        ShowError(error.message());
        return;
    }
    accept();
}

void TCatalogBrowserForm::SaveServer()
{
    // Stores the combo data, so the all-targets entry is saved as -1. FillServerList reselects it
    // only when that entry exists again.
    m_config.WriteInteger(UISection, QStringLiteral("CatalogServer"), SelectedServer());
}

bool TCatalogBrowserForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_grid->viewport() && event->type() == QEvent::Resize)
        ResizeColumns();
    if (watched == m_grid && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Enter is consumed here, so the grid's current row is downloaded and the key goes no
            // further.
            DownloadCurrent();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Shares the viewport width by whole percentages with integer division. Width 900 without the
// source column gives 360, 198, 234 and 108. With it, the shares sum to 100 and give 288, 162,
// 198, 90 and 162. The hidden URL column's 0 is never applied, because the loop stops at colClass.
void TCatalogBrowserForm::ResizeColumns()
{
    // The columns share the grid's width: title, author, publication, class number (and source).
    static constexpr int Shares[] = {40, 22, 26, 12};
    static constexpr int SharesWithSource[] = {32, 18, 22, 10, 0, 18};
    const int width = m_grid->viewport()->width();
    const bool source = !m_grid->isColumnHidden(colSource);
    for (int column = colTitle; column <= colClass; ++column)
        m_grid->setColumnWidth(column, width * (source ? SharesWithSource[column] : Shares[column]) / 100);
    if (source)
        m_grid->setColumnWidth(colSource, width * SharesWithSource[colSource] / 100);
}

namespace {
// The single form that TCatalogBrowser::Search creates and reuses.
TCatalogBrowserForm* ProgramBrowser = nullptr;
}

bool TCatalogBrowser::Search(TSearchField field, const QString& value, TResource& resource)
{
    if (!ProgramBrowser) {
        ProgramBrowser = new TCatalogBrowserForm(ConfigManager(), CurrentNetCatSettings(),
                                                 LocalCatalogConnectionString());
        // The routine runs when the application object is destroyed. It saves the chosen server
        // before deleting the form.
        qAddPostRoutine([] {
            ProgramBrowser->SaveServer();
            delete ProgramBrowser;
            ProgramBrowser = nullptr;
        });
    }
    return ProgramBrowser->Search(field, value, resource);
}
