/*
 * The circulation desk: the librarian picks a copy and a reader by typed or scanned search, or by
 * an ID or IC card read, and the main button lends, returns or renews through CirculationService
 * according to the chosen business type. FBook, FBookID and FReader hold the selection, and the
 * grid shows the selected reader's open loans through FLoanListQuery. m_service supplies the desk
 * date, which a double-click on the day can change temporarily. While a confirmation or a
 * drop-down is open, scanner input is held in m_scans and replayed by takeHeldScans once the desk
 * is free. A timer starts automatic card reads while the empty reader input has the focus.
 */
#include "circulation/LoanAndReturnFrm.h"

#include "catalogue/Books.h"
#include "catalogue/DropDownFrm.h"
#include "circulation/LoanGridStyle.h"
#include "foundation/Configs.h"
#include "foundation/DataModule.h"
#include "foundation/Dialect.h"
#include "foundation/Errors.h"
#include "foundation/Messages.h"
#include "foundation/UserInfo.h"
#include "pictures/PicTools.h"
#include "readers/cards/CardReadRunner.h"
#include "readers/cards/CardReads.h"
#include "shell/GridView.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Config section where the last chosen find categories are kept: read in the constructor, written
// in done.
const QString UISection = QStringLiteral("UI");

// Display-only field; NoFocus keeps it out of the tab chain so the focus stays on the two inputs.
QLineEdit* readOnlyEdit(QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setReadOnly(true);
    edit->setFocusPolicy(Qt::NoFocus);
    return edit;
}

// Tags the action with SetRightsTag so the rights applied later can disable or hide it; an empty
// key sequence leaves it without a shortcut.
QAction* deskAction(QObject* owner, const char* name, const QString& caption, int tag, const QKeySequence& key = {})
{
    auto* action = new QAction(caption, owner);
    action->setObjectName(QString::fromLatin1(name));
    SetRightsTag(action, tag);
    if (!key.isEmpty())
        action->setShortcut(key);
    return action;
}

// The final empty icon only covers a value outside the enum.
QIcon businessIcon(TBusinessType type)
{
    switch (type) {
    case btLoan:
        return QApplication::style()->standardIcon(QStyle::SP_ArrowForward);
    case btReturn:
        return QApplication::style()->standardIcon(QStyle::SP_ArrowBack);
    case btReloan:
        return QApplication::style()->standardIcon(QStyle::SP_BrowserReload);
    }
    return {};
}

} // namespace

// Columns searched by each BookFindCate entry, in the combo's order; the index read from config is
// bounded to this list's size.
const QStringList TLoanAndReturnForm::BookFindFields = {"BookBarCode", "BookName", "BookInputCode", "ISBNISSN"};
// Same for ReaderFindCate; IDCard must stay last, because an ID card read selects the last entry.
const QStringList TLoanAndReturnForm::ReaderFindFields = {"CardID", "ReaderName", "ReaderInputCode", "ReaderCode",
                                                          "IDCard"};

TLoanAndReturnForm::TLoanAndReturnForm(QWidget* parent)
    : TLoanAndReturnForm(ConfigManager(), parent)
{ }

