#include "RecordingPresenter.h"
#include "TestDatabase.h"

#include "foundation/Configs.h"
#include "foundation/ConnectionString.h"
#include "foundation/DataModule.h"
#include "foundation/Errors.h"
#include "foundation/FileDialogs.h"
#include "pictures/PicTools.h"
#include "shell/BackupDBFrm.h"
#include "shell/BackupService.h"
#include "shell/ClientConfigFrm.h"
#include "shell/ExportWriters.h"
#include "shell/GridOutputFrm.h"

#include <QDirIterator>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// This process's POSIX locks on `file` as /proc/locks lists them.
int locksOn(const QString& file)
{
    struct stat info;
    if (::stat(QFile::encodeName(file).constData(), &info) != 0)
        return 0;
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly))
        return -1;
    // "1: POSIX  ADVISORY  READ 4711 08:01:1234567 128 128"
    const QString inode = QStringLiteral(":%1").arg(quint64(info.st_ino));
    const QString pid = QString::number(::getpid());
    int count = 0;
    for (const QByteArray& line : locks.readAll().split('\n')) {
        const QStringList parts = QString::fromLatin1(line).simplified().split(u' ');
        if (parts.size() >= 6 && parts[1] == QLatin1String("POSIX") && parts[4] == pid && parts[5].endsWith(inode))
            ++count;
    }
    return count;
}

} // namespace

// Nothing the program does with files gives up SQLite's locks on the live file database:
// every file dialog of the program is shown on the database's folder (offscreen), then
// another program opens and closes the database; this one still reads and writes it, and
// the write-ahead log is still there. Files chosen in the dialogs are never the live
// database. The test runs on a file database of its own: the fault is the file's.
class DatabaseLocksTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestDatabase> m_test;
    std::unique_ptr<TDM1> m_module;
    std::unique_ptr<TConfigManager> m_config;
    QString m_file;
    QString m_folder;
    QString m_saved;
    int m_writes = 0;

    // Shows the program folder in the file dialog that `open` brings up, waits until the
    // dialog has listed the database and its log files, and cancels it.
    void cancelDialogOnTheFolder(const std::function<void()>& open)
    {
        bool seen = false;
        QTimer::singleShot(0, this, [this, &seen] { lookAtTheFolder(seen); });
        open();
        QVERIFY2(seen, "no file dialog came up");
    }

    void lookAtTheFolder(bool& seen)
    {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            QTimer::singleShot(20, this, [this, &seen] { lookAtTheFolder(seen); });
            return;
        }
        seen = true;
        dialog->setFileMode(QFileDialog::AnyFile); // a folder picker lists the files too
        dialog->setOption(QFileDialog::ShowDirsOnly, false);
        dialog->setViewMode(QFileDialog::Detail);
        dialog->setDirectory(m_folder);
        auto* model = dialog->findChild<QFileSystemModel*>();
        // Listed rows have had their icon and type looked up already.
        const auto listed = [&] {
            for (const QString& name : {m_file, m_file + "-wal", m_file + "-shm"}) {
                const QModelIndex index = model ? model->index(name) : QModelIndex();
                if (!index.isValid() || model->type(index).isEmpty())
                    return false;
            }
            return true;
        };
        const bool complete = QTest::qWaitFor(listed, 5000);
        dialog->selectFile(QFileInfo(m_file).fileName());
        QTest::qWait(200);
        dialog->reject();
        QVERIFY2(complete, "the dialog did not list the database and its log files");
    }

    // The program still holds its locks, another program opens and closes the database,
    // and the program reads and writes it as before, its log still in place.
    void verifyTheDatabaseIsStillOurs()
    {
        QVERIFY2(locksOn(m_file) > 0, "the program gave up its locks on the database file");
        QVERIFY2(locksOn(m_file + "-shm") > 0, "the program gave up its locks on the -shm file");

        const QString sqlite = QStandardPaths::findExecutable("sqlite3");
        QVERIFY2(!sqlite.isEmpty(), "the sqlite3 program is needed (tools/install-deps.sh)");
        QProcess other;
        other.start(sqlite, {m_file, "SELECT COUNT(*) FROM Books_tab;"});
        QVERIFY(other.waitForFinished(30000));
        QCOMPARE(other.exitCode(), 0);

        QVERIFY2(QFileInfo::exists(m_file + "-wal"), "the other program deleted the write-ahead log");
        Database& db = m_module->CodexaConn();
        ++m_writes;
        db.exec(QStringLiteral("INSERT INTO Items_tab(ItemCate, ItemName) VALUES(9, '锁%1')").arg(m_writes));
        QCOMPARE(db.scalar("SELECT COUNT(*) FROM Items_tab WHERE ItemName LIKE '锁%'").toInt(), m_writes);
        auto again = m_test->openAnother();
        QCOMPARE(again->scalar("SELECT COUNT(*) FROM Items_tab WHERE ItemName LIKE '锁%'").toInt(), m_writes);
        QVERIFY(locksOn(m_file) > 0);
    }

