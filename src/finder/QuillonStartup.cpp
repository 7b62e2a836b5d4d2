/*
 * Starts the kiosk program: it shows a picture-only splash, connects the shared data module for
 * kiosk use, then runs the search window until the event loop ends. The global DM1 points at the
 * local data module only while that module is alive.
 */
#include "finder/QuillonStartup.h"

#include "finder/FinderService.h"
#include "finder/QuillonFrm.h"
#include "foundation/Application.h"
#include "foundation/DataModule.h"
#include "foundation/SplashFrm.h"

#include <memory>

int RunQuillon(TVelmoraApplication& app, TConfigManager& config)
{
    auto splash = std::make_unique<TSplashForm>(TSplashForm::Style::PictureOnly);
    splash->show();
    splash->repaint();
    // Runs pending paint events without user input, so the splash is drawn before the slow
    // connection starts.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    QApplication::setApplicationName(QString());

    TDM1 dataModule;
    DM1 = &dataModule;
    if (!dataModule.ConnDB(config, SchemaUse::Kiosk)) {
        // The module is local and is destroyed on return, so the global must not keep pointing at
        // it.
        DM1 = nullptr;
        return 1;
    }

    int status = 0;
    {
        TFinderService service;
        TQuillonForm form(&service);
        form.show();
        // The splash closes only once the form is shown, so the screen is never left empty.
        splash.reset();
        status = app.exec();
    }
    DM1 = nullptr;
    return status;
}
