/*
 * Builds and runs the main window: a tabbed ribbon of tool buttons, and a client area with a
 * collapsible function navigation box, a statistics panel and contact lines over a background
 * picture. Buttons and navigation items carry a function key in a dynamic property. Those with a
 * non-zero key stay disabled until Login applies the user's rights. After that, clicks go through
 * OpenFun or RibbonButtonClick to the registered function windows. Statistics refresh on a
 * two-minute timer, on a double click on the panel, and once after login on a worker thread that
 * posts its counts back to the GUI thread. Closing is handed to a shutdown service fed with hooks
 * from this window.
 */
#include "shell/MainFrm.h"

#include "foundation/Application.h"
#include "foundation/Configs.h"
#include "foundation/DataModule.h"
#include "foundation/Pictures.h"
#include "foundation/UserInfo.h"
#include "foundation/UtilsApp.h"
#include "foundation/UtilsDB.h"
#include "session/ChangePasswordFrm.h"
#include "session/FunctionWindow.h"
#include "session/LockScreenFrm.h"
#include "session/LoginFrm.h"
#include "session/ParManager.h"
#include "session/Rights.h"
#include "session/UserLog.h"
#include "shell/AboutFrm.h"
#include "shell/BackupDBFrm.h"
#include "shell/ClientConfigFrm.h"
#include "shell/FunctionRegistry.h"
#include "shell/GuideFrm.h"
#include "shell/SchemaUpgradeService.h"

#include <QApplication>
#include <algorithm>
#include <QCloseEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLibraryInfo>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <QToolBox>
#include <QToolButton>
#include <QTranslator>
#include <QVBoxLayout>

namespace {

// 120000 ms, i.e. two minutes between automatic statistics refreshes. HintPause is how long, in
// ms, a tooltip stays up.
constexpr int AppTimerInterval = 120000;
constexpr int HintPause = 20000;
// Height of one small ribbon button. Large buttons are three times this (66 pixels), so a column
// of three small buttons matches them.
constexpr int SmallButtonHeight = 22;
// Dynamic property names. funKey holds the function number a button opens (0 for none). hint keeps
// the original tooltip so the rights code can restore it.
constexpr char FunKeyProperty[] = "funKey";
constexpr char HintProperty[] = "hint";

// The client area: the background picture stretched over it, the title picture centred.
class TClientArea : public QWidget
{
public:
    // Both pictures are fetched once here; every paint reuses these copies.
    explicit TClientArea(QWidget* parent)
        : QWidget(parent)
        , m_background(TMainForm::BackgroundPicture())
        , m_title(TMainForm::TitlePicture())
    { }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawPixmap(rect(), m_background);
        QPixmap title = m_title;
        // Example: in a 400-pixel-wide area a 520-pixel title is scaled to 360 pixels. qMax keeps
        // the target width at least 40 when the area is narrower than 80.
        if (title.width() > width() - 40)
            title = title.scaledToWidth(qMax(40, width() - 40), Qt::SmoothTransformation);
        painter.drawPixmap((width() - title.width()) / 2, (height() - title.height()) / 2, title);
    }

private:
    QPixmap m_background;
    QPixmap m_title;
};

// A square icon with the first character of the caption, for buttons without a picture.
QIcon glyphIcon(const QString& caption, const QColor& colour, int size)
{
    // Drawn at twice the size with device pixel ratio 2, so the icon stays sharp on high-density
    // screens while its logical size is `size`. The coordinates below are logical: the square is
    // inset by 1 and its corner radius is a sixth of the side.
    QPixmap pixmap(size * 2, size * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawRoundedRect(QRectF(1, 1, size - 2, size - 2), size / 6.0, size / 6.0);
    QFont font = QApplication::font();
    // Glyph height is 58% of the side, e.g. int(32 × 0.58) = 18 pixels for a 32-pixel icon. Only
    // the caption's first character is drawn.
    font.setPixelSize(int(size * 0.58));
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(0, 0, size, size), Qt::AlignCenter, caption.left(1));
    return QIcon(pixmap);
}

QColor groupColour(int index)
{
    // Five colours in a cycle, so index 5 gets the same colour as index 0.
    static const QList<QColor> colours {QColor(0x2f, 0x6d, 0xb5), QColor(0x2e, 0x8b, 0x57), QColor(0xc0, 0x6c, 0x1b),
                                        QColor(0x8e, 0x44, 0xad), QColor(0xb0, 0x3a, 0x2e)};
    return colours[index % colours.size()];
}

QWidget* ribbonGroup(QHBoxLayout* tab, const QString& caption, int colourIndex)
{
    // The group frame holds a button row above a grey caption. The row must stay the first item of
    // the frame's layout, because addRibbonButton finds it with itemAt(0). The colour index is
    // stored as a dynamic property and read back there.
    auto* frame = new QFrame;
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setProperty("colour", colourIndex);
    auto* outer = new QVBoxLayout(frame);
    outer->setContentsMargins(4, 2, 4, 2);
    outer->setSpacing(0);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(1);
    outer->addLayout(buttons, 1);
    auto* label = new QLabel(caption);
    label->setAlignment(Qt::AlignCenter);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, QColor(0x55, 0x55, 0x55));
    label->setPalette(p);
    outer->addWidget(label);
    tab->addWidget(frame);
    return frame;
}

bool canOperate(int funKey)
{
    // Administrators may always operate. Anyone else needs a rights entry for the key with
    // IsOperate set; a missing entry or an unset flag counts as no.
    if (CurrentUserIsAdministrator())
        return true;
    const std::optional<TFunctionRights> rights = FindFunctionRights(funKey);
    return rights && rights->IsOperate.value_or(false);
}

