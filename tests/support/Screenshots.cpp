/*
 * Saves a window to an image file and optionally waits, both controlled by environment variables,
 * so that unset variables change nothing.
 */
#include "Screenshots.h"

#include <QDir>
#include <QPixmap>
#include <QTest>
#include <QWidget>

void SaveScreenshot(QWidget* window, const QString& name)
{
    const QString folder = qEnvironmentVariable("VELMORA_SCREENSHOTS");
    if (!folder.isEmpty())
        window->grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
    if (const int hold = qEnvironmentVariableIntValue("VELMORA_SCREENSHOT_HOLD"))
        QTest::qWait(hold);
}
