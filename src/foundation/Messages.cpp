/*
 * Builds the message boxes and the two small input dialogs, and sends every message, question and
 * input request through one MessagePresenter. The free functions all call CurrentMessagePresenter,
 * which returns the installed presenter if one is set and otherwise a widget presenter built on
 * first use. That presenter shows modal Qt boxes and the TInputTextForm and TPickDateForm dialogs,
 * parented to the active window. ShowInfo, ShowWarning and ShowError go through showAndMaybeAbort,
 * which can end the caller's action by throwing SilentAbort once the box is closed.
 */
#include "foundation/Messages.h"

#include "foundation/Errors.h"
#include "foundation/MessageDialogs.h"
#include "foundation/UtilsApp.h"

#include <QApplication>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {

const QString OkCaption = QStringLiteral("确定(&O)");
const QString CancelCaption = QStringLiteral("取消(&C)");

// Sizes of the dialogs are given at 96 dpi and follow the screen's resolution.
int scaled(const QWidget* widget, int pixels)
{
    // Example: at 144 dpi, 320 pixels become 480; a dpi of zero or less leaves the size unscaled.
    const qreal dpi = widget->logicalDpiX();
    return dpi > 0 ? qRound(pixels * dpi / 96.0) : pixels;
}

QHBoxLayout* buttonRow(QPushButton* ok, QPushButton* cancel)
{
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(ok);
    row->addWidget(cancel);
    return row;
}

} // namespace

TInputTextForm::TInputTextForm(const QString& caption, const QString& prompt, const QString& value, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(caption.isEmpty() ? QStringLiteral("输入") : caption);
    PromptLabel = new QLabel(prompt.isEmpty() ? QStringLiteral("请输入内容：") : prompt, this);
    PromptLabel->setWordWrap(true);
    ValueEdit = new QLineEdit(value, this);
    // Selecting the whole starting value makes typing replace it rather than add to it.
    ValueEdit->selectAll();
    OkButton = new QPushButton(OkCaption, this);
    OkButton->setDefault(true);
    CancelButton = new QPushButton(CancelCaption, this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PromptLabel);
    layout->addWidget(ValueEdit);
    layout->addLayout(buttonRow(OkButton, CancelButton));
    setMinimumWidth(scaled(this, 320));
    ApplySystemFont(this);
    connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

QString TInputTextForm::text() const
{
    return ValueEdit->text();
}

TPickDateForm::TPickDateForm(const QString& prompt, const QDate& date, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("选择日期"));
    PromptLabel = new QLabel(prompt, this);
    PromptLabel->setWordWrap(true);
    // An invalid date, such as a default-constructed QDate, opens the picker at today.
    DateEdit = new QDateEdit(date.isValid() ? date : QDate::currentDate(), this);
    DateEdit->setCalendarPopup(true);
    DateEdit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    OkButton = new QPushButton(OkCaption, this);
    OkButton->setDefault(true);
    CancelButton = new QPushButton(CancelCaption, this);
    // The font is applied before the buttons are measured, so their size hints reflect the
    // captions in that font.
    ApplySystemFont(this);
    // 75 x 25 at 96 dpi, wider when the captions need it.
    const int buttonWidth = qMax(scaled(this, 75),
                                 qMax(OkButton->sizeHint().width(), CancelButton->sizeHint().width()));
    const QSize buttonSize(buttonWidth, scaled(this, 25));
    OkButton->setFixedSize(buttonSize);
    CancelButton->setFixedSize(buttonSize);

    auto* layout = new QVBoxLayout(this);
    const int margin = scaled(this, 15);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->addWidget(PromptLabel);
    layout->addWidget(DateEdit);
    layout->addStretch();
    layout->addLayout(buttonRow(OkButton, CancelButton));
    ApplySystemFont(this);
    // The dialog cannot be resized, so the layout must fit 313 by 200 pixels at 96 dpi, scaled
    // like the rest.
    setFixedSize(scaled(this, 313), scaled(this, 200));
    connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

QDate TPickDateForm::date() const
{
    return DateEdit->date();
}

namespace {

// A message box sizes itself for its text: a short one left the window manager room for
// "图书…统" of the caption. The box is made wide enough for the whole caption.
void keepCaptionWhole(QMessageBox& box)
{
    // The spacer goes in a new bottom row spanning every column of the box's grid, and its width,
    // capped at 800, becomes the box's minimum width. A box whose layout is not a grid is left
    // unchanged.
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid)
        return;
    const int width = qMin(CaptionWidth(box.windowTitle()), 800);
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                  grid->columnCount());
}