TLoanAndReturnForm::TLoanAndReturnForm(TConfigManager& config, QWidget* parent)
    : TFatherForm(config, parent)
    , m_service(SharedConnection(), CurrentUser.UserCode)
    // A child, so that it outlives the list window's own clean-up of its data set.
    , FLoanListQuery(new DataSet(QStringLiteral("LoanListQuery"), {}, this))
    , m_cardReads(new TCardReads(config, this))
{
    setObjectName(QStringLiteral("LoanAndReturnForm"));
    setWindowTitle(QStringLiteral("借书还书续借"));
    resize(1100, 720);

    // Switching the business type needs only rtView; the operations that change data need
    // rtOperate.
    ActionClear = deskAction(this, "ActionClear", QStringLiteral("清屏(&E)"), rtOperate);
    ActionBtLoan = deskAction(this, "ActionBtLoan", QStringLiteral("借书(F5)"), rtView, QKeySequence(Qt::Key_F5));
    ActionBtReturn = deskAction(this, "ActionBtReturn", QStringLiteral("还书(F6)"), rtView, QKeySequence(Qt::Key_F6));
    ActionBtReloan = deskAction(this, "ActionBtReloan", QStringLiteral("续借(F7)"), rtView, QKeySequence(Qt::Key_F7));
    ActionLoan = deskAction(this, "ActionLoan", QStringLiteral("借出此书"), rtOperate);
    ActionReturn = deskAction(this, "ActionReturn", QStringLiteral("归还此书"), rtOperate);
    ActionReloan = deskAction(this, "ActionReloan", QStringLiteral("续借此书"), rtOperate);
    ActionReadIDCard = deskAction(this, "ActionReadIDCard", QStringLiteral("从身份证阅读器读取信息 (F2)"), rtView);
    ActionReadICCard = deskAction(this, "ActionReadICCard", QStringLiteral("从 IC 卡读写器读取信息 (F3)"), rtView);
    // The buttons beside the reader input show a short name; the caption is their tool tip.
    ActionReadIDCard->setIconText(QStringLiteral("身份证"));
    ActionReadICCard->setIconText(QStringLiteral("IC 卡"));
    for (QAction* read : {ActionReadIDCard, ActionReadICCard})
        read->setToolTip(read->text());
    ActionBtLoan->setIcon(businessIcon(btLoan));
    ActionBtReturn->setIcon(businessIcon(btReturn));
    ActionBtReloan->setIcon(businessIcon(btReloan));
    for (QAction* a : {ActionBtLoan, ActionBtReturn, ActionBtReloan})
        a->setCheckable(true);
    // The operation actions sit on no toolbar: the main button copies the current one's text and
    // follows its enabled and rights state.
    addActions({ActionLoan, ActionReturn, ActionReloan});

    ToolBar->addAction(ActionClear);
    ToolBar->addSeparator();
    ToolBar->addAction(ActionBtLoan);
    ToolBar->addAction(ActionBtReturn);
    ToolBar->addAction(ActionBtReloan);
    ToolBar->addSeparator();
    ToolBar->addAction(ActionCustomColumns);
    ToolBar->addAction(ActionPrint);
    ToolBar->addAction(ActionExport);
    ToolBar->addSeparator();
    ToolBar->addAction(SystemExit);

    // Must run before the connects below, which use the widgets it creates.
    buildLayout();

    connect(ActionClear, &QAction::triggered, this, &TLoanAndReturnForm::ClearScreen);
    connect(ActionBtLoan, &QAction::triggered, this, [this] { SetBusinessType(btLoan); });
    connect(ActionBtReturn, &QAction::triggered, this, [this] { SetBusinessType(btReturn); });
    connect(ActionBtReloan, &QAction::triggered, this, [this] { SetBusinessType(btReloan); });
    connect(MainButton, &QPushButton::clicked, this, &TLoanAndReturnForm::MainButtonClick);
    connect(BookInput, &QLineEdit::returnPressed, this, &TLoanAndReturnForm::FindBook);
    connect(BookFindButton, &QToolButton::clicked, this, &TLoanAndReturnForm::FindBook);
    connect(ReaderInput, &QLineEdit::returnPressed, this, &TLoanAndReturnForm::FindReader);
    connect(ReaderFindButton, &QToolButton::clicked, this, &TLoanAndReturnForm::FindReader);
    connect(FGrid, &TGridView::activated, this, &TLoanAndReturnForm::LoanRowActivated);
    connect(ActionReadIDCard, &QAction::triggered, this, &TLoanAndReturnForm::ReadIDCard);
    connect(ActionReadICCard, &QAction::triggered, this, &TLoanAndReturnForm::ReadICCard);
    // Polls every AutoReadInterval; CardTimerTick decides whether an automatic read is due.
    CardTimer = new QTimer(this);
    CardTimer->setInterval(AutoReadInterval);
    connect(CardTimer, &QTimer::timeout, this, &TLoanAndReturnForm::CardTimerTick);
    CardTimer->start();

    // The remembered categories are clamped into the lists' range, so a stale or out-of-range
    // value still picks a valid entry.
    BookFindCate->setCurrentIndex(qBound(0, m_config.ReadInteger(UISection, QStringLiteral("LastBookFindCate"), 0),
                                         int(BookFindFields.size()) - 1));
    ReaderFindCate->setCurrentIndex(qBound(0, m_config.ReadInteger(UISection, QStringLiteral("LastReaderFindCate"), 0),
                                           int(ReaderFindFields.size()) - 1));

    // The grid lists the reader's open loans of every room.
    FLoanListQuery->setSQL(LoanListSql(QStringLiteral("IsReturn = 0 AND ReaderID = 0"), false));
    // Opens on the ReaderID = 0 condition, the same one clearReader restores while FReader is 0.
    FLoanListQuery->open();
    SetDataSet(FLoanListQuery);
    DecorateLoanGrid(FGrid);

    // SetBusinessType gives the main button its caption and state before ClearScreen leaves the
    // focus on the book input.
    SetBusinessType(btLoan);
    ClearScreen();
    showDeskDate();
}

