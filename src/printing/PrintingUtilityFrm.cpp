/*
 * Builds the modal printing window: a fixed-width control column (data source radios, the
 * bar-code, spine-label and text panels, template choice and buttons) beside a print preview.
 * Choosing a source rebuilds the template list, a template change redraws the preview, and Preview
 * rebuilds the records and the TLabelReport that the preview, Print and calibration then share.
 * The preview draws only a block of PreviewPages pages starting at m_previewFirstPage, which the
 * previous and next buttons move. Template editing goes through a replaceable designer function
 * that works on the customised copy, and RegisterPrintingUtility hooks ShowPrintingUtility into
 * the list windows.
 */
#include "printing/PrintingUtilityFrm.h"

#include "foundation/Configs.h"
#include "foundation/DataModule.h"
#include "foundation/Database.h"
#include "foundation/Errors.h"
#include "foundation/FileDialogs.h"
#include "foundation/Messages.h"
#include "printing/PrintingService.h"
#include "printing/ReportDesignerFrm.h"
#include "session/ParManager.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGraphicsView>
#include <QGridLayout>
#include <QWheelEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

TTemplateDesigner& templateDesigner()
{
    // Defaults to opening the report designer; SetTemplateDesigner replaces it process-wide, so
    // every window opened after that call uses the replacement.
    static TTemplateDesigner designer = [](const QString& path, TPrintingUtility utility, QWidget* parent) {
        DesignReportTemplateFile(path, utility, parent);
    };
    return designer;
}

QLineEdit* digitsEdit(QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    // Only digits can be typed, but an empty field is accepted and NumberedText treats it as no
    // number; leading zeros are kept and set the padding width of the generated numbers.
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
    return edit;
}

QSpinBox* spin(QWidget* parent, int minimum, int maximum, int value)
{
    auto* box = new QSpinBox(parent);
    box->setRange(minimum, maximum);
    box->setValue(value);
    return box;
}

QString corpName()
{
    try {
        // When reading the name throws AppError, the CorpNameNotSet text is used instead, so
        // building a preview does not fail on it.
        return ParManager().CorpName();
    } catch (const AppError&) {
        return CorpNameNotSet;
    }
}

} // namespace

void SetTemplateDesigner(TTemplateDesigner designer)
{
    templateDesigner() = std::move(designer);
}

TPrintingUtilityForm::TPrintingUtilityForm(TPrintingUtility utility, TPrintingListState list, Database& database,
                                           TPrintingDataSource defaultSource, QWidget* parent)
    : QDialog(parent)
    , FUtility(utility)
    , FList(std::move(list))
    , m_database(database)
{
    setObjectName(QStringLiteral("PrintingUtilityForm"));
    setWindowTitle(UtilityCaption(utility));
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(buildControls());
    layout->addWidget(buildPreview(), 1);
    // A normal size is set before maximising, so restoring the window gives 1200×760.
    resize(1200, 760);
    setWindowState(windowState() | Qt::WindowMaximized);

    // Counts are taken once, when the window opens.
    const qint64 counts[] = {FList.RecordCount > 0 ? 1 : 0, FList.RecordCount, FList.SelectedKeys.size()};
    // Only the first three radios get counts, replacing the plain captions set in buildControls.
    for (int source = pdsCurrentRec; source <= pdsSelected; ++source)
        DataSourceRadios[source]->setText(DataSourceCaptionWithCount(TPrintingDataSource(source), counts[source]));
    // Must run after all controls exist: it fills the template list and draws the first preview.
    setDataSource(defaultSource);
}

TPrintingUtilityForm::~TPrintingUtilityForm() = default;

