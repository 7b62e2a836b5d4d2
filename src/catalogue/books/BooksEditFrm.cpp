/*
 * The title editor: a dialog on the shared books and copies data sets from DataModule. A field
 * binder moves values between the bound controls and the current books row. The constructor builds
 * both pages, then either opens a stored title for editing or appends a new one. runOpeningSteps
 * then reloads the copies, the fields, the picture and the counters. The same pair of steps runs
 * again when the editor switches to a found duplicate, or continues with a new title after saving.
 * Enter in the ISBN, name, class and publisher fields runs their lookups through eventFilter. Both
 * reject and an accepted close discard the shared data sets.
 */
#include "catalogue/books/BooksEditFrm.h"

#include "catalogue/BooksTree.h"
#include "catalogue/DataDict.h"
#include "catalogue/DropDownFrm.h"
#include "catalogue/books/BookFindFrm.h"
#include "catalogue/books/CopyCreatorFrm.h"
#include "catalogue/books/CopyEditFrm.h"
#include "catalogue/inputcode/InputCode.h"
#include "foundation/Configs.h"
#include "foundation/DataModule.h"
#include "foundation/DataSet.h"
#include "foundation/Errors.h"
#include "foundation/Dialect.h"
#include "foundation/FieldBinder.h"
#include "foundation/Messages.h"
#include "foundation/ProgressFrm.h"
#include "foundation/UtilsDB.h"
#include "netcat/BookLookupWiring.h"
#include "pictures/PicTools.h"
#include "shell/GridView.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// The config section and key that keep the automatic copy creator choice from one editor to the
// next.
const QString UISection = QStringLiteral("UI");
const QString AutoCreatorKey = QStringLiteral("AutoOpenCopyCreator");

// Creates a control that carries its books field name under TFieldBinder's property. Combo boxes
// are made editable, so they also take text that is not in their list.
template <class Control>
Control* bound(QWidget* parent, const char* field)
{
    auto* control = new Control(parent);
    control->setProperty(TFieldBinder::FieldProperty, QString::fromLatin1(field));
    if constexpr (std::is_same_v<Control, QComboBox>)
        control->setEditable(true);
    return control;
}

// Class numbers and periodical numbers are kept in upper case as they are typed.
void keepUpperCase(QLineEdit* edit)
{
    // Only edits typed by the user are caught here. The text is replaced and the cursor put back,
    // so typing goes on where it was.
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString& text) {
        const QString upper = text.toUpper();
        if (upper == text)
            return;
        const int cursor = edit->cursorPosition();
        edit->setText(upper);
        edit->setCursorPosition(cursor);
        // setText does not emit textEdited, so the upper-case text is emitted again for the other
        // listeners. On that second pass this handler returns early, because the text is already
        // upper case.
        emit edit->textEdited(upper);
    });
}

bool isPlainEnter(QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    // Return or keypad Enter with none of Shift, Ctrl or Alt held. Shift+Enter and similar keys
    // pass through.
    return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
        !(key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier));
}

} // namespace

