#pragma once

#include <QDialog>
#include <functional>

class DataSet;
class QCheckBox;
class QFormLayout;
class QPushButton;
class QVBoxLayout;
class TFieldBinder;

// A small record editor: labelled fields bound to a data set, "保存(&S)" and "取消(&C)",
// optionally "保存后新增(&A)". Saving runs the editor's save (a post by default); with the
// box ticked a new record is started and the focus goes to the first field, otherwise the
// editor closes as accepted. Closing without saving discards the record being edited.
class TRecordEditForm : public QDialog
{
    Q_OBJECT

public:
    TRecordEditForm(DataSet& dataSet, const QString& caption, bool addAfterSave, QWidget* parent = nullptr);
    ~TRecordEditForm() override;

    // Adds a labelled control bound to `field` (an empty label leaves the row without one);
    // the first one gets the focus.
    template <class Control>
    Control* addField(const QString& label, const QString& field, Control* control)
    {
        addBoundRow(label, field, control);
        return control;
    }
    // Adds a widget below the fields, above the buttons (a hint).
    void addBelowFields(QWidget* widget);
    // Binds the controls and installs the editor keys; call after the fields are added.
    void finish();

    DataSet& dataSet() const { return m_dataSet; }
    TFieldBinder* binder() const { return m_binder; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* cancelButton() const { return m_cancel; }
    QCheckBox* addAfterSaveBox() const { return m_addAfterSave; }
    // Saved at least once while open.
    bool savedAny() const { return m_savedAny; }
    // The key of the record saved last.
    QVariant savedKey() const { return m_savedKey; }

    // Replaces the post (the dictionary's rename cascade).
    std::function<void(DataSet&)> SaveRecord;
    // Starts the next record after a save with "保存后新增(&A)".
    std::function<void(DataSet&)> StartNext;

    // The save button's work; false when the save was stopped (the editor stays open).
    bool save();

public slots:
    void reject() override;

private:
    void addBoundRow(const QString& label, const QString& field, QWidget* control);

    DataSet& m_dataSet;
    QVBoxLayout* m_layout;
    QFormLayout* m_form;
    TFieldBinder* m_binder = nullptr;
    QPushButton* m_save;
    QPushButton* m_cancel;
    QCheckBox* m_addAfterSave = nullptr;
    QWidget* m_first = nullptr;
    bool m_savedAny = false;
    QVariant m_savedKey;
};