// The ribbon buttons that open a named variant of their function's window.
QString variantOf(const QString& caption)
{
    // Only 复本列表 has a variant. Every other caption yields an empty string, which is passed on as
    // the variant name.
    return caption == QStringLiteral("复本列表") ? QStringLiteral("CopyList") : QString();
}

// The standard texts of Qt's own dialogs and editors in Simplified Chinese, once per process.
void installChineseTranslation()
{
    // The static pointer makes the body run once per process, even when loading fails and nothing
    // is installed. The translator is parented to the application object, so it lives as long as
    // the application.
    static QTranslator* translator = nullptr;
    if (translator)
        return;
    translator = new QTranslator(qApp);
    if (translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
}

} // namespace

void TClickLabel::mouseReleaseEvent(QMouseEvent* event)
{
    QLabel::mouseReleaseEvent(event);
    // Emits clicked only when the left button is released inside the label, so pressing and then
    // dragging off cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

const QList<TNavFunction>& NavFunctions()
{
    // Each entry gives a key, a 1-based category number into NavCategories, a caption and a hint.
    // createClientArea builds one item per entry, and OpenFun refuses any key not listed here.
    static const QList<TNavFunction> functions {
        {11, 1, QStringLiteral("书刊信息维护"), QStringLiteral("添加及管理所有的图书、期刊、杂志等信息 ")},
        {12, 1, QStringLiteral("出版单位设置"), QStringLiteral("维护出版社等出版单位信息，方便录入及管理 ")},
        {13, 1, QStringLiteral("书刊类别设置"), QStringLiteral("设置书刊类别，系统默认采用《中图法》 ")},
        {21, 2, QStringLiteral("读者信息维护"), QStringLiteral("管理所有的读者信息，包括录入、修改、发卡等 ")},
        {22, 2, QStringLiteral("读者类别设置"), QStringLiteral("设置读者类别，方便对读者信息的管理 ")},
        {23, 2, QStringLiteral("借阅规章制度"), QStringLiteral("维护借阅规章制度，此信息可在网站上自动显示 ")},
        {31, 3, QStringLiteral("借书还书续借"), QStringLiteral("进行借书、还书、续借等操作 ")},
        {32, 3, QStringLiteral("借阅记录查询"), QStringLiteral("查询读者的书刊借阅记录 ")},
        {41, 4, QStringLiteral("逾期记录查询"), QStringLiteral("查询逾期未还的读者及书刊信息 ")},
        {42, 4, QStringLiteral("借阅记录统计"), QStringLiteral("用图表方式显示书刊和读者的借阅排行等信息 ")},
        {51, 5, QStringLiteral("数据字典维护"), QStringLiteral("维护书室、架位、语言、版次等基本字典信息 ")},
        {52, 5, QStringLiteral("用户授权设置"), QStringLiteral("管理系统的所有操作员信息并对其进行授权 ")},
        {53, 5, QStringLiteral("操作日志管理"), QStringLiteral("查询软件的操作日志")},
        {54, 5, QStringLiteral("系统参数设置"), QStringLiteral("设置使用单位、可续借天数等基本参数信息 ")},
        {55, 5, QStringLiteral("高级管理工具"), QStringLiteral("供管理员使用的一些高级管理功能 ")},
    };
    return functions;
}

const QStringList& NavCategories()
{
    // Order matters: category N in NavFunctions is the Nth entry here.
    static const QStringList categories {QStringLiteral("书刊管理"), QStringLiteral("读者管理"),
                                         QStringLiteral("借阅管理"), QStringLiteral("查询统计"),
                                         QStringLiteral("系统维护")};
    return categories;
}

TMainForm::TMainForm(TConfigManager& config, QWidget* parent)
    : QMainWindow(parent)
    , m_config(config)
{
    // Set before any widget is built, so the ribbon and every later dialog are created under the
    // Chinese locale and translation.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    installChineseTranslation();
    setMenuWidget(createRibbon());
    setCentralWidget(createClientArea());
    // m_userLabel only exists once createClientArea has run.
    m_userLabel->setText(QStringLiteral("当前用户："));

    m_databaseLabel = new QLabel(this);
    statusBar()->addWidget(m_databaseLabel, 1);

    applyTitleAndContact();
    ApplySystemFont(this);

    // Restores the saved visibility of the navigation box, shown by default. The argument false
    // keeps this start-up restore from writing the setting back.
    m_navToggle->setChecked(m_config.ReadBoolean(QStringLiteral("UI"), QStringLiteral("MainNavBar"), true));
    SwitchMainNavBar(false);
    updateStatusBar();
    // Padded to four parts, e.g. 3.2 becomes 3.2.0.0.
    QString version = QStringLiteral(VELMORA_VERSION);
    while (version.count(QLatin1Char('.')) < 3)
        version += QStringLiteral(".0");
    m_versionLabel->setText(QStringLiteral("软件版本：v%1 (%2)").arg(ReleaseYear, version));
    // Empty counts fill the statistics lines until the first real refresh.
    showStats(TStatsCounts());

    // Nothing is open before the login.
    for (QToolButton* button : m_ribbonButtons)
        if (button->property(FunKeyProperty).toInt() != 0)
            button->setEnabled(false);
    for (QToolButton* item : m_navItems)
        item->setEnabled(false);

    // Started at once; AppTimerTick itself skips ticks while nobody is logged in.
    m_appTimer = new QTimer(this);
    m_appTimer->setInterval(AppTimerInterval);
    connect(m_appTimer, &QTimer::timeout, this, &TMainForm::AppTimerTick);
    m_appTimer->start();

    // The home screen fills the screen; a window manager keeps it maximised.
    if (const QScreen* current = screen())
        resize(current->availableGeometry().size());
    setWindowState(windowState() | Qt::WindowMaximized);
    // The key is removed again in the destructor.
    InstallLockScreenKey([this] { LockScreen(); });
}

TMainForm::~TMainForm()
{
    RemoveLockScreenKey();
    // The worker posts its counts back to this object, so it is joined before the window goes
    // away.
    if (m_statsThread)
        m_statsThread->wait();
    delete m_guide;
}

QWidget* TMainForm::createRibbon()
{
    // A tab widget used as the menu widget, one row of groups per tab page. The fixed vertical
    // policy keeps it from growing with the window.
    m_ribbon = new QTabWidget;
    m_ribbon->setDocumentMode(true);
    m_ribbon->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto newTab = [this](const QString& caption) {
        auto* page = new QWidget;
        auto* layout = new QHBoxLayout(page);
        layout->setContentsMargins(4, 4, 4, 4);
        layout->setSpacing(4);
        m_ribbon->addTab(page, caption);
        return layout;
    };

    QHBoxLayout* home = newTab(QStringLiteral("首页"));
    QWidget* books = ribbonGroup(home, QStringLiteral("书刊"), 0);
    // Three buttons share key 11. RibbonButtonClick tells them apart by caption: 录入 opens with
    // parameter Add, and 复本列表 opens the CopyList variant.
    addRibbonButton(books, QStringLiteral("录入"), QStringLiteral("快速录入书刊信息"), 11, false);
    addRibbonButton(books, QStringLiteral("书刊目录"), QStringLiteral("浏览及管理录入的书刊信息目录"), 11, false);
    addRibbonButton(books, QStringLiteral("复本列表"), QStringLiteral("按复本列表的形式浏览所有书刊信息"), 11, false);
    QWidget* circulation = ribbonGroup(home, QStringLiteral("流通"), 1);
    addRibbonButton(circulation, QStringLiteral("读者管理"),
                    QStringLiteral("管理所有读者信息，可以进行新增、修改或查询等操作"), 21, false);
    addRibbonButton(circulation, QStringLiteral("借出"), QStringLiteral("借出书刊"), 31, false);
    addRibbonButton(circulation, QStringLiteral("归还"), QStringLiteral("归还书刊"), 31, false);
    addRibbonButton(circulation, QStringLiteral("续借"), QStringLiteral("续借书刊"), 31, false);
    addRibbonButton(circulation, QStringLiteral("借阅记录"), QStringLiteral("浏览借阅记录"), 32, false);
    addRibbonButton(circulation, QStringLiteral("逾期记录"), QStringLiteral("查询逾期的记录"), 41, false);
    addRibbonButton(circulation, QStringLiteral("借阅统计"), QStringLiteral("对书刊和读者的借阅进行统计汇总"), 42,
                    false);
    QWidget* settings = ribbonGroup(home, QStringLiteral("设置"), 2);
    addRibbonButton(settings, QStringLiteral("书刊类别"), QStringLiteral("设置书刊分类法"), 13, false);
    addRibbonButton(settings, QStringLiteral("读者类别"), QStringLiteral("设置读者类别，包括借阅期限等"), 22, false);
    addRibbonButton(settings, QStringLiteral("数据字典"), QStringLiteral("设置系统中用到的所有列表项目"), 51, false);
    addRibbonButton(settings, QStringLiteral("用户授权"), QStringLiteral("对登录用户进行管理及设置"), 52, false);
    // The last argument true makes a small button; consecutive small buttons stack in one column.
    addRibbonButton(settings, QStringLiteral("系统参数"), QStringLiteral("设置系统的一些全局参数"), 54, true);
    addRibbonButton(settings, QStringLiteral("出版单位"), QStringLiteral("设置及管理出版单位"), 12, true);
    addRibbonButton(settings, QStringLiteral("规章制度"), QStringLiteral("设置在 Web 查询系统中显示的借阅规章制度"), 23,
                    true);
    QWidget* tools = ribbonGroup(home, QStringLiteral("工具"), 3);
    addRibbonButton(tools, QStringLiteral("数据维护"), QStringLiteral("进行数据初始化，用于批量删除系统中的数据"), 55,
                    false);
    addRibbonButton(tools, QStringLiteral("操作日志"), QStringLiteral("浏览系统的操作日志"), 53, false);
    // A key of 0 with a handler: the handler runs directly, with no rights check.
    addRibbonButton(tools, QStringLiteral("退出系统"), QStringLiteral("退出系统"), 0, false, [this] { close(); });
    home->addStretch(1);

    QHBoxLayout* system = newTab(QStringLiteral("系统"));
    QWidget* user = ribbonGroup(system, QStringLiteral("用户"), 0);
    addRibbonButton(user, QStringLiteral("重新登录"), QStringLiteral("重新登录"), 0, false, [this] { Login(); });
    addRibbonButton(user, QStringLiteral("修改密码"), QStringLiteral("修改密码"), 0, false,
                    [this] { ChangePassword(); });
    QWidget* database = ribbonGroup(system, QStringLiteral("数据库"), 1);
    addRibbonButton(database, QStringLiteral("客户端配置"), QStringLiteral("客户端配置"), 0, false,
                    [this] { ClientConfig(); });
    addRibbonButton(database, QStringLiteral("备份与恢复"), QStringLiteral("备份与恢复"), 0, false,
                    [this] { BackupDB(); });
    QWidget* systemTools = ribbonGroup(system, QStringLiteral("工具"), 2);
    addRibbonButton(systemTools, QStringLiteral("锁屏"), QStringLiteral("锁屏"), 0, false, [this] { LockScreen(); });
    addRibbonButton(systemTools, QStringLiteral("计算器"), QStringLiteral("计算器"), 0, false,
                    [] { RunProgram(QStringLiteral("calc.exe")); });
    addRibbonButton(systemTools, QStringLiteral("记事本"), QStringLiteral("记事本"), 0, false,
                    [] { RunProgram(QStringLiteral("notepad.exe")); });
    QWidget* view = ribbonGroup(system, QStringLiteral("界面"), 3);
    // With key 0 and no handler, addRibbonButton connects nothing, so the toggle is wired here.
    // SwitchMainNavBar(true) stores the new state.
    m_navToggle = addRibbonButton(view, QStringLiteral("功能导航栏"), QStringLiteral("功能导航栏"), 0, false);
    m_navToggle->setCheckable(true);
    connect(m_navToggle, &QToolButton::clicked, this, [this] { SwitchMainNavBar(true); });
    system->addStretch(1);

    QHBoxLayout* help = newTab(QStringLiteral("帮助"));
    QWidget* helpGroup = ribbonGroup(help, QStringLiteral("帮助"), 4);
    addRibbonButton(helpGroup, QStringLiteral("快速指南"), QStringLiteral("快速指南"), 0, false,
                    [this] { QuickStart(); });
    addRibbonButton(helpGroup, QStringLiteral("用户手册"), QStringLiteral("用户手册"), 0, false,
                    [this] { UserManual(); });
    addRibbonButton(helpGroup, QStringLiteral("官方网站"), QStringLiteral("官方网站"), 0, false,
                    [this] { OfficialWeb(); });
    addRibbonButton(helpGroup, QStringLiteral("关于"), QStringLiteral("关于"), 0, false, [this] { About(); });
    help->addStretch(1);
    return m_ribbon;
}

QToolButton* TMainForm::addRibbonButton(QWidget* group, const QString& caption, const QString& hint, int tag,
                                        bool small, std::function<void()> handler)
{
    // The button row is the first item of the group's layout, as ribbonGroup builds it.
    auto* buttons = qobject_cast<QHBoxLayout*>(group->layout()->itemAt(0)->layout());
    auto* button = new QToolButton;
    button->setText(caption);
    button->setToolTip(hint);
    button->setToolTipDuration(HintPause);
    button->setStatusTip(hint);
    button->setAutoRaise(true);
    button->setProperty(FunKeyProperty, tag);
    button->setProperty(HintProperty, hint);
    const QColor colour = groupColour(group->property("colour").toInt());
    if (small) {
        // The small buttons stand in one column at the end of their group.
        QVBoxLayout* column = nullptr;
        // Reuses the last item of the row when it is already a column, so consecutive small
        // buttons stack. A large button in between starts a new column.
        if (buttons->count() > 0)
            column = qobject_cast<QVBoxLayout*>(buttons->itemAt(buttons->count() - 1)->layout());
        if (!column) {
            column = new QVBoxLayout;
            column->setSpacing(0);
            buttons->addLayout(column);
        }
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setIcon(glyphIcon(caption, colour, 16));
        button->setIconSize(QSize(16, 16));
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        button->setFixedHeight(SmallButtonHeight);
        column->addWidget(button);
    } else {
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setIcon(glyphIcon(caption, colour, 32));
        button->setIconSize(QSize(32, 32));
        button->setMinimumWidth(58);
        // As tall as a column of three small buttons, so that every group lines up.
        button->setFixedHeight(3 * SmallButtonHeight);
        buttons->addWidget(button);
    }
    // Three cases: a handler runs as given; a non-zero key without a handler goes through
    // RibbonButtonClick; key 0 without a handler gets no connection here. Exceptions are passed to
    // the application's handler instead of leaving the slot.
    if (handler)
        connect(button, &QToolButton::clicked, this, [handler = std::move(handler)] {
            try {
                handler();
            } catch (...) {
                TVelmoraApplication::HandleException(std::current_exception());
            }
        });
    else if (tag != 0)
        connect(button, &QToolButton::clicked, this, [this, button] {
            try {
                RibbonButtonClick(button);
            } catch (...) {
                TVelmoraApplication::HandleException(std::current_exception());
            }
        });
    // Every button is recorded, key-0 ones included; the rights and start-up code skip those by
    // their key.
    m_ribbonButtons.append(button);
    return button;
}

QWidget* TMainForm::createClientArea()
{
    auto* area = new TClientArea(this);
    auto* grid = new QGridLayout(area);
    grid->setContentsMargins(8, 8, 12, 8);

    m_navPanel = new QWidget;
    // A fixed 200-pixel panel, placed below across the three grid rows of column 0.
    m_navPanel->setFixedWidth(200);
    auto* navLayout = new QVBoxLayout(m_navPanel);
    navLayout->setContentsMargins(0, 0, 0, 0);
    navLayout->setSpacing(2);
    m_navBar = new QToolBox;
    m_navBar->setAutoFillBackground(true);
    // Categories are numbered from 1 to match FunCate. The catalogue is scanned once per category,
    // so items keep their catalogue order.
    for (int cate = 1; cate <= NavCategories().size(); ++cate) {
        auto* page = new QWidget;
        auto* items = new QVBoxLayout(page);
        items->setContentsMargins(2, 2, 2, 2);
        items->setSpacing(1);
        for (const TNavFunction& function : NavFunctions()) {
            if (function.FunCate != cate)
                continue;
            auto* item = new QToolButton;
            item->setText(function.Caption);
            item->setToolTip(function.Hint);
            item->setToolTipDuration(HintPause);
            item->setProperty(FunKeyProperty, function.FunKey);
            item->setProperty(HintProperty, function.Hint);
            item->setIcon(glyphIcon(function.Caption, groupColour(cate - 1), 24));
            item->setIconSize(QSize(24, 24));
            item->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
            item->setAutoRaise(true);
            item->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            const int key = function.FunKey;
            connect(item, &QToolButton::clicked, this, [this, key] {
                try {
                    OpenFun(key);
                } catch (...) {
                    TVelmoraApplication::HandleException(std::current_exception());
                }
            });
            items->addWidget(item);
            m_navItems.append(item);
        }
        items->addStretch(1);
        m_navBar->addItem(page, NavCategories()[cate - 1]);
    }
    navLayout->addWidget(m_navBar, 1);
    m_closeNavBar = new QPushButton(QStringLiteral("关闭功能导航栏"));
    // Clicking this clicks the ribbon toggle, which unchecks it. The toggle's own clicked handler
    // then hides the panel and saves the state.
    connect(m_closeNavBar, &QPushButton::clicked, this, [this] { m_navToggle->click(); });
    navLayout->addWidget(m_closeNavBar);
    grid->addWidget(m_navPanel, 0, 0, 3, 1);

    m_statsBox = new QFrame;
    m_statsBox->setObjectName(QStringLiteral("statsBox"));
    m_statsBox->setToolTip(QStringLiteral("双击刷新统计数据"));
    m_statsBox->setStyleSheet(QStringLiteral("#statsBox { background: rgba(0, 0, 0, 70); border-radius: 6px; }"
                                             "#statsBox QLabel { color: white; }"));
    auto* stats = new QVBoxLayout(m_statsBox);
    stats->setContentsMargins(14, 10, 14, 10);
    stats->setSpacing(4);
    m_userLabel = new QLabel;
    m_versionLabel = new QLabel;
    m_bookStats = new TClickLabel;
    m_readerStats = new TClickLabel;
    m_overdueStats = new TClickLabel;
    for (QLabel* label : {m_userLabel, m_versionLabel, static_cast<QLabel*>(m_bookStats),
                          static_cast<QLabel*>(m_readerStats), static_cast<QLabel*>(m_overdueStats)}) {
        stats->addWidget(label);
        // Filters on the box and on each line let eventFilter turn a double click anywhere in the
        // panel into a refresh.
        label->installEventFilter(this);
    }
    m_statsBox->installEventFilter(this);
    for (TClickLabel* line : {m_bookStats, m_readerStats, m_overdueStats})
        line->setCursor(Qt::PointingHandCursor);
    // Makes slots that open a function by key and route exceptions to the application's handler.
    // The three lines open functions 11, 21 and 41, the book, reader and overdue entries of the
    // catalogue.
    auto guarded = [this](int key) {
        return [this, key] {
            try {
                OpenFun(key);
            } catch (...) {
                TVelmoraApplication::HandleException(std::current_exception());
            }
        };
    };
    connect(m_bookStats, &TClickLabel::clicked, this, guarded(11));
    connect(m_readerStats, &TClickLabel::clicked, this, guarded(21));
    connect(m_overdueStats, &TClickLabel::clicked, this, guarded(41));
    grid->addWidget(m_statsBox, 0, 2, Qt::AlignRight | Qt::AlignTop);

    auto* contact = new QWidget;
    auto* contactLayout = new QVBoxLayout(contact);
    contactLayout->setContentsMargins(0, 0, 0, 0);
    contactLayout->setSpacing(2);
    // Three contact lines; only the third is clickable and underlined like a link, and it opens
    // the web address. applyTitleAndContact and OfficialWeb rely on this order by index.
    for (int i = 0; i < 3; ++i) {
        QLabel* label = i == 2 ? new TClickLabel : new QLabel;
        label->setAlignment(Qt::AlignRight);
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, i == 2 ? QColor(0xbf, 0xdc, 0xff) : QColor(Qt::white));
        label->setPalette(p);
        contactLayout->addWidget(label);
        m_contactLabels.append(label);
    }
    auto* web = static_cast<TClickLabel*>(m_contactLabels[2]);
    QFont underlined = web->font();
    underlined.setUnderline(true);
    web->setFont(underlined);
    web->setCursor(Qt::PointingHandCursor);
    connect(web, &TClickLabel::clicked, this, [this] { OfficialWeb(); });
    grid->addWidget(contact, 2, 2, Qt::AlignRight | Qt::AlignBottom);
    // Column 1 and row 1 take all spare space, which pushes the statistics to the top right and
    // the contact lines to the bottom right.
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(1, 1);
    return area;
}

