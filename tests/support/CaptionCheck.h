#pragma once

#include <QStringList>

class QWidget;

// The captions `window` shows cut short, one line each ("<class> '<text>': 80 < 112"):
// its title (narrower than the window manager needs for it), labels that do not wrap,
// buttons, group box titles, combo boxes narrower than their longest item, the columns
// of a combo box's table drop-down while it is open, table headers and tab captions. Only what is visible
// counts; call it with the window shown and laid out.
QStringList ClippedCaptions(QWidget* window);
