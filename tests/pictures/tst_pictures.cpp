#include "RecordingPresenter.h"
#include "Screenshots.h"
#include "TestDatabase.h"

#include "foundation/DataModule.h"
#include "foundation/DataSet.h"
#include "foundation/Database.h"
#include "foundation/Errors.h"
#include "pictures/PicTools.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QImageWriter>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

// A picture whose pixels differ, so that a scaled or re-encoded copy is not mistaken for it.
QImage pattern(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x % 256, y % 256, (x + y) % 256));
    return image;
}

// A JPEG whose pixels are stored turned, with the turn in its EXIF orientation.
QString writeTurnedJpeg(const QString& fileName, const QImage& image)
{
    QImageWriter writer(fileName, "jpg");
    writer.setTransformation(QImageIOHandler::TransformationRotate90);
    if (!writer.write(image))
        qFatal("cannot write %s", qPrintable(fileName));
    return fileName;
}

QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

bool isPng(const QByteArray& bytes)
{
    return bytes.startsWith("\x89PNG\r\n\x1a\n");
}

} // namespace

// The picture manager on both engines: what reaches Pictures_tab when an editor loads,
// pastes, captures or clears a picture and then saves its record.
class PicturesTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestDatabase> m_test;
    std::unique_ptr<TDM1> m_dm;
    std::unique_ptr<QTemporaryDir> m_folder;

    Database& db() { return m_test->db(); }
    qint64 count(const QString& sql) { return db().scalar(sql).toLongLong(); }

    QString writeFile(const QImage& image, const char* format)
    {
        const QString name = m_folder->filePath(
            QStringLiteral("p%1x%2.%3").arg(image.width()).arg(image.height()).arg(QString::fromLatin1(format)));
        if (!image.save(name, format))
            qFatal("cannot write %s", qPrintable(name));
        return name;
    }

    void storeRow(const QString& cate, qint64 joinID, const QByteArray& content)
    {
        db().execBound(QStringLiteral("INSERT INTO Pictures_tab (PictureCate, JoinID, PicContent) VALUES (?, ?, ?)"),
                       {cate, joinID, content});
    }

    // The stored rows of an owner: their contents, in key order.
    QList<QByteArray> rowsOf(const QString& cate, qint64 joinID)
    {
        QSqlQuery query = db().execBound(QStringLiteral("SELECT PicContent FROM Pictures_tab WHERE PictureCate = ? "
                                                        "AND JoinID = ? ORDER BY PictureID"),
                                         {cate, joinID});
        QList<QByteArray> rows;
        while (query.next())
            rows.append(query.value(0).toByteArray());
        return rows;
    }

    // A reader written the way the reader editor writes one; returns the new key.
    qint64 insertReader(const QString& name)
    {
        DataSet readers(QStringLiteral("Readers"));
        readers.setSQL(QStringLiteral("SELECT * FROM Readers_tab"));
        readers.setUpdateTable(QStringLiteral("Readers_tab"), QStringLiteral("ReaderID"));
        readers.openWhere(QStringLiteral("1 = 0"));
        readers.append();
        readers.fieldByName(QStringLiteral("ReaderName")).setValue(name);
        readers.post();
        return readers.value(QStringLiteral("ReaderID")).toLongLong();
    }