TLoanAndReturnForm::~TLoanAndReturnForm() = default;

void TLoanAndReturnForm::buildLayout()
{
    auto* top = new QWidget(this);
    top->setObjectName(QStringLiteral("DeskPanel"));
    auto* topLayout = new QHBoxLayout(top);

    // left: the selection, the two searches and the main button
    auto* left = new QGridLayout;
    ReaderNameEdit = readOnlyEdit(top);
    CardIDEdit = readOnlyEdit(top);
    ReaderCateEdit = readOnlyEdit(top);
    IDCardEdit = readOnlyEdit(top);
    BookNameEdit = readOnlyEdit(top);
    BookBarCodeEdit = readOnlyEdit(top);
    ISBNEdit = readOnlyEdit(top);
    BookRoomPosEdit = readOnlyEdit(top);
    const QList<QPair<QString, QLineEdit*>> shown = {
        {QStringLiteral("读者姓名"), ReaderNameEdit}, {QStringLiteral("证卡编码"), CardIDEdit},
        {QStringLiteral("读者类别"), ReaderCateEdit}, {QStringLiteral("身份证号"), IDCardEdit},
        {QStringLiteral("书刊名称"), BookNameEdit},   {QStringLiteral("书刊条码"), BookBarCodeEdit},
        {QStringLiteral("ISBN/ISSN"), ISBNEdit},      {QStringLiteral("书室架位"), BookRoomPosEdit}};
    // Four rows of two label–field pairs; for example i = 5 (书刊条码) goes to row 5 / 2 = 2, with its
    // label in column 2 and its field in column 3.
    for (int i = 0; i < shown.size(); ++i) {
        left->addWidget(new QLabel(shown[i].first, top), i / 2, (i % 2) * 2);
        left->addWidget(shown[i].second, i / 2, (i % 2) * 2 + 1);
    }
    BookFindCate = new QComboBox(top);
    // Entries follow BookFindFields, whose index decides the searched column.
    BookFindCate->addItems({QStringLiteral("书刊条码"), QStringLiteral("书刊名称"), QStringLiteral("输入码"),
                            QStringLiteral("ISBN/ISSN")});
    BookInput = new QLineEdit(top);
    BookInput->setObjectName(QStringLiteral("BookInput"));
    BookFindButton = new QToolButton(top);
    BookFindButton->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    ReaderFindCate = new QComboBox(top);
    // Entries follow ReaderFindFields; 身份证 is last, as readIDCard expects.
    ReaderFindCate->addItems({QStringLiteral("证卡编码"), QStringLiteral("读者姓名"), QStringLiteral("输入码"),
                              QStringLiteral("读者编码"), QStringLiteral("身份证")});
    ReaderInput = new QLineEdit(top);
    ReaderInput->setObjectName(QStringLiteral("ReaderInput"));
    ReaderFindButton = new QToolButton(top);
    ReaderFindButton->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    ReadIDCardButton = new QToolButton(top);
    ReadIDCardButton->setDefaultAction(ActionReadIDCard);
    ReadICCardButton = new QToolButton(top);
    ReadICCardButton->setDefaultAction(ActionReadICCard);
    for (QToolButton* button : {ReadIDCardButton, ReadICCardButton}) {
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        button->setFocusPolicy(Qt::NoFocus); // the reader input keeps the focus the reads ask for
    }
    // Lets F2 and F3 typed in the reader input start the card reads (see eventFilter).
    ReaderInput->installEventFilter(this);
    auto* bookLine = new QHBoxLayout;
    bookLine->addWidget(BookFindCate);
    bookLine->addWidget(BookInput, 1);
    bookLine->addWidget(BookFindButton);
    auto* readerLine = new QHBoxLayout;
    readerLine->addWidget(ReaderFindCate);
    readerLine->addWidget(ReaderInput, 1);
    readerLine->addWidget(ReaderFindButton);
    readerLine->addWidget(ReadIDCardButton);
    readerLine->addWidget(ReadICCardButton);
    // The two search lines follow the four field rows and span all four grid columns.
    left->addLayout(bookLine, 4, 0, 1, 4);
    left->addLayout(readerLine, 5, 0, 1, 4);
    MainButton = new QPushButton(top);
    MainButton->setObjectName(QStringLiteral("MainButton"));
    MainButton->setMinimumHeight(56);
    MainButton->setIconSize(QSize(32, 32));
    QFont big = MainButton->font();
    big.setPointSizeF(big.pointSizeF() * 1.8);
    big.setBold(true);
    MainButton->setFont(big);
    // Without auto-default the button does not take Enter as a default button, so Enter in an
    // input runs only that input's search, which calls MainButtonClick itself.
    MainButton->setAutoDefault(false);
    left->addWidget(MainButton, 6, 0, 1, 4);
    topLayout->addLayout(left, 3);

    // right: business types, the desk date, the card reader's error panel
    auto* right = new QVBoxLayout;
    auto* types = new QHBoxLayout;
    LoanTypeButton = new QToolButton(top);
    ReturnTypeButton = new QToolButton(top);
    ReloanTypeButton = new QToolButton(top);
    LoanTypeButton->setDefaultAction(ActionBtLoan);
    ReturnTypeButton->setDefaultAction(ActionBtReturn);
    ReloanTypeButton->setDefaultAction(ActionBtReloan);
    for (QToolButton* button : {LoanTypeButton, ReturnTypeButton, ReloanTypeButton}) {
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setIconSize(QSize(32, 32));
        button->setFocusPolicy(Qt::NoFocus);
        types->addWidget(button);
    }
    right->addLayout(types);
    auto* business = new QHBoxLayout;
    BusinessPicture = new QLabel(top);
    BusinessName = new QLabel(top);
    QFont nameFont = BusinessName->font();
    nameFont.setPointSizeF(nameFont.pointSizeF() * 2.2);
    nameFont.setBold(true);
    BusinessName->setFont(nameFont);
    business->addWidget(BusinessPicture);
    business->addWidget(BusinessName, 1);
    right->addLayout(business);
    auto* date = new QVBoxLayout;
    MonthLabel = new QLabel(top);
    DayLabel = new QLabel(top);
    WeekLabel = new QLabel(top);
    DayLabel->setObjectName(QStringLiteral("DayLabel"));
    QFont dayFont = DayLabel->font();
    dayFont.setPointSizeF(dayFont.pointSizeF() * 4);
    dayFont.setBold(true);
    DayLabel->setFont(dayFont);
    DayLabel->setToolTip(QStringLiteral("双击临时改变借阅日期"));
    for (QLabel* label : {MonthLabel, DayLabel, WeekLabel}) {
        label->setAlignment(Qt::AlignCenter);
        date->addWidget(label);
    }
    // A double-click on the day opens the temporary desk date (see eventFilter).
    DayLabel->installEventFilter(this);
    right->addLayout(date);
    CardErrorPanel = new QLabel(QStringLiteral("身份证阅读器：未连接设备"), top);
    CardErrorPanel->setObjectName(QStringLiteral("CardErrorPanel"));
    CardErrorPanel->setWordWrap(true);
    CardErrorPanel->setStyleSheet(QStringLiteral("QLabel { background: #d00000; color: white; padding: 4px; }"));
    // Hidden until a card read fails; each new read hides it again.
    CardErrorPanel->setVisible(false);
    right->addWidget(CardErrorPanel);
    right->addStretch(1);
    topLayout->addLayout(right, 2);

    // far right: the photo
    PhotoLabel = new QLabel(top);
    PhotoLabel->setObjectName(QStringLiteral("PhotoLabel"));
    PhotoLabel->setFixedSize(150, 200);
    PhotoLabel->setAlignment(Qt::AlignCenter);
    PhotoLabel->setFrameShape(QFrame::StyledPanel);
    // A double-click on the photo previews it at full size.
    PhotoLabel->installEventFilter(this);
    topLayout->addWidget(PhotoLabel);

    // Under the toolbar, above the grid.
    static_cast<QVBoxLayout*>(layout())->insertWidget(1, top);
    // Tab goes from the book input straight to the reader input.
    setTabOrder(BookInput, ReaderInput);
}

