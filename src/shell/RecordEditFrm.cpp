/*
 * Edits the current record of a DataSet in a form dialog built by the caller. addBoundRow tags
 * each control with its field name and addBelowFields adds extra widgets. finish must then run: it
 * creates the TFieldBinder that copies fields into the controls, and save uses that binder. save
 * runs the SaveRecord hook, or a plain post when none is set, through the binder and remembers the
 * saved key. With "保存后新增" checked it starts the next record via StartNext or append and stays
 * open; otherwise it accepts. reject cancels an open edit.
 */
#include "shell/RecordEditFrm.h"

#include "foundation/DataSet.h"
#include "foundation/FieldBinder.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TRecordEditForm::TRecordEditForm(DataSet& dataSet, const QString& caption, bool addAfterSave, QWidget* parent)
    : QDialog(parent)
    , m_dataSet(dataSet)
    , m_layout(new QVBoxLayout(this))
    , m_form(new QFormLayout)
    , m_save(new QPushButton(QStringLiteral("保存(&S)")))
    , m_cancel(new QPushButton(QStringLiteral("取消(&C)")))
{
    setWindowTitle(caption);
    m_form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    m_form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_layout->addLayout(m_form);
    auto* buttons = new QHBoxLayout;
    if (addAfterSave) {
        m_addAfterSave = new QCheckBox(QStringLiteral("保存后新增(&A)"));
        buttons->addWidget(m_addAfterSave);
    }
    buttons->addStretch(1);
    buttons->addWidget(m_save);
    buttons->addWidget(m_cancel);
    m_layout->addLayout(buttons);
    // Enter belongs to the editor keys, not to a default button.
    m_save->setAutoDefault(false);
    m_cancel->setAutoDefault(false);
    connect(m_save, &QPushButton::clicked, this, [this] { save(); });
    connect(m_cancel, &QPushButton::clicked, this, &TRecordEditForm::reject);
    setMinimumWidth(420);
}

TRecordEditForm::~TRecordEditForm() = default;

void TRecordEditForm::addBoundRow(const QString& label, const QString& field, QWidget* control)
{
    // Marks the control under TFieldBinder::FieldProperty, pairing it with its field.
    control->setProperty(TFieldBinder::FieldProperty, field);
    if (label.isEmpty())
        m_form->addRow(control);
    else
        m_form->addRow(label + QStringLiteral("："), control);
    // The first bound control is the one focused after finish and after each save-and-add.
    if (!m_first)
        m_first = control;
}

void TRecordEditForm::addBelowFields(QWidget* widget)
{
    // Inserts directly below the form, above the buttons. Each call uses the same index, so a
    // later widget lands above an earlier one.
    m_layout->insertWidget(m_layout->indexOf(m_form) + 1, widget);
}

void TRecordEditForm::finish()
{
    m_binder = new TFieldBinder(m_dataSet, this, this);
    m_binder->load();
    InstallEditorKeys(this, m_save);
    if (m_first)
        m_first->setFocus();
}

bool TRecordEditForm::save()
{
    const bool ok = m_binder->run([this] {
        if (SaveRecord)
            SaveRecord(m_dataSet);
        else
            m_dataSet.post();
    });
    // On failure the dialog stays open with the record still in edit.
    if (!ok)
        return false;
    m_savedAny = true;
    const QString key = m_dataSet.keyFieldName();
    // With no key field the saved key is a null QVariant.
    m_savedKey = key.isEmpty() ? QVariant() : m_dataSet.value(key);
    // In save-and-add mode the dialog stays open: a new record starts, the controls reload from it
    // and focus returns to the first field.
    if (m_addAfterSave && m_addAfterSave->isChecked()) {
        if (StartNext)
            StartNext(m_dataSet);
        else
            m_dataSet.append();
        m_binder->load();
        if (m_first)
            m_first->setFocus();
        return true;
    }
    accept();
    return true;
}

void TRecordEditForm::reject()
{
    // Any pending insert or edit is cancelled, so closing the dialog leaves nothing half-edited.
    if (m_dataSet.isEditing())
        m_dataSet.cancel();
    QDialog::reject();
}
