#pragma once

#include "import/ImportTypes.h"

#include <QDialog>
#include <functional>

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class TImportSource;
class TImportSourceOther;

// "选择文件": the format and the file of a file source.
class TImportFileForm : public QDialog
{
    Q_OBJECT

public:
    TImportFileForm(TImportSource& source, QWidget* parent = nullptr);

    QComboBox* FormatCombo;
    QLineEdit* FileNameEdit;
    QPushButton* BrowseButton;
    QLabel* ProviderLink;
    QPushButton* OkButton;
    QPushButton* CancelButton;

    void accept() override;

private:
    void browse();
    TImportSource& m_source;
    QList<TImportFileFormat> m_formats;
};

// Types or builds the connection string of another data source; stands where the platform
// offered its data-link dialog.
class TImportConnectionForm : public QDialog
{
    Q_OBJECT

public:
    TImportConnectionForm(const QString& connectionString, QWidget* parent = nullptr);
    QString ConnectionString() const;

    QComboBox* ProviderCombo;
    QLineEdit* DataSourceEdit;
    QSpinBox* PortSpin;
    QLineEdit* CatalogEdit;
    QLineEdit* UserEdit;
    QLineEdit* PasswordEdit;
    QLineEdit* ConnectionEdit;
    QPushButton* OkButton;
    QPushButton* CancelButton;

private:
    void rebuild();
};

// "选择数据表": a table of the source, or a statement.
class TImportTableForm : public QDialog
{
    Q_OBJECT

public:
    TImportTableForm(TImportSource& source, QWidget* parent = nullptr);

    QRadioButton* TableOption;
    QRadioButton* SqlOption;
    QListWidget* TableList;
    QPlainTextEdit* SqlEdit;
    QPushButton* OkButton;
    QPushButton* CancelButton;

    // What was read when the dialog closed with OK.
    const TImportData& Data() const { return m_data; }
    void accept() override;

private:
    void optionChanged();
    TImportSource& m_source;
    TImportData m_data;
};

// Tests answer the dialogs instead of a user: each hook replaces its dialog and returns
// whether it was confirmed (null restores the dialog).
using TImportFileChooser = std::function<bool(TImportSource& source)>;
using TImportConnectionChooser = std::function<bool(QString& connectionString)>;
using TImportTableChooser = std::function<bool(TImportSource& source, TImportData& data)>;
void SetImportFileChooser(TImportFileChooser chooser);
void SetImportConnectionChooser(TImportConnectionChooser chooser);
void SetImportTableChooser(TImportTableChooser chooser);

// TImportSource.Open: the file dialog (or connection dialog), then for database sources the
// table dialog; true with `data` read when every step was confirmed.
bool OpenImportSource(TImportSource& source, TImportData& data, QWidget* parent);