class WidgetPresenter final : public MessagePresenter
{
public:
    void show(MessageKind kind, const QString& caption, const QString& text) override
    {
        // With no active window the box has no parent.
        QMessageBox box(iconOf(kind), caption, text, QMessageBox::Ok, QApplication::activeWindow());
        box.button(QMessageBox::Ok)->setText(QStringLiteral("确定"));
        keepCaptionWhole(box);
        box.exec();
    }

    bool confirm(const QString& caption, const QString& text, DefaultAnswer byDefault) override
    {
        QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Ok | QMessageBox::Cancel,
                        QApplication::activeWindow());
        box.button(QMessageBox::Ok)->setText(QStringLiteral("确定"));
        box.button(QMessageBox::Cancel)->setText(QStringLiteral("取消"));
        box.setDefaultButton(byDefault == DefaultAnswer::Cancel ? QMessageBox::Cancel : QMessageBox::Ok);
        // Escape and closing the window count as Cancel, so only OK returns true.
        box.setEscapeButton(QMessageBox::Cancel);
        keepCaptionWhole(box);
        return box.exec() == QMessageBox::Ok;
    }

    bool inputText(const QString& caption, const QString& prompt, QString& value) override
    {
        // On Cancel, value keeps what the caller passed; only an accepted dialog overwrites it.
        TInputTextForm dialog(caption, prompt, value, QApplication::activeWindow());
        if (dialog.exec() != QDialog::Accepted)
            return false;
        value = dialog.text();
        return true;
    }

    bool pickDate(const QString& prompt, QDate& date) override
    {
        TPickDateForm dialog(prompt, date, QApplication::activeWindow());
        if (dialog.exec() != QDialog::Accepted)
            return false;
        date = dialog.date();
        return true;
    }

private:
    static QMessageBox::Icon iconOf(MessageKind kind)
    {
        switch (kind) {
        case MessageKind::Info:
            return QMessageBox::Information;
        case MessageKind::Warning:
            return QMessageBox::Warning;
        case MessageKind::Error:
            return QMessageBox::Critical;
        case MessageKind::Question:
            return QMessageBox::Question;
        }
        // Reached only for a value outside the listed kinds.
        return QMessageBox::NoIcon;
    }
};

// Not owned: a presenter must be uninstalled with nullptr before it is destroyed, or later calls
// use a dangling pointer.
MessagePresenter* installedPresenter = nullptr;

void showAndMaybeAbort(MessageKind kind, const QString& text, bool abort)
{
    CurrentMessagePresenter().show(kind, ApplicationTitle(), text);
    // Thrown only after the box has closed, so the user reads the text before the action unwinds.
    if (abort)
        throw SilentAbort();
}

} // namespace

void SetMessagePresenter(MessagePresenter* presenter)
{
    installedPresenter = presenter;
}

MessagePresenter& CurrentMessagePresenter()
{
    // Built on the first call and used whenever no presenter is installed; installing or clearing
    // one takes effect on the next call.
    static WidgetPresenter widgets;
    return installedPresenter ? *installedPresenter : widgets;
}

QString ApplicationTitle()
{
    return QCoreApplication::applicationName();
}

void ShowInfo(const QString& text, bool abort)
{
    showAndMaybeAbort(MessageKind::Info, text, abort);
}

void ShowWarning(const QString& text, bool abort)
{
    showAndMaybeAbort(MessageKind::Warning, text, abort);
}

void ShowError(const QString& text, bool abort)
{
    showAndMaybeAbort(MessageKind::Error, text, abort);
}

bool Confirm(const QString& text, DefaultAnswer byDefault)
{
    return Confirm(ApplicationTitle(), text, byDefault);
}

bool Confirm(const QString& caption, const QString& text, DefaultAnswer byDefault)
{
    return CurrentMessagePresenter().confirm(caption, text, byDefault);
}

bool InputText(const QString& caption, const QString& prompt, QString& value)
{
    return CurrentMessagePresenter().inputText(caption, prompt, value);
}

bool PickDate(const QString& prompt, QDate& date)
{
    return CurrentMessagePresenter().pickDate(prompt, date);
}
