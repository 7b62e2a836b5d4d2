#pragma once

#include <QString>

class QWidget;

// With VELMORA_SCREENSHOTS set, saves `window` there as <name>.png for a person to look at;
// VELMORA_SCREENSHOT_HOLD (ms) keeps it up for a grab from outside (under Xvfb).
void SaveScreenshot(QWidget* window, const QString& name);
