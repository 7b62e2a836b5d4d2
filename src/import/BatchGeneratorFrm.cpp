/*
 * Runs a batch generator from a list window. A dialog first lets the user choose between
 * regenerating every record and filling only the empty ones; a test hook can stand in for the
 * dialog. The run then happens over the disabled window under a busy cursor, with progress and the
 * stop button coming from the shared progress service. After the run the changed list is refreshed
 * and either the closing message or the database error is shown. RegisterBatchGenerators binds one
 * list action per generator type by caption, and each action builds its generator on the shared
 * connection.
 */
#include "import/BatchGeneratorFrm.h"

#include "foundation/BusyWindow.h"
#include "foundation/DataModule.h"
#include "foundation/DialogButtons.h"
#include "foundation/Messages.h"
#include "foundation/ProgressFrm.h"
#include "shell/FatherFrm.h"
#include "shell/ListActions.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// A function-local static, so it is built on first use. It stays empty until
// SetBatchGeneratorChooser sets it, and while empty ExecuteBatchGenerator shows the real dialog.
BatchGeneratorChooser& chooser()
{
    static BatchGeneratorChooser instance;
    return instance;
}

// The window stays disabled under the busy cursor while the run lasts, whatever ends it.
class RunningOver
{
public:
    // The run blocks the event loop except for the processEvents calls in the progress callbacks,
    // so repaint draws the window at once instead of after the run.
    explicit RunningOver(QWidget* window)
        : m_busy(window)
    {
        if (window)
            window->repaint();
    }
    // The body runs before m_busy is destroyed, so the progress window closes before the busy
    // state ends. It also runs when an exception other than AppError leaves Run.
    ~RunningOver()
    {
        ProgressService().SetMax(0); // the last step: the progress window closes
    }

private:
    TBusyWindow m_busy;
};

// Adapts the progress service to TGeneratorProgress. processEvents after each call lets the
// progress window paint and its stop be clicked while the run holds the thread. Step returns the
// negation of IsStoped, so a stop request ends the run after the current batch.
TGeneratorProgress progressWindow()
{
    TGeneratorProgress progress;
    progress.Start = [](const QString& title, int max) {
        TProgressService& service = ProgressService();
        service.SetTitle(title);
        service.SetMax(max);
        service.Start();
        QCoreApplication::processEvents();
    };
    progress.Step = [] {
        TProgressService& service = ProgressService();
        service.StepIt();
        QCoreApplication::processEvents();
        return !service.IsStoped();
    };
    return progress;
}

// The QPointer goes null if the list window is destroyed during the run, so the refresh is skipped
// rather than called on a deleted window.
template <class TGenerator>
void bindList(const QString& caption)
{
    RegisterListAction(caption, [](TFatherForm& window) {
        QPointer<TFatherForm> list(&window);
        ShowBatchGenerator<TGenerator>(&window, [list] {
            if (list)
                list->ActionRefreshWithLocate();
        });
    });
}

} // namespace

void SetBatchGeneratorChooser(BatchGeneratorChooser value)
{
    chooser() = std::move(value);
}

TBatchGeneratorForm::TBatchGeneratorForm(const TBatchGenerator& generator, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("批量生成"));
    setWindowFlags((windowFlags() & ~Qt::WindowContextHelpButtonHint) | Qt::MSWindowsFixedSizeDialogHint);
    CaptionLabel = new QLabel(generator.Caption(), this);
    QFont heading = CaptionLabel->font();
    heading.setBold(true);
    heading.setPointSizeF(heading.pointSizeF() * 1.2);
    CaptionLabel->setFont(heading);
    DescriptionMemo = new QPlainTextEdit(this);
    DescriptionMemo->setReadOnly(true);
    DescriptionMemo->setPlainText(QStringLiteral("使用说明：\r\n\r\n") + generator.Description());
    ReGenAllRadio = new QRadioButton(QStringLiteral("所有记录都重新生成"), this);
    OnlyEmptyRadio = new QRadioButton(QStringLiteral("只对空值记录生成，不要覆盖已有值"), this);
    ReGenAllRadio->setChecked(true);

    QDialogButtonBox* buttons = AddOkCancelButtons(this, OkButton, CancelButton);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(CaptionLabel);
    layout->addWidget(DescriptionMemo, 1);
    layout->addWidget(ReGenAllRadio);
    layout->addWidget(OnlyEmptyRadio);
    layout->addWidget(buttons);
    setFixedSize(460, 340);
}

bool ExecuteBatchGenerator(TBatchGenerator& generator, QWidget* window, const std::function<void()>& refresh)
{
    {
        TBatchGeneratorForm form(generator, window);
        // When a chooser is set, it decides instead of exec; the form is still built so the
        // chooser can set its radios.
        const bool confirmed = chooser() ? chooser()(form) : form.exec() == QDialog::Accepted;
        if (!confirmed)
            return false;
        // Read before the form leaves its scope. The form is gone before the run starts.
        generator.ReGenAll = form.ReGenAllRadio->isChecked();
    }
    // Kept until RunningOver is destroyed, so the message box opens only after the progress window
    // has closed and the busy state has ended.
    std::optional<QString> failure;
    {
        RunningOver running(window);
        generator.Progress = progressWindow();
        try {
            // The false that Run returns on a stop is ignored; the closing message still reports
            // GenCount for the finished batches.
            generator.Run();
        } catch (const AppError& error) {
            failure = error.message();
        }
        // Runs after a failure too, because batches finished before the error stay committed.
        if (refresh)
            refresh();
    }
    if (failure)
        ShowError(*failure);
    else
        ShowInfo(generator.ClosingMessage());
    return true;
}

template <class TGenerator>
bool ShowBatchGenerator(QWidget* window, const std::function<void()>& refresh)
{
    TGenerator generator(SharedConnection());
    return ExecuteBatchGenerator(generator, window, refresh);
}

// The template is defined only in this file, so each generator type used elsewhere needs its own
// explicit instantiation.
template bool ShowBatchGenerator<TBookInputCodeGenerator>(QWidget*, const std::function<void()>&);
template bool ShowBatchGenerator<TReaderInputCodeGenerator>(QWidget*, const std::function<void()>&);
template bool ShowBatchGenerator<TPublisherInputCodeGenerator>(QWidget*, const std::function<void()>&);
template bool ShowBatchGenerator<TBookCateNameGenerator>(QWidget*, const std::function<void()>&);
template bool ShowBatchGenerator<TBookPublishPlaceGenerator>(QWidget*, const std::function<void()>&);
template bool ShowBatchGenerator<TCopyGenerator>(QWidget*, const std::function<void()>&);
template bool ShowBatchGenerator<TBookCodeGenerator>(QWidget*, const std::function<void()>&);

void RegisterBatchGenerators()
{
    bindList<TBookInputCodeGenerator>(QStringLiteral("生成书刊名称输入码..."));
    bindList<TBookCateNameGenerator>(QStringLiteral("根据分类号生成分类名称..."));
    bindList<TBookPublishPlaceGenerator>(QStringLiteral("根据出版单位生成出版地..."));
    bindList<TCopyGenerator>(QStringLiteral("复本批量生成"));
    bindList<TBookCodeGenerator>(QStringLiteral("批量生成索书号"));
    bindList<TReaderInputCodeGenerator>(QStringLiteral("生成读者姓名输入码..."));
    bindList<TPublisherInputCodeGenerator>(QStringLiteral("生成出版单位名称输入码..."));
}
