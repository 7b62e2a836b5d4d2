/*
 * Drives three reader tool windows headless against a ReadersFixture database. Each test gets a
 * fresh fixture in init and loses it in cleanup. The sync test builds an external source with
 * ReaderSourceFixture and stores its settings through ConfigManager. It then runs the form against
 * an empty source, a failing source and a good one, checking the messages recorded by the
 * fixture's message facade. The other tests round-trip connection strings through the source
 * dialog's provider pages, make the batch editor change a ticked department, and switch the card
 * store on and off using queued yes/no answers.
 */
#include "CaptionCheck.h"
#include "ReaderSourceFixture.h"
#include "ReadersFixture.h"
#include "Screenshots.h"

#include "catalogue/DataDict.h"
#include "foundation/CardStoreCheck.h"
#include "foundation/Configs.h"
#include "foundation/UtilsApp.h"
#include "readers/CardStore.h"
#include "readers/CardStoreFrm.h"
#include "readers/ReaderBatchEditorFrm.h"
#include "readers/ReaderSync.h"
#include "readers/ReaderSyncFrm.h"
#include "readers/ReadersWindows.h"
#include "shell/FunctionRegistry.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QtTest>

// The synchronisation window with its source dialog, the batch editor and the card store,
// headless through the message facade.
class ReaderToolWindowsTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<ReadersFixture> f;

    // Adds a reader through the fixture, then moves the row with the highest ReaderID into dept,
    // which relies on each new reader getting a larger ID than any before it.
    void addReaderIn(const QString& name, const QString& dept)
    {
        f->addReader(name);
        f->db().execBound(QStringLiteral("UPDATE Readers_tab SET DeptName = ? WHERE ReaderID = ?"),
                          {dept, f->scalar(QStringLiteral("SELECT MAX(ReaderID) FROM Readers_tab"))});
    }

