#pragma once

#include <QDialog>

class DataSet;
class QComboBox;
class QLineEdit;
class QPushButton;
class TFieldBinder;

// "修改复本信息": edits the current copy of a title's copy grid; the change stays pending
// in the grid until the title is saved.
class TCopyEditForm : public QDialog
{
    Q_OBJECT

public:
    explicit TCopyEditForm(DataSet& copies, QWidget* parent = nullptr);

    bool Save();

    QLineEdit* BarCodeEdit;
    QLineEdit* BookCodeEdit;
    QComboBox* RoomCombo;
    QComboBox* PosCombo;
    QLineEdit* VolumeEdit;
    QLineEdit* PriceEdit;
    QComboBox* StateCombo;
    QPushButton* SaveButton;
    QPushButton* CancelButton;

    void reject() override;

private:
    DataSet& m_copies;
    TFieldBinder* m_binder;
    QStringList m_otherBarCodes;
};