void TMainForm::applyTitleAndContact()
{
    QString title;
    // In an OEM configuration the title and contact lines come from the configuration's OEM
    // section. Otherwise the title comes from the parameter table when connected, and the maker's
    // fixed texts are shown.
    if (m_config.IsOEM()) {
        title = m_config.ReadString(QStringLiteral("OEM"), QStringLiteral("SystemName"),
                                    QStringLiteral("图书馆管理系统"));
        m_contactLabels[0]->setText(m_config.ReadString(QStringLiteral("OEM"), QStringLiteral("CorpName"), {}));
        m_contactLabels[1]->setText(m_config.ReadString(QStringLiteral("OEM"), QStringLiteral("Phone"), {}));
        m_contactLabels[2]->setText(m_config.ReadString(QStringLiteral("OEM"), QStringLiteral("OfficialWeb"), {}));
    } else {
        try {
            if (DM1 && DM1->isConnected())
                title = ParManager().SystemName().trimmed();
        } catch (...) {
            // An unreadable parameter table keeps the start-up title.
        }
        m_contactLabels[0]->setText(MakerName);
        m_contactLabels[1]->setText(MakerPhone);
        m_contactLabels[2]->setText(MakerWebAddress);
    }
    // An empty title keeps the application name already set, and the window title follows that
    // name in either case.
    if (!title.isEmpty())
        QApplication::setApplicationName(title);
    setWindowTitle(QApplication::applicationName());
}

