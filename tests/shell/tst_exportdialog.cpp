/*
 * Tests the export settings dialog and the wrapper that runs an export under the progress window.
 * The dialog tests check its captions, its four format buttons and the default choice, and the
 * save file dialog that OK opens. They also check that cancelling through the static Ask gives no
 * answer. RunExportWithProgress is checked for stopping when its progress form is hidden and for
 * reporting a thrown AppError through the presenter. Modal dialogs are driven by zero-delay timers
 * queued before the blocking call, so each callback runs inside the dialog's own event loop.
 */
#include "RecordingPresenter.h"

#include "foundation/Errors.h"
#include "foundation/ProgressFrm.h"
#include "shell/GridOutputFrm.h"

#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Runs `action` on the save dialog once it is shown.
void whenFileDialogShows(std::function<void(QFileDialog*)> action)
{
    // The zero timer fires inside the nested event loop of the modal dialog opened after this
    // call. QTRY_VERIFY polls until the file dialog is the active modal widget, so the action
    // never gets the parent form instead.
    QTimer::singleShot(0, [action] {
        QFileDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) != nullptr);
        action(dialog);
    });
}

} // namespace

// "设置" and the export run under the progress window.
class ExportDialogTest : public QObject
{
    Q_OBJECT

private:
    // Folder into which the accepted save dialog writes "report.txt"; it is removed together with
    // the test object.
    QTemporaryDir m_dir;

private slots:
    void listsTheFourFormatsFirstPreselected()
    {
        TGridOutputForm form;
        QCOMPARE(form.windowTitle(), QString("设置"));
        QCOMPARE(form.Pages->count(), 1);
        QCOMPARE(form.Pages->tabText(0), QString("导出设置"));
        QCOMPARE(form.TypeGroup->title(), QString("导出类型"));
        QStringList captions;
        // The button order is the format order: index 0 is xls, 1 xlsx and 3 txt, as the later
        // cases use them.
        for (QRadioButton* button : form.TypeButtons)
            captions << button->text();
        QCOMPARE(captions,
                 (QStringList {"Excel 97-2003 格式 (.xls)", "Excel 2007 及以上格式 (.xlsx)", "Html 网页文件 (.html)",
                               "文本文件 (.txt)"}));
        QVERIFY(form.TypeButtons[0]->isChecked());
        QCOMPARE(form.format(), ExportFormat::Xls);
        QCOMPARE(form.OkButton->text(), QString("确定(&O)"));
        QCOMPARE(form.CancelButton->text(), QString("取消(&C)"));

        // With VELMORA_SCREENSHOTS set, the dialog is saved there for a person to look at.
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // Each button must be at least as wide as its own size hint once the window is laid out,
        // so no caption is clipped.
        for (QRadioButton* button : form.TypeButtons)
            QVERIFY(button->width() >= button->minimumSizeHint().width());
        if (const QString folder = qEnvironmentVariable("VELMORA_SCREENSHOTS"); !folder.isEmpty())
            form.grab().save(QDir(folder).filePath("export-settings.png"));
    }

    // The save dialog offers only the chosen format and adds its extension; cancelling it
    // returns to "设置".
    void okAsksForAFileOfTheChosenFormat()
    {
        TGridOutputForm form;
        form.show();
        // Index 1 is the xlsx button.
        form.TypeButtons[1]->setChecked(true);
        QStringList filters;
        QString suffix;
        // Rejecting the save dialog must leave the form open, with a Rejected result; a cancelled
        // file choice does not close the settings.
        whenFileDialogShows([&](QFileDialog* dialog) {
            filters = dialog->nameFilters();
            suffix = dialog->defaultSuffix();
            dialog->reject();
        });
        form.OkButton->click();
        QCOMPARE(filters, QStringList {"Excel 2007 及以上格式 (*.xlsx)"});
        QCOMPARE(suffix, QString("xlsx"));
        QVERIFY(form.isVisible());
        QCOMPARE(form.result(), int(QDialog::Rejected));

        // Index 3 is txt. The chosen name "report" has no extension, and the dialog's default
        // suffix turns it into "report.txt".
        form.TypeButtons[3]->setChecked(true);
        whenFileDialogShows([&](QFileDialog* dialog) {
            dialog->setDirectory(m_dir.path());
            dialog->selectFile("report");
            QMetaObject::invokeMethod(dialog, "accept");
        });
        form.OkButton->click();
        QCOMPARE(form.result(), int(QDialog::Accepted));
        QCOMPARE(form.format(), ExportFormat::Txt);
        QCOMPARE(QFileInfo(form.fileName()).fileName(), QString("report.txt"));
    }

    void cancelGivesNothing()
    {
        // The answer starts out holding a value, so the has_value check proves that Ask replaced
        // it with an empty optional and did not pass by default.
        std::optional<std::pair<ExportFormat, QString>> answer {std::pair {ExportFormat::Txt, QString("x")}};
        QTimer::singleShot(0, [] {
            auto* form = qobject_cast<TGridOutputForm*>(QApplication::activeModalWidget());
            QVERIFY(form);
            form->CancelButton->click();
        });
        answer = TGridOutputForm::Ask(nullptr);
        QVERIFY(!answer.has_value());
    }

    void exportRunsUnderTheProgressWindowAndStops()
    {
        RecordingPresenter presenter;
        QString title;
        // The loop advances by ExportProgressInterval and hides the progress form on the third
        // step, as the stop button does. Progress then returns false, the loop breaks, and the run
        // yields 3 × interval. With an interval of 100, the calls would be 100, 200 and 300, and
        // the third would stop the run.
        const qint64 rows = RunExportWithProgress(1000, [&](const ExportProgress& progress) {
            title = ProgressService().Title();
            qint64 written = 0;
            while (written < 1000) {
                written += ExportProgressInterval;
                if (written == 3 * ExportProgressInterval)
                    ProgressService().form()->hide(); // as "停止(&S)" does
                if (!progress(written))
                    break;
            }
            return written;
        });
        QCOMPARE(title, QString("正在导出..."));
        QCOMPARE(rows, 3 * ExportProgressInterval);
        QVERIFY(presenter.messages.isEmpty());
        QVERIFY(ProgressService().form()->isHidden());
    }

    void exportErrorIsShownInAnErrorBox()
    {
        RecordingPresenter presenter;
        // A thrown AppError ends the run with -1 rows. Its message reaches the presenter as
        // exactly one error, and the progress form is hidden again.
        const qint64 rows = RunExportWithProgress(
            10, [](const ExportProgress&) -> qint64 { throw AppError("无法写入文件：/x.xls"); });
        QCOMPARE(rows, -1);
        QCOMPARE(presenter.textsOf(MessageKind::Error), QStringList {"无法写入文件：/x.xls"});
        QVERIFY(ProgressService().form()->isHidden());
    }
};

QTEST_MAIN(ExportDialogTest)
#include "tst_exportdialog.moc"
