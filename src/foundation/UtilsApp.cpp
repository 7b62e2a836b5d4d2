/*
 * Desktop helpers for the running program: where it lives, the machine's name, version stamps of
 * the suite's own binaries, the debug switch, fonts and title widths, and opening the manual,
 * addresses and other programs. RunProgram goes through ResolveProgram, which turns a name into
 * either an executable with arguments or a URL. It and OpenHelpTopic hand URLs to OpenAddress,
 * which warns when the desktop cannot open one. No state is kept beyond the constant tables.
 */
#include "foundation/UtilsApp.h"

#include "foundation/Configs.h"
#include "foundation/Messages.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QProcess>
#include <QStandardPaths>
#include <QSysInfo>
#include <QUrlQuery>
#include <QWidget>

#ifndef VELMORA_VERSION
// Builds that do not define the version get this value, which FileVersionText pads to four parts.
#define VELMORA_VERSION "1.0.0"
#endif

namespace {

const QString DocumentationAddress = QStringLiteral("https://help.velmora.example/manual");
const QString RebrandedManual = QStringLiteral("Orvanna.doc");

// The suite's own binaries carry the build's version.
const QStringList OwnFiles = {QStringLiteral("velmora"), QStringLiteral("quillon"), QStringLiteral("velmora-admin"),
                              QStringLiteral("libtessar.so")};

struct Accessory
{
    const char* windowsName;
    QStringList candidates;
};

const QList<Accessory>& accessories()
{
    static const QList<Accessory> list = {
        {"calc.exe", {"gnome-calculator", "kcalc", "mate-calc", "galculator", "qalculate-gtk", "xcalc"}},
        {"notepad.exe",
         {"gnome-text-editor", "gedit", "kate", "kwrite", "mousepad", "pluma", "xed", "leafpad", "featherpad"}},
        {"osk.exe", {"onboard", "florence", "matchbox-keyboard", "xvkbd"}},
    };
    return list;
}

bool looksLikeAddress(const QString& file)
{
    return file.contains(QStringLiteral("://")) || file.startsWith(QStringLiteral("www."), Qt::CaseInsensitive) ||
        file.startsWith(QStringLiteral("mailto:"), Qt::CaseInsensitive);
}

} // namespace

QString ProgramFolder()
{
    QString folder;
    // Without an application object, the folder comes from the process's own executable link with
    // its last part cut off.
    if (QCoreApplication::instance())
        folder = QCoreApplication::applicationDirPath();
    else
        folder = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget().section('/', 0, -2);
    if (!folder.endsWith('/'))
        folder += '/';
    return folder;
}

QString ComputerNameText()
{
    return QSysInfo::machineHostName().left(256);
}

QString FileVersionText(const QString& file)
{
    const QFileInfo info(file);
    // A file that is missing or is not one of the suite's own files has no version, and its
    // VersionStamp then starts with the dot.
    if (!info.exists() || !OwnFiles.contains(info.fileName()))
        return {};
    QString version = QStringLiteral(VELMORA_VERSION);
    while (version.count('.') < 3)
        version += QStringLiteral(".0");
    return version;
}

QString VersionStamp(const QString& file)
{
    return FileVersionText(file) + '.' + QFileInfo(file).lastModified().toString(QStringLiteral("yyMMdd"));
}

bool IsDebugMode(const QStringList& arguments)
{
    // Index 0 is the program itself; only the next argument is checked, case included.
    return arguments.size() > 1 && arguments[1] == QLatin1String("-debug");
}

bool IsDebugMode()
{
    return QCoreApplication::instance() && IsDebugMode(QCoreApplication::arguments());
}

void ApplySystemFont(QWidget* form)
{
    if (!form)
        return;
    QFont font = form->font();
    font.setFamilies(
        {QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans")});
    font.setPointSize(9);
    form->setFont(font);
}

int CaptionWidth(const QString& caption)
{
    // Title bars use a bold font somewhat larger than the interface's; the icon and the
    // minimise, maximise and close buttons take about 150 pixels besides.
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    // The larger of the title bar's size and the interface's size, scaled by 1.2: a 9-point
    // interface gives 10.8 points.
    font.setPointSizeF(qMax(font.pointSizeF(), QApplication::font().pointSizeF()) * 1.2);
    return QFontMetrics(font).horizontalAdvance(caption) + 150;
}

QUrl HelpTopicUrl(const QString& topic, bool rebranded)
{
    if (rebranded)
        return QUrl::fromLocalFile(ProgramFolder() + RebrandedManual);
    QUrl url(DocumentationAddress);
    QUrlQuery query;
    // QUrlQuery encodes the topic, so spaces and CJK text survive in the query.
    query.addQueryItem(QStringLiteral("topic"), topic);
    url.setQuery(query);
    return url;
}

void OpenHelpTopic(const QString& topic)
{
    OpenAddress(HelpTopicUrl(topic, ConfigManager().IsOEM()), QStringLiteral("用户手册"));
}

bool OpenAddress(const QUrl& url, const QString& what)
{
    // An invalid or empty URL, or a false return from the desktop, falls through to the warning.
    if (url.isValid() && !url.isEmpty() && QDesktopServices::openUrl(url))
        return true;
    const QString address = url.isLocalFile() ? QDir::toNativeSeparators(url.toLocalFile()) : url.toString();
    ShowWarning(
        QStringLiteral("无法打开%1：本机没有可以打开它的浏览器或程序。\n请在浏览器中打开：%2").arg(what, address));
    return false;
}

ProgramLaunch ResolveProgram(const QString& file, const QString& params)
{
    ProgramLaunch launch;
    // Parameters are split by QProcess's quoting rules and are dropped when the result is a URL.
    const QStringList arguments = QProcess::splitCommand(params);
    if (looksLikeAddress(file)) {
        launch.url = QUrl::fromUserInput(file);
        return launch;
    }
    for (const Accessory& accessory : accessories()) {
        if (file.compare(QLatin1String(accessory.windowsName), Qt::CaseInsensitive) != 0)
            continue;
        for (const QString& candidate : accessory.candidates) {
            const QString found = QStandardPaths::findExecutable(candidate);
            if (!found.isEmpty()) {
                launch.program = found;
                launch.arguments = arguments;
                return launch;
            }
        }
        // A known accessory name never falls through to the file lookup below, even when none of
        // its programs is installed.
        return launch; // none installed: nothing to start
    }
    const QFileInfo info(file);
    // An existing file that cannot be executed, such as a document, is opened with its desktop
    // program.
    if (info.exists() && !info.isExecutable()) {
        launch.url = QUrl::fromLocalFile(info.absoluteFilePath());
        return launch;
    }
    // An existing path is used as given; otherwise the name is looked up on PATH, and an empty
    // result leaves the launch empty.
    const QString program = info.exists() ? info.absoluteFilePath() : QStandardPaths::findExecutable(file);
    if (!program.isEmpty()) {
        launch.program = program;
        launch.arguments = arguments;
    }
    return launch;
}

void RunProgram(const QString& file, const QString& params)
{
    if (file.trimmed().isEmpty())
        return;
    const ProgramLaunch launch = ResolveProgram(file, params);
    if (!launch.program.isEmpty()) {
        if (!QProcess::startDetached(launch.program, launch.arguments))
            ShowWarning(QStringLiteral("无法启动程序“%1”。").arg(QDir::toNativeSeparators(launch.program)));
    } else if (launch.url.isValid() && !launch.url.isEmpty()) {
        OpenAddress(launch.url, QStringLiteral("“%1”").arg(file));
    } else {
        ShowWarning(QStringLiteral("本机没有找到可以运行的“%1”。").arg(file));
    }
}
