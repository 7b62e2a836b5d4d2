/*
 * Sets up the program's QApplication: the interface font, no native dialogs, and one place where
 * every exception thrown from an event handler ends up as an error message instead of ending the
 * program.
 */
#include "foundation/Application.h"

#include "foundation/Errors.h"
#include "foundation/Messages.h"

#include <QWidget>

TVelmoraApplication::TVelmoraApplication(int& argc, char** argv)
    : QApplication(argc, argv)
{
    ApplyInterfaceFont(*this);
    // Native file dialogs look into the files they list (see foundation/FileDialogs.h); the
    // program's dialogs are TFileDialogs, and no other dialog may be native either.
    setAttribute(Qt::AA_DontUseNativeDialogs);
}

bool TVelmoraApplication::notify(QObject* receiver, QEvent* event)
{
    // Any exception escaping an event handler is caught here, so the event loop keeps running; the
    // event counts as not handled.
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        HandleException(std::current_exception());
        return false;
    }
}

void TVelmoraApplication::HandleException(std::exception_ptr error)
{
    QString message;
    // Rethrowing the stored exception lets the catch clauses sort it by kind; the first clause
    // that matches wins.
    try {
        std::rethrow_exception(error);
    } catch (const SilentAbort&) {
        // SilentAbort carries no message: whoever threw it has already told the user.
        return;
    } catch (const AppError& appError) {
        message = appError.message();
    } catch (const std::exception& other) {
        message = QString::fromLocal8Bit(other.what());
    } catch (...) {
        message = QStringLiteral("发生未知错误。");
    }
    // The active window is brought forward first, so the error box appears over it.
    if (QWidget* window = QApplication::activeWindow())
        window->activateWindow();
    ShowError(message);
}

void ApplyInterfaceFont(QApplication& app)
{
    QFont font = app.font();
    font.setFamilies(
        {QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans")});
    // A smaller system font is raised to 10 points; for example 9 becomes 10, while 12 stays as it
    // is.
    if (font.pointSizeF() < 10)
        font.setPointSizeF(10);
    app.setFont(font);
}