QWidget* TPrintingUtilityForm::buildControls()
{
    auto* column = new QWidget(this);
    // The fixed width leaves the preview all the remaining room.
    column->setFixedWidth(330);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* sources = new QGroupBox(QStringLiteral("数据来源"), column);
    auto* sourcesLayout = new QVBoxLayout(sources);
    // Each button id equals its TPrintingDataSource value, which dataSource() relies on.
    DataSourceButtons = new QButtonGroup(this);
    const QStringList captions = DataSourceCaptions();
    for (int i = 0; i < captions.size(); ++i) {
        DataSourceRadios[i] = new QRadioButton(captions[i], sources);
        DataSourceButtons->addButton(DataSourceRadios[i], i);
        sourcesLayout->addWidget(DataSourceRadios[i]);
    }
    // idToggled also fires for the radio being switched off; only the newly checked one triggers a
    // rebuild.
    connect(DataSourceButtons, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked)
            dataSourceChanged();
    });
    layout->addWidget(sources);
    layout->addWidget(buildBarCodePanel());
    layout->addWidget(buildSpineLabelPanel());
    layout->addWidget(buildTextPanel(), 1);

    auto* templatesBox = new QGroupBox(QStringLiteral("打印模板"), column);
    auto* templatesLayout = new QGridLayout(templatesBox);
    TemplateCombo = new QComboBox(templatesBox);
    DesignButton = new QPushButton(QStringLiteral("模板设计(&D)"), templatesBox);
    RestoreButton = new QPushButton(QStringLiteral("恢复默认(&E)"), templatesBox);
    CalibrateButton = new QPushButton(QStringLiteral("打印机校准(&C)..."), templatesBox);
    templatesLayout->addWidget(TemplateCombo, 0, 0, 1, 2);
    templatesLayout->addWidget(DesignButton, 1, 0);
    templatesLayout->addWidget(RestoreButton, 1, 1);
    templatesLayout->addWidget(CalibrateButton, 2, 0, 1, 2);
    layout->addWidget(templatesBox);
    layout->addStretch(0); // takes the room no panel uses
    // Any template change, including by keyboard, redraws the preview; dataSourceChanged blocks
    // this signal while it refills the list and then calls templateChanged itself once.
    connect(TemplateCombo, &QComboBox::currentIndexChanged, this, [this] { templateChanged(); });
    connect(DesignButton, &QPushButton::clicked, this, &TPrintingUtilityForm::DesignTemplate);
    connect(RestoreButton, &QPushButton::clicked, this, &TPrintingUtilityForm::RestoreDefault);
    connect(CalibrateButton, &QPushButton::clicked, this, &TPrintingUtilityForm::calibrate);

    auto* buttons = new QHBoxLayout;
    PreviewButton = new QPushButton(QStringLiteral("预览(&P)"), column);
    PrintButton = new QPushButton(QStringLiteral("打印(&R)"), column);
    buttons->addWidget(PreviewButton);
    buttons->addWidget(PrintButton);
    layout->addLayout(buttons);
    connect(PreviewButton, &QPushButton::clicked, this, &TPrintingUtilityForm::Preview);
    connect(PrintButton, &QPushButton::clicked, this, &TPrintingUtilityForm::Print);
    return column;
}

QGroupBox* TPrintingUtilityForm::buildBarCodePanel()
{
    BarCodePanel = new QGroupBox(QStringLiteral("自定义条码"), this);
    auto* form = new QFormLayout(BarCodePanel);
    BarPrefixEdit = new QLineEdit(BarCodePanel);
    BarSuffixEdit = new QLineEdit(BarCodePanel);
    BarStartEdit = digitsEdit(BarCodePanel);
    // Step and count cannot go below 1, so generated values have a nonzero step and at least one
    // record.
    BarStepSpin = spin(BarCodePanel, 1, 999999, 1);
    BarCountSpin = spin(BarCodePanel, 1, 999999999, 1);
    form->addRow(QStringLiteral("前缀"), BarPrefixEdit);
    form->addRow(QStringLiteral("后缀"), BarSuffixEdit);
    form->addRow(QStringLiteral("起始"), BarStartEdit);
    form->addRow(QStringLiteral("步进"), BarStepSpin);
    form->addRow(QStringLiteral("数量"), BarCountSpin);
    return BarCodePanel;
}

QGroupBox* TPrintingUtilityForm::buildSpineLabelPanel()
{
    SpineLabelPanel = new QGroupBox(QStringLiteral("自定义书标"), this);
    auto* grid = new QGridLayout(SpineLabelPanel);
    const QStringList headers = {QStringLiteral("前缀"), QStringLiteral("后缀"), QStringLiteral("起始"),
                                 QStringLiteral("步进")};
    for (int i = 0; i < headers.size(); ++i)
        grid->addWidget(new QLabel(headers[i], SpineLabelPanel), 0, i + 1);
    const QString rows[] = {QStringLiteral("行一"), QStringLiteral("行二")};
    for (int row = 0; row < 2; ++row) {
        grid->addWidget(new QLabel(rows[row], SpineLabelPanel), row + 1, 0);
        SpinePrefixEdits[row] = new QLineEdit(SpineLabelPanel);
        SpineSuffixEdits[row] = new QLineEdit(SpineLabelPanel);
        SpineStartEdits[row] = digitsEdit(SpineLabelPanel);
        SpineStepSpins[row] = spin(SpineLabelPanel, 1, 999999, 1);
        grid->addWidget(SpinePrefixEdits[row], row + 1, 1);
        grid->addWidget(SpineSuffixEdits[row], row + 1, 2);
        grid->addWidget(SpineStartEdits[row], row + 1, 3);
        grid->addWidget(SpineStepSpins[row], row + 1, 4);
    }
    SpineCountSpin = spin(SpineLabelPanel, 1, 999999999, 1);
    grid->addWidget(new QLabel(QStringLiteral("数量"), SpineLabelPanel), 3, 0);
    grid->addWidget(SpineCountSpin, 3, 1, 1, 2);
    return SpineLabelPanel;
}