void TMainForm::updateStatusBar()
{
    QString text = QStringLiteral("数据库：%1 - %2").arg(CurrentDB.CurrentDBType, CurrentDB.CurrentDBName);
    // The server part is added only for server databases; file databases show type and name alone.
    if (!CurrentDB.CurrentDBIsFile)
        text += QStringLiteral(" - @") + CurrentDB.CurrentDBServer;
    m_databaseLabel->setText(text);
}

void TMainForm::UpdateUserLine()
{
    QString line = QStringLiteral("当前用户：%1").arg(CurrentUser.UserCode);
    if (HasBookRoom())
        line += QStringLiteral(" - ") + CurrentUser.BookRoom;
    m_userLabel->setText(line);
}

bool TMainForm::Login()
{
    // Only the first call is automatic; later calls come from the re-login button. The flag is set
    // before ShowLogin, so even a first login that throws makes every later call interactive.
    const bool automatic = !m_loginDone;
    m_loginDone = true;
    ShowLogin(m_config, automatic, this);
    if (CurrentUser.UserCode.isEmpty())
        return false; // the first login was abandoned: the program is ending
    // Logged also when a re-login was cancelled: the previous user carries on.
    WriteUserLog(QStringLiteral("进入系统"), QStringLiteral("打开"));
    ApplyRights();
    UpdateUserLine();
    // The schema check runs only after the first login; refusing or failing it returns false,
    // which ends start-up.
    if (automatic && !upgradeOutdatedDatabase())
        return false;
    // Returns at once if an earlier worker is still running.
    StartBackgroundStats();
    return true;
}

