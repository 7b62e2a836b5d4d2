/*
 * Shows one shared "添加复本条形码" dialog that appends copies to a title's copy grid. Instance creates
 * the dialog on first use and deletes it at application exit. Execute calls prepare to reset the
 * fields and fill defaults, then runs the dialog modally. Save hands the barcode lines and the
 * shared values to AddCopiesToGrid on the DataSet that prepare stored. Editing the start barcode
 * or the count rebuilds the barcode list, and every change to that list recounts its lines.
 */
#include "catalogue/books/CopyCreatorFrm.h"

#include "catalogue/BarCode.h"
#include "catalogue/BookService.h"
#include "catalogue/DataDict.h"
#include "foundation/DataSet.h"
#include "foundation/FieldBinder.h"
#include "foundation/UserInfo.h"
#include "foundation/UtilsDB.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleValidator>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// A guarded pointer that turns null if the dialog is destroyed, so Instance builds a new one on
// its next call.
QPointer<TCopyCreatorForm> instance;

void deleteInstance()
{
    delete instance.data();
}

void fillCombo(QComboBox* combo, const QString& column)
{
    QStringList items;
    LoadDictItems(column, items);
    combo->clear();
    combo->addItems(items);
    // With index -1 and empty edit text nothing is chosen until prepare sets a value.
    combo->setCurrentIndex(-1);
    combo->setEditText(QString());
}

} // namespace

TCopyCreatorForm& TCopyCreatorForm::Instance()
{
    if (instance.isNull()) {
        instance = new TCopyCreatorForm;
        // The delete runs when the application shuts down; it is registered once for each dialog
        // created.
        qAddPostRoutine(deleteInstance);
    }
    return *instance;
}

TCopyCreatorForm::TCopyCreatorForm()
{
    setWindowTitle(QStringLiteral("添加复本条形码"));
    StartEdit = new QLineEdit(this);
    StartEdit->setMaxLength(40);
    StartEdit->setToolTip(QStringLiteral("一书多册且条码连续：\n扫描或输入起始条码和数量，书刊条码将自动生成。\n"
                                         "比如第一个条码为 000001，共 3 册，将自动生成 000001，000002，000003。"));
    CountSpin = new QSpinBox(this);
    CountSpin->setRange(1, 100);
    CountSpin->setValue(1);
    BarCodesEdit = new QPlainTextEdit(this);
    BarCodesEdit->setToolTip(QStringLiteral("一书多册或条码不连续：\n逐个扫描或输入每本书的条码，一行一个。\n"
                                            "书刊条码是指新贴到书上的条码标签，不是 ISBN。"));
    BarCodesEdit->setProperty(EditorKeepsEnter, true);
    // Tab moves focus to the next control instead of inserting a tab character into the barcode
    // list.
    BarCodesEdit->setTabChangesFocus(true);
    CountLabel = new QLabel(QStringLiteral("共 0 册"), this);
    BookCodeEdit = new QLineEdit(this);
    BookCodeEdit->setMaxLength(40);
    RoomCombo = new QComboBox(this);
    RoomCombo->setEditable(true);
    PosCombo = new QComboBox(this);
    PosCombo->setEditable(true);
    VolumeEdit = new QLineEdit(this);
    VolumeEdit->setMaxLength(40);
    PriceEdit = new QLineEdit(this);
    // Accepts prices from 0 to 1e9 with up to 4 decimals. The C locale fixes '.' as the decimal
    // point whatever the system locale, and standard notation refuses exponents.
    auto* validator = new QDoubleValidator(0, 1e9, 4, PriceEdit);
    validator->setNotation(QDoubleValidator::StandardNotation);
    validator->setLocale(QLocale::c());
    PriceEdit->setValidator(validator);
    SaveButton = new QPushButton(QStringLiteral("保存(&S)"), this);
    CancelButton = new QPushButton(QStringLiteral("取消(&C)"), this);
    // With auto-default off, focusing a button does not make it the default button that Enter
    // would press.
    for (QPushButton* button : {SaveButton, CancelButton})
        button->setAutoDefault(false);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("起始条码"), StartEdit);
    form->addRow(QStringLiteral("数量"), CountSpin);
    form->addRow(QString(), new QLabel(QStringLiteral("根据以上信息批量生成递增条码到下方"), this));
    form->addRow(QStringLiteral("书刊条码 *"), BarCodesEdit);
    form->addRow(QString(), CountLabel);
    form->addRow(QStringLiteral("索书号"), BookCodeEdit);
    form->addRow(QStringLiteral("所在书室"), RoomCombo);
    form->addRow(QStringLiteral("书刊架位"), PosCombo);
    form->addRow(QStringLiteral("卷册期信息"), VolumeEdit);
    form->addRow(QStringLiteral("卷册期价格"), PriceEdit);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(SaveButton);
    buttons->addWidget(CancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form, 1);
    layout->addLayout(buttons);
    resize(420, 480);

    connect(StartEdit, &QLineEdit::textChanged, this, &TCopyCreatorForm::generate);
    connect(CountSpin, &QSpinBox::valueChanged, this, &TCopyCreatorForm::generate);
    connect(BarCodesEdit, &QPlainTextEdit::textChanged, this, &TCopyCreatorForm::updateCount);
    connect(SaveButton, &QPushButton::clicked, this, [this] {
        if (Save())
            accept();
    });
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    InstallEditorKeys(this, SaveButton);
}