QGroupBox* TPrintingUtilityForm::buildTextPanel()
{
    TextPanel = new QGroupBox(QStringLiteral("文本内容"), this);
    auto* layout = new QVBoxLayout(TextPanel);
    auto* top = new QHBoxLayout;
    LineCountLabel = new QLabel(QStringLiteral("0 行"), TextPanel);
    LoadButton = new QPushButton(QStringLiteral("载入(&L)..."), TextPanel);
    top->addWidget(LineCountLabel, 1);
    top->addWidget(LoadButton);
    layout->addLayout(top);
    TextEdit = new QPlainTextEdit(TextPanel);
    // No wrapping, so each visible line is one typed line.
    TextEdit->setLineWrapMode(QPlainTextEdit::NoWrap);
    layout->addWidget(TextEdit, 1);
    connect(TextEdit, &QPlainTextEdit::textChanged, this, &TPrintingUtilityForm::updateLineCount);
    connect(LoadButton, &QPushButton::clicked, this, [this] {
        const QString path = ChooseOpenFile(this, QStringLiteral("载入文本"), QString(),
                                            QStringLiteral("文本文件 (*.txt);;所有文件 (*.*)"));
        // Nothing is loaded when no path comes back.
        if (!path.isEmpty())
            LoadText(path);
    });
    return TextPanel;
}

QWidget* TPrintingUtilityForm::buildPreview()
{
    auto* area = new QWidget(this);
    auto* layout = new QVBoxLayout(area);
    layout->setContentsMargins(0, 0, 0, 0);
    PreviewWidget = new QPrintPreviewWidget(area);
    PreviewWidget->setZoomMode(QPrintPreviewWidget::FitToWidth);
    connect(PreviewWidget, &QPrintPreviewWidget::paintRequested, this, &TPrintingUtilityForm::paintPreview);
    layout->addWidget(PreviewWidget, 1);
    auto* pages = new QHBoxLayout;
    PreviousPagesButton = new QPushButton(QStringLiteral("上一组"), area);
    NextPagesButton = new QPushButton(QStringLiteral("下一组"), area);
    PageLabel = new QLabel(area);
    pages->addWidget(PreviousPagesButton);
    pages->addWidget(PageLabel, 1, Qt::AlignCenter);
    pages->addWidget(NextPagesButton);
    layout->addLayout(pages);
    // The buttons move by whole blocks; showPreviewBlock clamps the start, so going past either
    // end lands within the report's pages.
    connect(PreviousPagesButton, &QPushButton::clicked, this,
            [this] { showPreviewBlock(m_previewFirstPage - PreviewPages); });
    connect(NextPagesButton, &QPushButton::clicked, this,
            [this] { showPreviewBlock(m_previewFirstPage + PreviewPages); });
    return area;
}

TPrintingDataSource TPrintingUtilityForm::dataSource() const
{
    // -1 when no radio is checked yet; that case is read as the current record.
    const int id = DataSourceButtons->checkedId();
    return id < 0 ? pdsCurrentRec : TPrintingDataSource(id);
}

void TPrintingUtilityForm::setDataSource(TPrintingDataSource source)
{
    // Checking a radio that is already on emits no toggle, so the rebuild is called directly to
    // make every call refresh the panels, templates and preview.
    if (DataSourceRadios[source]->isChecked())
        dataSourceChanged();
    else
        DataSourceRadios[source]->setChecked(true);
}

