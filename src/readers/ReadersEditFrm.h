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
class QTimer;
class QToolButton;
class TCardReads;
class TConfigManager;
class TFieldBinder;
class TPicManager;
struct TIDCardRead;

// "读者信息修改": the reader the list put into insert or edit mode, with the photo.
class TReadersEditForm : public QDialog
{
    Q_OBJECT

public:
    explicit TReadersEditForm(DataSet& readers, QWidget* parent = nullptr);
    // The card readers' settings come from `config`.
    TReadersEditForm(DataSet& readers, const TConfigManager& config, QWidget* parent = nullptr);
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
    QToolButton* ReadIDCardButton; // "从身份证阅读器读取信息 (F2)"
    QToolButton* ReadICCardButton; // "从 IC 卡读写器读取信息 (F3)"
    QLabel* CardErrorPanel;
    QTimer* CardTimer;

    TPicManager& Pictures() const { return *m_pictures; }
    TFieldBinder& Binder() const { return *m_binder; }

    // Saves the reader and its photo together; with "保存后新增(&A)" ticked starts the next
    // reader, otherwise closes. False when the save was refused (the editor stays).
    bool Save();

    // The ID card fill (name, sex, birth date, ID number, address, photo) and the card
    // number fill, on demand; CardTimerTick runs them automatically.
    void FillFromIDCard();
    void FillFromICCard();
    void CardTimerTick();
    TCardReads& CardReads() { return *m_cardReads; }

private:
    void fillCategories();
    void showCurrentPhoto();
    void fillFromIDCard(bool automatic);
    void fillFromICCard(bool automatic);
    void applyIDCard(const TIDCardRead& read);
    void showCardError(const QString& text);
    static bool waitsForCard(const QLineEdit* box, bool automatic, const QString& startText);

    DataSet& m_readers;
    TFieldBinder* m_binder;
    TPicManager* m_pictures;
    TCardReads* m_cardReads;
};
