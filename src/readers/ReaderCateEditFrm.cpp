#include "readers/ReaderCateEditFrm.h"

#include "foundation/DataSet.h"
#include "foundation/FieldBinder.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

QSpinBox* ruleEdit(const char* field)
{
    auto* spin = new QSpinBox;
    spin->setRange(0, 32767);  // the rules are small integers
    spin->setProperty(TFieldBinder::FieldProperty, QString::fromLatin1(field));
    return spin;
}

} // namespace

TReaderCateEditForm::TReaderCateEditForm(DataSet& cates, QWidget* parent) : QDialog(parent), m_cates(cates)
{
    setObjectName(QStringLiteral("ReaderCateEditForm"));
    setWindowTitle(QStringLiteral("读者类别修改"));
    NameEdit = new QLineEdit;
    NameEdit->setProperty(TFieldBinder::FieldProperty, QStringLiteral("ReaderCateName"));
    LimitBooksCountEdit = ruleEdit("LimitBooksCount");
    LimitDaysEdit = ruleEdit("LimitDays");
    ReLoanTimesEdit = ruleEdit("ReLoanTimes");
    ReLoanDaysEdit = ruleEdit("ReLoanDays");
    SaveButton = new QPushButton(QStringLiteral("保存(&S)"));
    CancelButton = new QPushButton(QStringLiteral("取消(&C)"));
    SaveButton->setAutoDefault(false);
    CancelButton->setAutoDefault(false);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("读者类别名称"), NameEdit);
    form->addRow(QStringLiteral("可借书数"), LimitBooksCountEdit);
    form->addRow(QStringLiteral("可借天数"), LimitDaysEdit);
    form->addRow(QStringLiteral("可续借次数"), ReLoanTimesEdit);
    form->addRow(QStringLiteral("每次可续借天数"), ReLoanDaysEdit);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(SaveButton);
    buttons->addWidget(CancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);

    m_binder = new TFieldBinder(cates, this, this);
    m_binder->load();
    connect(SaveButton, &QPushButton::clicked, this, [this] {
        if (Save())
            accept();
    });
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    InstallEditorKeys(this, SaveButton);
}

bool TReaderCateEditForm::Save()
{
    SaveButton->setFocus();
    return m_binder->run([this] { m_cates.post(); });
}
