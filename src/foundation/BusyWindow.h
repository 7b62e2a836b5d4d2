#pragma once

#include <QPointer>
#include <QWidget>

// For its lifetime: the window disabled under the busy pointer, for a long action run from it.
// Afterwards the window is enabled and brought to the front again.
class TBusyWindow
{
public:
    explicit TBusyWindow(QWidget* window);
    ~TBusyWindow();
    TBusyWindow(const TBusyWindow&) = delete;
    TBusyWindow& operator=(const TBusyWindow&) = delete;

private:
    QPointer<QWidget> m_window;
};