const TPrintingTemplate* TPrintingUtilityForm::currentTemplate() const
{
    const int index = TemplateCombo->currentIndex();
    // Bounds-checked against FTemplates, so an empty combo (-1) or a stale index gives null.
    return index >= 0 && index < FTemplates.size() ? &FTemplates[index] : nullptr;
}

void TPrintingUtilityForm::dataSourceChanged()
{
    const TPrintingDataSource source = dataSource();
    // Bar codes and reader cards share the bar-code panel; only the spine label utility uses the
    // two-row panel.
    TextPanel->setVisible(source == pdsText);
    BarCodePanel->setVisible(source == pdsCustom && FUtility != puBookLabel);
    SpineLabelPanel->setVisible(source == pdsCustom && FUtility == puBookLabel);

    // Blocks currentIndexChanged while refilling, so the preview is redrawn once by the
    // templateChanged call below instead of once per item.
    const QSignalBlocker blocker(TemplateCombo);
    TemplateCombo->clear();
    FTemplates = TemplatesFor(FUtility, source);
    for (const TPrintingTemplate& row : FTemplates)
        TemplateCombo->addItem(row.Caption);
    TemplateCombo->setCurrentIndex(FTemplates.isEmpty() ? -1 : 0);
    templateChanged();
}

void TPrintingUtilityForm::templateChanged()
{
    const TPrintingTemplate* row = currentTemplate();
    // Design is offered when either template file exists; Restore only while a customised copy
    // exists.
    DesignButton->setEnabled(row && QFileInfo::exists(EffectiveTemplatePath(row->FileName)));
    RestoreButton->setEnabled(row && QFileInfo::exists(CustomTemplatePath(row->FileName)));
    Preview();
}

std::unique_ptr<TReportRecords> TPrintingUtilityForm::makeRecords(bool forPrinting)
{
    const TPrintingTemplate* row = currentTemplate();
    // Pictures are requested only for templates not meant for typed or generated values.
    const bool pictures = row && !row->IsCustomDataSource;
    switch (dataSource()) {
    case pdsCurrentRec: {
        QList<qint64> keys;
        // A null current key gives an empty key list, so there is nothing to show rather than an
        // error.
        if (!FList.CurrentKey.isNull())
            keys.append(FList.CurrentKey.toLongLong());
        return ListRecords(m_database, FUtility, keys, pictures);
    }
    case pdsCurrentQuery: {
        const QString listSql = FList.ListSql;
        // The lambda ignores its argument and returns the list's SQL as saved when the window
        // opened, with UtilityListKey naming the key column.
        const QList<qint64> keys = TListRecords::KeysOf(m_database, [listSql](const QString&) { return listSql; },
                                                        UtilityListKey(FUtility), {});
        return ListRecords(m_database, FUtility, keys, pictures);
    }
    case pdsSelected:
        // Only a call made for printing shows the warning; previews stay silent.
        if (FList.SelectedKeys.isEmpty() && forPrinting)
            ShowInfo(NothingSelectedMessage);
        return ListRecords(m_database, FUtility, FList.SelectedKeys, pictures);
    case pdsText:
        return TextRecords(FUtility, TextLines(TextEdit->toPlainText()));
    case pdsCustom:
        if (FUtility == puBookLabel) {
            TNumberedText rows[2];
            for (int i = 0; i < 2; ++i)
                rows[i] = {SpinePrefixEdits[i]->text(), SpineSuffixEdits[i]->text(), SpineStartEdits[i]->text(),
                           SpineStepSpins[i]->text()};
            return GeneratedSpineLabels(rows[0], rows[1], SpineCountSpin->value());
        }
        return GeneratedBarCodes(
            FUtility, {BarPrefixEdit->text(), BarSuffixEdit->text(), BarStartEdit->text(), BarStepSpin->text()},
            BarCountSpin->value());
    }
    // Reached only for a value outside the enum, and yields no records.
    return {};
}

void TPrintingUtilityForm::Preview()
{
    TReportTemplate report;
    if (const TPrintingTemplate* row = currentTemplate())
        LoadReportTemplate(EffectiveTemplatePath(row->FileName), report); // a bad file: an empty report
    else
        ParseReportTemplate({}, report);
    // An AppError while reading records leaves m_records empty; the report is still built below,
    // so the page label and buttons still match what is shown.
    try {
        m_records = makeRecords(false);
    } catch (const AppError& error) {
        m_records.reset();
        ShowError(error.message());
    }
    // The report receives a raw pointer to the records, which this form keeps owning in m_records.
    m_report = std::make_unique<TLabelReport>(report, m_records.get(), CorpNameValue(corpName()));
    // Each new preview starts again at the first page.
    showPreviewBlock(0);
}