// Nobody works on a database older than the program: the system right upgrades it (the
// advanced management tools, which hold backup and data clearing), anyone else stops here.
bool TMainForm::upgradeOutdatedDatabase()
{
    // Nothing to do without a data module or when the database is not older than the program.
    if (!DM1 || DM1->SchemaVersion() >= CurrentSchemaVersion())
        return true;
    // The system right is both opening and operating function 55.
    const bool systemRight = CanOpenFunction(55) && canOperate(55);
    if (!OfferSchemaUpgrade(CurrentDB.ConnectionString, DM1->SchemaVersion(), systemRight))
        return false;
    // The stored version is raised only after OfferSchemaUpgrade reports success.
    DM1->SetSchemaVersion(CurrentSchemaVersion());
    return true;
}

void TMainForm::ApplyRights()
{
    // The rights are read first, then the navigation items and ribbon buttons are enabled from
    // them.
    OpenAccTable();
    InitNavBar();
    InitRibbonRights();
}

void TMainForm::InitNavBar()
{
    for (QToolButton* item : m_navItems) {
        const int key = item->property(FunKeyProperty).toInt();
        const bool registered = IsFunctionWindowRegistered(key);
        // Unregistered functions are disabled and show NotProvidedHint. The hint property keeps
        // the original text, so the tooltip comes back once the function is registered.
        item->setEnabled(registered && CanOpenFunction(key));
        item->setToolTip(registered ? item->property(HintProperty).toString() : NotProvidedHint);
    }
}

