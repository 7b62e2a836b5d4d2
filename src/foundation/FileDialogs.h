#pragma once

#include <QAbstractFileIconProvider>
#include <QFileDialog>
#include <QIcon>

// Every file dialog of the programs is a TFileDialog, and nothing else in them lists
// folders or looks at the type of a file.
//
// A dialog must never open the files it lists. Closing any descriptor of a file gives up
// every POSIX lock the process holds on that file: a dialog that only peeked into the
// open Codexa.DB or its -shm (Qt's own icon provider does, to learn a file's MIME type
// from its contents; so do the native dialogs) leaves SQLite without its locks, and the
// next program that opens and closes the database (the kiosk) deletes the write-ahead log
// under this one. So the dialogs are Qt's widget dialog (never a native one) with an icon
// provider that goes by names alone, in place before the dialog lists any folder.

// Icons and type names from the file's name and kind (folder or file) alone; one for the
// whole run, as the dialogs' folder models ask it from threads of their own.
class TNameOnlyIconProvider final : public QAbstractFileIconProvider
{
public:
    // Made on first use, which must be on the thread of the user interface.
    static TNameOnlyIconProvider* instance();

    QIcon icon(IconType type) const override;
    QIcon icon(const QFileInfo& info) const override;
    QString type(const QFileInfo& info) const override;

private:
    TNameOnlyIconProvider();

    QIcon m_computer;
    QIcon m_desktop;
    QIcon m_trash;
    QIcon m_network;
    QIcon m_drive;
    QIcon m_folder;
    QIcon m_file;
    QIcon m_link;
};

class TFileDialog : public QFileDialog
{
    Q_OBJECT

public:
    // Shows `start` (a folder, or a file whose folder is shown with the file selected;
    // empty: where the last file dialog was, else the working folder).
    TFileDialog(QWidget* parent, const QString& caption, const QString& start, const QString& filter = {});
    ~TFileDialog() override;
};

// The file to read, the file to write (with `defaultSuffix` added when the name has none;
// an existing file is replaced only after asking) and the folder chosen; empty when the
// user cancels.
QString ChooseOpenFile(QWidget* parent, const QString& caption, const QString& start, const QString& filter);
QString ChooseSaveFile(QWidget* parent, const QString& caption, const QString& start, const QString& filter,
                       const QString& defaultSuffix, const QString& objectName = {});
QString ChooseFolder(QWidget* parent, const QString& caption, const QString& start);