void TCopyCreatorForm::generate()
{
    // This replaces the whole list, so lines typed or scanned earlier are lost whenever the start
    // or the count changes.
    BarCodesEdit->setPlainText(BarCodeSequence(StartEdit->text(), CountSpin->value()).join(QLatin1Char('\n')));
}

void TCopyCreatorForm::updateCount()
{
    const QString text = BarCodesEdit->toPlainText();
    // An empty edit counts 0; otherwise every newline-separated line counts, so three scanned
    // lines give "共 3 册".
    const int lines = text.isEmpty() ? 0 : int(text.split(QLatin1Char('\n')).size());
    CountLabel->setText(QStringLiteral("共 %1 册").arg(lines));
}

void TCopyCreatorForm::prepare(DataSet& copies, const QString& cateCode)
{
    // Keeps a pointer to the caller's grid for Save to write through, so that DataSet must still
    // exist when Save runs.
    m_copies = &copies;
    {
        // The signal is blocked so that clearing the start does not run generate. The list is
        // cleared directly below, and that recounts it to 0.
        const QSignalBlocker blocker(StartEdit);
        StartEdit->clear();
    }
    BarCodesEdit->clear();
    fillCombo(RoomCombo, QStringLiteral("BookRoom"));
    fillCombo(PosCombo, QStringLiteral("BookPos"));
    VolumeEdit->clear();
    PriceEdit->clear();
    // A title with no copies yet gets a fresh call number for its class. Otherwise the last copy's
    // call number, room and shelf are offered as defaults.
    if (copies.isEmpty()) {
        BookCodeEdit->setText(NextBookCode(cateCode));
    } else {
        const int last = copies.recordCount() - 1;
        BookCodeEdit->setText(copies.value(last, copies.fieldIndex(QStringLiteral("BookCode"))).toString());
        RoomCombo->setEditText(copies.value(last, copies.fieldIndex(QStringLiteral("BookRoom"))).toString());
        PosCombo->setEditText(copies.value(last, copies.fieldIndex(QStringLiteral("BookPos"))).toString());
    }
    // With a fixed book room, the room cannot be changed and is set to the current user's room,
    // overriding any default taken from the grid.
    RoomCombo->setEnabled(!HasBookRoom());
    if (HasBookRoom())
        RoomCombo->setEditText(CurrentUser.BookRoom);
    StartEdit->setFocus();
}

bool TCopyCreatorForm::Execute(DataSet& copies, const QString& cateCode, QWidget* owner)
{
    prepare(copies, cateCode);
    // Over its owner while shown, so that closing gives the owner its focus back; then on
    // its own again, as it outlives every editor.
    const Qt::WindowFlags flags = windowFlags();
    // setParent gets the saved flags because reparenting without them would reset the window flags
    // and embed the dialog as a plain child widget.
    if (owner)
        setParent(owner, flags);
    const int result = exec();
    if (owner)
        setParent(nullptr, flags);
    return result == QDialog::Accepted;
}

bool TCopyCreatorForm::Save()
{
    // Without a grid from prepare, nothing can be added.
    if (!m_copies)
        return false;
    const TCopyTemplate values {BookCodeEdit->text().trimmed(), RoomCombo->currentText().trimmed(),
                                PosCombo->currentText().trimmed(), VolumeEdit->text().trimmed(), PriceEdit->text()};
    // Every line of the edit is passed on, and AddCopiesToGrid's result decides whether the dialog
    // closes.
    return AddCopiesToGrid(*m_copies, BarCodesEdit->toPlainText().split(QLatin1Char('\n')), values);
}