// Any other parameter leaves the current business type.
void TLoanAndReturnForm::ApplyStartParameter(const QString& FunParam)
{
    if (FunParam == QLatin1String("Loan"))
        SetBusinessType(btLoan);
    else if (FunParam == QLatin1String("Return"))
        SetBusinessType(btReturn);
    else if (FunParam == QLatin1String("Reloan"))
        SetBusinessType(btReloan);
}

// The final return only covers a value outside the enum.
QAction* TLoanAndReturnForm::currentOperation() const
{
    switch (FBusinessType) {
    case btLoan:
        return ActionLoan;
    case btReturn:
        return ActionReturn;
    case btReloan:
        return ActionReloan;
    }
    return ActionLoan;
}

void TLoanAndReturnForm::SetBusinessType(TBusinessType type)
{
    FBusinessType = type;
    QAction* operation = currentOperation();
    MainButton->setText(operation->text());
    MainButton->setIcon(businessIcon(type));
    // The user without the right to change data may look up, not lend.
    MainButton->setEnabled(operation->isEnabled() && !IsHiddenByRights(operation));
    BusinessPicture->setPixmap(businessIcon(type).pixmap(48, 48));
    static const QStringList names = {QStringLiteral("借书"), QStringLiteral("还书"), QStringLiteral("续借")};
    // names is indexed by the enum value, so btLoan, btReturn and btReloan must stay 0, 1 and 2.
    BusinessName->setText(names[type]);
    // Set explicitly because a checkable action toggles itself on click, and a second click on the
    // checked type would otherwise uncheck it.
    ActionBtLoan->setChecked(type == btLoan);
    ActionBtReturn->setChecked(type == btReturn);
    ActionBtReloan->setChecked(type == btReloan);
}

