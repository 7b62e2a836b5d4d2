/*
 * Keeps a page's editor controls and the current record of a DataSet in step in both directions.
 * The constructor collects bindings from the controls' field property and reloads them whenever
 * the data set's current row, rows or state change; user edits come back through per-control
 * signal lambdas into edited(), which writes the field at once and records a refused value on the
 * binding instead of raising. store() and run() write all controls before an action and stop at
 * the first refused value. Three flags (loading, writing, reporting) keep reloads, the start of
 * editing and message boxes from re-entering each other. The last part installs an
 * application-wide key filter that turns Enter into a move to the next field and a modified Enter
 * into a press of the save button.
 */
#include "foundation/FieldBinder.h"

#include "foundation/DataSet.h"
#include "foundation/Errors.h"
#include "foundation/Messages.h"
#include "foundation/Schema.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTextEdit>
#include <QTimer>

namespace {

// Turns a field value into the text a control shows: null or invalid gives an empty string, and a
// date-time at exactly 00:00:00 shows only its yyyy-MM-dd date. A double keeps up to 15
// significant digits, so 1234567.0 shows as 1234567 rather than the 1.23457e+06 of the default
// precision.
QString valueText(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return {};
    if (value.typeId() == QMetaType::QDateTime) {
        const QDateTime dt = value.toDateTime();
        return dt.time() == QTime(0, 0) ? dt.date().toString(Qt::ISODate)
                                        : dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    if (value.typeId() == QMetaType::Double)
        return QString::number(value.toDouble(), 'g', 15);
    return value.toString();
}

// Maps empty text to a null QVariant, so clearing a text control writes NULL into the field rather
// than an empty string.
QVariant textValue(const QString& text)
{
    return text.isEmpty() ? QVariant() : QVariant(text);
}

} // namespace

TFieldBinder::TFieldBinder(DataSet& dataSet, QWidget* page, QObject* parent)
    : QObject(parent)
    , m_dataSet(dataSet)
{
    if (page) {
        // All descendants are searched, not only direct children, and the page itself is put first
        // so it can be bound too; bindings are made in this order.
        QList<QWidget*> widgets = page->findChildren<QWidget*>();
        widgets.prepend(page);
        for (QWidget* w : widgets) {
            const QString field = w->property(FieldProperty).toString();
            if (!field.isEmpty())
                bind(w, field);
        }
    }
    // Skipped while edited() is putting the data set into edit mode: that state change would
    // otherwise reload the control the user is typing in with the record's old value before the
    // keystroke is read back.
    const auto reload = [this] {
        if (!m_writing)
            load();
    };
    connect(&m_dataSet, &DataSet::currentChanged, this, reload);
    connect(&m_dataSet, &DataSet::rowsReset, this, reload);
    // On entering Insert, the controls are shown at once and again one event-loop turn later, once
    // defaults are in. The second pass skips the focused control and controls holding refused
    // text, and does nothing if the data set has left Insert by then.
    connect(&m_dataSet, &DataSet::stateChanged, this, [this, reload](DataSetState state) {
        reload();
        // A new record's defaults are assigned right after the state changes.
        if (state == DataSetState::Insert)
            QTimer::singleShot(0, this, [this] {
                if (m_dataSet.state() == DataSetState::Insert)
                    for (Binding& b : m_bindings)
                        if (!b.invalid && b.control && (!b.control->hasFocus()))
                            show(b);
            });
    });
}

TFieldBinder::~TFieldBinder() = default;

void TFieldBinder::bind(QWidget* control, const QString& field)
{
    // Null controls and empty field names are ignored. The property is set even on controls bound
    // by hand, so every bound control carries its field name.
    if (!control || field.isEmpty())
        return;
    control->setProperty(FieldProperty, field);
    Binding binding;
    binding.control = control;
    binding.field = field;
    m_bindings.append(binding);
    connectControl(int(m_bindings.size()) - 1);
    // Text columns have a width the engines enforce; the control says so while typing.
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        // Before the data set is open its fields are not known; the name is the column.
        const int index = m_dataSet.fieldIndex(field);
        // When the field is known and has a column of its own, the width is looked up by that
        // column; otherwise the field name itself is used.
        QString column = field;
        if (index >= 0) {
            const DataFieldDef& def = m_dataSet.fieldDefs()[index];
            column = def.column.isEmpty() ? def.name : def.column;
        }
        // The width comes from the schema of the data set's update table; a non-text column, a
        // width of zero or an unknown table leaves the line edit's length as it was.
        if (const TableDef* table = Schema::instance().table(m_dataSet.updateTable()))
            if (const ColumnDef* def = table->column(column))
                if (def->type == ColumnType::Text && def->width > 0)
                    edit->setMaxLength(def->width);
    }
}

