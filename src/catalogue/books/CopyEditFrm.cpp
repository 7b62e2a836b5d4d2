/*
 * Edits the current copy row of a title's copy grid in a dialog whose controls carry their column
 * names. One TFieldBinder loads the row into the controls and stores them back. Save first stores
 * the controls. If the row is then in edit, it checks the required fields and the barcode's
 * uniqueness before posting to the grid. reject cancels any pending edit.
 */
#include "catalogue/books/CopyEditFrm.h"

#include "catalogue/BarCode.h"
#include "catalogue/BookService.h"
#include "catalogue/DataDict.h"
#include "foundation/DataSet.h"
#include "foundation/FieldBinder.h"
#include "foundation/UtilsDB.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Creates a control and tags it with its column name under TFieldBinder::FieldProperty.
template <class Control>
Control* bound(QWidget* parent, const char* field)
{
    auto* control = new Control(parent);
    control->setProperty(TFieldBinder::FieldProperty, QString::fromLatin1(field));
    return control;
}

} // namespace

TCopyEditForm::TCopyEditForm(DataSet& copies, QWidget* parent)
    : QDialog(parent)
    , m_copies(copies)
{
    setWindowTitle(QStringLiteral("修改复本信息"));
    BarCodeEdit = bound<QLineEdit>(this, "BookBarCode");
    BookCodeEdit = bound<QLineEdit>(this, "BookCode");
    RoomCombo = bound<QComboBox>(this, "BookRoom");
    RoomCombo->setEditable(true);
    RoomCombo->setEnabled(!HasBookRoom());
    PosCombo = bound<QComboBox>(this, "BookPos");
    PosCombo->setEditable(true);
    VolumeEdit = bound<QLineEdit>(this, "VolumeInfo");
    PriceEdit = bound<QLineEdit>(this, "Price");
    StateCombo = bound<QComboBox>(this, "BookState");
    // The state choices depend on the copy's current state, which is read here before the binder
    // loads the row.
    StateCombo->addItems(CopyStatesFor(copies.value(QStringLiteral("BookState")).toString()));
    SaveButton = new QPushButton(QStringLiteral("保存(&S)"), this);
    CancelButton = new QPushButton(QStringLiteral("取消(&C)"), this);
    for (QPushButton* button : {SaveButton, CancelButton})
        button->setAutoDefault(false);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("书刊条码 (自编号) *"), BarCodeEdit);
    form->addRow(QStringLiteral("索书号"), BookCodeEdit);
    form->addRow(QStringLiteral("所在书室"), RoomCombo);
    form->addRow(QStringLiteral("书刊架位"), PosCombo);
    form->addRow(QStringLiteral("卷册期信息"), VolumeEdit);
    form->addRow(QStringLiteral("卷册期价格"), PriceEdit);
    form->addRow(QStringLiteral("状态 *"), StateCombo);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(SaveButton);
    buttons->addWidget(CancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);

    FillDictCombo(RoomCombo);
    FillDictCombo(PosCombo);
    // The other copies' barcodes are collected once, before any edit, and Save checks the new
    // barcode against them.
    m_otherBarCodes = GridBarCodes(copies, true);
    m_binder = new TFieldBinder(copies, this, this);
    m_binder->load();
    BarCodeEdit->setFocus();

    connect(SaveButton, &QPushButton::clicked, this, [this] {
        if (Save())
            accept();
    });
    connect(CancelButton, &QPushButton::clicked, this, &TCopyEditForm::reject);
    InstallEditorKeys(this, SaveButton);
}

bool TCopyEditForm::Save()
{
    // A failed store leaves the dialog open.
    if (!m_binder->store())
        return false;
    if (!m_copies.isEditing())
        return true; // nothing was changed
    return m_binder->run([this] {
        CheckRequired(m_copies.fieldByName(QStringLiteral("BookBarCode")));
        CheckRequired(m_copies.fieldByName(QStringLiteral("BookState")));
        DataField barCode = m_copies.fieldByName(QStringLiteral("BookBarCode"));
        // The barcode is trimmed before the duplicate check, so " 0001" and "0001" compare alike.
        barCode.setValue(barCode.asString().trimmed());
        const qint64 key = m_copies.value(QStringLiteral("CopyID")).toLongLong();
        // A CopyID that is not positive is passed as 0.
        if (!CheckCopyBarCode(barCode.asString(), key > 0 ? key : 0, m_otherBarCodes)) {
            m_binder->focusField(QStringLiteral("BookBarCode"));
            // After focus moves to the barcode field, SilentAbort ends the run without posting.
            throw SilentAbort(QStringLiteral("BookBarCode"));
        }
        m_copies.post();
    });
}

void TCopyEditForm::reject()
{
    // Discards the pending changes, so the grid row goes back to the values it had before the
    // dialog.
    if (m_copies.isEditing())
        m_copies.cancel();
    QDialog::reject();
}