void TLoanAndReturnForm::showDeskDate()
{
    // Shows the date the operations use, including a temporary date.
    const QDate date = m_service.CurrentDateTime().date();
    MonthLabel->setText(date.toString(QStringLiteral("yyyy年MM月")));
    DayLabel->setText(date.toString(QStringLiteral("dd")));
    // dayOfWeek gives 1 for Monday through 7 for Sunday, the numbering dayName takes.
    WeekLabel->setText(QLocale(QLocale::Chinese, QLocale::China).dayName(date.dayOfWeek()));
}

void TLoanAndReturnForm::ChangeDeskDate()
{
    QDate date = m_service.CurrentDateTime().date();
    // The picker starts from the current desk date; a cancelled or invalid pick leaves the date
    // unchanged.
    if (!PickDate(TemporaryDatePrompt, date) || !date.isValid())
        return;
    m_service.SetTemporaryDate(date);
    FDateChanged = true;
    showDeskDate();
}

void TLoanAndReturnForm::ClearScreen()
{
    clearBook();
    clearReader();
    BookInput->setFocus();
}

void TLoanAndReturnForm::clearBook()
{
    // FBook holds the CopyID and FBookID the BookID; 0 means no copy selected.
    FBook = 0;
    FBookID = 0;
    for (QLineEdit* edit : {BookNameEdit, BookBarCodeEdit, ISBNEdit, BookRoomPosEdit})
        edit->clear();
}

void TLoanAndReturnForm::clearReader()
{
    FReader = 0;
    for (QLineEdit* edit : {ReaderNameEdit, CardIDEdit, ReaderCateEdit, IDCardEdit})
        edit->clear();
    // Reopened on the no-reader condition so the grid empties; the query object itself is kept.
    FLoanListQuery->close();
    FLoanListQuery->setSQL(LoanListSql(QStringLiteral("IsReturn = 0 AND ReaderID = 0"), false));
    FLoanListQuery->open();
    m_photo = QImage();
    showPhoto();
}

void TLoanAndReturnForm::SetBook(qint64 copyID)
{
    const std::optional<TDeskCopy> copy = m_service.FindCopy(copyID);
    // A copy FindCopy does not return (unknown, or outside the rooms the user may see) clears only
    // the book side.
    if (!copy) {
        clearBook();
        return;
    }
    // When the copy is on loan, its borrower is selected too, so a return needs only the scan of
    // the copy.
    FBook = copy->CopyID;
    FBookID = copy->BookID;
    BookNameEdit->setText(copy->BookName);
    BookBarCodeEdit->setText(copy->BookBarCode);
    ISBNEdit->setText(copy->ISBNISSN);
    BookRoomPosEdit->setText(copy->BookRoom + ' ' + copy->BookPos);
    // A copy on loan shows its borrower.
    if (const qint64 borrower = m_service.BorrowerOf(FBook))
        SetReader(borrower);
}

