#pragma once

#include "shell/GridExport.h"

#include <QDialog>
#include <optional>
#include <utility>

class QButtonGroup;
class QGroupBox;
class QPushButton;
class QRadioButton;
class QTabWidget;

// "设置": the export format of a list window's grid. "确定(&O)" asks for the file in a save
// dialog for that format; "取消(&C)" closes.
class TGridOutputForm : public QDialog
{
    Q_OBJECT

public:
    explicit TGridOutputForm(QWidget* parent = nullptr);

    // The chosen format and file; nothing when the user cancelled either dialog.
    static std::optional<std::pair<ExportFormat, QString>> Ask(QWidget* parent);

    ExportFormat format() const;
    const QString& fileName() const { return m_fileName; }

    // The save dialog's filter for a format, "<name> (*<extension>)".
    static QString FileFilter(ExportFormat format);

    QTabWidget* Pages;
    QGroupBox* TypeGroup;
    QList<QRadioButton*> TypeButtons; // in ExportFormat order
    QPushButton* OkButton;
    QPushButton* CancelButton;

private:
    void chooseFile();

    QButtonGroup* m_types;
    QString m_fileName;
};

// Runs `exporter` under the progress window "正在导出..." (its stop button ends the export,
// keeping the rows written). `expectedRows` scales the bar. An error is shown in an error
// box; the result is the rows written, or -1 after an error.
qint64 RunExportWithProgress(qint64 expectedRows, const std::function<qint64(const ExportProgress&)>& exporter);
