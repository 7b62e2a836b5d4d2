/*
 * Runs the main window's close sequence through injected hooks. CloseQuery decides whether closing
 * may go on. Close then opens the backup window when the exit counter in the Backup config section
 * reaches its limit, writes the exit log and closes the connection. Every hook except askExit may
 * be empty and is then skipped.
 */
#include "shell/ShutdownService.h"

#include "foundation/Application.h"
#include "foundation/Configs.h"

TShutdownService::TShutdownService(TConfigManager& config, Hooks hooks)
    : m_config(config)
    , m_hooks(std::move(hooks))
{ }

bool TShutdownService::CloseQuery()
{
    try {
        // Without the confirm hook, or with confirmation switched off, the window closes at once.
        if (!m_hooks.isExitConfirm || !m_hooks.isExitConfirm())
            return true;
        const std::optional<TExitChoice> choice = m_hooks.askExit();
        // A cancelled question is the only case that keeps the window open.
        if (!choice)
            return false;
        // Quit just closes; any other choice is passed on as a power request.
        if (*choice != TExitChoice::Quit && m_hooks.requestPower)
            m_hooks.requestPower(*choice);
    } catch (...) {
        // A failure is reported, and the window still closes.
        TVelmoraApplication::HandleException(std::current_exception());
    }
    return true;
}

void TShutdownService::Close()
{
    if (BackupReminderDue(m_config)) {
        if (m_hooks.openBackupWindow)
            m_hooks.openBackupWindow();
        // The counter is reset even when no backup window hook is set.
        ResetBackupReminder(m_config);
    }
    // Each step has its own handler, so a failing exit log still lets the connection close.
    for (const auto& step : {m_hooks.writeExitLog, m_hooks.closeConnection}) {
        try {
            if (step)
                step();
        } catch (...) {
            TVelmoraApplication::HandleException(std::current_exception());
        }
    }
}

bool TShutdownService::BackupReminderDue(TConfigManager& config)
{
    const QString section = QStringLiteral("Backup");
    if (!config.ReadBoolean(section, QStringLiteral("Reminder"), false))
        return false;
    // With ReminderCount 3, the first two exits store RunningTimes 1 and 2. The third gives count
    // 3 and is due, and the stored 2 stays until the reset. A limit of 1 makes every exit due.
    const int count = config.ReadInteger(section, QStringLiteral("RunningTimes"), 0) + 1;
    int limit = config.ReadInteger(section, QStringLiteral("ReminderCount"), 3);
    if (limit <= 0)
        limit = 1;
    else if (limit >= 100)
        limit = 99;
    if (count < limit) {
        config.WriteInteger(section, QStringLiteral("RunningTimes"), count);
        return false;
    }
    return true;
}

void TShutdownService::ResetBackupReminder(TConfigManager& config)
{
    config.WriteInteger(QStringLiteral("Backup"), QStringLiteral("RunningTimes"), 0);
}