void TMainForm::InitRibbonRights()
{
    for (QToolButton* button : m_ribbonButtons) {
        const int key = button->property(FunKeyProperty).toInt();
        if (key == 0)
            continue;
        // Registration is checked per variant, so 复本列表 depends on its CopyList window being
        // registered.
        const bool registered = IsFunctionWindowRegistered(key, variantOf(button->text()));
        bool allowed = CanOpenFunction(key);
        // 录入 adds records, so it needs the operate right as well as the open right.
        if (button->text() == QStringLiteral("录入"))
            allowed = allowed && canOperate(key);
        button->setEnabled(registered && allowed);
        button->setToolTip(registered ? button->property(HintProperty).toString() : NotProvidedHint);
    }
}

QToolButton* TMainForm::RibbonButton(const QString& caption) const
{
    // First button whose caption matches; null when none does.
    for (QToolButton* button : m_ribbonButtons)
        if (button->text() == caption)
            return button;
    return nullptr;
}

QToolButton* TMainForm::NavItem(int funKey) const
{
    // First navigation item carrying the key; null when none does.
    for (QToolButton* item : m_navItems)
        if (item->property(FunKeyProperty).toInt() == funKey)
            return item;
    return nullptr;
}

void TMainForm::OpenFun(int funKey, const QString& funParam)
{
    // Three gates: a non-zero key, the user's open right, and the key's presence in the navigation
    // catalogue. A key failing any of them is ignored without a message.
    if (funKey == 0 || !CanOpenFunction(funKey))
        return;
    const bool inCatalogue = std::any_of(NavFunctions().begin(), NavFunctions().end(),
                                         [funKey](const TNavFunction& f) { return f.FunKey == funKey; });
    if (!inCatalogue)
        return;
    OpenRegisteredFunction(funKey, funParam);
}