void TLoanAndReturnForm::SetReader(qint64 readerID)
{
    const std::optional<TDeskReader> reader = m_service.FindReader(readerID);
    // An unknown reader clears the reader side and empties the grid.
    if (!reader) {
        clearReader();
        return;
    }
    FReader = reader->ReaderID;
    ReaderNameEdit->setText(reader->ReaderName);
    CardIDEdit->setText(reader->CardID);
    ReaderCateEdit->setText(reader->ReaderCateName);
    IDCardEdit->setText(reader->IDCard);
    FLoanListQuery->close();
    // FReader is a number, so it goes into the condition unquoted.
    FLoanListQuery->setSQL(LoanListSql(QStringLiteral("IsReturn = 0 AND ReaderID = %1").arg(FReader), false));
    FLoanListQuery->open();
    m_photo = PictureOf(ReaderPictureCate, FReader);
    showPhoto();
}

void TLoanAndReturnForm::showPhoto()
{
    if (m_photo.isNull()) {
        PhotoLabel->setPixmap(QPixmap());
        PhotoLabel->setText(PhotoPlaceholder);
        return;
    }
    PhotoLabel->setText(QString());
    // Scaled to 4 pixels under the label's fixed 150×200 size, leaving room for the frame; for
    // example, a 300×300 photo becomes 146×146.
    PhotoLabel->setPixmap(QPixmap::fromImage(m_photo).scaled(PhotoLabel->size() - QSize(4, 4), Qt::KeepAspectRatio,
                                                             Qt::SmoothTransformation));
}

namespace {

// Exact for codes and numbers, a literal substring match for names and input codes.
QString searchCondition(const QString& column, const QString& text, const QStringList& exactColumns)
{
    // An empty search gives an empty condition.
    if (text.isEmpty())
        return {};
    // Exact columns compare against the quoted text; the other columns get a contains-match built
    // by the dialect for the engine in use.
    if (exactColumns.contains(column))
        return column + QStringLiteral(" = ") + Dialect::quote(text);
    return Dialect::likeCondition(column, text, LikeMatch::Contains);
}

} // namespace

void TLoanAndReturnForm::FindBook()
{
    // If the combo has no current index, the search falls back to the first column.
    const QString column = BookFindFields.value(BookFindCate->currentIndex(), BookFindFields.first());
    // Barcode and ISBN/ISSN match exactly; name and input code match as substrings.
    const QString condition = searchCondition(column, BookInput->text().trimmed(),
                                              {QStringLiteral("BookBarCode"), QStringLiteral("ISBNISSN")});
    const QString typed = BookInput->text().trimmed();
    std::optional<QSqlRecord> row;
    {
        // While the drop-down is open the desk counts as busy, so scanner lines arriving then are
        // held instead of being typed into it.
        TScanBusy busy(m_scans);
        // The not-found message names the typed text and is left empty for an empty search.
        row = PickRowFromDropDown(BookInput, CopyListSql(condition), QStringLiteral("CopyID"), true,
                                  typed.isEmpty() ? QString() : NoBookFoundText.arg(typed));
    }
    if (!row) {
        BookInput->selectAll(); // the next scan replaces the code
        return;
    }
    // Selecting the copy and then calling MainButtonClick lets one scan finish the operation when
    // a reader is already chosen, or moves the focus to the reader input otherwise.
    SetBook(row->value(QStringLiteral("CopyID")).toLongLong());
    BookInput->clear();
    MainButtonClick();
}

void TLoanAndReturnForm::FindReader()
{
    const QString column = ReaderFindFields.value(ReaderFindCate->currentIndex(), ReaderFindFields.first());
    // Card ID and reader code match exactly; name, input code and ID card number match as
    // substrings.
    const QString condition = searchCondition(column, ReaderInput->text().trimmed(),
                                              {QStringLiteral("CardID"), QStringLiteral("ReaderCode")});
    const QString typed = ReaderInput->text().trimmed();
    std::optional<QSqlRecord> row;
    {
        // Scanner lines are held while the drop-down is open, as in FindBook.
        TScanBusy busy(m_scans);
        row = PickRowFromDropDown(ReaderInput, ReaderListSql(condition), QStringLiteral("ReaderID"), true,
                                  typed.isEmpty() ? QString() : NoReaderFoundText.arg(typed));
    }
    if (!row) {
        ReaderInput->selectAll();
        return;
    }
    // As with a book, a found reader goes straight on to the main button's next step.
    SetReader(row->value(QStringLiteral("ReaderID")).toLongLong());
    ReaderInput->clear();
    MainButtonClick();
}