private slots:
    void initTestCase()
    {
        QCoreApplication::setApplicationName("图书馆管理系统");
        if (testEngine() != QLatin1String("sqlite"))
            QSKIP("the locks are those of the file database");
        m_saved = QDir::currentPath();
    }

    // Each case on a library of its own, held open as the program holds it.
    void init()
    {
        m_writes = 0;
        m_test = TestDatabase::create();
        m_module = InstallDataModule(*m_test);
        m_file = ConnectionString::parse(m_test->connectionString()).value("Data Source");
        m_folder = QFileInfo(m_file).absolutePath();
        m_config = std::make_unique<TConfigManager>(m_folder + '/');
        // The program runs in its own folder, beside the database.
        QDir::setCurrent(m_folder);
        m_module->CodexaConn().exec("SELECT COUNT(*) FROM Books_tab");
        QVERIFY(QFileInfo::exists(m_file + "-wal"));
        QVERIFY(locksOn(m_file) > 0);
        QVERIFY(locksOn(m_file + "-shm") > 0);
    }

    void cleanup()
    {
        QDir::setCurrent(m_saved);
        DM1 = nullptr;
        m_module.reset();
        m_config.reset();
        m_test.reset();
    }

    void theExportSaveDialog()
    {
        TGridOutputForm form;
        form.show();
        cancelDialogOnTheFolder([&] { form.OkButton->click(); });
        verifyTheDatabaseIsStillOurs();
    }

    void theBackupFolderPicker()
    {
        TBackupDBForm window(*m_config);
        window.PathEdit->setText(m_folder);
        window.show();
        cancelDialogOnTheFolder([&] { window.FolderButton->click(); });
        verifyTheDatabaseIsStillOurs();
    }

    void theRestoreDialog()
    {
        RecordingPresenter messages;
        TBackupDBForm window(*m_config);
        QVERIFY(window.RestoreButton);
        window.PathEdit->setText(m_folder);
        window.show();
        cancelDialogOnTheFolder([&] { window.RestoreButton->click(); });
        QVERIFY(messages.messages.isEmpty());
        verifyTheDatabaseIsStillOurs();
    }

    void thePictureDialog()
    {
        QLabel picture;
        picture.show();
        TPicManager pictures(&picture, ReaderPictureCate);
        pictures.ShowPicture(-1);
        cancelDialogOnTheFolder([&] { QVERIFY(!pictures.Load()); });
        verifyTheDatabaseIsStillOurs();
    }

    void theDatabaseFileChooserOfTheClientSettings()
    {
        TClientConfigForm window(*m_config);
        window.show();
        QToolButton* browse = nullptr;
        for (QToolButton* button : window.findChildren<QToolButton*>())
            if (button->toolTip() == QStringLiteral("选择数据库文件"))
                browse = button;
        QVERIFY(browse);
        cancelDialogOnTheFolder([&] { browse->click(); });
        verifyTheDatabaseIsStillOurs();
    }

    // A dialog never looks into a file: its type comes from the name.
    void theDialogsIconProviderGoesByNames()
    {
        TNameOnlyIconProvider* provider = TNameOnlyIconProvider::instance();
        QCOMPARE(provider->type(QFileInfo(m_folder)), QStringLiteral("文件夹"));
        QVERIFY(!provider->type(QFileInfo(m_file)).isEmpty());
        QVERIFY(!provider->icon(QFileInfo(m_file)).isNull());
        TFileDialog dialog(nullptr, "x", m_file);
        QCOMPARE(dialog.iconProvider(), provider);
        QVERIFY(dialog.testOption(QFileDialog::DontUseNativeDialog));
        QVERIFY(dialog.testOption(QFileDialog::DontResolveSymlinks));
        QCOMPARE(dialog.directory().absolutePath(), m_folder);
        verifyTheDatabaseIsStillOurs();
    }

    // Chosen as a picture, as the file to export to or to restore from, the live database
    // (or its log, or another name of it) is refused without being opened.
    void theLiveDatabaseIsNeverOpenedAsAFile_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::newRow("database") << "";
        QTest::newRow("log") << "-wal";
        QTest::newRow("shared memory") << "-shm";
        QTest::newRow("hard link") << ".link";
    }
    void theLiveDatabaseIsNeverOpenedAsAFile()
    {
        QFETCH(QString, suffix);
        QString chosen = m_file + suffix;
        QTemporaryDir elsewhere;
        if (suffix == ".link") {
            chosen = m_folder + "/另一个名字.DB";
            QFile::remove(chosen);
            QCOMPARE(::link(QFile::encodeName(m_file).constData(), QFile::encodeName(chosen).constData()), 0);
        }
        const qint64 size = QFileInfo(m_file).size();

        QVERIFY_THROWS_EXCEPTION(AppError, ReadPictureFile(chosen));
        verifyTheDatabaseIsStillOurs();

        QVERIFY_THROWS_EXCEPTION(AppError, CreateExportWriter(ExportFormat::Txt, chosen));
        QVERIFY_THROWS_EXCEPTION(AppError, CreateExportWriter(ExportFormat::Xlsx, chosen));
        QVERIFY_THROWS_EXCEPTION(AppError, CreateExportWriter(ExportFormat::Xls, chosen));
        verifyTheDatabaseIsStillOurs();
        QCOMPARE(QFileInfo(m_file).size() >= size, true);

        int closed = 0;
        QVERIFY_THROWS_EXCEPTION(AppError, RestoreFileDatabase(m_file, chosen, {[&] { ++closed; }, [] {}}));
        QCOMPARE(closed, 0);
        QVERIFY(!QFileInfo::exists(m_file + BeforeRestoreSuffix));
        verifyTheDatabaseIsStillOurs();
        if (suffix == ".link")
            QFile::remove(chosen);
    }

    // The rule behind it: only foundation/FileDialogs lists folders, and nothing in the
    // programs asks for the MIME type of a file by its contents.
    void nothingElseListsFoldersOrLooksIntoFiles()
    {
        const QDir sources(QStringLiteral(VELMORA_SOURCE_DIR "/src"));
        QVERIFY(sources.exists());
        // Only the dialog helper may name QFileDialog; nothing may read a file's type from
        // its contents or list folders with a model of its own.
        const QStringList forbidden = {"QFileDialog",       "QFileIconProvider", "QFileSystemModel",
                                       "QFileInfoGatherer", "mimeTypeForFile",   "mimeTypeForUrl"};
        const QStringList dialogHelper = {"foundation/FileDialogs.h", "foundation/FileDialogs.cpp"};
        QStringList found;
        QDirIterator it(sources.path(), {"*.h", "*.cpp"}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString relative = sources.relativeFilePath(path);
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QString text = QString::fromUtf8(file.readAll());
            for (const QString& word : forbidden) {
                if (text.contains(word) && !(word == "QFileDialog" && dialogHelper.contains(relative)))
                    found << relative + ": " + word;
            }
        }
        found.removeDuplicates();
        QVERIFY2(found.isEmpty(), qPrintable(found.join('\n')));
    }
};

QTEST_MAIN(DatabaseLocksTest)
#include "tst_databaselocks.moc"