void TMainForm::RibbonButtonClick(QToolButton* button)
{
    // 录入 maps to Add on function 11, and 借出, 归还 and 续借 map to Loan, Return and Reloan on function
    // 31. 复本列表 skips OpenFun and opens the CopyList variant of 11 after the open-right check. Any
    // other caption opens its own key without a parameter.
    const QString caption = button->text();
    if (caption == QStringLiteral("录入"))
        OpenFun(11, QStringLiteral("Add"));
    else if (caption == QStringLiteral("复本列表")) {
        if (CanOpenFunction(11))
            OpenRegisteredFunction(11, {}, variantOf(caption));
    } else if (caption == QStringLiteral("借出"))
        OpenFun(31, QStringLiteral("Loan"));
    else if (caption == QStringLiteral("归还"))
        OpenFun(31, QStringLiteral("Return"));
    else if (caption == QStringLiteral("续借"))
        OpenFun(31, QStringLiteral("Reloan"));
    else
        OpenFun(button->property(FunKeyProperty).toInt());
}

void TMainForm::LockScreen()
{
    ::LockScreen(BackgroundPicture(), TitlePicture());
}

void TMainForm::ChangePassword()
{
    OpenFunctionWindow<TModPwdForm>(-1);
}

void TMainForm::ClientConfig()
{
    TClientConfigForm dialog(m_config, this);
    dialog.exec();
}

void TMainForm::BackupDB()
{
    openBackupWindow();
}

void TMainForm::openBackupWindow()
{
    // Ownership passes to OpenFunctionWindow through the unique_ptr.
    auto window = std::make_unique<TBackupDBForm>(m_config);
    // A restore replaces the database under the timer's feet: no refresh meanwhile, and
    // the user's rights are read again from the restored file.
    window->SetRestoreHooks([this] { m_appTimer->stop(); },
                            [this] {
                                OpenAccTable();
                                m_appTimer->start();
                            });
    OpenFunctionWindow(std::move(window), -1);
}

void TMainForm::QuickStart()
{
    // Created on first use. Closing the dialog only hides it, and the same object is shown and
    // raised here again.
    if (!m_guide)
        m_guide = new TGuideForm(m_config.IsOEM(), this);
    m_guide->show();
    m_guide->raise();
    m_guide->activateWindow();
}

TGuideForm* TMainForm::GuideForm() const
{
    return m_guide;
}

void TMainForm::UserManual()
{
    OpenHelpTopic({});
}

void TMainForm::OfficialWeb()
{
    // In OEM mode the third contact line holds the configured web address.
    if (m_config.IsOEM())
        RunProgram(m_contactLabels[2]->text());
    else
        RunProgram(MakerWebAddress);
}

void TMainForm::About()
{
    TAboutForm about(m_config, this);
    about.exec();
}

void TMainForm::SwitchMainNavBar(bool remember)
{
    // The toggle's checked state is the only source: the panel, the tool box and the close button
    // all follow it.
    const bool shown = m_navToggle->isChecked();
    m_navPanel->setVisible(shown);
    m_navBar->setVisible(shown);
    m_closeNavBar->setVisible(shown);
    if (remember)
        m_config.WriteBoolean(QStringLiteral("UI"), QStringLiteral("MainNavBar"), shown);
}

void TMainForm::showStats(const TStatsCounts& counts)
{
    m_bookStats->setText(BookStatsText(counts));
    m_readerStats->setText(ReaderStatsText(counts));
    m_overdueStats->setText(OverdueStatsText(counts));
    // The overdue line turns yellow when there are overdue records and falls back to the panel's
    // stylesheet otherwise.
    m_overdueStats->setStyleSheet(HasOverdue(counts) ? QStringLiteral("color: yellow;") : QString());
    m_statsBox->update();
}

void TMainForm::RefreshStats()
{
    BusyCursor busy;
    // A synchronous refresh on the shared connection under a busy cursor. Exceptions reach the
    // caller, which is runGuardedRefresh.
    showStats(ComputeStats(SharedConnection(), CurrentUser.BookRoom));
}

void TMainForm::StartBackgroundStats()
{
    // Skipped while a worker still runs or without a connection. A finished worker is joined
    // before it is replaced.
    if (BackgroundStatsRunning() || !DM1 || !DM1->isConnected())
        return;
    if (m_statsThread)
        m_statsThread->wait();
    // The connection string and the room are copied into the lambda, so the worker reads neither
    // the shared connection nor CurrentUser.
    const QString connectionString = SharedConnection().connectionString();
    const QString room = CurrentUser.BookRoom;
    m_statsThread.reset(QThread::create([this, connectionString, room] {
        // The worker owns its connection from opening to closing; it touches nothing
        // shared and hands only the counts to the window's thread. A failure keeps the
        // previous figures until the next refresh.
        try {
            const std::unique_ptr<Database> connection = Database::open(connectionString);
            const TStatsCounts counts = ComputeStats(*connection, room);
            // Queued to this object, so showStats runs on the GUI thread.
            QMetaObject::invokeMethod(
                this, [this, counts] { showStats(counts); }, Qt::QueuedConnection);
        } catch (...) { }
    }));
    m_statsThread->start();
}

bool TMainForm::BackgroundStatsRunning() const
{
    return m_statsThread && m_statsThread->isRunning();
}

void TMainForm::runGuardedRefresh()
{
    try {
        RefreshStats();
    } catch (...) {
        // A failed refresh stops the timer, so the error does not come back every two minutes;
        // this method never restarts it.
        m_appTimer->stop();
        TVelmoraApplication::HandleException(std::current_exception());
    }
}