private slots:
    void init()
    {
        m_test = TestDatabase::create();
        m_dm = InstallDataModule(*m_test);
        m_folder = std::make_unique<QTemporaryDir>();
        SetPictureFileChooser({});
        SetPictureCapturer({});
    }
    void cleanup()
    {
        SetPictureFileChooser({});
        SetPictureCapturer({});
        DM1 = nullptr;
        m_dm.reset();
        m_test.reset();
    }

    void limitPictureWidth_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QSize>("expected");
        QTest::newRow("1200x900") << QSize(1200, 900) << QSize(600, 450);
        QTest::newRow("800x3 rounds 2.25 down") << QSize(800, 3) << QSize(600, 2);
        QTest::newRow("1000x5 rounds 3.0") << QSize(1000, 5) << QSize(600, 3);
        QTest::newRow("800x7 rounds 5.25") << QSize(800, 7) << QSize(600, 5);
        QTest::newRow("1600x7 rounds 2.625 up") << QSize(1600, 7) << QSize(600, 3);
        QTest::newRow("500x400 unchanged") << QSize(500, 400) << QSize(500, 400);
        QTest::newRow("600 wide unchanged") << QSize(600, 1000) << QSize(600, 1000);
        QTest::newRow("601 wide") << QSize(601, 601) << QSize(600, 600);
        QTest::newRow("one row kept") << QSize(3000, 1) << QSize(600, 1);
    }
    void limitPictureWidth()
    {
        QFETCH(QSize, size);
        QFETCH(QSize, expected);
        const QImage original = pattern(size.width(), size.height());
        QImage picture = original;
        LimitPictureWidth(picture);
        QCOMPARE(picture.size(), expected);
        if (size == expected)
            QCOMPARE(picture, original); // not resampled

        QImage none;
        LimitPictureWidth(none);
        QVERIFY(none.isNull());
    }

    void cmToPixels_data()
    {
        QTest::addColumn<double>("cm");
        QTest::addColumn<double>("dpi");
        QTest::addColumn<int>("pixels");
        QTest::newRow("one inch at 96") << 2.54 << 96.0 << 96;
        QTest::newRow("two inches at 96") << 5.08 << 96.0 << 192;
        QTest::newRow("4.2 cm at 96") << 4.2 << 96.0 << 159; // 158.74
        QTest::newRow("5.5 cm at 96") << 5.5 << 96.0 << 208; // 207.87
        QTest::newRow("4.2 cm at 120") << 4.2 << 120.0 << 198; // 198.43
        QTest::newRow("zero") << 0.0 << 96.0 << 0;
    }
    void cmToPixels()
    {
        QFETCH(double, cm);
        QFETCH(double, dpi);
        QFETCH(int, pixels);
        QCOMPARE(CmToPixels(cm, dpi), pixels);
    }

    // Every readable format is stored as PNG at most 600 pixels wide, under the owner's
    // key and this manager's category; the clipboard keeps what the user had copied.
    void loadStoresPngWithinWidth_data()
    {
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QSize>("stored");
        QTest::newRow("png 1200x900") << QByteArray("png") << QSize(1200, 900) << QSize(600, 450);
        QTest::newRow("bmp 800x3") << QByteArray("bmp") << QSize(800, 3) << QSize(600, 2);
        QTest::newRow("jpg 500x400") << QByteArray("jpg") << QSize(500, 400) << QSize(500, 400);
        // Stored 1600x800 and turned upright by its orientation: 800x1600 as shown.
        QTest::newRow("turned jpg 1600x800") << QByteArray("turned") << QSize(1600, 800) << QSize(600, 1200);
    }
    void loadStoresPngWithinWidth()
    {
        QFETCH(QByteArray, format);
        QFETCH(QSize, size);
        QFETCH(QSize, stored);
        RecordingPresenter presenter;
        QGuiApplication::clipboard()->setText(QStringLiteral("读者的剪贴板"));
        const QString file = format == "turned"
            ? writeTurnedJpeg(m_folder->filePath(QStringLiteral("turned.jpg")), pattern(size.width(), size.height()))
            : writeFile(pattern(size.width(), size.height()), format.constData());

        QLabel label;
        label.resize(200, 150);
        TPicManager manager(&label, ReaderPictureCate);
        manager.ShowPicture(7);
        QVERIFY(manager.Picture().isNull());
        QVERIFY(manager.Load(file));
        QCOMPARE(manager.Picture().size(), stored);
        QVERIFY(manager.Modified());
        QVERIFY(!label.pixmap().isNull());
        QVERIFY(label.pixmap().width() <= 200 && label.pixmap().height() <= 150);
        QCOMPARE(rowsOf(ReaderPictureCate, 7).size(), 0); // nothing before the save

        manager.Update(7);

        const QList<QByteArray> rows = rowsOf(ReaderPictureCate, 7);
        QCOMPARE(rows.size(), 1);
        QVERIFY(isPng(rows[0]));
        QCOMPARE(QImage::fromData(rows[0]).size(), stored);
        QCOMPARE(count("SELECT COUNT(*) FROM Pictures_tab"), 1);
        QVERIFY(!manager.Modified());
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("读者的剪贴板"));
        QVERIFY(!QGuiApplication::clipboard()->mimeData()->hasImage());
        QVERIFY(presenter.messages.isEmpty());
    }

    // Rows written by older releases (BMP) still show; each category sees its own owner's
    // first row; replacing a picture rewrites that row instead of adding one.
    void showsStoredRowsAndReplacesInPlace()
    {
        storeRow(ReaderPictureCate, 5, encoded(pattern(40, 30), "BMP"));
        storeRow(ReaderPictureCate, 5, encoded(pattern(10, 10), "PNG"));
        storeRow(BookPictureCate, 5, encoded(pattern(20, 60), "PNG"));
        const QByteArray bmp = encoded(pattern(24, 12), "BMP");
        QByteArray headed("\x01\x00\x00\x01", 4);
        const quint32 size = quint32(bmp.size());
        headed.append(reinterpret_cast<const char*>(&size), 4); // little-endian here
        storeRow(BookPictureCate, 9, headed + bmp);

        QLabel label;
        label.resize(300, 300);
        TPicManager readers(&label, ReaderPictureCate);
        readers.ShowPicture(5);
        QCOMPARE(readers.Picture().size(), QSize(40, 30));
        QCOMPARE(label.pixmap().size(), QSize(40, 30)); // smaller pictures are not blown up
        TPicManager books(nullptr, BookPictureCate);
        books.ShowPicture(5);
        QCOMPARE(books.Picture().size(), QSize(20, 60));
        QCOMPARE(PictureOf(BookPictureCate, 5).size(), QSize(20, 60));
        QVERIFY(PictureOf(BookPictureCate, 6).isNull());
        QCOMPARE(PictureOf(BookPictureCate, 9), pattern(24, 12));

        readers.Load(writeFile(pattern(700, 70), "png"));
        readers.Update(5);
        const QList<QByteArray> rows = rowsOf(ReaderPictureCate, 5);
        QCOMPARE(rows.size(), 2);
        QCOMPARE(QImage::fromData(rows[0]).size(), QSize(600, 60));
        QCOMPARE(QImage::fromData(rows[1]).size(), QSize(10, 10));
        QCOMPARE(rowsOf(BookPictureCate, 5).size(), 1);

        // Saving again without a change writes nothing.
        const QByteArray before = rowsOf(ReaderPictureCate, 5)[0];
        readers.ShowPicture(5);
        readers.Update(5);
        QCOMPARE(rowsOf(ReaderPictureCate, 5)[0], before);
    }

    void clearingDeletesTheRowAndStoresNothingForANewRecord()
    {
        storeRow(ReaderPictureCate, 3, encoded(pattern(30, 30), "PNG"));
        storeRow(BookPictureCate, 3, encoded(pattern(30, 30), "PNG"));
        TPicManager manager(nullptr, ReaderPictureCate);
        manager.ShowPicture(3);
        manager.Delete();
        QVERIFY(manager.Picture().isNull());
        QCOMPARE(rowsOf(ReaderPictureCate, 3).size(), 1); // until the record is saved
        manager.Update(3);
        QCOMPARE(rowsOf(ReaderPictureCate, 3).size(), 0);
        QCOMPARE(rowsOf(BookPictureCate, 3).size(), 1);

        // A new record that had no picture: clearing and saving writes no row.
        TPicManager fresh(nullptr, ReaderPictureCate);
        fresh.ShowPicture(-1);
        fresh.Delete();
        fresh.Update(insertReader(QStringLiteral("新读者")));
        // A cancelled change, or loading and then clearing before the save, stores nothing.
        fresh.ShowPicture(-1);
        fresh.Load(writeFile(pattern(50, 50), "png"));
        fresh.Cancel();
        QVERIFY(!fresh.Modified());
        QVERIFY(fresh.Picture().isNull());
        fresh.Update(insertReader(QStringLiteral("取消的读者")));
        fresh.Load(writeFile(pattern(50, 50), "png"));
        fresh.Delete();
        fresh.Update(insertReader(QStringLiteral("又一个读者")));
        QCOMPARE(count("SELECT COUNT(*) FROM Pictures_tab"), 1);
    }

    // A new reader's picture goes in with the key its insert got, in the save's transaction.
    void newReaderPictureTakesTheNewKey()
    {
        TPicManager manager(nullptr, ReaderPictureCate);
        manager.ShowPicture(-1);
        manager.Load(writeFile(pattern(80, 100), "png"));
        qint64 readerID = 0;
        {
            TransactionGuard save(SharedConnection());
            readerID = insertReader(QStringLiteral("张三"));
            manager.Update(readerID);
            save.commit();
        }
        QVERIFY(readerID > 0);
        QCOMPARE(count("SELECT COUNT(*) FROM Pictures_tab"), 1);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Pictures_tab WHERE PictureCate = 'Reader' AND JoinID = %1")
                           .arg(readerID)),
                 1);
        QVERIFY(!manager.Modified());
    }

    // A save that rolls back keeps the picture change; the next save stores it once, with
    // the key that save passes.
    void rolledBackSaveKeepsThePicture()
    {
        TPicManager manager(nullptr, ReaderPictureCate);
        manager.ShowPicture(-1);
        manager.Load(writeFile(pattern(90, 90), "png"));
        try {
            TransactionGuard save(SharedConnection());
            manager.Update(insertReader(QStringLiteral("李四")));
            throw AppError(QStringLiteral("保存失败"));
        } catch (const AppError&) { }
        QCOMPARE(count("SELECT COUNT(*) FROM Pictures_tab"), 0);
        QCOMPARE(count("SELECT COUNT(*) FROM Readers_tab WHERE ReaderName = '李四'"), 0);
        QVERIFY(manager.Modified());

        qint64 readerID = 0;
        {
            TransactionGuard save(SharedConnection());
            // The key the failed save had handed out may go to another reader now.
            const qint64 other = insertReader(QStringLiteral("王五"));
            readerID = insertReader(QStringLiteral("李四"));
            QVERIFY(other != readerID);
            manager.Update(readerID);
            save.commit();
        }
        QCOMPARE(count("SELECT COUNT(*) FROM Pictures_tab"), 1);
        QCOMPARE(rowsOf(ReaderPictureCate, readerID).size(), 1);
        QVERIFY(!manager.Modified());

        // The same for a clearing whose save rolls back.
        manager.ShowPicture(readerID);
        manager.Delete();
        try {
            TransactionGuard save(SharedConnection());
            manager.Update(readerID);
            throw AppError(QStringLiteral("保存失败"));
        } catch (const AppError&) { }
        QCOMPARE(rowsOf(ReaderPictureCate, readerID).size(), 1);
        manager.Update(readerID);
        QCOMPARE(rowsOf(ReaderPictureCate, readerID).size(), 0);
    }

    // Pasting takes the clipboard's picture and leaves the clipboard alone; a clipboard
    // without a picture, a cancelled file choice or capture change nothing.
    void pasteChooseAndCapture()
    {
        TPicManager manager(nullptr, BookPictureCate);
        manager.ShowPicture(11);

        QGuiApplication::clipboard()->setText(QStringLiteral("只是文字"));
        QVERIFY(!manager.Paste());
        QVERIFY(!manager.Modified());

        QGuiApplication::clipboard()->setImage(pattern(900, 300));
        QVERIFY(manager.Paste());
        QCOMPARE(manager.Picture().size(), QSize(600, 200));
        QCOMPARE(QGuiApplication::clipboard()->image().size(), QSize(900, 300));

        int asked = 0;
        SetPictureFileChooser([&] {
            ++asked;
            return QString();
        });
        QVERIFY(!manager.Load());
        QCOMPARE(asked, 1);
        QCOMPARE(manager.Picture().size(), QSize(600, 200));
        const QString file = writeFile(pattern(120, 80), "png");
        SetPictureFileChooser([&] { return file; });
        QVERIFY(manager.Load());
        QCOMPARE(manager.Picture().size(), QSize(120, 80));

        QImage offered;
        SetPictureCapturer([&](QImage& picture) {
            offered = picture;
            return false;
        });
        QVERIFY(!manager.Capture());
        QCOMPARE(offered.size(), QSize(120, 80)); // the window starts from the record's picture
        QCOMPARE(manager.Picture().size(), QSize(120, 80));
        SetPictureCapturer([&](QImage& picture) {
            picture = pattern(1200, 900);
            return true;
        });
        QVERIFY(manager.Capture());
        QCOMPARE(manager.Picture().size(), QSize(600, 450));

        manager.Update(11);
        const QList<QByteArray> rows = rowsOf(BookPictureCate, 11);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(QImage::fromData(rows[0]).size(), QSize(600, 450));
    }

    // A file that is not a picture is an error for the general handler; the record's
    // picture stays as it was and no box is shown from here.
    void unreadableFileChangesNothing()
    {
        RecordingPresenter presenter;
        storeRow(ReaderPictureCate, 4, encoded(pattern(30, 20), "PNG"));
        QFile bad(m_folder->filePath(QStringLiteral("bad.png")));
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write("not a picture");
        bad.close();

        TPicManager manager(nullptr, ReaderPictureCate);
        manager.ShowPicture(4);
        QVERIFY_THROWS_EXCEPTION(AppError, manager.Load(bad.fileName()));
        QVERIFY_THROWS_EXCEPTION(AppError, manager.Load(m_folder->filePath(QStringLiteral("missing.png"))));
        QVERIFY(!manager.Modified());
        QCOMPARE(manager.Picture().size(), QSize(30, 20));
        QVERIFY(presenter.messages.isEmpty());
    }

    // The preview opens only for a picture: sized to it, captioned, closed by a double-click;
    // a double-click on the editor's picture opens it.
    void previewOpensForAPictureOnly()
    {
        int opened = 0;
        QSize shownSize;
        QString caption;
        const auto closeNextPreview = [&] {
            QTimer::singleShot(0, [&] {
                auto* form = qobject_cast<TPicPreviewForm*>(QApplication::activeModalWidget());
                if (!form)
                    return;
                ++opened;
                shownSize = form->size();
                caption = form->windowTitle();
                SaveScreenshot(form, QStringLiteral("picture-preview"));
                QTest::mouseDClick(form->Image, Qt::LeftButton);
                if (form->isVisible())
                    form->reject(); // let a failure show up as a wrong count, not a hang
            });
        };

        PreviewPicture(QImage());
        QCOMPARE(opened, 0);

        closeNextPreview();
        PreviewPicture(pattern(320, 200));
        QCOMPARE(opened, 1);
        QCOMPARE(shownSize, QSize(320, 200));
        QCOMPARE(caption, QStringLiteral("图片预览"));

        storeRow(BookPictureCate, 8, encoded(pattern(64, 48), "PNG"));
        QLabel label;
        label.resize(100, 100);
        label.show();
        TPicManager manager(&label, BookPictureCate);
        manager.ShowPicture(8);
        closeNextPreview();
        QTest::mouseDClick(&label, Qt::LeftButton);
        QCOMPARE(opened, 2);
        QCOMPARE(shownSize, QSize(64, 48));
    }
};

QTEST_MAIN(PicturesTest)
#include "tst_pictures.moc"
