// The reader and user windows over any library database, for looking at them by eye:
//   readers_sample "<connection string>" readers|readeredit|cates|cateedit|users|useredit|rights|log [reader key] [room]
#include "foundation/Application.h"
#include "foundation/DataModule.h"
#include "foundation/DataSet.h"
#include "foundation/Database.h"
#include "foundation/UserInfo.h"
#include "readers/ReaderCateEditFrm.h"
#include "readers/ReaderCateFrm.h"
#include "readers/Readers.h"
#include "readers/ReadersEditFrm.h"
#include "readers/ReadersFrm.h"
#include "session/UserAdmin.h"
#include "shell/UserEditFrm.h"
#include "shell/UserFrm.h"
#include "shell/UserLogFrm.h"
#include "shell/UserRightsFrm.h"

#include <QTimer>

int main(int argc, char* argv[])
{
    TVelmoraApplication app(argc, argv);
    // Without a connection string and a window name, it exits with 2 before touching any database.
    if (argc < 3)
        return 2;
    TDM1 dataModule;
    dataModule.UseConnection(Database::open(QString::fromLocal8Bit(argv[1])));
    // The forms use the global data module, so it is set before any window is built and cleared
    // after they are gone.
    DM1 = &dataModule;
    const QString what = QString::fromLocal8Bit(argv[2]);
    // The optional third argument is a reader key for readeredit and is passed as an int to the
    // rights window; it defaults to 0.
    const qint64 key = argc > 3 ? QByteArray(argv[3]).toLongLong() : 0;
    CurrentUser.UserID = 1;
    CurrentUser.UserCode = QStringLiteral("Admin");
    CurrentUser.UserName = QStringLiteral("管理员");
    // The fourth argument, when given, becomes the user's book room; otherwise it is empty.
    CurrentUser.BookRoom = argc > 4 ? QString::fromLocal8Bit(argv[4]) : QString();

    std::unique_ptr<QDialog> window;
    if (what == QLatin1String("readers")) {
        window = std::make_unique<TReadersForm>();
    } else if (what == QLatin1String("readeredit")) {
        // A positive key opens that reader for editing; zero or no key edits a new record instead.
        if (key > 0)
            EditReader(dataModule.ReadersQuery, key);
        else
            AppendReader(dataModule.ReadersQuery);
        window = std::make_unique<TReadersEditForm>(dataModule.ReadersQuery);
    } else if (what == QLatin1String("cates")) {
        window = std::make_unique<TReaderCateForm>();
    } else if (what == QLatin1String("cateedit")) {
        // The category editor needs its list open and in edit before the form is built on it.
        dataModule.ReaderCateQuery.setSQL(ReaderCateListSql());
        dataModule.ReaderCateQuery.open();
        dataModule.ReaderCateQuery.edit();
        window = std::make_unique<TReaderCateEditForm>(dataModule.ReaderCateQuery);
    } else if (what == QLatin1String("users")) {
        window = std::make_unique<TUserForm>();
    } else if (what == QLatin1String("useredit")) {
        // The user editor works on the last user in the list.
        OpenUserList(dataModule.UserQuery);
        dataModule.UserQuery.last();
        dataModule.UserQuery.edit();
        window = std::make_unique<TUserEditForm>(dataModule.UserQuery);
    } else if (what == QLatin1String("rights")) {
        window = std::make_unique<TUserRightsForm>(int(key), QStringLiteral("lib1"), QStringLiteral("馆员一"));
    } else {
        // Any other window name, including log, opens the user log.
        window = std::make_unique<TUserLogForm>();
    }
    // Every name ending in edit gets an editor window, and those are sized to their contents.
    if (what.endsWith(QLatin1String("edit")))
        window->adjustSize();
    window->show();
    const QString shot = qEnvironmentVariable("SAMPLE_SHOT");
    // After 2.5 seconds the window is saved as an image to SAMPLE_SHOT, if that is set. With the
    // window as context, the timer is dropped if the window is destroyed first.
    QTimer::singleShot(2500, window.get(), [&window, shot] {
        if (!shot.isEmpty())
            window->grab().save(shot);
    });
    const int result = app.exec();
    // The window goes before its data sets are discarded and closed, so no form still uses a
    // closed set.
    window.reset();
    for (DataSet* set : dataModule.dataSets())
        set->discardAndClose();
    DM1 = nullptr;
    return result;
}