void TMainForm::AppTimerTick()
{
    // A function window is modal over this one: while it is open this window is not the
    // active one and the tick does nothing.
    if (!isActiveWindow() || QApplication::activeModalWidget() || CurrentUser.UserCode.isEmpty())
        return;
    runGuardedRefresh();
}

void TMainForm::StatsDoubleClick()
{
    runGuardedRefresh();
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event)
{
    // Double clicks on the panel or on any direct child refresh the statistics and are consumed;
    // every other event passes on.
    if (event->type() == QEvent::MouseButtonDblClick &&
        (watched == m_statsBox ||
         (watched->isWidgetType() && static_cast<QWidget*>(watched)->parentWidget() == m_statsBox))) {
        StatsDoubleClick();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

QPixmap TMainForm::BackgroundPicture()
{
    // An override picture wins when present. Otherwise a 1280×800 diagonal gradient is painted,
    // which TClientArea stretches over the area.
    QPixmap picture = PictureOverride(QStringLiteral("Main.bmp"));
    if (!picture.isNull())
        return picture;
    const QSize size(1280, 800);
    picture = QPixmap(size);
    QPainter painter(&picture);
    QLinearGradient background(0, 0, size.width(), size.height());
    background.setColorAt(0, QColor(0x2a, 0x5d, 0x9c));
    background.setColorAt(1, QColor(0x0b, 0x2a, 0x4a));
    painter.fillRect(picture.rect(), background);
    return picture;
}

QPixmap TMainForm::TitlePicture()
{
    // The fallback title draws the text twice: first 3 pixels down and right in translucent black
    // as a shadow, then in white on top.
    QPixmap picture = PictureOverride(QStringLiteral("MainWord.png"));
    if (!picture.isNull())
        return picture;
    const QSize size(520, 90);
    picture = QPixmap(size);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QFont title = QApplication::font();
    title.setPixelSize(44);
    title.setBold(true);
    painter.setFont(title);
    painter.setPen(QColor(0, 0, 0, 90));
    painter.drawText(picture.rect().translated(3, 3), Qt::AlignCenter, QStringLiteral("图书馆管理系统"));
    painter.setPen(Qt::white);
    painter.drawText(picture.rect(), Qt::AlignCenter, QStringLiteral("图书馆管理系统"));
    return picture;
}

void TMainForm::openReaderSyncOnStartup()
{
    // Opens only when the setting asks for it, the ReaderSync variant of 21 is registered, and the
    // user is an administrator or has both open and operate rights on 21. A missing rights entry
    // stops it even for administrators.
    if (!m_config.ReadReaderSyncParams().IsShowOnStartup ||
        !IsFunctionWindowRegistered(21, QStringLiteral("ReaderSync")))
        return;
    const std::optional<TFunctionRights> rights = FindFunctionRights(21);
    if (!rights)
        return;
    if (!CurrentUserIsAdministrator() && !(rights->IsOpen.value_or(false) && rights->IsOperate.value_or(false)))
        return;
    OpenRegisteredFunction(21, {}, QStringLiteral("ReaderSync"));
}

void TMainForm::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Runs once, and only when login on show is enabled. The zero-delay timer starts the login
    // after showEvent has returned.
    if (m_shown || !m_loginOnShow)
        return;
    m_shown = true;
    QTimer::singleShot(0, this, [this] {
        bool loggedIn = false;
        try {
            loggedIn = Login();
        } catch (...) {
            // An unreadable user table must not leave the main window open to nobody.
            TVelmoraApplication::HandleException(std::current_exception());
            // After an exception, a user already set still counts as logged in.
            loggedIn = !CurrentUser.UserCode.isEmpty();
        }
        if (!loggedIn) {
            // Nobody logged in: the event loop ends with code 0.
            QApplication::exit(0);
            return;
        }
        try {
            openReaderSyncOnStartup();
        } catch (...) {
            TVelmoraApplication::HandleException(std::current_exception());
        }
    });
}

TShutdownService::Hooks TMainForm::shutdownHooks()
{
    TShutdownService::Hooks hooks;
    // Exit confirmation is asked for only when connected and the parameter table asks for it.
    hooks.isExitConfirm = [] { return DM1 && DM1->isConnected() && ParManager().IsExitConfirm(); };
    // Cancelling the exit dialog yields nullopt.
    hooks.askExit = [this]() -> std::optional<TExitChoice> {
        TExitForm dialog(this);
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return dialog.choice();
    };
    hooks.requestPower = [](TExitChoice choice) {
        if (choice == TExitChoice::PowerOff)
            RequestPowerOff();
        else if (choice == TExitChoice::Restart)
            RequestRestart();
    };
    hooks.openBackupWindow = [this] {
        if (DM1 && DM1->isConnected())
            openBackupWindow();
    };
    hooks.writeExitLog = [] {
        if (DM1 && DM1->isConnected())
            WriteUserLog(QStringLiteral("退出系统"), QStringLiteral("关闭"));
    };
    hooks.closeConnection = [] {
        if (DM1)
            DM1->CloseConnection();
    };
    return hooks;
}

void TMainForm::closeEvent(QCloseEvent* event)
{
    // Once shutdown has run, a further close event is accepted at once, without asking or shutting
    // down again.
    if (m_closed) {
        event->accept();
        return;
    }
    TShutdownService shutdown(m_config, shutdownHooks());
    if (!shutdown.CloseQuery()) {
        event->ignore();
        return;
    }
    m_closed = true;
    // The timer is stopped and the worker joined before shutdown.Close runs its hooks, so no
    // refresh is active while the connection is being closed.
    m_appTimer->stop();
    if (m_statsThread)
        m_statsThread->wait();
    shutdown.Close();
    event->accept();
}