QWidget* TFieldBinder::control(const QString& field) const
{
    // Case-insensitive; the first binding for the field wins, and its control is null if the
    // widget has been destroyed.
    for (const Binding& b : m_bindings)
        if (b.field.compare(field, Qt::CaseInsensitive) == 0)
            return b.control;
    return nullptr;
}

QList<QWidget*> TFieldBinder::controls() const
{
    QList<QWidget*> result;
    // Bindings whose widget has been destroyed are left out.
    for (const Binding& b : m_bindings)
        if (b.control)
            result.append(b.control);
    return result;
}

int TFieldBinder::indexOf(const QWidget* control) const
{
    // The signal lambdas find their binding here by control each time; -1 means no binding holds
    // it and the signal is ignored.
    for (int i = 0; i < m_bindings.size(); ++i)
        if (m_bindings[i].control == control)
            return i;
    return -1;
}

// Routes each supported control's change signal to edited() and, for line edits and editable
// combos, editingFinished to reportInvalid(). Both are ignored while m_loading is set, so filling
// a control never counts as a user edit. Other types, labels among them, get no connections.
void TFieldBinder::connectControl(int index)
{
    QWidget* control = m_bindings[index].control;
    const auto onEdit = [this, control] {
        const int i = indexOf(control);
        if (i >= 0 && !m_loading)
            edited(i);
    };
    const auto onLeave = [this, control] {
        const int i = indexOf(control);
        if (i >= 0 && !m_loading)
            reportInvalid(i);
    };
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        // textEdited fires only for the user's typing, not for setText in show().
        connect(edit, &QLineEdit::textEdited, this, onEdit);
        connect(edit, &QLineEdit::editingFinished, this, onLeave);
    } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
        // Typed text changes an editable combo, a choice from the list the others.
        if (combo->isEditable()) {
            connect(combo, &QComboBox::currentTextChanged, this, onEdit);
            connect(combo->lineEdit(), &QLineEdit::editingFinished, this, onLeave);
        } else {
            connect(combo, &QComboBox::currentIndexChanged, this, onEdit);
        }
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(control)) {
        // Multi-line texts, dates, check boxes and spin boxes have no leave handler, so a refused
        // value in them is reported only by store().
        connect(plain, &QPlainTextEdit::textChanged, this, onEdit);
    } else if (auto* rich = qobject_cast<QTextEdit*>(control)) {
        connect(rich, &QTextEdit::textChanged, this, onEdit);
    } else if (auto* date = qobject_cast<QDateTimeEdit*>(control)) {
        connect(date, &QDateTimeEdit::dateTimeChanged, this, onEdit);
    } else if (auto* check = qobject_cast<QCheckBox*>(control)) {
        connect(check, &QCheckBox::toggled, this, onEdit);
    } else if (auto* spin = qobject_cast<QSpinBox*>(control)) {
        connect(spin, &QSpinBox::valueChanged, this, onEdit);
    } else if (auto* dspin = qobject_cast<QDoubleSpinBox*>(control)) {
        connect(dspin, &QDoubleSpinBox::valueChanged, this, onEdit);
    }
}

// Reads a control back as a field value; a type not listed here, such as a label, yields null.
QVariant TFieldBinder::controlValue(const QWidget* control) const
{
    if (auto* edit = qobject_cast<const QLineEdit*>(control))
        return textValue(edit->text());
    if (auto* combo = qobject_cast<const QComboBox*>(control)) {
        // A list of keys shown by name gives the key of the chosen item.
        const int i = combo->currentIndex();
        // Item data is used only while the shown text still equals the item's text. If item
        // "North" carries key 3 but the user typed "Nor", the typed text is returned instead.
        if (i >= 0 && combo->itemData(i).isValid() && combo->itemText(i) == combo->currentText())
            return combo->itemData(i);
        return textValue(combo->currentText());
    }
    if (auto* plain = qobject_cast<const QPlainTextEdit*>(control))
        return textValue(plain->toPlainText());
    if (auto* rich = qobject_cast<const QTextEdit*>(control))
        return textValue(rich->toPlainText());
    if (auto* date = qobject_cast<const QDateTimeEdit*>(control)) {
        // With a special value text the minimum stands for "no date".
        if (!date->specialValueText().isEmpty() && date->dateTime() == date->minimumDateTime())
            return {};
        return date->dateTime();
    }
    if (auto* check = qobject_cast<const QCheckBox*>(control))
        return check->isChecked() ? 1 : 0;
    if (auto* spin = qobject_cast<const QSpinBox*>(control))
        return spin->value();
    if (auto* dspin = qobject_cast<const QDoubleSpinBox*>(control))
        return dspin->value();
    return {};
}

