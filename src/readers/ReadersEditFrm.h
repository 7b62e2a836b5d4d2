#pragma once

#include <QDialog>

class DataSet;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TFieldBinder;
class TPicManager;

// "读者信息修改": the reader the list put into insert or edit mode, with the photo.
class TReadersEditForm : public QDialog
{
    Q_OBJECT

public:
    explicit TReadersEditForm(DataSet& readers, QWidget* parent = nullptr);
    ~TReadersEditForm() override;

    QLineEdit* ReaderNameEdit;
    QLineEdit* ReaderInputCodeEdit;
    QLineEdit* ReaderCodeEdit;
    QLineEdit* CardIDEdit;
    QComboBox* ReaderCateCombo;
    QComboBox* SexCombo;
    QDateEdit* BirthDateEdit;
    QComboBox* CorpNameCombo;
    QComboBox* DeptNameCombo;
    QLineEdit* IDCardEdit;
    QLineEdit* WorkCardEdit;
    QLineEdit* WorkPhoneEdit;
    QLineEdit* MobilePhoneEdit;
    QLineEdit* EMailEdit;
    QLineEdit* AddressEdit;
    QPlainTextEdit* MemoEdit;
    QComboBox* HomePhoneCombo;
    QPushButton* SaveButton;
    QPushButton* CancelButton;
    QCheckBox* AddAfterSaveCheck;

    QLabel* PhotoLabel;
    QPushButton* PhotoLoadButton;
    QPushButton* PhotoPasteButton;
    QPushButton* PhotoCaptureButton;
    QPushButton* PhotoClearButton;
    QPushButton* PhotoPreviewButton;

    TPicManager& Pictures() const { return *m_pictures; }
    TFieldBinder& Binder() const { return *m_binder; }

    // Saves the reader and its photo together; with "保存后新增(&A)" ticked starts the next
    // reader, otherwise closes. False when the save was refused (the editor stays).
    bool Save();

private:
    void fillCategories();
    void showCurrentPhoto();

    DataSet& m_readers;
    TFieldBinder* m_binder;
    TPicManager* m_pictures;
};
