#pragma once

#include "circulation/CirculationService.h"
#include "circulation/ScanQueue.h"
#include "foundation/DataSet.h"
#include "session/FunctionWindow.h"
#include "shell/FatherFrm.h"

#include <QImage>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QToolButton;
class TCardReads;
struct TICCardRead;
struct TIDCardRead;

// "借书还书续借": the librarian scans a copy and a reader's card, confirms, and the desk
// lends, takes back or renews. The grid lists the selected reader's open loans. Scans that
// arrive while the desk is busy wait in the scan queue and are taken in order afterwards.
class TLoanAndReturnForm
    : public TFatherForm
    , public TStartParameterTarget
{
    Q_OBJECT

public:
    explicit TLoanAndReturnForm(QWidget* parent = nullptr);
    TLoanAndReturnForm(TConfigManager& config, QWidget* parent = nullptr);
    ~TLoanAndReturnForm() override;

    // "Loan", "Return" or "Reloan" from the main window.
    void ApplyStartParameter(const QString& FunParam) override;

    TBusinessType BusinessType() const { return FBusinessType; }
    void SetBusinessType(TBusinessType type);
    qint64 Book() const { return FBook; }
    qint64 BookID() const { return FBookID; }
    void SetBook(qint64 copyID);
    qint64 Reader() const { return FReader; }
    void SetReader(qint64 readerID);

    // The main button: focus the missing input, or ask and run the current operation.
    void MainButtonClick();
    // "清屏(&E)".
    void ClearScreen();
    // Enter or the search button of the inputs.
    void FindBook();
    void FindReader();
    // Double click on the large day.
    void ChangeDeskDate();
    // Double click on a loan row.
    void LoanRowActivated();
    // F2 and F3 in the reader input, or its second and third buttons: read the card on the
    // reader and look the reader up by the ID number or the card number.
    void ReadIDCard();
    void ReadICCard();
    // A tick of the automatic reading.
    void CardTimerTick();
    TCardReads& CardReads() { return *m_cardReads; }

    bool DateChanged() const { return FDateChanged; }
    QDateTime CurrentDateTime() const { return m_service.CurrentDateTime(); }
    CirculationService& Service() { return m_service; }
    DataSet& LoanListQuery() { return *FLoanListQuery; }
    TScanQueue& ScanQueue() { return m_scans; }
    // The reader's photo shown (null for the placeholder).
    const QImage& Photo() const { return m_photo; }

    // The book search columns and the reader search columns, in the combos' order.
    static const QStringList BookFindFields;
    static const QStringList ReaderFindFields;

    QLineEdit* ReaderNameEdit;
    QLineEdit* CardIDEdit;
    QLineEdit* ReaderCateEdit;
    QLineEdit* IDCardEdit;
    QLineEdit* BookNameEdit;
    QLineEdit* BookBarCodeEdit;
    QLineEdit* ISBNEdit;
    QLineEdit* BookRoomPosEdit;
    QComboBox* BookFindCate;
    QLineEdit* BookInput;
    QToolButton* BookFindButton;
    QComboBox* ReaderFindCate;
    QLineEdit* ReaderInput;
    QToolButton* ReaderFindButton;
    QToolButton* ReadIDCardButton;
    QToolButton* ReadICCardButton;
    QTimer* CardTimer;
    QPushButton* MainButton;
    QToolButton* LoanTypeButton;
    QToolButton* ReturnTypeButton;
    QToolButton* ReloanTypeButton;
    QLabel* BusinessPicture;
    QLabel* BusinessName;
    QLabel* MonthLabel;
    QLabel* DayLabel;
    QLabel* WeekLabel;
    QLabel* CardErrorPanel;
    QLabel* PhotoLabel;

    QAction* ActionClear;
    QAction* ActionBtLoan;
    QAction* ActionBtReturn;
    QAction* ActionBtReloan;
    QAction* ActionLoan;
    QAction* ActionReturn;
    QAction* ActionReloan;
    QAction* ActionReadIDCard;
    QAction* ActionReadICCard;

    static inline const QString PhotoPlaceholder = QStringLiteral("(读者照片)");
    // A code or name that matches nothing (no picker opens then).
    static inline const QString NoBookFoundText = QStringLiteral("没有找到与“%1”相符的书刊。");
    static inline const QString NoReaderFoundText = QStringLiteral("没有找到与“%1”相符的读者。");
    static inline const QString TemporaryDatePrompt = QStringLiteral(
        "此操作用于临时改变借阅日期。借出归还续借窗口关闭后，日期将失效，再次打开需要重新设置。");

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void buildLayout();
    void showDeskDate();
    void clearBook();
    void clearReader();
    void showPhoto();
    QAction* currentOperation() const;
    bool runOperation();
    // Feeds the scans held while the desk was busy to the input that has the focus.
    void takeHeldScans();
    QLineEdit* scanTarget() const;
    // Whether the reader input still waits for the card read started with `startText`.
    bool waitsForCard(bool automatic, const QString& startText) const;
    void readIDCard(bool automatic);
    void readICCard(bool automatic);
    void showCardError(const QString& text);

    CirculationService m_service;
    TScanQueue m_scans;
    DataSet* FLoanListQuery;
    TBusinessType FBusinessType = btLoan;
    qint64 FBook = 0;
    qint64 FBookID = 0;
    qint64 FReader = 0;
    bool FDateChanged = false;
    QImage m_photo;
    bool m_takingScans = false;
    TCardReads* m_cardReads;
};