private slots:
    // Every slot gets its own fixture, so rows, settings and recorded messages never carry from
    // one test into the next.
    void init() { f = std::make_unique<ReadersFixture>(); }
    void cleanup() { f.reset(); }

    void syncWindowKeepsItsSettingsAndSynchronises()
    {
        ReaderSourceFixture source;
        // The source gets the same three categories as the register, keyed by the register's own
        // IDs, so its readers can map across.
        for (const char* name : {"教师", "学生", "临时读者"})
            source.addCate(f->cateId(QString::fromUtf8(name)), QString::fromUtf8(name));
        source.addReaders(1, 3, f->cateId(QStringLiteral("学生")));
        f->addReader(QStringLiteral("旧读者"));
        // Settings are written before the form is built because the form loads them on
        // construction, as the two checks below show.
        ConfigManager().WriteReaderSyncParams({source.connectionString, true});

        TReaderSyncForm form;
        ApplySystemFont(&form);
        QCOMPARE(form.DBSrcConnStringEdit->text(), source.connectionString);
        QVERIFY(form.ShowOnStartupCheck->isChecked());
        form.show();
        SaveScreenshot(&form, QStringLiteral("reader-sync"));
        // An empty list means no caption on the shown form is cut off at the system font.
        QCOMPARE(ClippedCaptions(&form), QStringList());

        // A string of blanks counts as no source, so Synchronize returns false with
        // ReaderSyncNoSourceMessage.
        form.DBSrcConnStringEdit->setText(QStringLiteral("   "));
        QVERIFY(!form.Synchronize());
        QCOMPARE(f->messages.messages.last().text, ReaderSyncNoSourceMessage);

        // A failure is shown and leaves the window open on the register as it was.
        form.DBSrcConnStringEdit->setText(source.connectionString);
        // Reader 2 in the source now points at a category the test never added, so this run must
        // fail part way.
        source.db->exec(QStringLiteral("UPDATE people SET ReaderCateID = 99 WHERE ReaderID = 2"));
        QVERIFY(!form.Synchronize());
        QCOMPARE(f->messages.messages.last().kind, MessageKind::Error);
        QVERIFY(f->messages.messages.last().text.contains(ReaderSyncUnchangedNote));
        // The register still holds only the one reader added before the run.
        QCOMPARE(f->count("Readers_tab"), 1);
        QVERIFY(form.isVisible());

        source.db->exec(QStringLiteral("UPDATE people SET ReaderCateID = %1").arg(f->cateId(QStringLiteral("学生"))));
        // Unticked here so that the check after closing can tell the stored flag came from the
        // form and not from the settings written at the start.
        form.ShowOnStartupCheck->setChecked(false);
        QVERIFY(form.Synchronize());
        QCOMPARE(f->messages.messages.last().text, ReaderSyncDoneMessage);
        // The bar ends full at a maximum of 5 for this source, and a successful run also accepts
        // the dialog.
        QCOMPARE(form.SyncProgress->value(), form.SyncProgress->maximum());
        QCOMPARE(form.SyncProgress->maximum(), 5);
        QCOMPARE(form.result(), int(QDialog::Accepted));
        QCOMPARE(f->count("Readers_tab"), 3);

        // Written back on closing, the string scrambled.
        const TReaderSyncParams stored = ConfigManager().ReadReaderSyncParams();
        QCOMPARE(stored.DBSrcConnString, source.connectionString);
        QVERIFY(!stored.IsShowOnStartup);
        // Config.ini sits in the ConfigManager folder. The search text must stay a fragment of
        // source.connectionString, or this check proves nothing.
        QFile ini(ConfigManager().folder() + QStringLiteral("Config.ini"));
        QVERIFY(ini.open(QIODevice::ReadOnly));
        QVERIFY(!QString::fromUtf8(ini.readAll()).contains(QStringLiteral("source.db")));
    }

    // Each row gives a starting string, the provider page the dialog should open on and the string
    // it must rebuild. Every row expects its string back unchanged.
    void sourceDialogBuildsTheConnectionString_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("built");
        QTest::newRow("file") << QStringLiteral("Provider = SQLite; Data Source = /data/people.db") << 0
                              << QStringLiteral("Provider = SQLite; Data Source = /data/people.db");
        // The quoted password holds a semicolon, so the rebuild must keep the quotes rather than
        // split on it.
        QTest::newRow("server") << QStringLiteral(
                                       "Provider = PostgreSQL; Data Source = hr; Port = 5433; Initial Catalog = staff; "
                                       "User ID = lib; Password = \"p;w\"")
                                << 1
                                << QStringLiteral(
                                       "Provider = PostgreSQL; Data Source = hr; Port = 5433; Initial Catalog = staff; "
                                       "User ID = lib; Password = \"p;w\"");
        QTest::newRow("odbc") << QStringLiteral("Provider = ODBC; DSN = hr; UID = lib") << 2
                              << QStringLiteral("Provider = ODBC; DSN = hr; UID = lib");
        // No string at all opens on page 0 and builds an empty string.
        QTest::newRow("nothing yet") << QString() << 0 << QString();
    }
    void sourceDialogBuildsTheConnectionString()
    {
        QFETCH(QString, given);
        QFETCH(int, page);
        QFETCH(QString, built);
        TSourceConnectionDialog dialog(given);
        QCOMPARE(dialog.ProviderCombo->currentIndex(), page);
        QCOMPARE(dialog.ConnectionString(), built);
        // Only the server row, page 1, is screenshotted and checked for clipped captions.
        if (page == 1) {
            ApplySystemFont(&dialog);
            dialog.show();
            SaveScreenshot(&dialog, QStringLiteral("reader-sync-source"));
            QCOMPARE(ClippedCaptions(&dialog), QStringList());
        }
    }

    void syncOpensAtStartUpThroughTheRegistry()
    {
        // The registry is cleared on both sides so registrations never leak into other tests.
        // Function 21 must be registered to open the ReaderSync window.
        ClearFunctionRegistry();
        RegisterReadersWindows();
        QVERIFY(IsFunctionWindowRegistered(21, QStringLiteral("ReaderSync")));
        ClearFunctionRegistry();
    }

    void batchEditorRunsOnTheTickedDepartments()
    {
        // Two department names go into Items_tab. The shown rows are compared with the loaded
        // DeptName dictionary rather than with these two names.
        for (const char* dept : {"一班", "二班"})
            f->db().execBound(QStringLiteral("INSERT INTO Items_tab (ItemCode, ItemName, ItemCate) VALUES (1, ?, 1)"),
                              {QString::fromUtf8(dept)});
        // Five readers go into 一班 and one into 二班, so a change to 一班 alone must touch exactly 5
        // rows.
        for (int i = 0; i < 5; ++i)
            addReaderIn(QStringLiteral("甲%1").arg(i), QStringLiteral("一班"));
        addReaderIn(QStringLiteral("乙"), QStringLiteral("二班"));

        TReaderBatchEditorForm form;
        ApplySystemFont(&form);
        const QList<TDeptRow> rows = form.DeptRows();
        QStringList dictionary;
        LoadDictItems(QStringLiteral("DeptName"), dictionary);
        // The form lists the dictionary in reverse order, so the reversed dictionary must equal
        // the shown names one for one.
        std::reverse(dictionary.begin(), dictionary.end());
        QStringList shown;
        for (const TDeptRow& row : rows)
            shown << row.DeptName;
        QCOMPARE(shown, dictionary);
        const int first = int(shown.indexOf(QStringLiteral("一班")));
        QVERIFY(first >= 0);
        QCOMPARE(form.ReaderCateCombo->count(), 3);

        // With no operation ticked, Execute returns -1 and reports BatchEditNoOperationMessage.
        QCOMPARE(form.Execute(), -1);
        QCOMPARE(f->messages.messages.last().text, BatchEditNoOperationMessage);

        // In the department grid, column 0 holds the tick and column 2 the new name.
        form.DeptGrid->item(first, 0)->setCheckState(Qt::Checked);
        form.DeptGrid->item(first, 2)->setText(QStringLiteral("一年一班"));
        form.RenameDeptCheck->setChecked(true);
        form.SetCateCheck->setChecked(true);
        form.ReaderCateCombo->setCurrentIndex(form.ReaderCateCombo->findText(QStringLiteral("教师")));
        form.show();
        SaveScreenshot(&form, QStringLiteral("reader-batch-editor"));
        QCOMPARE(ClippedCaptions(&form), QStringList());
        QCOMPARE(form.Execute(), 5);
        // The message carries the affected count, which is 5 here.
        QCOMPARE(f->messages.messages.last().text, QStringLiteral("执行完成：5 条记录受影响。"));
        QCOMPARE(f->count("Readers_tab", "DeptName = '一年一班'"), 5);
        QCOMPARE(f->count("Readers_tab", QStringLiteral("ReaderCateID = %1").arg(f->cateId(QStringLiteral("教师")))),
                 5);
        // The table is filled again: the renamed department, nothing ticked.
        const QList<TDeptRow> after = form.DeptRows();
        // The renamed department comes back as an ordinary row, unticked and with its new-name
        // cell empty.
        QVERIFY(std::any_of(after.cbegin(), after.cend(), [](const TDeptRow& row) {
            return row.DeptName == QStringLiteral("一年一班") && !row.Selected && row.DeptNameNew.isEmpty();
        }));
    }

    void cardStoreWindowSwitchesAndEdits()
    {
        // Until the store exists, only EnableButton works; the other buttons and the grid are
        // disabled.
        TCardStoreForm form;
        ApplySystemFont(&form);
        QVERIFY(form.EnableButton->isEnabled());
        QVERIFY(!form.DisableButton->isEnabled() && !form.PasteButton->isEnabled() && !form.CardGrid->isEnabled());

        // The queued false declines the question, so the first call only asks. The second call,
        // with nothing queued, goes ahead and creates the store.
        f->messages.answers.enqueue(false);
        form.EnableStore();
        QCOMPARE(f->messages.messages.last().text, EnableCardStoreQuestion);
        QVERIFY(!CardStoreExists(f->db()));
        form.EnableStore();
        QVERIFY(CardStoreExists(f->db()));
        QVERIFY(!form.EnableButton->isEnabled() && form.DisableButton->isEnabled() && form.CardGrid->isEnabled());

        // The lines are A1, a2 padded with blanks, three empty lines and A1 again. Empty lines are
        // dropped and the second A1 counts as already stored, giving 2 rows and "1 个卡号已在卡库中" in
        // the message.
        QApplication::clipboard()->setText(QStringLiteral("A1\r\n  a2 \n\n\nA1\n"));
        form.PasteCards();
        QCOMPARE(form.CardGrid->rowCount(), 2);
        QCOMPARE(f->messages.messages.last().text, QStringLiteral("已添加 2 个卡号，1 个卡号已在卡库中。"));

        // QTRY_COMPARE gives the edited cell time to be saved and settle back into the grid.
        form.CardGrid->item(1, 0)->setText(QStringLiteral("B2")); // a2 → B2
        QTRY_COMPARE(form.CardGrid->item(1, 0)->text(), QStringLiteral("B2"));
        // InsertAction adds an empty third row to type into.
        form.InsertAction->trigger();
        QCOMPARE(form.CardGrid->rowCount(), 3);
        form.CardGrid->item(2, 0)->setText(QStringLiteral(" C3 "));
        QTRY_COMPARE(form.CardGrid->rowCount(), 3);
        QCOMPARE(f->count("CardStore"), 3);
        // The value " C3 " is stored as 'c3', trimmed and in lower case, and the grid keeps three
        // rows.
        QCOMPARE(f->count("CardStore", "CardID = 'c3'"), 1);
        form.show();
        SaveScreenshot(&form, QStringLiteral("card-store"));
        QCOMPARE(ClippedCaptions(&form), QStringList());

        // Clearing first makes row 0 the only selection, so exactly one card is deleted.
        form.CardGrid->clearSelection();
        form.CardGrid->selectRow(0);
        form.DeleteSelectedCards();
        QCOMPARE(f->count("CardStore"), 2);

        // Declining leaves the store in place. The second call asks DisableCardStoreQuestion,
        // removes the store, and empties and disables the grid.
        f->messages.answers.enqueue(false);
        form.DisableStore();
        QVERIFY(CardStoreExists(f->db()));
        form.DisableStore();
        QCOMPARE(f->messages.messages.last().text, DisableCardStoreQuestion);
        QVERIFY(!CardStoreExists(f->db()));
        QVERIFY(form.EnableButton->isEnabled() && !form.CardGrid->isEnabled());
        QCOMPARE(form.CardGrid->rowCount(), 0);
    }
};

QTEST_MAIN(ReaderToolWindowsTest)
#include "tst_readertoolwindows.moc"