void TPrintingUtilityForm::showPreviewBlock(int firstPage)
{
    const int pages = m_report ? m_report->pageCount() : 0;
    // Clamped to 0..pages−1 (0 when empty); e.g. with 12 pages a start of 5 gives last 10, the
    // label "第 6–10 页，共 12 页", and Next stays enabled because 10 < 12.
    m_previewFirstPage = std::clamp(firstPage, 0, std::max(0, pages - 1));
    const int last = std::min(pages, m_previewFirstPage + PreviewPages);
    PageLabel->setText(pages == 0
                           ? QStringLiteral("没有可打印的内容")
                           : QStringLiteral("第 %1–%2 页，共 %3 页").arg(m_previewFirstPage + 1).arg(last).arg(pages));
    PreviousPagesButton->setEnabled(m_previewFirstPage > 0);
    NextPagesButton->setEnabled(last < pages);
    // updatePreview repaints through paintRequested, that is through paintPreview.
    PreviewWidget->updatePreview();
}

void TPrintingUtilityForm::paintPreview(QPrinter* printer)
{
    if (!m_report || m_report->pageCount() == 0) {
        // A painter begun and ended on the printer leaves one blank page, so the preview widget
        // has a page to show.
        QPainter painter(printer); // one blank sheet
        return;
    }
    // Passes the block's first page index and the index PreviewPages − 1 further on.
    m_report->print(*printer, m_previewFirstPage, m_previewFirstPage + PreviewPages - 1);
}

bool TPrintingUtilityForm::PrintTo(QPrinter& printer)
{
    if (!m_report || m_report->pageCount() == 0)
        return false;
    // The printer's saved calibration applies only to this run; resetting the profile afterwards
    // keeps later previews uncalibrated, and the range 0 to -1 is passed to print every page.
    m_report->setProfile(ReadPrinterProfile(ConfigManager(), printer.printerName()));
    QString error;
    const bool printed = m_report->print(printer, 0, -1, &error);
    m_report->setProfile({});
    if (!printed)
        ShowError(error);
    return printed;
}

void TPrintingUtilityForm::Print()
{
    // Checked before the report test, which would otherwise return here without a message.
    if (dataSource() == pdsSelected && FList.SelectedKeys.isEmpty()) {
        ShowInfo(NothingSelectedMessage);
        return;
    }
    // Print uses the report of the last preview and never builds a new one; without pages nothing
    // happens.
    if (!m_report || m_report->pageCount() == 0)
        return;
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() == QDialog::Accepted)
        PrintTo(printer);
}

void TPrintingUtilityForm::DesignTemplate()
{
    const TPrintingTemplate* row = currentTemplate();
    if (!row)
        return;
    QString error;
    if (!PrepareCustomTemplate(row->FileName, error)) {
        ShowError(error);
        return;
    }
    // The designer edits the customised copy; templateChanged afterwards refreshes the buttons and
    // redraws the preview from that file.
    templateDesigner()(CustomTemplatePath(row->FileName), FUtility, this);
    templateChanged();
}

void TPrintingUtilityForm::RestoreDefault()
{
    const TPrintingTemplate* row = currentTemplate();
    // The question's default answer is Cancel.
    if (!row || !Confirm(RestoreDefaultQuestion, DefaultAnswer::Cancel))
        return;
    QString error;
    if (!RestoreDefaultTemplate(row->FileName, error))
        ShowError(error);
    // Runs even after an error, so the buttons and preview match the files on disk.
    templateChanged();
}

void TPrintingUtilityForm::LoadText(const QString& path)
{
    // A database file the program has open is refused before any reading.
    if (IsOpenDatabaseFile(path)) {
        ShowWarning(
            QStringLiteral("“%1”是本程序正在使用的数据库文件，不能作为文本载入。").arg(QDir::toNativeSeparators(path)));
        return;
    }
    QStringList lines;
    QString error;
    // The 16 MiB limit is passed on to ReadTextLines.
    if (!ReadTextLines(path, lines, error, 16 * 1024 * 1024)) {
        ShowWarning(error);
        return;
    }
    // Lines are rejoined with '\n'; setting the text fires textChanged, which updates the line
    // count.
    TextEdit->setPlainText(lines.join(QLatin1Char('\n')));
}