// Clears any refused state, then puts the field's value (null when the data set is not active)
// into the control. Text is set only when it differs, so an unchanged control keeps its cursor.
void TFieldBinder::show(Binding& binding)
{
    QWidget* control = binding.control;
    if (!control)
        return;
    binding.invalid = false;
    binding.error.clear();
    const QVariant value = m_dataSet.isActive() ? m_dataSet.value(binding.field) : QVariant();
    const QString text = valueText(value);
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        if (edit->text() != text)
            edit->setText(text);
    } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
        // A combo is matched first by item data, then by item text. Without a match, a
        // non-editable combo drops to index -1, while an editable one also receives the text, so
        // values outside the list still show.
        int i = value.isNull() ? -1 : combo->findData(value);
        if (i < 0 && !value.isNull())
            i = combo->findText(text);
        if (i >= 0 && combo->itemData(i).isValid()) {
            combo->setCurrentIndex(i);
        } else if (combo->isEditable()) {
            combo->setCurrentIndex(i);
            combo->setEditText(text);
        } else {
            combo->setCurrentIndex(i);
        }
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(control)) {
        if (plain->toPlainText() != text)
            plain->setPlainText(text);
    } else if (auto* rich = qobject_cast<QTextEdit*>(control)) {
        if (rich->toPlainText() != text)
            rich->setPlainText(text);
    } else if (auto* date = qobject_cast<QDateTimeEdit*>(control)) {
        // A null date shows the minimum when a special value text stands for "no date", and
        // otherwise today's date, although the field itself stays null.
        if (value.isNull() && !date->specialValueText().isEmpty())
            date->setDateTime(date->minimumDateTime());
        else if (value.isNull())
            date->setDate(QDate::currentDate());
        else
            date->setDateTime(value.toDateTime());
    } else if (auto* check = qobject_cast<QCheckBox*>(control)) {
        // Ticked for any nonzero number or true boolean; null leaves it unticked.
        check->setChecked(!value.isNull() && (value.toInt() != 0 || value.toBool()));
    } else if (auto* spin = qobject_cast<QSpinBox*>(control)) {
        spin->setValue(value.toInt());
    } else if (auto* dspin = qobject_cast<QDoubleSpinBox*>(control)) {
        dspin->setValue(value.toDouble());
    } else if (auto* label = qobject_cast<QLabel*>(control)) {
        label->setText(text);
    }
}

void TFieldBinder::load()
{
    // Raised around the pass so the change signals the controls emit while being filled are not
    // taken as user edits.
    m_loading = true;
    for (Binding& b : m_bindings)
        show(b);
    m_loading = false;
}

void TFieldBinder::loadField(const QString& field)
{
    m_loading = true;
    // Every binding of the field is refreshed, since several controls may show one field.
    for (Binding& b : m_bindings)
        if (b.field.compare(field, Qt::CaseInsensitive) == 0)
            show(b);
    m_loading = false;
}

void TFieldBinder::setField(const QString& field, const QVariant& value)
{
    // Errors the field raises reach the caller. Because loadField() sets m_loading, no
    // fieldChanged is emitted for this change.
    m_dataSet.fieldByName(field).setValue(value);
    loadField(field);
}

void TFieldBinder::edited(int index)
{
    Binding& b = m_bindings[index];
    // Only a browsing, non-empty, writable data set is put into edit mode; in any other
    // non-editing state the typed value stays in the control and nothing is written.
    if (!m_dataSet.isEditing()) {
        // The first edit of a shown record starts editing it, as a bound control does.
        if (m_dataSet.state() != DataSetState::Browse || m_dataSet.isEmpty() || m_dataSet.isReadOnly())
            return;
        // Reset on both paths, so a failing edit() does not leave reloads switched off.
        m_writing = true;
        try {
            m_dataSet.edit();
        } catch (...) {
            m_writing = false;
            throw;
        }
        m_writing = false;
    }
    // A refused value marks the binding invalid and keeps its message for reportInvalid(), with no
    // fieldChanged. Exceptions other than AppError reach the caller.
    try {
        m_dataSet.fieldByName(b.field).setValue(controlValue(b.control));
        b.invalid = false;
        b.error.clear();
    } catch (const AppError& e) {
        b.invalid = true;
        b.error = e.message();
        return;
    }
    emit fieldChanged(b.field);
}

