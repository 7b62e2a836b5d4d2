/*
 * Builds the reader editor dialog over a data set already put into insert or edit mode. A
 * TFieldBinder ties each control to the column named in its field property: the constructor loads
 * the current record into the controls, and Save runs SaveReader through the binder. A TPicManager
 * shows and stores the photo under the reader's key. A TCardReads object reads ID and IC cards
 * when asked (F2/F3 or the buttons) or on each CardTimer tick. Card results come back in callbacks
 * that write through the binder only while the target box still holds its starting text and the
 * record is still being edited.
 */
#include "readers/ReadersEditFrm.h"

#include "catalogue/DataDict.h"
#include "foundation/Configs.h"
#include "foundation/DataSet.h"
#include "foundation/Errors.h"
#include "foundation/Database.h"
#include "foundation/FieldBinder.h"
#include "foundation/UtilsDB.h"
#include "pictures/PicTools.h"
#include "readers/Readers.h"
#include "readers/cards/CardReadRunner.h"
#include "readers/cards/CardReads.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Marks a control for TFieldBinder with the column it shows and also uses that column as its
// object name. Returning the same control lets creation, marking and assignment fit on one line.
template <class Control>
Control* bound(Control* control, const char* field)
{
    control->setProperty(TFieldBinder::FieldProperty, QString::fromLatin1(field));
    control->setObjectName(QString::fromLatin1(field));
    return control;
}

// Appends the star that marks a mandatory caption, e.g. 读者姓名 becomes "读者姓名 *".
QString required(const QString& label)
{
    return label + QStringLiteral(" *");
}

// A combo box whose drop-down is a table: each time it opens, the columns fit their
// contents and captions, and the drop-down is as wide as all of them together.
class TableComboBox final : public QComboBox
{
public:
    // The width is computed before the base class opens the popup, so the popup opens at that
    // width.
    void showPopup() override
    {
        if (auto* table = qobject_cast<QTableView*>(view())) {
            table->resizeColumnsToContents();
            // Starts from both frame edges plus room for a vertical scroll bar. Example: a frame
            // width of 1, a 17-pixel scroll bar and visible columns of 120 and 60 pixels give 2 +
            // 17 + 120 + 60 = 199.
            int width = 2 * table->frameWidth() + table->verticalScrollBar()->sizeHint().width();
            for (int column = 0; column < table->horizontalHeader()->count(); ++column)
                if (!table->isColumnHidden(column))
                    width += table->columnWidth(column);
            // The table is never narrower than the box itself, so in the example above a 250-pixel
            // combo still gets a 250-pixel drop-down.
            table->setMinimumWidth(qMax(width, this->width()));
        }
        QComboBox::showPopup();
    }
};

// Puts an edit and its button in one margin-free row, the edit taking all spare width. The
// returned widget has no parent until the form layout adopts it.
QWidget* withButton(QLineEdit* edit, QToolButton* button)
{
    auto* line = new QWidget;
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(edit, 1);
    layout->addWidget(button);
    return line;
}

// A short name on the button, the caption as its tool tip.
QToolButton* cardButton(const QString& caption, const QString& name)
{
    auto* button = new QToolButton;
    button->setText(name);
    button->setToolTip(caption);
    button->setFocusPolicy(Qt::NoFocus); // the box keeps the focus the automatic reading asks for
    return button;
}

} // namespace

// Passes the program-wide ConfigManager() on, so all set-up lives in the second constructor.
TReadersEditForm::TReadersEditForm(DataSet& readers, QWidget* parent)
    : TReadersEditForm(readers, ConfigManager(), parent)
{ }