TBooksEditForm::TBooksEditForm(qint64 bookId, QWidget* parent)
    : QDialog(parent)
    , m_books(DataModule().BooksQuery)
    , m_copies(DataModule().CopiesQuery)
    , m_service(m_books, m_copies)
{
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    Pages = new QTabWidget(this);
    BasicPage = new QWidget;
    ExtraPage = new QWidget;
    Pages->addTab(BasicPage, QStringLiteral("基本信息"));
    Pages->addTab(ExtraPage, QStringLiteral("附加信息"));
    buildBasicPage();
    buildExtraPage();

    TotalCountLabel = new QLabel(this);
    LoanCountLabel = new QLabel(this);
    RemainCountLabel = new QLabel(this);
    ContinueCheck = new QCheckBox(QStringLiteral("保存后继续新增"), this);
    AutoCreatorCheck = new QCheckBox(QStringLiteral("自动打开添加复本条形码"), this);
    AutoCreatorCheck->setToolTip(QStringLiteral("保存时如果总册数为 0，将自动打开添加复本条形码功能"));
    // The choice is written back in the destructor, so it carries over to the next editor.
    AutoCreatorCheck->setChecked(ConfigManager().ReadBoolean(UISection, AutoCreatorKey, false));
    SaveButton = new QPushButton(QStringLiteral("保存(&S)"), this);
    CancelButton = new QPushButton(QStringLiteral("取消(&C)"), this);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(TotalCountLabel);
    bottom->addWidget(LoanCountLabel);
    bottom->addWidget(RemainCountLabel);
    bottom->addStretch(1);
    bottom->addWidget(ContinueCheck);
    bottom->addWidget(AutoCreatorCheck);
    bottom->addWidget(SaveButton);
    bottom->addWidget(CancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Pages, 1);
    layout->addLayout(bottom);
    // When book rooms are in use, the loan and remaining counts are hidden and only the total
    // shows.
    LoanCountLabel->setVisible(!HasBookRoom());
    RemainCountLabel->setVisible(!HasBookRoom());

    // Enter belongs to the fields (next field, lookups), never to a default button.
    for (QPushButton* button : findChildren<QPushButton*>())
        button->setAutoDefault(false);

    // The binder is created after both pages are built, so every bound control already exists.
    m_binder = new TFieldBinder(m_books, this, this);
    // The wiring gets the ISBN and name edits and the two lookup controls. A lookup result comes
    // back through takeLookupResult.
    m_lookup = new TBookLookupWiring(
        {this, ISBNEdit, BookNameEdit, LookupButton, AutoLookupCheck}, m_books, &SharedConnection,
        [this] { takeLookupResult(); }, ConfigManager(), this);
    FillDictCombos(BasicPage);
    m_pictures = new TPicManager(PictureLabel, BookPictureCate, this);
    // When the service saves, it stores the picture under the saved key through this callback.
    m_service.StorePicture = [this](qint64 key) { m_pictures->Update(key); };

    // The input code follows the name only while the dialog is visible and editing. Loading in the
    // constructor, before the dialog shows, therefore keeps the stored code.
    connect(m_binder, &TFieldBinder::fieldChanged, this, [this](const QString& field) {
        if (field.compare(QLatin1String("BookName"), Qt::CaseInsensitive) == 0 && isVisible() && m_books.isEditing())
            m_binder->setField(QStringLiteral("BookInputCode"), MakeInputCode(m_books.value(field).toString()));
    });
    // The counters follow every insertion, removal and reset of the copies data set.
    connect(&m_copies, &DataSet::rowInserted, this, &TBooksEditForm::updateCounters);
    connect(&m_copies, &DataSet::rowRemoved, this, &TBooksEditForm::updateCounters);
    connect(&m_copies, &DataSet::rowsReset, this, &TBooksEditForm::updateCounters);
    connect(AddCopiesButton, &QPushButton::clicked, this, &TBooksEditForm::AddCopies);
    connect(EditCopyButton, &QPushButton::clicked, this, &TBooksEditForm::EditCopy);
    connect(DeleteCopiesButton, &QPushButton::clicked, this, &TBooksEditForm::DeleteCopies);
    connect(FindCopyButton, &QPushButton::clicked, this, &TBooksEditForm::FindCopy);
    connect(CopyGrid, &TGridView::activated, this, &TBooksEditForm::EditCopy);
    connect(PictureLoadButton, &QPushButton::clicked, this, [this] { m_pictures->Load(); });
    connect(PicturePasteButton, &QPushButton::clicked, this, [this] { m_pictures->Paste(); });
    connect(PictureClearButton, &QPushButton::clicked, this, [this] { m_pictures->Delete(); });
    connect(PicturePreviewButton, &QPushButton::clicked, this, [this] { m_pictures->Preview(); });
    connect(SaveButton, &QPushButton::clicked, this, &TBooksEditForm::Save);
    connect(CancelButton, &QPushButton::clicked, this, &TBooksEditForm::reject);
    // F5 opens the copy creator from anywhere in the dialog.
    auto* f5 = new QShortcut(QKeySequence(Qt::Key_F5), this);
    connect(f5, &QShortcut::activated, this, &TBooksEditForm::AddCopies);
    InstallEditorKeys(this, SaveButton);

    // A positive id edits that title; anything else appends a new one. If the stored title is
    // gone, openTitle throws out of the constructor.
    if (bookId > 0)
        openTitle(bookId);
    else
        startNewTitle();
    runOpeningSteps();
    resize(980, 700);
}