bool TFieldBinder::reportInvalid(int index)
{
    Binding& b = m_bindings[index];
    // True means nothing to report. m_reporting stops a leave handler that fires while the box is
    // up from opening a second box.
    if (!b.invalid || m_reporting)
        return true;
    m_reporting = true;
    ShowInfo(b.error);
    m_reporting = false;
    if (b.control)
        b.control->setFocus(Qt::OtherFocusReason);
    return false;
}

bool TFieldBinder::store()
{
    // Nothing to write unless the data set is editing.
    if (!m_dataSet.isEditing())
        return true;
    for (int i = 0; i < m_bindings.size(); ++i) {
        Binding& b = m_bindings[i];
        // Labels, destroyed controls, unknown fields and read-only fields are skipped. The value
        // goes through the data set that owns the found field.
        if (!b.control || qobject_cast<QLabel*>(b.control.data()))
            continue;
        if (!b.invalid) {
            const DataField field = m_dataSet.findField(b.field);
            if (!field.isValid() || field.def().readOnly)
                continue;
            try {
                field.dataSet()->fieldByName(b.field).setValue(controlValue(b.control));
            } catch (const AppError& e) {
                b.invalid = true;
                b.error = e.message();
            }
        }
        // A binding already marked invalid is not rewritten but reported here, and the loop stops
        // at the first report, leaving later controls unwritten.
        if (!reportInvalid(i))
            return false;
    }
    return true;
}

bool TFieldBinder::run(const std::function<void()>& action)
{
    // Nothing runs while a control holds a refused value.
    if (!store())
        return false;
    try {
        action();
        return true;
    } catch (const SilentAbort& abort) {
        focusField(abort.field());
    } catch (const InvalidFieldValue& e) {
        ShowInfo(e.message());
        focusField(e.field());
    } catch (const AppError& e) {
        ShowError(e.message());
    }
    return false;
}

void TFieldBinder::focusField(const QString& field)
{
    if (QWidget* w = control(field))
        w->setFocus(Qt::OtherFocusReason);
}

// ---- editor keys ----

namespace {

// Acts only on Return or Enter presses aimed at a widget of the dialog's window; every other event
// passes through.
class EditorKeys : public QObject
{
public:
    EditorKeys(QDialog* dialog, QAbstractButton* save)
        : QObject(dialog)
        , m_dialog(dialog)
        , m_save(save)
    { }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || widget->window() != m_dialog)
            return false;
        // Only Shift, Ctrl and Alt count, so keypad Enter, which carries the keypad modifier,
        // still moves the focus. A modified Enter is consumed even when save is missing, disabled
        // or hidden.
        const Qt::KeyboardModifiers mods = key->modifiers() &
            (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
        if (mods) {
            if (m_save && m_save->isEnabled() && m_save->isVisible())
                m_save->click();
            return true;
        }
        // A multi-line text may keep Enter; so may its viewport, which receives the key.
        for (QWidget* w = widget; w && w != m_dialog; w = w->parentWidget())
            if (w->property(EditorKeepsEnter).toBool())
                return false;
        // A focused push button keeps Enter so it is pressed.
        if (qobject_cast<QPushButton*>(widget))
            return false;
        focusNext(widget);
        return true;
    }

private:
    void focusNext(QWidget* from)
    {
        // Walks the focus chain once around from the dialog's focus widget and takes the first
        // visible, enabled widget of the dialog that accepts Tab focus; if none qualifies, the
        // focus stays where it was.
        QWidget* start = m_dialog->focusWidget() ? m_dialog->focusWidget() : from;
        for (QWidget* w = start->nextInFocusChain(); w && w != start; w = w->nextInFocusChain()) {
            if (w->window() != m_dialog || !w->isVisible() || !w->isEnabled() || !(w->focusPolicy() & Qt::TabFocus))
                continue;
            // The line edit of a combo box stands for the combo already left.
            if (w->focusProxy() == start || start->focusProxy() == w || w->isAncestorOf(start))
                continue;
            w->setFocus(Qt::TabFocusReason);
            return;
        }
    }

    QDialog* m_dialog;
    // Guarded, so a save button deleted before the dialog reads as null and is not clicked.
    QPointer<QAbstractButton> m_save;
};

} // namespace

void InstallEditorKeys(QDialog* dialog, QAbstractButton* save)
{
    // On the application, so that keys reach the filter before a control handles them
    // (a line edit or a dialog would take Enter for its default button).
    qApp->installEventFilter(new EditorKeys(dialog, save));
}
