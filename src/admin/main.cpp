#include "admin/AdminCommand.h"

#include <QGuiApplication>

#include <memory>

namespace {

// Label printing lays out text, which needs fonts and so a GUI application; it runs on the
// offscreen platform when the caller has not chosen one (scripts, servers without a display).
std::unique_ptr<QCoreApplication> makeApplication(int& argc, char* argv[])
{
    if (argc > 1 && qstrcmp(argv[1], "print") == 0) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        return std::make_unique<QGuiApplication>(argc, argv);
    }
    return std::make_unique<QCoreApplication>(argc, argv);
}

} // namespace

int main(int argc, char* argv[])
{
    const std::unique_ptr<QCoreApplication> app = makeApplication(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    const int status = runAdmin(app->arguments().mid(1), out, err);
    out.flush();
    err.flush();
    return status;
}
