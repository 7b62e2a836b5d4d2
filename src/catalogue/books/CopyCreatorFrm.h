#pragma once

#include <QDialog>

class DataSet;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

// "添加复本条形码": appends copies to a title's copy grid, one per barcode line, the lines
// typed, scanned, or counted up from a start barcode. Created once and shown again for
// every use (数量 keeps its last value).
class TCopyCreatorForm : public QDialog
{
    Q_OBJECT

public:
    static TCopyCreatorForm& Instance();

    // Prepares the window for `copies` (a title of class `cateCode`), shows it modally over
    // `owner` and returns whether copies were added.
    bool Execute(DataSet& copies, const QString& cateCode, QWidget* owner = nullptr);
    // The save: true when copies were added (the window then closes).
    bool Save();

    QLineEdit* StartEdit;
    QSpinBox* CountSpin;
    QPlainTextEdit* BarCodesEdit;
    QLabel* CountLabel;
    QLineEdit* BookCodeEdit;
    QComboBox* RoomCombo;
    QComboBox* PosCombo;
    QLineEdit* VolumeEdit;
    QLineEdit* PriceEdit;
    QPushButton* SaveButton;
    QPushButton* CancelButton;

private:
    TCopyCreatorForm();
    void prepare(DataSet& copies, const QString& cateCode);
    void generate();
    void updateCount();

    DataSet* m_copies = nullptr;
};