// Every control gets its choice list before the binder loads the record at the end of the body, so
// the combo boxes already hold the values the record selects.
TReadersEditForm::TReadersEditForm(DataSet& readers, const TConfigManager& config, QWidget* parent)
    : QDialog(parent)
    , m_readers(readers)
    , m_cardReads(new TCardReads(config, this))
{
    setObjectName(QStringLiteral("ReadersEditForm"));
    setWindowTitle(QStringLiteral("读者信息修改"));

    ReaderNameEdit = bound(new QLineEdit, "ReaderName");
    ReaderInputCodeEdit = bound(new QLineEdit, "ReaderInputCode");
    ReaderCodeEdit = bound(new QLineEdit, "ReaderCode");
    CardIDEdit = bound(new QLineEdit, "CardID");
    ReaderCateCombo = bound(new TableComboBox, "ReaderCateID");
    SexCombo = bound(new QComboBox, "Sex");
    // The item data are the values stored in Sex, the same 1 and 0 that applyIDCard writes.
    SexCombo->addItem(QStringLiteral("男"), 1);
    SexCombo->addItem(QStringLiteral("女"), 0);
    BirthDateEdit = bound(new QDateEdit, "BirthDate");
    BirthDateEdit->setCalendarPopup(true);
    BirthDateEdit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    // With the special value text set, a date equal to the minimum (1900-01-01) shows as a blank,
    // so the minimum doubles as "no date".
    BirthDateEdit->setMinimumDate(QDate(1900, 1, 1));
    BirthDateEdit->setSpecialValueText(QStringLiteral(" ")); // no date
    CorpNameCombo = bound(new QComboBox, "CorpName");
    DeptNameCombo = bound(new QComboBox, "DeptName");
    // Both boxes accept free text besides the entries FillDictCombo puts in.
    for (QComboBox* combo : {CorpNameCombo, DeptNameCombo}) {
        combo->setEditable(true);
        FillDictCombo(combo);
    }
    IDCardEdit = bound(new QLineEdit, "IDCard");
    WorkCardEdit = bound(new QLineEdit, "WorkCard");
    WorkPhoneEdit = bound(new QLineEdit, "WorkPhone");
    MobilePhoneEdit = bound(new QLineEdit, "MobilePhone");
    EMailEdit = bound(new QLineEdit, "EMail");
    AddressEdit = bound(new QLineEdit, "Address");
    MemoEdit = bound(new QPlainTextEdit, "Memo");
    MemoEdit->setProperty(EditorKeepsEnter, true);
    // Tab moves to the next field instead of entering a tab character.
    MemoEdit->setTabChangesFocus(true);
    MemoEdit->setFixedHeight(60);
    HomePhoneCombo = bound(new QComboBox, "HomePhone");
    HomePhoneCombo->setEditable(true);
    // The choices come from the BookRoom dictionary. The box stays editable, so a value outside
    // the list can be typed while it is enabled.
    QStringList rooms;
    LoadDictItems(QStringLiteral("BookRoom"), rooms);
    HomePhoneCombo->addItems(rooms);
    // A bound user's readers stay in the own room.
    HomePhoneCombo->setEnabled(!HasBookRoom());
    SaveButton = new QPushButton(QStringLiteral("保存(&S)"));
    CancelButton = new QPushButton(QStringLiteral("取消(&C)"));
    AddAfterSaveCheck = new QCheckBox(QStringLiteral("保存后新增(&A)"));
    // Neither button becomes the default on focus, so Enter in a field is not taken as a click on
    // it.
    for (QPushButton* button : {SaveButton, CancelButton})
        button->setAutoDefault(false);
    // Fills the category drop-down before the binder runs, so the record's ReaderCateID can be
    // found among the items.
    fillCategories();

    auto* form = new QFormLayout;
    form->addRow(required(QStringLiteral("读者姓名")), ReaderNameEdit);
    form->addRow(QStringLiteral("输入码"), ReaderInputCodeEdit);
    form->addRow(QStringLiteral("读者编码"), ReaderCodeEdit);
    ReadICCardButton = cardButton(QStringLiteral("从 IC 卡读写器读取信息 (F3)"), QStringLiteral("IC 卡"));
    ReadIDCardButton = cardButton(QStringLiteral("从身份证阅读器读取信息 (F2)"), QStringLiteral("身份证"));
    form->addRow(QStringLiteral("证卡编码"), withButton(CardIDEdit, ReadICCardButton));
    form->addRow(required(QStringLiteral("读者类别")), ReaderCateCombo);
    form->addRow(QStringLiteral("性别"), SexCombo);
    form->addRow(QStringLiteral("出生日期"), BirthDateEdit);
    form->addRow(QStringLiteral("工作单位"), CorpNameCombo);
    form->addRow(QStringLiteral("所在部门"), DeptNameCombo);
    form->addRow(QStringLiteral("身份证号"), withButton(IDCardEdit, ReadIDCardButton));
    form->addRow(QStringLiteral("工作证号"), WorkCardEdit);
    form->addRow(QStringLiteral("工作电话"), WorkPhoneEdit);
    form->addRow(QStringLiteral("移动电话"), MobilePhoneEdit);
    form->addRow(QStringLiteral("电子邮件"), EMailEdit);
    form->addRow(QStringLiteral("联系地址"), AddressEdit);
    form->addRow(QStringLiteral("备注"), MemoEdit);
    form->addRow(QStringLiteral("所在书室"), HomePhoneCombo);
    // Only these two fields carry the 必填项目 tip, matching the starred captions.
    for (QWidget* star : {static_cast<QWidget*>(ReaderNameEdit), static_cast<QWidget*>(ReaderCateCombo)})
        star->setToolTip(QStringLiteral("必填项目"));

    // The photo beside the fields.
    PhotoLabel = new QLabel;
    PhotoLabel->setObjectName(QStringLiteral("PhotoLabel"));
    PhotoLabel->setFixedSize(160, 200);
    PhotoLabel->setFrameShape(QFrame::Box);
    PhotoLabel->setAlignment(Qt::AlignCenter);
    PhotoLoadButton = new QPushButton(QStringLiteral("从文件载入照片"));
    PhotoPasteButton = new QPushButton(QStringLiteral("从剪贴板粘贴照片"));
    PhotoCaptureButton = new QPushButton(QStringLiteral("从连接到电脑的摄像设备中采集照片"));
    PhotoClearButton = new QPushButton(QStringLiteral("清除照片"));
    PhotoPreviewButton = new QPushButton(QStringLiteral("预览"));
    auto* photoBox = new QVBoxLayout;
    photoBox->addWidget(new QLabel(QStringLiteral("读者照片:")));
    photoBox->addWidget(PhotoLabel, 0, Qt::AlignHCenter);
    for (QPushButton* button :
         {PhotoLoadButton, PhotoPasteButton, PhotoCaptureButton, PhotoClearButton, PhotoPreviewButton}) {
        button->setAutoDefault(false);
        button->setFocusPolicy(Qt::NoFocus); // not in the fields' Enter order
        photoBox->addWidget(button);
    }
    // Stays hidden until a card read fails; each new read hides it again before it starts.
    CardErrorPanel = new QLabel(QStringLiteral("身份证阅读器：未连接设备"));
    CardErrorPanel->setObjectName(QStringLiteral("CardErrorPanel"));
    CardErrorPanel->setWordWrap(true);
    CardErrorPanel->setMaximumWidth(240);
    CardErrorPanel->setStyleSheet(QStringLiteral("QLabel { color: #d00000; }"));
    CardErrorPanel->setVisible(false);
    photoBox->addWidget(CardErrorPanel);
    photoBox->addStretch();

    auto* columns = new QHBoxLayout;
    columns->addLayout(form, 1);
    columns->addLayout(photoBox);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(AddAfterSaveCheck);
    buttons->addStretch();
    buttons->addWidget(SaveButton);
    buttons->addWidget(CancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(columns);
    layout->addLayout(buttons);

    // Tab order: the fields as listed, then the buttons.
    QList<QWidget*> order {ReaderNameEdit, ReaderInputCodeEdit, ReaderCodeEdit,  CardIDEdit,    ReaderCateCombo,
                           SexCombo,       BirthDateEdit,       CorpNameCombo,   DeptNameCombo, IDCardEdit,
                           WorkCardEdit,   WorkPhoneEdit,       MobilePhoneEdit, EMailEdit,     AddressEdit,
                           MemoEdit,       HomePhoneCombo,      SaveButton,      CancelButton,  AddAfterSaveCheck};
    // Chains each widget in the list to the next one, so the focus runs through the fields as
    // listed and then the buttons.
    for (int i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);

    // The binder is created only after every bound control exists. Its load() fills the controls
    // from the current record, and the photo for that same record is shown right after.
    m_pictures = new TPicManager(PhotoLabel, ReaderPictureCate, this);
    m_binder = new TFieldBinder(readers, this, this);
    m_binder->load();
    showCurrentPhoto();

    // Keeps the input code in step with the name, but only while the dialog is shown and the
    // record is in edit mode. Name changes before the dialog is shown therefore leave the input
    // code alone. The field name is compared without regard to case.
    connect(m_binder, &TFieldBinder::fieldChanged, this, [this](const QString& field) {
        if (field.compare(QStringLiteral("ReaderName"), Qt::CaseInsensitive) == 0 && isVisible() &&
            m_readers.isEditing())
            m_binder->setField(QStringLiteral("ReaderInputCode"),
                               ReaderInputCodeFor(m_readers.value(field).toString()));
    });
    connect(PhotoLoadButton, &QPushButton::clicked, this, [this] { m_pictures->Load(); });
    connect(PhotoPasteButton, &QPushButton::clicked, this, [this] { m_pictures->Paste(); });
    connect(PhotoCaptureButton, &QPushButton::clicked, this, [this] { m_pictures->Capture(); });
    connect(PhotoClearButton, &QPushButton::clicked, this, [this] { m_pictures->Delete(); });
    connect(PhotoPreviewButton, &QPushButton::clicked, this, [this] { m_pictures->Preview(); });
    // The result is dropped here; when the save is refused, the dialog simply stays open.
    connect(SaveButton, &QPushButton::clicked, this, [this] { Save(); });
    connect(ReadIDCardButton, &QToolButton::clicked, this, &TReadersEditForm::FillFromIDCard);
    connect(ReadICCardButton, &QToolButton::clicked, this, &TReadersEditForm::FillFromICCard);
    // F2 and F3 work anywhere in the dialog, the same as the two tool buttons.
    connect(new QShortcut(Qt::Key_F2, this), &QShortcut::activated, this, &TReadersEditForm::FillFromIDCard);
    connect(new QShortcut(Qt::Key_F3, this), &QShortcut::activated, this, &TReadersEditForm::FillFromICCard);
    CardTimer = new QTimer(this);
    CardTimer->setInterval(AutoReadInterval);
    // The timer runs for the dialog's whole life; each tick starts at most one automatic read.
    connect(CardTimer, &QTimer::timeout, this, &TReadersEditForm::CardTimerTick);
    CardTimer->start();
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    // Installed last, once every control and the Save button exist.
    InstallEditorKeys(this, SaveButton);
    ReaderNameEdit->setFocus();
}

TReadersEditForm::~TReadersEditForm() = default;

void TReadersEditForm::fillCategories()
{
    // The lookup shows each category with its rules, keyed by ReaderCateID.
    const QStringList columns = ReaderCatePickerColumns();
    // The model is owned by the combo box and is deleted with it.
    auto* model = new QStandardItemModel(0, int(columns.size()), ReaderCateCombo);
    const QStringList labels {QStringLiteral("读者类别名称"), QStringLiteral("可借书数"), QStringLiteral("可借天数"),
                              QStringLiteral("可续借次数"), QStringLiteral("每次可续借天数")};
    model->setHorizontalHeaderLabels(labels);
    // Queries on the data set's own connection, not the program's default one.
    QSqlQuery query = m_readers.connection().exec(ReaderCateListSql());
    while (query.next()) {
        const QSqlRecord record = query.record();
        QList<QStandardItem*> row;
        // One cell per picker column, each holding the column's value as text.
        for (const QString& column : columns)
            row << new QStandardItem(record.value(column).toString());
        // QComboBox reads item data from column 0 in Qt::UserRole, so this makes the category's
        // key the item data of its row; e.g. category 7 stores 7 here.
        row.first()->setData(record.value(QStringLiteral("ReaderCateID")).toInt(), Qt::UserRole);
        model->appendRow(row);
    }
    auto* view = new QTableView(ReaderCateCombo);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->verticalHeader()->hide();
    view->horizontalHeader()->setStretchLastSection(true);
    ReaderCateCombo->setModel(model);
    ReaderCateCombo->setView(view);
    // The drop-down shows every column whole (TableComboBox), its caption included.
    view->resizeColumnsToContents();
    // No row is chosen until the binder loads the record, so a new reader starts with an empty
    // category rather than the first row.
    ReaderCateCombo->setCurrentIndex(-1);
}

void TReadersEditForm::showCurrentPhoto()
{
    // A record being inserted has no key yet, so it shows the photo for key 0. An edited reader
    // uses its ReaderID, and a null ReaderID also falls back to 0.
    const QVariant key = m_readers.state() == DataSetState::Insert ? QVariant()
                                                                   : m_readers.value(QStringLiteral("ReaderID"));
    m_pictures->ShowPicture(key.isNull() ? 0 : key.toLongLong());
}

bool TReadersEditForm::Save()
{
    // Takes the focus from the field being typed in before the save runs.
    SaveButton->setFocus();
    // run reports a failed save as false. The photo is stored with the key SaveReader hands to the
    // callback, inside the same transaction as the record.
    const bool saved = m_binder->run(
        [this] { SaveReader(m_readers, [this](qint64 key) { m_pictures->Update(key); }); });
    if (!saved)
        return false;
    // Without 保存后新增 the dialog accepts and closes. With it, AppendReader starts the next record,
    // the binder refills the controls, the photo resets to key 0 and the name field takes the
    // focus again.
    if (!AddAfterSaveCheck->isChecked()) {
        accept();
        return true;
    }
    AppendReader(m_readers);
    m_binder->load();
    showCurrentPhoto();
    ReaderNameEdit->setFocus();
    return true;
}

void TReadersEditForm::FillFromIDCard()
{
    fillFromIDCard(false);
}

void TReadersEditForm::FillFromICCard()
{
    fillFromICCard(false);
}

void TReadersEditForm::CardTimerTick()
{
    // No new read starts while one is still outstanding.
    if (m_cardReads->Pending())
        return;
    const TCardReaderSettings settings = m_cardReads->Settings();
    // A device whose last call still hangs is left alone until it returns.
    if (settings.IDAutoRead && waitsForCard(IDCardEdit, true, QString()) && !CardDeviceBusy(TCardDevice::IDCard))
        fillFromIDCard(true);
    else if (settings.ICAutoRead && waitsForCard(CardIDEdit, true, QString()) && !CardDeviceBusy(TCardDevice::ICCard))
        fillFromICCard(true);
}

// Before a read it is asked with an empty text, meaning "is the box empty"; in the callback it is
// asked with the text the box had at the start, meaning "has nobody typed since".
bool TReadersEditForm::waitsForCard(const QLineEdit* box, bool automatic, const QString& startText)
{
    if (box->text() != startText)
        return false; // typed meanwhile: the typing wins
    return !automatic || box->hasFocus();
}

void TReadersEditForm::showCardError(const QString& text)
{
    CardErrorPanel->setText(text);
    CardErrorPanel->setVisible(true);
}

void TReadersEditForm::fillFromIDCard(bool automatic)
{
    if (m_cardReads->Pending())
        return;
    CardErrorPanel->setVisible(false);
    // Captured before the read, so the callback can tell whether the box was edited while the
    // device was working.
    const QString startText = IDCardEdit->text();
    m_cardReads->ReadIDCard([this, automatic, startText](const TIDCardRead& read) {
        // A read is discarded when it returns after the box was typed in, after the box lost the
        // focus (automatic reads only), or after the record left edit mode.
        if (!waitsForCard(IDCardEdit, automatic, startText) || !m_readers.isEditing()) {
            read.Discard();
            return;
        }
        if (read.Ok)
            applyIDCard(read);
        else
            showCardError(IDCardReaderErrorText(read.LastError));
    });
}

void TReadersEditForm::applyIDCard(const TIDCardRead& read)
{
    QApplication::beep(); // the card may be taken off the reader
    const IDCardInfo& card = read.Info;
    m_binder->setField(QStringLiteral("ReaderName"), card.Name);
    // Set directly from the card's name; the name-change handler does this only while the dialog
    // is visible and editing.
    m_binder->setField(QStringLiteral("ReaderInputCode"), ReaderInputCodeFor(card.Name));
    // A male card gives 1, any other gives 0: the values SexCombo holds.
    m_binder->setField(QStringLiteral("Sex"), IDCardIsMale(card.Sex) ? 1 : 0);
    // A damaged birthday leaves the date as it was.
    if (const std::optional<QDate> birth = IDCardBirthDate(card.Birthday))
        m_binder->setField(QStringLiteral("BirthDate"), *birth);
    m_binder->setField(QStringLiteral("IDCard"), card.IDCode);
    m_binder->setField(QStringLiteral("Address"), card.Address);
    // A card without a photo file keeps the current photo. A photo that fails to load puts its
    // message in the error panel, while the fields set above stay filled.
    if (!card.PhotoFile.isEmpty()) {
        try {
            m_pictures->Load(card.PhotoFile);
        } catch (const AppError& error) {
            showCardError(IDCardReaderErrorText(error.message()));
        }
    }
    // The picture manager holds the photo now; the file is not left behind.
    read.Discard();
}

void TReadersEditForm::fillFromICCard(bool automatic)
{
    if (m_cardReads->Pending())
        return;
    CardErrorPanel->setVisible(false);
    const QString startText = CardIDEdit->text();
    m_cardReads->ReadICCard([this, automatic, startText](const TICCardRead& read) {
        // A stale IC read is simply dropped, and unlike an ID card read nothing is discarded.
        if (!waitsForCard(CardIDEdit, automatic, startText) || !m_readers.isEditing())
            return;
        // A successful read changes only CardID.
        if (read.Ok())
            m_binder->setField(QStringLiteral("CardID"), read.CardNo);
        else
            showCardError(ICCardReaderErrorText(read.LastError));
    });
}
