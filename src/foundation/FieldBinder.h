#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <functional>

class DataSet;
class QAbstractButton;
class QDialog;
class QWidget;

// Binds the editor controls of a page to the fields of a data set. A control is bound by
// its dynamic property "dataField" (the field name). Supported: QLineEdit, QComboBox
// (its text; with item data, the data of the chosen item), QPlainTextEdit, QTextEdit
// (plain text), QDateEdit/QDateTimeEdit, QCheckBox (1/0), QSpinBox, QDoubleSpinBox and
// QLabel (shown only).
//
// load() shows the data set's current record (the edit buffer while editing). A user's
// edit is written into its field at once, so editors can react while the user types;
// a browsing data set goes into edit mode on the first edit. A value the field refuses
// (text in a number field) is kept in the control and reported when the user leaves it,
// or when the editor saves through run(): one box, and the focus goes back to it.
// An empty control writes NULL.
class TFieldBinder : public QObject
{
    Q_OBJECT

public:
    // Binds every control under `page` that has a "dataField" property naming a field
    // of `dataSet` (checked when the data set is open, otherwise at the first load).
    TFieldBinder(DataSet& dataSet, QWidget* page, QObject* parent = nullptr);
    ~TFieldBinder() override;

    static inline const char* FieldProperty = "dataField";

    DataSet& dataSet() const { return m_dataSet; }
    // Binds one more control (also one without the property).
    void bind(QWidget* control, const QString& field);
    QWidget* control(const QString& field) const;
    QList<QWidget*> controls() const;

    // Shows the current record in every control (empty controls when there is none).
    void load();
    // Shows the current value of one field in its control.
    void loadField(const QString& field);
    // Sets a field of the record being edited and shows it; the change of an editor's
    // own logic (an input code following a name), not the user's.
    void setField(const QString& field, const QVariant& value);

    // Writes every control into its field; on a refused value shows the message, puts the
    // focus on the control and returns false.
    bool store();
    // store(), then `action` (a post, a save with its own transaction). A record rule's
    // SilentAbort puts the focus on the field it names; any other error of the program is
    // shown in an error box. True when the action ran through.
    bool run(const std::function<void()>& action);
    // Focuses the control of `field`, if one is bound.
    void focusField(const QString& field);
    bool isLoading() const { return m_loading; }

signals:
    // The user changed `field` and the value is now in the data set.
    void fieldChanged(const QString& field);

private:
    struct Binding
    {
        QPointer<QWidget> control;
        QString field;
        bool invalid = false; // the control holds text the field refused
        QString error;
    };

    void connectControl(int index);
    void edited(int index);
    bool reportInvalid(int index);
    void show(Binding& binding);
    QVariant controlValue(const QWidget* control) const;
    int indexOf(const QWidget* control) const;

    DataSet& m_dataSet;
    QList<Binding> m_bindings;
    bool m_loading = false;
    bool m_writing = false;
    bool m_reporting = false;
};

// The editors' keys on `dialog`: Enter moves the focus to the next field in tab order,
// Enter with Shift, Ctrl or Alt presses `save`, Escape cancels (the dialog's reject).
// A control whose property "keepsEnter" is true (a multi-line text) takes a plain Enter
// as a line break; a focused push button is pressed by Enter as usual.
void InstallEditorKeys(QDialog* dialog, QAbstractButton* save);
inline const char* EditorKeepsEnter = "keepsEnter";