TBooksEditForm::~TBooksEditForm()
{
    ConfigManager().WriteBoolean(UISection, AutoCreatorKey, AutoCreatorCheck->isChecked());
}

void TBooksEditForm::buildBasicPage()
{
    QWidget* page = BasicPage;
    ISBNEdit = bound<QLineEdit>(page, "ISBNISSN");
    BookNameEdit = bound<QLineEdit>(page, "BookName");
    InputCodeEdit = bound<QLineEdit>(page, "BookInputCode");
    AuthorEdit = bound<QLineEdit>(page, "Author");
    BookTypeCombo = bound<QComboBox>(page, "BookType");
    CateCodeEdit = bound<QLineEdit>(page, "CateCode");
    CateNameEdit = bound<QLineEdit>(page, "CateName");
    PublisherEdit = bound<QLineEdit>(page, "Publisher");
    PublishPlaceCombo = bound<QComboBox>(page, "PublishPlace");
    PublishDateEdit = bound<QLineEdit>(page, "PublishDate");
    PriceEdit = bound<QLineEdit>(page, "BookPrice");
    KeywordsEdit = bound<QLineEdit>(page, "Keywords");
    SeriesEdit = bound<QLineEdit>(page, "SeriesName");
    EditionCombo = bound<QComboBox>(page, "EditionTime");
    LanguageCombo = bound<QComboBox>(page, "BookLanguage");
    FaceInfoCombo = bound<QComboBox>(page, "BookFaceInfo");
    AddonsCombo = bound<QComboBox>(page, "BookAddons");
    CNEdit = bound<QLineEdit>(page, "CN");
    PeriodsCombo = bound<QComboBox>(page, "PublishPeriods");
    UpDeptEdit = bound<QLineEdit>(page, "UpDept");
    MemoEdit = bound<QPlainTextEdit>(page, "Memo");
    // The memo keeps Enter, so its lines can break; Tab still moves on to the next field.
    MemoEdit->setProperty(EditorKeepsEnter, true);
    MemoEdit->setTabChangesFocus(true);
    MemoEdit->setMaximumHeight(60);
    keepUpperCase(CateCodeEdit);
    keepUpperCase(CNEdit);

    // Enter in these fields runs their lookup; the trailing button does the same.
    const QIcon lookupIcon = style()->standardIcon(QStyle::SP_FileDialogContentsView);
    const auto lookup = [&](QLineEdit* edit, std::function<void()> run) {
        edit->setProperty(EditorKeepsEnter, true);
        edit->installEventFilter(this);
        QAction* button = edit->addAction(lookupIcon, QLineEdit::TrailingPosition);
        connect(button, &QAction::triggered, this, std::move(run));
    };
    // fieldKind 0 checks by ISBN and 1 by name; the same numbers choose the field inside
    // DuplicateCheck.
    lookup(ISBNEdit, [this] { DuplicateCheck(0); });
    lookup(BookNameEdit, [this] { DuplicateCheck(1); });
    lookup(CateCodeEdit, [this] { ClassLookup(true); });
    lookup(CateNameEdit, [this] { ClassLookup(false); });
    lookup(PublisherEdit, [this] { PublisherLookup(); });

    LookupSlot = new QWidget(page);
    auto* slotLayout = new QHBoxLayout(LookupSlot);
    slotLayout->setContentsMargins(0, 0, 0, 0);
    LookupButton = new QPushButton(QStringLiteral("网络检索"), LookupSlot);
    AutoLookupCheck = new QCheckBox(AutoLookupCaption, LookupSlot);
    slotLayout->addWidget(LookupButton);
    slotLayout->addWidget(AutoLookupCheck);
    slotLayout->addStretch(1);

    auto* fields = new QGridLayout;
    // Each row holds two label-and-control pairs, in columns 0–1 and 2–3. Required fields get a
    // star and a tooltip, and the buddy makes a label's mnemonic focus its control.
    const auto place = [&](int row, int column, const QString& label, QWidget* control, bool required = false) {
        auto* caption = new QLabel(required ? label + QStringLiteral(" *") : label, page);
        if (required)
            caption->setToolTip(QStringLiteral("必填项目"));
        caption->setBuddy(control);
        fields->addWidget(caption, row, column * 2);
        fields->addWidget(control, row, column * 2 + 1);
    };
    place(0, 0, QStringLiteral("ISBN: (ISSN)"), ISBNEdit);
    // The lookup controls take the second pair on the ISBN row.
    fields->addWidget(LookupSlot, 0, 2, 1, 2);
    place(1, 0, QStringLiteral("书刊名称"), BookNameEdit, true);
    place(1, 1, QStringLiteral("输入码"), InputCodeEdit);
    place(2, 0, QStringLiteral("著者"), AuthorEdit, true);
    place(2, 1, QStringLiteral("馆藏类型"), BookTypeCombo, true);
    place(3, 0, QStringLiteral("分类号"), CateCodeEdit);
    place(3, 1, QStringLiteral("分类名称"), CateNameEdit);
    place(4, 0, QStringLiteral("出版单位"), PublisherEdit);
    place(4, 1, QStringLiteral("出版地"), PublishPlaceCombo);
    place(5, 0, QStringLiteral("出版日期"), PublishDateEdit);
    place(5, 1, QStringLiteral("书刊定价"), PriceEdit);
    place(6, 0, QStringLiteral("主题词"), KeywordsEdit);
    place(6, 1, QStringLiteral("丛编名"), SeriesEdit);
    place(7, 0, QStringLiteral("出版版次"), EditionCombo);
    place(7, 1, QStringLiteral("书刊语言"), LanguageCombo);
    place(8, 0, QStringLiteral("载体形态"), FaceInfoCombo);
    place(8, 1, QStringLiteral("书刊附件"), AddonsCombo);
    place(9, 0, QStringLiteral("CN 刊号"), CNEdit);
    place(9, 1, QStringLiteral("出版周期"), PeriodsCombo);
    place(10, 0, QStringLiteral("主办单位"), UpDeptEdit);
    place(11, 0, QStringLiteral("备注"), MemoEdit);
    fields->addWidget(MemoEdit, 11, 1, 1, 3);

    AddCopiesButton = new QPushButton(QStringLiteral("添加复本条形码  (F5)"), page);
    EditCopyButton = new QPushButton(QStringLiteral("修改(&M)"), page);
    DeleteCopiesButton = new QPushButton(QStringLiteral("删除(&D)"), page);
    FindCopyButton = new QPushButton(QStringLiteral("查找(&T)"), page);
    auto* copyButtons = new QHBoxLayout;
    for (QPushButton* button : {AddCopiesButton, EditCopyButton, DeleteCopiesButton, FindCopyButton})
        copyButtons->addWidget(button);
    copyButtons->addStretch(1);
    CopyGrid = new TGridView(page);
    CopyGrid->setDataSet(&m_copies);
    CopyGrid->setMultiSelect(false);

    auto* layout = new QVBoxLayout(page);
    layout->addLayout(fields);
    layout->addLayout(copyButtons);
    layout->addWidget(CopyGrid, 1);

    // Tab order follows the table of fields, then the copy actions and grid.
    const QList<QWidget*> order {
        ISBNEdit,       BookNameEdit,         InputCodeEdit,     AuthorEdit,      BookTypeCombo,  CateCodeEdit,
        CateNameEdit,   PublisherEdit,        PublishPlaceCombo, PublishDateEdit, PriceEdit,      KeywordsEdit,
        SeriesEdit,     EditionCombo,         LanguageCombo,     FaceInfoCombo,   AddonsCombo,    CNEdit,
        PeriodsCombo,   UpDeptEdit,           MemoEdit,          AddCopiesButton, EditCopyButton, DeleteCopiesButton,
        FindCopyButton, CopyGrid->tableView()};
    // The order is chained pairwise: ISBN then name, name then input code, and so on up to the
    // copy grid's table view.
    for (int i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

void TBooksEditForm::buildExtraPage()
{
    QWidget* page = ExtraPage;
    ContentIntroEdit = bound<QPlainTextEdit>(page, "ContentIntro");
    ContentIntroEdit->setProperty(EditorKeepsEnter, true);
    ContentIntroEdit->setTabChangesFocus(true);
    RegDateEdit = bound<QLineEdit>(page, "RegDate");
    // The registration date and the operator are shown but cannot be typed; they come from the
    // record.
    RegDateEdit->setReadOnly(true);
    OperatorEdit = bound<QLineEdit>(page, "Operator");
    OperatorEdit->setReadOnly(true);
    PictureLabel = new QLabel(page);
    PictureLabel->setMinimumSize(200, 240);
    PictureLabel->setFrameShape(QFrame::StyledPanel);
    PictureLabel->setAlignment(Qt::AlignCenter);
    PictureLoadButton = new QPushButton(QStringLiteral("从文件载入图片"), page);
    PicturePasteButton = new QPushButton(QStringLiteral("从剪贴板粘贴图片"), page);
    PictureClearButton = new QPushButton(QStringLiteral("清除图片"), page);
    PicturePreviewButton = new QPushButton(QStringLiteral("预览"), page);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("内容简介"), ContentIntroEdit);
    form->addRow(QStringLiteral("登记日期"), RegDateEdit);
    form->addRow(QStringLiteral("操作员"), OperatorEdit);
    auto* pictureButtons = new QVBoxLayout;
    for (QPushButton* button : {PictureLoadButton, PicturePasteButton, PictureClearButton, PicturePreviewButton})
        pictureButtons->addWidget(button);
    pictureButtons->addStretch(1);
    auto* picture = new QHBoxLayout;
    picture->addWidget(PictureLabel);
    picture->addLayout(pictureButtons);
    picture->addStretch(1);
    auto* pictureBox = new QVBoxLayout;
    pictureBox->addWidget(new QLabel(QStringLiteral("书刊图片"), page));
    pictureBox->addLayout(picture);
    auto* layout = new QVBoxLayout(page);
    layout->addLayout(form, 1);
    layout->addLayout(pictureBox);
}

bool TBooksEditForm::IsNewTitle() const
{
    // A new title is one appended and not yet saved. An opened title is in edit state instead.
    return m_books.state() == DataSetState::Insert;
}

void TBooksEditForm::startNewTitle()
{
    // Any open title is discarded first, losing its unsaved changes.
    if (m_books.isActive())
        m_books.discardAndClose();
    // 1<>1 opens the data set with no rows, so the append starts from an empty set.
    m_books.openWhere(QStringLiteral("1<>1"));
    m_books.append();
    // A new title defaults to going on with another after saving.
    ContinueCheck->setChecked(true);
}

void TBooksEditForm::openTitle(qint64 bookId)
{
    if (m_books.isActive())
        m_books.discardAndClose();
    m_books.openRecord(bookId);
    // A title deleted elsewhere raises AppError here.
    if (m_books.isEmpty())
        throw AppError(QStringLiteral("书刊记录已不存在。"));
    m_books.edit();
}

void TBooksEditForm::runOpeningSteps()
{
    Pages->setCurrentIndex(0);
    const bool isNew = IsNewTitle();
    setWindowTitle(isNew ? QStringLiteral("书刊信息录入") : QStringLiteral("书刊信息修改"));
    ISBNEdit->setToolTip(isNew ? QStringLiteral("书刊信息自动录入方法：\n有扫描枪：直接扫描 ISBN 条码。\n"
                                                "无扫描枪：输入 ISBN 号并回车。")
                               : QString());
    // The copies load first, so the grid and the counters match the title. Then come the fields,
    // and the picture, which gets key 0 for a new title.
    m_service.LoadCopies();
    m_binder->load();
    m_pictures->ShowPicture(isNew ? 0 : m_books.value(QStringLiteral("BookID")).toLongLong());
    updateCounters();
    ISBNEdit->setFocus();
    // The pointer moves here only when the dialog is already showing. The first showing is handled
    // in showEvent.
    if (isNew && isVisible())
        QCursor::setPos(ISBNEdit->mapToGlobal(ISBNEdit->rect().center()));
}

void TBooksEditForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A scanner user starts at the ISBN field; the pointer goes there on the first showing.
    if (!m_shown && IsNewTitle())
        QCursor::setPos(ISBNEdit->mapToGlobal(ISBNEdit->rect().center()));
    m_shown = true;
}