void TPrintingUtilityForm::wheelEvent(QWheelEvent* event)
{
    // The preview's pages are shown in a QGraphicsView child; when none is found the window
    // handles the wheel as usual.
    auto* pages = PreviewWidget->findChild<QGraphicsView*>();
    if (!pages) {
        QDialog::wheelEvent(event);
        return;
    }
    // The position is remapped into the viewport's coordinates so the view scrolls as if the wheel
    // were over it.
    QWheelEvent forwarded(pages->viewport()->mapFromGlobal(event->globalPosition()), event->globalPosition(),
                          event->pixelDelta(), event->angleDelta(), event->buttons(), event->modifiers(),
                          event->phase(), event->inverted());
    QCoreApplication::sendEvent(pages->viewport(), &forwarded);
    event->accept();
}

void TPrintingUtilityForm::updateLineCount()
{
    // Counted as the records the text gives, so the label and the labels agree.
    LineCountLabel->setText(QStringLiteral("%1 行").arg(TextLines(TextEdit->toPlainText()).size()));
}

void TPrintingUtilityForm::calibrate()
{
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog chooser(&printer, this);
    chooser.setWindowTitle(QStringLiteral("选择要校准的打印机"));
    if (chooser.exec() != QDialog::Accepted)
        return;
    QDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("打印机校准"));
    auto* form = new QFormLayout(&dialog);
    // Starts from the saved profile of the chosen printer; each of the four boxes allows −50 to 50
    // mm in steps of 0.1.
    const TPrinterProfile profile = ReadPrinterProfile(ConfigManager(), printer.printerName());
    auto millimetres = [&](double value) {
        auto* box = new QDoubleSpinBox(&dialog);
        box->setRange(-50, 50);
        box->setDecimals(2);
        box->setSingleStep(0.1);
        box->setSuffix(QStringLiteral(" mm"));
        box->setValue(value);
        return box;
    };
    QDoubleSpinBox* boxes[] = {millimetres(profile.OffsetLeft), millimetres(profile.OffsetTop),
                               millimetres(profile.CreepX), millimetres(profile.CreepY)};
    form->addRow(new QLabel(printer.printerName(), &dialog));
    form->addRow(QStringLiteral("向右偏移"), boxes[0]);
    form->addRow(QStringLiteral("向下偏移"), boxes[1]);
    form->addRow(QStringLiteral("每列累积偏移"), boxes[2]);
    form->addRow(QStringLiteral("每行累积偏移"), boxes[3]);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, &dialog);
    QPushButton* sample = buttons->addButton(QStringLiteral("打印校准页"), QDialogButtonBox::ActionRole);
    form->addRow(buttons);
    // Reads the boxes at call time, so the sample page and the saved profile use the values
    // currently shown.
    auto current = [&] {
        return TPrinterProfile {boxes[0]->value(), boxes[1]->value(), boxes[2]->value(), boxes[3]->value()};
    };
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    connect(sample, &QPushButton::clicked, &dialog, [&] {
        // The sample uses the last preview's template (an empty one when there is no report) and
        // no records, in calibration mode with the unsaved values.
        TLabelReport page(m_report ? m_report->reportTemplate() : TReportTemplate(), nullptr);
        page.setCalibration(true);
        page.setProfile(current());
        QString error;
        if (!page.print(printer, 0, -1, &error))
            ShowError(error);
    });
    // Only Save writes the profile; Cancel keeps the old one even after a sample was printed.
    if (dialog.exec() == QDialog::Accepted)
        WritePrinterProfile(ConfigManager(), printer.printerName(), current());
}

void ShowPrintingUtility(TPrintingUtility utility, const TPrintingListState& list, QWidget* parent)
{
    // The starting source follows the size of the list's selection.
    const TPrintingDataSource source = DefaultDataSource(utility, int(list.SelectedKeys.size()));
    // exec() blocks until the window closes; the form lives on the stack only for this call.
    TPrintingUtilityForm form(utility, list, SharedConnection(), source, parent);
    form.exec();
}

void RegisterPrintingUtility()
{
    SetPrintingOpener([](int utility, const TPrintingListState& list, QWidget* parent) {
        // The opener passes a plain int; clamping to 0–2 keeps it inside TPrintingUtility, so e.g.
        // 7 opens the reader card utility.
        ShowPrintingUtility(TPrintingUtility(std::clamp(utility, 0, 2)), list, parent);
    });
}
