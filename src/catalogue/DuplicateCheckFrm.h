#pragma once

#include "catalogue/DuplicateChecker.h"

#include <QDialog>
#include <functional>

class QLabel;
class QListWidget;
class QPushButton;

// "重复记录": which fields, all equal, make two records duplicates. A check list of the
// offered fields by label; OK keeps the ticked ones (possibly none).
class TDuplicateCheckForm : public QDialog
{
    Q_OBJECT

public:
    TDuplicateCheckForm(const QList<TDuplicateField>& fields, const QStringList& checked, QWidget* parent = nullptr);

    // The names of the ticked fields, in the order offered.
    QStringList CheckedFields() const;
    void SetChecked(const QStringList& names);

    // Shows the dialog over `fields` with `checked` ticked; on OK `checked` becomes the
    // ticked names and the result is true.
    static bool Execute(const QList<TDuplicateField>& fields, QStringList& checked, QWidget* parent = nullptr);

    QLabel* HeadingLabel;
    QLabel* HintLabel;
    QListWidget* FieldList;
    QPushButton* OkButton;
    QPushButton* CancelButton;

private:
    QList<TDuplicateField> m_fields;
};

// Tests: the chooser gets the built dialog instead of the user and returns whether it was
// confirmed. An empty function restores the dialog.
using DuplicateCheckChooser = std::function<bool(TDuplicateCheckForm& form)>;
void SetDuplicateCheckChooser(DuplicateCheckChooser chooser);
