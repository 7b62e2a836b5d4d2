/*
 * Builds the export settings dialog, with one radio button per format, and runs an export under
 * the shared progress window. Each button's id in the button group is the integer value of its
 * ExportFormat, which format() casts back. OK opens a save dialog for the checked format and
 * accepts only when a file was chosen; Ask runs the dialog modally and returns the format and the
 * file. RunExportWithProgress gives the exporter a progress callback that pumps events, stops on
 * the window's stop button and steps the bar.
 */
#include "shell/GridOutputFrm.h"

#include "foundation/Errors.h"
#include "foundation/FileDialogs.h"
#include "foundation/Messages.h"
#include "foundation/Pictures.h"
#include "foundation/ProgressFrm.h"
#include "foundation/UtilsApp.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <limits>

namespace {

// The order of the radio buttons, and so of TypeButtons.
constexpr ExportFormat Formats[] = {ExportFormat::Xls, ExportFormat::Xlsx, ExportFormat::Html, ExportFormat::Txt};

} // namespace

TGridOutputForm::TGridOutputForm(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("设置"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    ApplySystemFont(this);

    TypeGroup = new QGroupBox(QStringLiteral("导出类型"), this);
    auto* typeLayout = new QVBoxLayout(TypeGroup);
    m_types = new QButtonGroup(this);
    for (ExportFormat format : Formats) {
        auto* button = new QRadioButton(
            QStringLiteral("%1 (%2)").arg(ExportFormatName(format), ExportFormatExtension(format)), TypeGroup);
        // Using the enum value as the button id is what lets format() turn checkedId back into an
        // ExportFormat.
        m_types->addButton(button, int(format));
        typeLayout->addWidget(button);
        TypeButtons.append(button);
    }
    // The first button starts checked, so checkedId names a format even when the user changes
    // nothing.
    TypeButtons.first()->setChecked(true);

    auto* page = new QWidget(this);
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(12, 12, 12, 12);
    pageLayout->addWidget(TypeGroup);
    pageLayout->addStretch();
    Pages = new QTabWidget(this);
    Pages->addTab(page, QStringLiteral("导出设置"));

    OkButton = new QPushButton(QStringLiteral("确定(&O)"), this);
    CancelButton = new QPushButton(QStringLiteral("取消(&C)"), this);
    OkButton->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OkButton);
    buttons->addWidget(CancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Pages);
    layout->addLayout(buttons);

    connect(OkButton, &QPushButton::clicked, this, &TGridOutputForm::chooseFile);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

ExportFormat TGridOutputForm::format() const
{
    return ExportFormat(m_types->checkedId());
}

QString TGridOutputForm::FileFilter(ExportFormat format)
{
    return QStringLiteral("%1 (*%2)").arg(ExportFormatName(format), ExportFormatExtension(format));
}

// The dialog stays open when the save dialog is cancelled, so another format can be picked.
void TGridOutputForm::chooseFile()
{
    const ExportFormat chosen = format();
    // The save dialog's default suffix is the extension without its dot.
    const QString file = ChooseSaveFile(this, QStringLiteral("导出"), QString(), FileFilter(chosen),
                                        ExportFormatExtension(chosen).mid(1), QStringLiteral("ExportFileDialog"));
    if (file.isEmpty())
        return;
    m_fileName = file;
    accept();
}

std::optional<std::pair<ExportFormat, QString>> TGridOutputForm::Ask(QWidget* parent)
{
    TGridOutputForm form(parent);
    if (form.exec() != QDialog::Accepted)
        return std::nullopt;
    return std::make_pair(form.format(), form.fileName());
}

qint64 RunExportWithProgress(qint64 expectedRows, const std::function<qint64(const ExportProgress&)>& exporter)
{
    TProgressService& progress = ProgressService();
    progress.SetTitle(QStringLiteral("正在导出..."));
    // One step per progress call, and one more so that the window stays up until the end.
    const qint64 steps = (qMax<qint64>(expectedRows, 0) + ExportProgressInterval - 1) / ExportProgressInterval + 1;
    progress.SetMax(int(qMin<qint64>(steps, std::numeric_limits<int>::max())));
    progress.Start();
    qint64 rows = -1;
    try {
        BusyCursor busy;
        // The row count is ignored. Each call pumps events so the stop button can be clicked, and
        // a stop makes the callback return false, so the export finishes its file.
        rows = exporter([&](qint64) {
            QCoreApplication::processEvents();
            if (progress.IsStoped())
                return false;
            progress.StepIt();
            return true;
        });
    } catch (const AppError& error) {
        // After an AppError the window is hidden before the error box shows, and -1 is returned in
        // place of a row count.
        progress.form()->hide();
        ShowError(error.message());
        return -1;
    }
    progress.form()->hide();
    return rows;
}
