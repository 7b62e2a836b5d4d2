/*
 * Implements TBusyWindow: the constructor disables the window and sets the wait cursor, and the
 * destructor undoes both.
 */
#include "foundation/BusyWindow.h"

#include <QApplication>

TBusyWindow::TBusyWindow(QWidget* window)
    : m_window(window)
{
    if (m_window)
        m_window->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

TBusyWindow::~TBusyWindow()
{
    QApplication::restoreOverrideCursor();
    // QPointer becomes null if the window was destroyed meanwhile, and then only the cursor is
    // restored.
    if (m_window) {
        m_window->setEnabled(true);
        m_window->activateWindow();
        m_window->raise();
    }
}
