/*
 * Implements the dialog in which the user ticks the fields that make two records duplicates. The
 * constructor adds one checkable row per field, labelled by Label or by Name when Label is empty.
 * m_fields keeps the same order, so row i always maps to m_fields[i]; CheckedFields and SetChecked
 * rely on that. Execute builds the dialog and lets a chooser from SetDuplicateCheckChooser answer
 * in place of exec when one is set. It writes the ticked names back only when the dialog is
 * confirmed.
 */
#include "catalogue/DuplicateCheckFrm.h"

#include "foundation/DialogButtons.h"

#include <QDialogButtonBox>
#include <QFont>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

DuplicateCheckChooser& duplicateCheckChooser()
{
    // Function-local static; the chooser stays empty until a test sets one.
    static DuplicateCheckChooser instance;
    return instance;
}

} // namespace

void SetDuplicateCheckChooser(DuplicateCheckChooser value)
{
    duplicateCheckChooser() = std::move(value);
}

TDuplicateCheckForm::TDuplicateCheckForm(const QList<TDuplicateField>& fields, const QStringList& checked,
                                         QWidget* parent)
    : QDialog(parent)
    , m_fields(fields)
{
    setWindowTitle(QStringLiteral("重复记录"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    HeadingLabel = new QLabel(QStringLiteral("重复记录判定条件设置"), this);
    QFont heading = HeadingLabel->font();
    heading.setBold(true);
    HeadingLabel->setFont(heading);
    HintLabel = new QLabel(QStringLiteral("如以下选中的数据项都相同，则视为重复，重复记录将会被合并："), this);
    HintLabel->setWordWrap(true);
    FieldList = new QListWidget(this);
    for (const TDuplicateField& field : fields) {
        auto* item = new QListWidgetItem(field.Label.isEmpty() ? field.Name : field.Label, FieldList);
        // Items can be ticked and selected, but their text cannot be edited.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        item->setCheckState(Qt::Unchecked);
    }
    // Applied after every item exists. Names match ignoring case, so "isbn" ticks a field named
    // "ISBN".
    SetChecked(checked);

    QDialogButtonBox* buttons = AddOkCancelButtons(this, OkButton, CancelButton);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(HeadingLabel);
    layout->addWidget(HintLabel);
    layout->addWidget(FieldList, 1);
    layout->addWidget(buttons);
    resize(360, 420);
}

QStringList TDuplicateCheckForm::CheckedFields() const
{
    QStringList names;
    for (int row = 0; row < FieldList->count(); ++row)
        if (FieldList->item(row)->checkState() == Qt::Checked)
            names.append(m_fields.at(row).Name);
    return names;
}

void TDuplicateCheckForm::SetChecked(const QStringList& names)
{
    for (int row = 0; row < FieldList->count(); ++row)
        FieldList->item(row)->setCheckState(names.contains(m_fields.at(row).Name, Qt::CaseInsensitive) ? Qt::Checked
                                                                                                       : Qt::Unchecked);
}

bool TDuplicateCheckForm::Execute(const QList<TDuplicateField>& fields, QStringList& checked, QWidget* parent)
{
    TDuplicateCheckForm form(fields, checked, parent);
    // On cancel, `checked` is left exactly as passed in.
    const bool confirmed = duplicateCheckChooser() ? duplicateCheckChooser()(form) : form.exec() == QDialog::Accepted;
    if (confirmed)
        checked = form.CheckedFields();
    return confirmed;
}
