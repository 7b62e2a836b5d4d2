#include "netcat/CatalogBrowser.h"

#include "netcat/OrrinMarcFrm.h"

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

const QString UISection = QStringLiteral("UI");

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

const QStringList FieldNames = {QStringLiteral("ISBN/ISSN"), QStringLiteral("书刊名称")};

} // namespace

QString BrowserPublicationText(const TResource& resource)
{
    return TrimSeparators(resource.PublicationPlace + QStringLiteral(": ") + resource.Publisher + QStringLiteral(", ") +
                          resource.PublicationDate);
}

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

TCatalogBrowserForm::TCatalogBrowserForm(TConfigManager& config, const TNetCatSettings& settings,
                                         QString localConnectionString, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
    , m_config(config)
    , m_downloader(settings, std::move(localConnectionString))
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
    auto* searchButton = new QPushButton(QStringLiteral("检索"), this);
    searchButton->setAutoDefault(false);
    m_serverList = new QComboBox(this);
    const bool local = config.ReadBoolean(UISection, QStringLiteral("EnableLocalCatalogServer"), false);
    const QStringList names = TCatalogDownloader::ServerNames();
    m_serverList->addItems(local ? names : names.mid(0, TCatalogDownloader::LocalServer));
    int server = config.ReadInteger(UISection, QStringLiteral("CatalogServer"),
                                    int(QRandomGenerator::global()->bounded(2)));
    if (server < 0 || server >= m_serverList->count())
        server = 0;
    m_serverList->setCurrentIndex(server);
    m_downloader.SetServer(server);
    searchRow->addWidget(m_fieldLabel);
    searchRow->addWidget(m_fieldList);
    searchRow->addWidget(m_valueLabel);
    searchRow->addWidget(m_value, 1);
    searchRow->addWidget(searchButton);
    searchRow->addWidget(m_serverList);
    layout->addLayout(searchRow);

    m_grid = new QTableWidget(0, colUrl + 1, this);
    m_grid->setHorizontalHeaderLabels({QStringLiteral("书刊名称"), QStringLiteral("著者"), QStringLiteral("出版单位"),
                                       QStringLiteral("分类号"), QString()});
    m_grid->setColumnHidden(colUrl, true);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->verticalHeader()->hide();
    m_grid->horizontalHeader()->setStretchLastSection(false);
    m_grid->installEventFilter(this);
    m_grid->viewport()->installEventFilter(this);
    m_grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(m_grid, 1);

    // The status panel floats over the grid.
    m_status = new QLabel(m_grid);
    m_status->setObjectName(QStringLiteral("status"));
    m_status->setAlignment(Qt::AlignCenter);
    m_status->setStyleSheet(QStringLiteral("background: #fff8dc; border: 1px solid #c0a060; padding: 12px;"));
    m_status->hide();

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
    UpdateValueLabel();
    setFixedSize(860, 520);
}

TCatalogBrowserForm::~TCatalogBrowserForm() = default;

void TCatalogBrowserForm::UpdateValueLabel()
{
    m_valueLabel->setText(QStringLiteral("输入%1并回车进行检索：").arg(m_fieldList->currentText()));
}

void TCatalogBrowserForm::ShowStatus(const QString& text)
{
    m_status->setText(text);
    m_status->adjustSize();
    m_status->move((m_grid->width() - m_status->width()) / 2, (m_grid->height() - m_status->height()) / 2);
    m_status->show();
    m_status->raise();
    m_status->repaint();
}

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
    if (m_searchOnShow) {
        m_searchOnShow = false;
        QTimer::singleShot(0, this, [this] { RunSearch(); });
    }
}

void TCatalogBrowserForm::Fill()
{
    m_grid->setRowCount(int(m_resources.size()));
    for (int row = 0; row < m_resources.size(); ++row) {
        const TResource& resource = m_resources[row];
        const QStringList texts = {resource.Title.left(100), resource.Responsibility.left(100),
                                   BrowserPublicationText(resource).left(60), resource.ClassNumber,
                                   resource.URL.left(2048)};
        for (int column = 0; column < texts.size(); ++column)
            m_grid->setItem(row, column, new QTableWidgetItem(texts[column]));
    }
}

void TCatalogBrowserForm::RunSearch()
{
    const QString value = m_value->text();
    if (value.trimmed().isEmpty())
        return;
    try {
        BusyCursor busy;
        ShowStatus(QStringLiteral("正在检索中，请稍候..."));
        m_grid->setRowCount(0);
        m_resources.clear();
        m_downloader.SetServer(m_serverList->currentIndex());
        const TSearchField field = m_fieldList->currentIndex() == 1 ? sfTitle : sfStandardNumber;
        m_resources = m_downloader.GetActiveSpider().Search(field, value);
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
    if (m_grid->rowCount() == 0 || row < 0)
        return;
    try {
        BusyCursor busy;
        ShowStatus(QStringLiteral("正在下载当前书刊信息，请稍候……"));
        const QString url = m_grid->item(row, colUrl)->text();
        const TResource downloaded = m_downloader.GetActiveSpider().GetItem(url);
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
    m_config.WriteInteger(UISection, QStringLiteral("CatalogServer"), m_downloader.Server());
}

bool TCatalogBrowserForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_grid->viewport() && event->type() == QEvent::Resize) {
        // The columns share the grid's width: title, author, publication, class number.
        static constexpr int Shares[] = {40, 22, 26, 12};
        const int width = m_grid->viewport()->width();
        for (int column = colTitle; column <= colClass; ++column)
            m_grid->setColumnWidth(column, width * Shares[column] / 100);
    }
    if (watched == m_grid && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            DownloadCurrent();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

namespace {
TCatalogBrowserForm* ProgramBrowser = nullptr;
}

bool TCatalogBrowser::Search(TSearchField field, const QString& value, TResource& resource)
{
    if (!ProgramBrowser) {
        ProgramBrowser = new TCatalogBrowserForm(ConfigManager(), CurrentNetCatSettings(),
                                                 LocalCatalogConnectionString());
        qAddPostRoutine([] {
            ProgramBrowser->SaveServer();
            delete ProgramBrowser;
            ProgramBrowser = nullptr;
        });
    }
    return ProgramBrowser->Search(field, value, resource);
}
