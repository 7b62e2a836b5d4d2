/*
 * Builds the category editor over the dataset the list form put into insert or edit mode. A line
 * edit holds the name and four spin boxes hold the borrowing rules, each bound to its field
 * through addField. The save and cancel buttons come from TRecordEditForm.
 */
#include "readers/ReaderCateEditFrm.h"

#include <QLineEdit>
#include <QSpinBox>

namespace {

QSpinBox* ruleEdit()
{
    auto* spin = new QSpinBox;
    spin->setRange(0, 32767); // the rules are small integers
    return spin;
}

} // namespace

TReaderCateEditForm::TReaderCateEditForm(DataSet& cates, QWidget* parent)
    : TRecordEditForm(cates, QStringLiteral("读者类别修改"), false, parent)
{
    setObjectName(QStringLiteral("ReaderCateEditForm"));
    NameEdit = addField(QStringLiteral("读者类别名称"), QStringLiteral("ReaderCateName"), new QLineEdit);
    LimitBooksCountEdit = addField(QStringLiteral("可借书数"), QStringLiteral("LimitBooksCount"), ruleEdit());
    LimitDaysEdit = addField(QStringLiteral("可借天数"), QStringLiteral("LimitDays"), ruleEdit());
    ReLoanTimesEdit = addField(QStringLiteral("可续借次数"), QStringLiteral("ReLoanTimes"), ruleEdit());
    ReLoanDaysEdit = addField(QStringLiteral("每次可续借天数"), QStringLiteral("ReLoanDays"), ruleEdit());
    SaveButton = saveButton();
    CancelButton = cancelButton();
    finish();
}
