// Reader photos: reading a picture file as the editors take it (decode, upright, at most
// 600 pixels wide), its stored size as PNG beside the same picture as a 24-bit BMP, and on a
// library database the save of photos with their readers and the lookup the desk makes for
// the reader on screen.
//
//   bench_pictures [--connection "<connection string>"] [--readers 200] <picture file> ...
//
// With a connection the photos go to readers that have none and are deleted again at the
// end; run it on a copy of a library all the same.

#include "../support/BenchSupport.h"
#include "foundation/DataModule.h"
#include "foundation/Database.h"
#include "foundation/Errors.h"
#include "foundation/UtilsDB.h"
#include "pictures/PicTools.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QTextStream>
#include <algorithm>

namespace {

double msSince(const QElapsedTimer& timer)
{
    return timer.nsecsElapsed() / 1e6;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values[values.size() / 2];
}

qint64 bmpSize(const QImage& picture)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.convertToFormat(QImage::Format_RGB888).save(&buffer, "BMP");
    return bytes.size();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const QString connection = bench::option(args, QStringLiteral("--connection"));
    const int readers = bench::option(args, QStringLiteral("--readers"), QStringLiteral("200")).toInt();
    QStringList files;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i].startsWith(QLatin1String("--")))
            ++i;
        else
            files.append(args[i]);
    }
    QTextStream out(stdout);
    if (files.isEmpty()) {
        out << "usage: bench_pictures [--connection <cs>] [--readers n] <picture file> ...\n";
        return 2;
    }

    try {
        out << "file\tsource\tstored\tread ms\tPNG KB\tBMP KB\tPNG MB per 20,000\tBMP MB per 20,000\n";
        for (const QString& file : files) {
            QList<double> times;
            QImage picture;
            for (int run = 0; run < 3; ++run) {
                QElapsedTimer timer;
                timer.start();
                picture = ReadPictureFile(file);
                times.append(msSince(timer));
            }
            const QImage source(file);
            const qint64 png = PictureBytes(picture).size();
            const qint64 bmp = bmpSize(picture);
            out << file << '\t' << source.width() << 'x' << source.height() << '\t' << picture.width() << 'x'
                << picture.height() << '\t' << Qt::fixed << qSetRealNumberPrecision(1) << median(times) << '\t'
                << png / 1024.0 << '\t' << bmp / 1024.0 << '\t' << png * 20000 / 1048576.0 << '\t'
                << bmp * 20000 / 1048576.0 << '\n';
        }
        out.flush();
        if (connection.isEmpty())
            return 0;

        TDM1 dm;
        DM1 = &dm;
        dm.UseConnection(Database::open(connection));
        Database& db = SharedConnection();
        QStringList ids;
        QueryList(ids,
                  db.dialect().limit(QStringLiteral("SELECT ReaderID FROM Readers_tab WHERE ReaderID NOT IN "
                                                    "(SELECT JoinID FROM Pictures_tab WHERE PictureCate = "
                                                    "'Reader') ORDER BY ReaderID"),
                                     readers));
        if (ids.isEmpty())
            throw AppError(QStringLiteral("no reader without a photo"));

        // The editor's save: the reader's row and the photo in one transaction.
        TPicManager manager(nullptr, ReaderPictureCate);
        QList<double> saves;
        for (int i = 0; i < ids.size(); ++i) {
            const qint64 id = ids[i].toLongLong();
            manager.ShowPicture(id);
            manager.Load(files[i % files.size()]);
            QElapsedTimer timer;
            timer.start();
            TransactionGuard save(db);
            db.exec(QStringLiteral("UPDATE Readers_tab SET Memo = Memo WHERE ReaderID = %1").arg(id));
            manager.Update(id);
            save.commit();
            saves.append(msSince(timer));
        }
        // The desk's lookup of the reader on screen.
        QList<double> lookups;
        for (const QString& id : std::as_const(ids)) {
            QElapsedTimer timer;
            timer.start();
            const QImage shown = PictureOf(ReaderPictureCate, id.toLongLong());
            lookups.append(msSince(timer));
            if (shown.isNull())
                throw AppError(QStringLiteral("photo of reader %1 not found").arg(id));
        }
        const qint64 stored =
            db.scalar(QStringLiteral("SELECT SUM(LENGTH(PicContent)) FROM Pictures_tab WHERE PictureCate = 'Reader' "
                                     "AND JoinID IN (%1)")
                          .arg(ids.join(u',')))
                .toLongLong();
        db.exec(QStringLiteral("DELETE FROM Pictures_tab WHERE PictureCate = 'Reader' AND JoinID IN (%1)")
                    .arg(ids.join(u',')));
        out << "\n"
            << ids.size() << " readers on " << db.dialect().engineName() << ": save median " << Qt::fixed
            << qSetRealNumberPrecision(2) << median(saves) << " ms, lookup median " << median(lookups) << " ms, stored "
            << stored / 1024.0 / ids.size() << " KB per photo; peak memory " << bench::peakMemoryMiB() << " MiB\n";
        DM1 = nullptr;
    } catch (const AppError& error) {
        QTextStream(stderr) << error.message() << '\n';
        return 1;
    }
    return 0;
}
