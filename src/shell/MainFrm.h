#pragma once

#include "shell/MainStats.h"
#include "shell/ShutdownService.h"

#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <memory>

class QFrame;
class QPushButton;
class QTabWidget;
class QThread;
class QTimer;
class QToolBox;
class QToolButton;
class TGuideForm;

// A label that reacts to a click (the statistics lines, the web address).
class TClickLabel : public QLabel
{
    Q_OBJECT

public:
    using QLabel::QLabel;

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

// One function of the catalogue as the navigation bar shows it.
struct TNavFunction
{
    int FunKey;
    int FunCate;
    QString Caption;
    QString Hint;
};
const QList<TNavFunction>& NavFunctions();
const QStringList& NavCategories();

// The librarians' main window: the ribbon and the navigation bar from which every function
// window is opened, the statistics box and the contact block. Its first show runs the login;
// closing it runs the exit question and the closing steps. F9 anywhere locks the screen.
class TMainForm : public QMainWindow
{
    Q_OBJECT

public:
    explicit TMainForm(TConfigManager& config, QWidget* parent = nullptr);
    ~TMainForm() override;

    // Shows the login (automatic only the first time), logs the entry, loads the user's
    // rights and starts the statistics in the background; false when nobody is logged in
    // afterwards (the program then ends).
    bool Login();
    // Tests create the window without the login of its first show.
    void SetLoginOnShow(bool login) { m_loginOnShow = login; }

    // Loads the user's rights into AccQuery and enables the navigation items and ribbon
    // buttons they allow.
    void ApplyRights();
    void InitNavBar();
    void InitRibbonRights();
    // "当前用户：" with the user code and, for a user bound to one, the book room.
    void UpdateUserLine();

    // Opens the function window of `funKey` when the user may open it; silent otherwise.
    void OpenFun(int funKey, const QString& funParam = {});
    void RibbonButtonClick(QToolButton* button);

    void LockScreen();
    void ChangePassword();
    void ClientConfig();
    void BackupDB();
    void QuickStart();
    void UserManual();
    void OfficialWeb();
    void About();
    // The navigation bar and its close button follow the toggle; a click on the toggle
    // itself is remembered in [UI] MainNavBar.
    void SwitchMainNavBar(bool remember);

    // The counts over the shared connection, with the busy cursor; throws on failure and
    // leaves the previous figures.
    void RefreshStats();
    // The counts on a worker thread with a connection of its own; only the figures come
    // back to this thread.
    void StartBackgroundStats();
    bool BackgroundStatsRunning() const;
    // What a timer tick does: a refresh only while this window is the active one; a failure
    // stops the timer and reaches the application-wide handler.
    void AppTimerTick();
    // What a double click on the statistics box does.
    void StatsDoubleClick();

    static QPixmap BackgroundPicture();
    static QPixmap TitlePicture();

    // The widgets the tests and screenshots look at.
    QLabel* CurrentUserLabel() const { return m_userLabel; }
    QLabel* VersionLabel() const { return m_versionLabel; }
    TClickLabel* BookStatsLabel() const { return m_bookStats; }
    TClickLabel* ReaderStatsLabel() const { return m_readerStats; }
    TClickLabel* OverdueStatsLabel() const { return m_overdueStats; }
    QFrame* StatsBox() const { return m_statsBox; }
    QList<QLabel*> ContactLabels() const { return m_contactLabels; }
    QLabel* StatusLabel() const { return m_databaseLabel; }
    QTabWidget* Ribbon() const { return m_ribbon; }
    QToolBox* NavBar() const { return m_navBar; }
    QPushButton* CloseNavBarButton() const { return m_closeNavBar; }
    QToolButton* NavBarToggle() const { return m_navToggle; }
    QTimer* AppTimer() const { return m_appTimer; }
    QToolButton* RibbonButton(const QString& caption) const;
    QList<QToolButton*> RibbonButtons() const { return m_ribbonButtons; }
    QToolButton* NavItem(int funKey) const;
    QList<QToolButton*> NavItems() const { return m_navItems; }
    TGuideForm* GuideForm() const;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool upgradeOutdatedDatabase();
    QWidget* createRibbon();
    QWidget* createClientArea();
    QToolButton* addRibbonButton(QWidget* group, const QString& caption, const QString& hint, int tag, bool small,
                                 std::function<void()> handler = {});
    TShutdownService::Hooks shutdownHooks();
    void openBackupWindow();
    void applyTitleAndContact();
    void updateStatusBar();
    void showStats(const TStatsCounts& counts);
    void runGuardedRefresh();
    void openReaderSyncOnStartup();

    TConfigManager& m_config;
    bool m_shown = false;
    bool m_closed = false;
    bool m_loginDone = false;
    bool m_loginOnShow = true;
    QTabWidget* m_ribbon = nullptr;
    QToolBox* m_navBar = nullptr;
    QPushButton* m_closeNavBar = nullptr;
    QToolButton* m_navToggle = nullptr;
    QWidget* m_navPanel = nullptr;
    QFrame* m_statsBox = nullptr;
    QLabel* m_userLabel = nullptr;
    QLabel* m_versionLabel = nullptr;
    TClickLabel* m_bookStats = nullptr;
    TClickLabel* m_readerStats = nullptr;
    TClickLabel* m_overdueStats = nullptr;
    QList<QLabel*> m_contactLabels;
    QLabel* m_databaseLabel = nullptr;
    QTimer* m_appTimer = nullptr;
    QList<QToolButton*> m_ribbonButtons;
    QList<QToolButton*> m_navItems;
    QPointer<TGuideForm> m_guide;
    std::unique_ptr<QThread> m_statsThread;
};

// The fixed texts of this build shown in the version line.
inline const QString ReleaseYear = QStringLiteral("2022");
inline const QString NotProvidedHint = QStringLiteral("尚未提供");
inline const QString MakerName = QStringLiteral("Velmora 开发组");
inline const QString MakerPhone = QStringLiteral("服务电话：400-000-0000");
