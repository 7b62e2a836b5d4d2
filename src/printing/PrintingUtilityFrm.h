#pragma once

#include "printing/LabelReport.h"
#include "printing/PrintingUtility.h"
#include "printing/ReportRecords.h"
#include "shell/PrintingHook.h"

#include <QDialog>

#include <functional>
#include <memory>

class Database;
class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPrintPreviewWidget;
class QPrinter;
class QPushButton;
class QRadioButton;
class QSpinBox;

// The designer a "模板设计(&D)" opens on a template file; tests replace it.
using TTemplateDesigner = std::function<void(const QString& path, TPrintingUtility utility, QWidget* parent)>;
void SetTemplateDesigner(TTemplateDesigner designer);

// "书刊条码打印" / "书刊书标打印" / "读者证卡打印": chooses what to print (records of the
// list, typed text or counted values), a template, previews and prints; edits a private
// copy of the template in the designer.
class TPrintingUtilityForm : public QDialog
{
    Q_OBJECT

public:
    TPrintingUtilityForm(TPrintingUtility utility, TPrintingListState list, Database& database,
                         TPrintingDataSource defaultSource, QWidget* parent = nullptr);
    ~TPrintingUtilityForm() override;

    TPrintingDataSource dataSource() const;
    void setDataSource(TPrintingDataSource source);
    const QList<TPrintingTemplate>& templates() const { return FTemplates; }
    const TPrintingTemplate* currentTemplate() const;
    // The report of the last preview (null before one).
    TLabelReport* report() const { return m_report.get(); }
    TReportRecords* records() const { return m_records.get(); }

    void Preview();
    void Print();
    void DesignTemplate();
    void RestoreDefault();
    void LoadText(const QString& path);
    // Paper the report onto `printer` with that printer's profile (what "打印(&R)" does
    // after the print dialog).
    bool PrintTo(QPrinter& printer);

    QButtonGroup* DataSourceButtons;
    QRadioButton* DataSourceRadios[5];
    QGroupBox* BarCodePanel;
    QLineEdit* BarPrefixEdit;
    QLineEdit* BarSuffixEdit;
    QLineEdit* BarStartEdit;
    QSpinBox* BarStepSpin;
    QSpinBox* BarCountSpin;
    QGroupBox* SpineLabelPanel;
    QLineEdit* SpinePrefixEdits[2];
    QLineEdit* SpineSuffixEdits[2];
    QLineEdit* SpineStartEdits[2];
    QSpinBox* SpineStepSpins[2];
    QSpinBox* SpineCountSpin;
    QGroupBox* TextPanel;
    QLabel* LineCountLabel;
    QPushButton* LoadButton;
    QPlainTextEdit* TextEdit;
    QComboBox* TemplateCombo;
    QPushButton* DesignButton;
    QPushButton* RestoreButton;
    QPushButton* CalibrateButton;
    QPushButton* PreviewButton;
    QPushButton* PrintButton;
    QPrintPreviewWidget* PreviewWidget;
    QLabel* PageLabel;
    QPushButton* PreviousPagesButton;
    QPushButton* NextPagesButton;

    static constexpr int PreviewPages = 5; // pages drawn per preview block

protected:
    // The wheel anywhere over the window scrolls the preview's pages.
    void wheelEvent(QWheelEvent* event) override;

private:
    QWidget* buildControls();
    QWidget* buildPreview();
    QGroupBox* buildBarCodePanel();
    QGroupBox* buildSpineLabelPanel();
    QGroupBox* buildTextPanel();
    void dataSourceChanged();
    void templateChanged();
    std::unique_ptr<TReportRecords> makeRecords(bool forPrinting);
    void paintPreview(QPrinter* printer);
    void showPreviewBlock(int firstPage);
    void updateLineCount();
    void calibrate();

    TPrintingUtility FUtility;
    TPrintingListState FList;
    Database& m_database;
    QList<TPrintingTemplate> FTemplates;
    std::unique_ptr<TReportRecords> m_records;
    std::unique_ptr<TLabelReport> m_report;
    int m_previewFirstPage = 0;
};

// Opens the utility modally over a list window's state (the registered printing opener).
void ShowPrintingUtility(TPrintingUtility utility, const TPrintingListState& list, QWidget* parent);
// Registers ShowPrintingUtility with the list windows.
void RegisterPrintingUtility();

inline const QString NothingSelectedMessage = QStringLiteral("没有选中任何记录，没有可打印的内容。");
inline const QString RestoreDefaultQuestion = QStringLiteral(
    "该操作将丢弃对该模板所做的所有更改。是否恢复默认模板设计？");
