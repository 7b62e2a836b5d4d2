#include "foundation/FileDialogs.h"

#include "foundation/Errors.h"

#include <QApplication>
#include <QDir>
#include <QMimeDatabase>
#include <QStyle>
#include <QTemporaryDir>

namespace {

QString& lastFolder()
{
    static QString folder;
    return folder;
}

// A folder with nothing in it. Qt's dialog lists the folder it is made with before its icon
// provider can be replaced, so each dialog is made on this one and then sent to its own.
QString emptyFolder()
{
    static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/velmora-dialog-XXXXXX"));
    return folder.isValid() ? folder.path() : QDir::rootPath();
}

// The nearest existing folder of `path` (itself when it is one); the working folder when
// none is.
QString existingFolder(QString path)
{
    while (!path.isEmpty()) {
        const QFileInfo info(path);
        if (info.isDir())
            return info.absoluteFilePath();
        const QString parent = info.absolutePath();
        if (parent == info.absoluteFilePath())
            break;
        path = parent;
    }
    return QDir::currentPath();
}

} // namespace

TNameOnlyIconProvider* TNameOnlyIconProvider::instance()
{
    // Never deleted: a dialog's folder model may still ask it from its thread while the
    // dialog is being destroyed.
    static TNameOnlyIconProvider* const provider = new TNameOnlyIconProvider;
    return provider;
}

TNameOnlyIconProvider::TNameOnlyIconProvider()
{
    // The icons are made here, on the interface's thread; the folder models' threads only
    // copy them.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    QStyle* style = QApplication::style();
    m_computer = style->standardIcon(QStyle::SP_ComputerIcon);
    m_desktop = style->standardIcon(QStyle::SP_DesktopIcon);
    m_trash = style->standardIcon(QStyle::SP_TrashIcon);
    m_network = style->standardIcon(QStyle::SP_DriveNetIcon);
    m_drive = style->standardIcon(QStyle::SP_DriveHDIcon);
    m_folder = style->standardIcon(QStyle::SP_DirIcon);
    m_file = style->standardIcon(QStyle::SP_FileIcon);
    m_link = style->standardIcon(QStyle::SP_FileLinkIcon);
}

QIcon TNameOnlyIconProvider::icon(IconType type) const
{
    switch (type) {
    case Computer:
        return m_computer;
    case Desktop:
        return m_desktop;
    case Trashcan:
        return m_trash;
    case Network:
        return m_network;
    case Drive:
        return m_drive;
    case Folder:
        return m_folder;
    case File:
        return m_file;
    }
    return m_file;
}

QIcon TNameOnlyIconProvider::icon(const QFileInfo& info) const
{
    if (info.isRoot())
        return m_drive;
    if (info.isDir())
        return m_folder;
    if (info.isSymLink())
        return m_link;
    return m_file;
}

QString TNameOnlyIconProvider::type(const QFileInfo& info) const
{
    if (info.isRoot())
        return QStringLiteral("驱动器");
    if (info.isDir())
        return QStringLiteral("文件夹");
    // By the name's pattern only (QMimeDatabase is safe to use from any thread).
    const QList<QMimeType> types = QMimeDatabase().mimeTypesForFileName(info.fileName());
    if (!types.isEmpty() && !types.first().comment().isEmpty())
        return types.first().comment();
    const QString suffix = info.suffix();
    return suffix.isEmpty() ? QStringLiteral("文件") : suffix.toUpper() + QStringLiteral(" 文件");
}

TFileDialog::TFileDialog(QWidget* parent, const QString& caption, const QString& start, const QString& filter)
    : QFileDialog(parent, caption, emptyFolder(), filter)
{
    // A subclass of QFileDialog is never shown as a native dialog; the option says so for
    // the reader, and it is what makes the widgets (and their folder model) exist.
    setOption(DontUseNativeDialog);
    setIconProvider(TNameOnlyIconProvider::instance());
    if (iconProvider() != TNameOnlyIconProvider::instance())
        throw AppError(QStringLiteral("文件对话框无法使用本程序的图标提供器。"));
    setOption(DontResolveSymlinks);
    setOption(DontUseCustomDirectoryIcons);

    const QString where = start.trimmed().isEmpty() ? lastFolder() : start.trimmed();
    const QFileInfo info(where.isEmpty() ? QDir::currentPath() : where);
    if (info.isDir()) {
        setDirectory(info.absoluteFilePath());
    } else {
        setDirectory(existingFolder(info.absolutePath()));
        if (info.absolutePath() == directory().absolutePath() && !info.fileName().isEmpty())
            selectFile(info.fileName());
    }
}

TFileDialog::~TFileDialog()
{
    const QString shown = directory().absolutePath();
    if (shown != QDir(emptyFolder()).absolutePath())
        lastFolder() = shown;
}

QString ChooseOpenFile(QWidget* parent, const QString& caption, const QString& start, const QString& filter)
{
    TFileDialog dialog(parent, caption, start, filter);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}

QString ChooseSaveFile(QWidget* parent, const QString& caption, const QString& start, const QString& filter,
                       const QString& defaultSuffix, const QString& objectName)
{
    TFileDialog dialog(parent, caption, start, filter);
    dialog.setObjectName(objectName);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(defaultSuffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}

QString ChooseFolder(QWidget* parent, const QString& caption, const QString& start)
{
    TFileDialog dialog(parent, caption, start);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}
