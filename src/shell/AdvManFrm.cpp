/*
 * Builds the "高级管理工具" dialog from ClearingGroups(): each group becomes a box with an optional note
 * and one button per action, next to that action's explanation. A click looks the action up again
 * by its caption, asks for confirmation, and runs its deletion plans on the shared connection. Any
 * exception reaches the application-wide handler. ClearButton finds a button by its exact text.
 */
#include "shell/AdvManFrm.h"

#include "foundation/Application.h"
#include "foundation/DataModule.h"
#include "foundation/Messages.h"
#include "foundation/Pictures.h"
#include "foundation/UtilsApp.h"
#include "shell/DataClearing.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

TAdvManForm::TAdvManForm(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("高级管理工具"));
    auto* layout = new QVBoxLayout(this);
    auto* pages = new QTabWidget;
    auto* page = new QWidget;
    auto* pageLayout = new QVBoxLayout(page);
    auto* note = new QLabel(QStringLiteral("此页面的功能将会根据您的选择删除相应的数据，用于清空示例数据或系统初始化；"
                                           "使用前建议备份数据库。"));
    note->setWordWrap(true);
    QPalette warning = note->palette();
    warning.setColor(QPalette::WindowText, QColor(0xb0, 0x3a, 0x2e));
    note->setPalette(warning);
    pageLayout->addWidget(note);

    for (const TClearGroup& group : ClearingGroups()) {
        auto* box = new QGroupBox(group.Caption);
        auto* grid = new QGridLayout(box);
        grid->setColumnStretch(1, 1);
        int row = 0;
        if (!group.Note.isEmpty()) {
            auto* groupNote = new QLabel(group.Note);
            groupNote->setWordWrap(true);
            // The note spans both columns, and the action rows start below it.
            grid->addWidget(groupNote, row++, 0, 1, 2);
        }
        for (const TClearAction& action : group.Actions) {
            auto* button = new QPushButton(action.Caption);
            button->setMinimumWidth(150);
            // Enter never presses a deleting button, not even the one with the focus.
            button->setAutoDefault(false);
            // The caption is copied so the lambda keeps its own value after the loop's reference
            // moves on; RunClearAction looks the action up by this text.
            const QString caption = action.Caption;
            connect(button, &QPushButton::clicked, this, [this, caption] {
                try {
                    RunClearAction(caption);
                } catch (...) {
                    TVelmoraApplication::HandleException(std::current_exception());
                }
            });
            grid->addWidget(button, row, 0);
            auto* explanation = new QLabel(action.Explanation);
            explanation->setWordWrap(true);
            grid->addWidget(explanation, row, 1);
            ++row;
        }
        pageLayout->addWidget(box);
    }
    pageLayout->addStretch(1);
    pages->addTab(page, QStringLiteral("数据删除工具"));
    layout->addWidget(pages);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    CloseButton = new QPushButton(QStringLiteral("关闭(&C)"));
    CloseButton->setDefault(true);
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(CloseButton);
    layout->addLayout(buttons);
    ApplySystemFont(this);
    setMinimumWidth(620);
    // The window opens with the focus on "关闭", the only button Enter presses.
    CloseButton->setFocus();
}

void TAdvManForm::RunClearAction(const QString& caption)
{
    const TClearAction& action = FindClearAction(caption);
    // Cancel is the default answer, so pressing Enter on the question deletes nothing.
    if (!Confirm(ClearConfirmText, DefaultAnswer::Cancel))
        return;
    {
        // The busy cursor lives only in this block, so it is gone before the completion message
        // appears; if the deletion throws, no message is shown.
        BusyCursor busy;
        RunDeletionPlans(SharedConnection(), action.Plans);
    }
    ShowInfo(ClearDoneText);
}

QPushButton* TAdvManForm::ClearButton(const QString& caption) const
{
    // All child buttons are searched, the close button included, and the first one whose text
    // matches exactly wins; null means no match.
    for (QPushButton* button : findChildren<QPushButton*>())
        if (button->text() == caption)
            return button;
    return nullptr;
}
