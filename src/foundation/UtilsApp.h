#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

class QWidget;

// Folder of the running executable, ending in '/'.
QString ProgramFolder();

// The workstation's network name (at most 256 characters); empty when unknown.
QString ComputerNameText();

// Version of one of the suite's own files, from the build; empty for any other file.
QString FileVersionText(const QString& file);
// FileVersionText + "." + the file's modification date as "yyMMdd".
QString VersionStamp(const QString& file);

// The first command-line argument is exactly "-debug".
bool IsDebugMode();
bool IsDebugMode(const QStringList& arguments);

// Gives a window the program's interface font (a CJK sans family, 9 points).
void ApplySystemFont(QWidget* form);

// The width a window needs for the window manager to show `caption` whole in its title
// bar (the title bar's bolder font, the window's icon and its buttons included).
int CaptionWidth(const QString& caption);

// The manual: "Orvanna.doc" in the program folder for a rebranded installation,
// otherwise the online documentation with `topic` as its query parameter.
QUrl HelpTopicUrl(const QString& topic, bool rebranded);
// Opens the manual; when no browser or program can open it, a warning says so and gives
// its address.
void OpenHelpTopic(const QString& topic);

// Opens `url` with the browser or program the desktop has for it (false when none could
// be started: a warning then names `what` and the address).
bool OpenAddress(const QUrl& url, const QString& what);

// What RunProgram starts for a name: a program with arguments, or a URL to open.
struct ProgramLaunch
{
    QString program; // empty when `url` is to be opened instead
    QStringList arguments;
    QUrl url;
};
// Maps the Windows accessory names (calc.exe, notepad.exe, osk.exe) to the first desktop
// program of their kind found on PATH; web addresses and existing documents become URLs.
ProgramLaunch ResolveProgram(const QString& file, const QString& params = {});
// Starts it without waiting. When nothing can be started (no such program, no browser for
// the address) a warning says so.
void RunProgram(const QString& file, const QString& params = {});