void TBooksEditForm::updateCounters()
{
    // An inactive data set counts as zero. Remaining is the total minus the title's stored
    // LoanCount, so 5 copies with LoanCount 2 show 3.
    const int total = m_copies.isActive() ? m_copies.recordCount() : 0;
    const int loaned = m_books.isActive() ? m_books.value(QStringLiteral("LoanCount")).toInt() : 0;
    TotalCountLabel->setText(QStringLiteral("总册数：%1").arg(total));
    LoanCountLabel->setText(QStringLiteral("借出册数：%1").arg(loaned));
    RemainCountLabel->setText(QStringLiteral("剩余册数：%1").arg(total - loaned));
}

bool TBooksEditForm::eventFilter(QObject* watched, QEvent* event)
{
    // For the ISBN and name fields, focus moves on only if the check did not switch to a stored
    // title. A switch has already put focus back on the ISBN field.
    if (isPlainEnter(event)) {
        bool moveOn = true;
        if (watched == ISBNEdit)
            moveOn = (DuplicateCheck(0), !m_switched);
        else if (watched == BookNameEdit)
            moveOn = (DuplicateCheck(1), !m_switched);
        else if (watched == CateCodeEdit)
            ClassLookup(true);
        else if (watched == CateNameEdit)
            ClassLookup(false);
        else if (watched == PublisherEdit)
            PublisherLookup();
        else
            return QDialog::eventFilter(watched, event);
        if (moveOn)
            focusNextChild();
        // Enter is consumed in the lookup fields, so it never reaches a button.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TBooksEditForm::DuplicateCheck(int fieldKind)
{
    // The flag is reset first, so every early return reports that no switch happened.
    m_switched = false;
    const QString text = (fieldKind == 0 ? ISBNEdit : BookNameEdit)->text().trimmed();
    if (text.isEmpty())
        return;
    // BookFindQuery is shared, so any earlier contents are discarded before the exact-match query.
    DataSet& found = DataModule().BookFindQuery;
    if (found.isActive())
        found.discardAndClose();
    found.openWhere((fieldKind == 0 ? QStringLiteral("ISBNISSN = ") : QStringLiteral("BookName = ")) +
                    Dialect::quote(text));
    // With no stored match, the network lookup runs by standard number or by title. A failure
    // there is only shown to the user.
    if (found.isEmpty()) {
        found.close();
        try {
            m_lookup->AutoLookup(fieldKind == 0 ? sfStandardNumber : sfTitle, text);
        } catch (const AppError& error) {
            // Typing goes on without the lookup; the librarian fills the fields by hand.
            ShowError(error.message());
        }
        return;
    }
    const std::optional<qint64> chosen = TBookFindForm::Choose(found, this);
    // The find query is closed whether or not a title was chosen.
    found.close();
    if (!chosen)
        return;
    // The title being entered is given up for the stored one (typically to add copies).
    m_pictures->Cancel();
    // The copies are discarded before openTitle discards the books row. runOpeningSteps then loads
    // the chosen title's copies.
    m_copies.discardAndClose();
    openTitle(*chosen);
    runOpeningSteps();
    m_switched = true;
}

void TBooksEditForm::ClassLookup(bool codeField)
{
    QLineEdit* edit = codeField ? CateCodeEdit : CateNameEdit;
    // A local data set over the lookup SQL for the typed text. Its values are read only when
    // PickFromDropDown reports a pick.
    DataSet classes(QStringLiteral("BookCateLookup"));
    classes.setSQL(BookCateLookupSql(edit->text()));
    if (!PickFromDropDown(edit, classes, false))
        return;
    // From the code field, both the code and the name are set; from the name field, only the name.
    if (codeField)
        m_binder->setField(QStringLiteral("CateCode"), classes.value(QStringLiteral("BookCateCode")));
    m_binder->setField(QStringLiteral("CateName"), classes.value(QStringLiteral("BookCateName")));
}

void TBooksEditForm::PublisherLookup()
{
    DataSet publishers(QStringLiteral("PublisherLookup"));
    publishers.setSQL(PublisherLookupSql(PublisherEdit->text()));
    if (!PickFromDropDown(PublisherEdit, publishers, false))
        return;
    // Picking a publisher also sets its place.
    m_binder->setField(QStringLiteral("Publisher"), publishers.value(QStringLiteral("PublisherName")));
    m_binder->setField(QStringLiteral("PublishPlace"), publishers.value(QStringLiteral("PublisherPlace")));
}

void TBooksEditForm::AddCopies()
{
    // The shared copy creator adds copies to m_copies and is given the title's class code.
    TCopyCreatorForm::Instance().Execute(m_copies, m_books.value(QStringLiteral("CateCode")).toString(), this);
    updateCounters();
}

void TBooksEditForm::EditCopy()
{
    // Nothing happens when there are no copies; otherwise the form works on m_copies.
    if (m_copies.isEmpty())
        return;
    TCopyEditForm form(m_copies, this);
    form.exec();
}

void TBooksEditForm::DeleteCopies()
{
    const QList<int> rows = CopyGrid->selectedRows();
    if (rows.isEmpty()) {
        ShowInfo(QStringLiteral("未选中任何记录。"));
        return;
    }
    // Cancel is the default answer.
    if (!Confirm(QStringLiteral("即将删除 %1 条记录，确定吗？").arg(rows.size()), DefaultAnswer::Cancel))
        return;
    TProgressService& progress = ProgressService();
    progress.SetTitle(QStringLiteral("正在删除记录..."));
    progress.SetMax(int(rows.size()));
    progress.Start();
    // The callback steps the progress only after the first call (done 0) and keeps the UI
    // responsive. Returning false stops the removal once the user stops the progress. kept is the
    // number of copies left in place.
    const int kept = RemoveGridCopies(m_copies, rows, [&progress](int done) {
        if (done > 0)
            progress.StepIt();
        QApplication::processEvents();
        return !progress.IsStoped();
    });
    // The progress is reset and its form hidden, if one was shown.
    progress.SetMax(0);
    if (progress.form())
        progress.form()->hide();
    CopyGrid->clearSelection();
    updateCounters();
    if (kept > 0)
        ShowInfo(CopiesWithLoansKeptMessage.arg(kept));
}

void TBooksEditForm::FindCopy()
{
    QString barCode;
    if (!InputText(QStringLiteral("查找"), QStringLiteral("书刊条码："), barCode) || barCode.trimmed().isEmpty())
        return;
    // The search ignores case and matches a partial key, so typing B10 can find B1001.
    if (m_copies.locate(QStringLiteral("BookBarCode"), barCode.trimmed(),
                        DataSet::CaseInsensitive | DataSet::PartialKey))
        CopyGrid->setCurrentRow(m_copies.recNo());
}

bool TBooksEditForm::Save()
{
    // With the auto creator on and no copies, the creator opens before saving. The save goes on
    // whether or not copies were added.
    if (AutoCreatorCheck->isChecked() && m_copies.isEmpty())
        AddCopies();
    // Focus leaves the field being typed in before the binder runs the save.
    SaveButton->setFocus();
    // saved is false when the binder's run fails. m_savedKey is set only when m_service.Save
    // returns.
    const bool saved = m_binder->run([this] { m_savedKey = m_service.Save(); });
    if (!saved) {
        // A failed save may have put the title back into its data set afresh.
        if (m_books.isActive() && m_books.isEditing())
            m_binder->load();
        return false;
    }
    // When continuing, a fresh title starts in the same dialog. Otherwise accept closes the
    // dialog, and done discards the data sets.
    if (ContinueCheck->isChecked()) {
        startNewTitle();
        runOpeningSteps();
    } else {
        accept();
    }
    return true;
}

void TBooksEditForm::discardAll()
{
    // Pending picture changes are cancelled first. Then every shared data set this editor uses is
    // discarded and closed.
    m_pictures->Cancel();
    m_copies.discardAndClose();
    m_books.discardAndClose();
    DataModule().BookFindQuery.discardAndClose();
}

void TBooksEditForm::reject()
{
    // Discarding happens here, so done does not repeat it for a rejection.
    discardAll();
    QDialog::reject();
}

// A looked-up title brings its name but not its input code.
void TBooksEditForm::takeLookupResult()
{
    m_binder->setField(QStringLiteral("BookInputCode"),
                       MakeInputCode(m_books.value(QStringLiteral("BookName")).toString()));
    // load refreshes every control from the row that the lookup filled.
    m_binder->load();
}

void TBooksEditForm::done(int result)
{
    // The auto lookup setting is saved on every close. Only an accepted close discards here,
    // because reject has already discarded.
    m_lookup->SaveAutoLookup();
    if (result == QDialog::Accepted)
        discardAll();
    QDialog::done(result);
}