void TLoanAndReturnForm::MainButtonClick()
{
    // Walks the librarian through the steps: with no copy the focus goes to the book input, with
    // no reader to the reader input, and only with both is the operation confirmed and run.
    if (FBook == 0) {
        BookInput->setFocus();
    } else if (FReader == 0) {
        ReaderInput->setFocus();
    } else if (currentOperation()->isEnabled()) {
        bool done = false;
        {
            TScanBusy busy(m_scans);
            // Not destructive: the librarian's Enter lends (the scanner's keys are held meanwhile).
            done = Confirm(MainButton->text() + QStringLiteral("？"), DefaultAnswer::Ok) && runOperation();
        }
        if (done) {
            // Taken before clearBook, because a loan selects the same reader again.
            const qint64 reader = FReader;
            clearBook();
            // After a loan the reader stays for the next copy; after a return or renewal
            // the desk is clear for the next reader.
            if (FBusinessType == btLoan)
                SetReader(reader);
            else
                clearReader();
        }
        BookInput->setFocus();
    }
    // Runs in every branch, so scans held during a confirmation or a search are replayed once
    // nothing is busy.
    takeHeldScans();
}

bool TLoanAndReturnForm::runOperation()
{
    // Starts as not done, so a business type outside the switch counts as a failure with no
    // warning text.
    TCirculationResult result;
    try {
        switch (FBusinessType) {
        case btLoan:
            result = m_service.Lend(FBook, FReader);
            break;
        case btReturn:
            result = m_service.Return(FBook, FReader);
            break;
        case btReloan:
            result = m_service.Renew(FBook, FReader);
            break;
        }
    } catch (const AppError& error) {
        // Rolled back as a whole; the selections stay.
        ShowError(error.message());
        return false;
    }
    // A refusal, for example LimitReachedWarning, shows the service's warning and keeps the
    // selection.
    if (!result)
        ShowWarning(result.Warning);
    return bool(result);
}

void TLoanAndReturnForm::LoanRowActivated()
{
    // Activating a loan row returns or renews that loan; an empty grid or the loan type does
    // nothing.
    if (FLoanListQuery->isEmpty() || FBusinessType == btLoan)
        return;
    // A current row of -1 is taken as the first row.
    const int row = qMax(0, FGrid->currentRow());
    // CopyID and ReaderID are read before SetBook, because SetBook, the operation and clearReader
    // reopen FLoanListQuery and the row would be gone.
    const qint64 copy = FLoanListQuery->value(row, FLoanListQuery->fieldIndex(QStringLiteral("CopyID"))).toLongLong();
    const qint64 reader =
        FLoanListQuery->value(row, FLoanListQuery->fieldIndex(QStringLiteral("ReaderID"))).toLongLong();
    // SetBook also selects the copy's borrower, the reader holding this open loan.
    SetBook(copy);
    MainButtonClick();
    // The librarian goes on with the same reader's other loans.
    SetReader(reader);
}

QLineEdit* TLoanAndReturnForm::scanTarget() const
{
    // A scan goes to the reader input only while that input has the focus; otherwise it goes to
    // the book input.
    return ReaderInput->hasFocus() ? ReaderInput : BookInput;
}

void TLoanAndReturnForm::takeHeldScans()
{
    // m_takingScans stops re-entry, since FindBook and FindReader end in MainButtonClick, which
    // calls back here.
    if (m_takingScans || m_scans.isBusy())
        return;
    m_takingScans = true;
    // Each whole line is put into the focused input and searched as if typed; the loop stops as
    // soon as a search opens a dialog again, leaving the remaining lines held.
    while (!m_scans.isBusy() && m_scans.hasLines()) {
        QLineEdit* target = scanTarget();
        target->setText(m_scans.takeLine());
        if (target == ReaderInput)
            FindReader();
        else
            FindBook();
    }
    // Held characters without a line end are inserted into the focused input.
    if (!m_scans.isBusy())
        scanTarget()->insert(m_scans.takePartial());
    m_takingScans = false;
}

void TLoanAndReturnForm::ReadIDCard()
{
    readIDCard(false);
}

void TLoanAndReturnForm::ReadICCard()
{
    readICCard(false);
}

void TLoanAndReturnForm::CardTimerTick()
{
    // Skips the tick while a read is pending or when an automatic read would be discarded, that
    // is, unless the reader input is empty, focused and in the active window.
    if (m_cardReads->Pending() || !waitsForCard(true, QString()))
        return;
    // A device whose last call still hangs is left alone until it returns.
    const TCardReaderSettings settings = m_cardReads->Settings();
    // One device per tick, the ID card reader first; if its read fails, its callback gives the IC
    // card reader its turn.
    if (settings.IDAutoRead && !CardDeviceBusy(TCardDevice::IDCard))
        readIDCard(true);
    else if (settings.ICAutoRead && !CardDeviceBusy(TCardDevice::ICCard))
        readICCard(true);
}

bool TLoanAndReturnForm::waitsForCard(bool automatic, const QString& startText) const
{
    // Used both before and after a read: a result counts only if the reader input still shows the
    // text it had when the read began.
    if (ReaderInput->text() != startText)
        return false; // the librarian typed meanwhile
    // Manual reads (F2, F3 or the buttons) skip the focus check; automatic ones also need the
    // focus in the active window.
    return !automatic || (ReaderInput->hasFocus() && isActiveWindow());
}

void TLoanAndReturnForm::showCardError(const QString& text)
{
    CardErrorPanel->setText(text);
    CardErrorPanel->setVisible(true);
}

void TLoanAndReturnForm::readIDCard(bool automatic)
{
    // One read at a time: a read started while another is pending is dropped.
    if (m_cardReads->Pending())
        return;
    CardErrorPanel->setVisible(false);
    // Captured so the callback can tell whether the librarian typed while the read ran.
    const QString startText = ReaderInput->text();
    m_cardReads->ReadIDCard([this, automatic, startText](const TIDCardRead& read) {
        read.Discard(); // the desk has no use for the photo
        if (!waitsForCard(automatic, startText))
            return;
        if (!read.Ok) {
            showCardError(IDCardReaderErrorText(read.LastError));
        } else {
            QApplication::beep(); // the card may be taken off the reader
            // The last find category is 身份证 (IDCard), searched by the card's ID number.
            ReaderFindCate->setCurrentIndex(int(ReaderFindFields.size()) - 1);
            ReaderInput->setText(read.Info.IDCode);
            FindReader();
            return;
        }
        // The IC card reader's turn in the same tick.
        if (automatic && m_cardReads->Settings().ICAutoRead && !CardDeviceBusy(TCardDevice::ICCard))
            readICCard(true);
    });
}

void TLoanAndReturnForm::readICCard(bool automatic)
{
    if (m_cardReads->Pending())
        return;
    CardErrorPanel->setVisible(false);
    const QString startText = ReaderInput->text();
    m_cardReads->ReadICCard([this, automatic, startText](const TICCardRead& read) {
        if (!waitsForCard(automatic, startText))
            return;
        if (!read.Ok()) {
            showCardError(ICCardReaderErrorText(read.LastError));
            return;
        }
        // Index 0 is 证卡编码 (CardID), searched by the card number read.
        ReaderFindCate->setCurrentIndex(0);
        ReaderInput->setText(read.CardNo);
        FindReader();
    });
}

bool TLoanAndReturnForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ReaderInput && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // F2 and F3 are caught only in the reader input and do nothing elsewhere on the desk.
        if (key == Qt::Key_F2 || key == Qt::Key_F3) {
            (key == Qt::Key_F2 ? ActionReadIDCard : ActionReadICCard)->trigger();
            return true;
        }
    }
    // Double-clicks on the day change the desk date, and double-clicks on the photo preview it.
    if (event->type() == QEvent::MouseButtonDblClick) {
        if (watched == DayLabel) {
            ChangeDeskDate();
            return true;
        }
        if (watched == PhotoLabel) {
            PreviewPicture(m_photo);
            return true;
        }
    }
    // Other events go on to the base form.
    return TFatherForm::eventFilter(watched, event);
}

void TLoanAndReturnForm::showEvent(QShowEvent* event)
{
    TFatherForm::showEvent(event);
    // The rights are applied between construction and showing.
    SetBusinessType(FBusinessType);
}

void TLoanAndReturnForm::done(int result)
{
    // The two find categories are remembered for the next opening; the grid's query is closed
    // before the base closes the window.
    m_config.WriteInteger(UISection, QStringLiteral("LastBookFindCate"), BookFindCate->currentIndex());
    m_config.WriteInteger(UISection, QStringLiteral("LastReaderFindCate"), ReaderFindCate->currentIndex());
    FLoanListQuery->close();
    TFatherForm::done(result);
}
