/*
 * Tests the camera window without needing a working camera. Each test reads its settings from a
 * temporary Config.ini and checks the crop frame size and the crop source arithmetic through the
 * form's static helpers. It then feeds a still picture and pointer moves to clip the result, and
 * checks what OK and CapturePicture hand back. writeConfig replaces both the folder and the config
 * manager, and clip reads the PictureClip section back with "-" meaning the key was never written.
 */
#include "Screenshots.h"

#include "foundation/Configs.h"
#include "pictures/PicCaptureFrm.h"
#include "pictures/PicTools.h"

#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QDir>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QCameraDevice>
#include <QMediaDevices>
#include <QVideoWidget>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

// Pixels vary with their position, so a stretched or clipped copy can be told apart from the
// picture it came from.
QImage pattern(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x % 256, y % 256, (x * 7 + y * 3) % 256));
    return image;
}

// A camera number with no camera behind it on this machine.
int missingCamera()
{
    // The device list always has six entries, 0 to 5, so with fewer than six devices index 5 has
    // none behind it; for example, two cameras give 5. With six or more it returns -1 and the test
    // skips.
    return int(QMediaDevices::videoInputs().size()) < 6 ? 5 : -1;
}

} // namespace

// The camera window without a camera: its settings, the crop frame and the clipping of
// the result, and what OK stores.
class PicCaptureTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<TConfigManager> m_config;

    // The manager is built only after the file is written and closed, so it reads this text; it
    // takes the folder path ending in '/'. A failed open records the failure and returns from this
    // helper, leaving m_config as it was.
    void writeConfig(const QByteArray& text)
    {
        m_folder = std::make_unique<QTemporaryDir>();
        QFile ini(m_folder->filePath(QStringLiteral("Config.ini")));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write(text);
        ini.close();
        m_config = std::make_unique<TConfigManager>(m_folder->path() + QLatin1Char('/'));
    }
    QString clip(const char* key)
    {
        // "-" is the fallback, so a key that was never stored cannot be mistaken for any stored
        // number.
        return m_config->ReadString(QStringLiteral("PictureClip"), QString::fromLatin1(key), QStringLiteral("-"));
    }

private slots:
    // Each test starts with a config that has no PictureClip section, so every clip() reads "-"
    // until the form stores something.
    void init() { writeConfig("[UI]\n"); }

    void opensWithTheStoredSettings_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        QTest::addColumn<int>("camera");
        // With no stored values the form opens at 4.2 by 5.5 cm on camera 0.
        QTest::newRow("defaults") << QByteArray("[UI]\n") << 4.2 << 5.5 << 0;
        QTest::newRow("stored") << QByteArray("[PictureClip]\nWidth=3.5\nHeight=4.75\nCameraIndex=4\n") << 3.5 << 4.75
                                << 4;
        QTest::newRow("negative sizes become 0")
            << QByteArray("[PictureClip]\nWidth=-2\nHeight=-0.5\nCameraIndex=2\n") << 0.0 << 0.0 << 2;
        // CameraIndex 9 lies past the six list entries and falls back to entry 0, while the sizes
        // keep their defaults.
        QTest::newRow("camera beyond the list") << QByteArray("[PictureClip]\nCameraIndex=9\n") << 4.2 << 5.5 << 0;
    }
    void opensWithTheStoredSettings()
    {
        QFETCH(QByteArray, ini);
        QFETCH(double, width);
        QFETCH(double, height);
        QFETCH(int, camera);
        writeConfig(ini);
        TPicCaptureForm form(QImage(), nullptr, m_config.get());
        QCOMPARE(form.windowTitle(), QStringLiteral("图像采集"));
        // The list holds six numbered entries whether or not any camera is connected.
        QCOMPARE(form.DeviceCombo->count(), 6);
        QCOMPARE(form.DeviceCombo->itemText(0), QStringLiteral("0"));
        QCOMPARE(form.DeviceCombo->itemText(5), QStringLiteral("5"));
        QCOMPARE(form.DeviceCombo->currentIndex(), camera);
        QCOMPARE(form.WidthEdit->value(), width);
        QCOMPARE(form.HeightEdit->value(), height);
        QCOMPARE(form.DeviceNameLabel->text(), form.CameraName());
        // A null starting picture gives a null result.
        QVERIFY(form.Result().isNull());
    }

    // Taking a picture where there is no camera changes nothing and stores nothing.
    void noCameraTakesNothing()
    {
        const int none = missingCamera();
        if (none < 0)
            QSKIP("six cameras are connected");
        const QImage start = pattern(50, 40);
        TPicCaptureForm form(start, nullptr, m_config.get());
        form.show();
        form.DeviceCombo->setCurrentIndex(none);
        QVERIFY(form.CameraName().isEmpty());
        QVERIFY(form.DeviceNameLabel->text().isEmpty());
        form.CaptureButton->click();
        // Both ways of taking a picture are tried: the button and a double-click on the live view.
        QTest::mouseDClick(form.LiveView, Qt::LeftButton);
        QCoreApplication::processEvents();
        QCOMPARE(form.Result(), start);
        // Nothing was taken, so the camera number is not stored.
        QCOMPARE(clip("CameraIndex"), QStringLiteral("-"));
        SaveScreenshot(&form, QStringLiteral("capture-no-camera"));
    }

    void cropFrameSize_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        QTest::addColumn<QSize>("frame");
        // 2.54 cm is one inch, so 96 px at 96 dpi; 4.2 cm gives 158.74, which rounds to 159; each
        // negative side becomes 0 on its own.
        QTest::newRow("one by two inches") << 2.54 << 5.08 << QSize(96, 192);
        QTest::newRow("default photo") << 4.2 << 5.5 << QSize(159, 208);
        QTest::newRow("negative width") << -3.0 << 5.08 << QSize(0, 192);
        QTest::newRow("both negative") << -1.0 << -0.01 << QSize(0, 0);
    }
    void cropFrameSize()
    {
        QFETCH(double, width);
        QFETCH(double, height);
        QFETCH(QSize, frame);
        QCOMPARE(TPicCaptureForm::CropFrameSize(width, height, 96), frame);
    }

    // The result is centred in its area, so the frame's area position is shifted by half
    // the size difference, halves rounded towards zero.
    void cropSource_data()
    {
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QRect>("source");
        const QSize area(400, 300);
        QTest::newRow("fills the area") << QRect(10, 20, 50, 60) << area << QRect(10, 20, 50, 60);
        QTest::newRow("smaller, odd difference")
            << QRect(150, 100, 96, 192) << QSize(201, 101) << QRect(51, 1, 96, 192); // -99.5 and -99.5 → -99
        // A larger picture gives negative offsets: (400-403)/2 = -1.5 becomes -1 and (300-305)/2 =
        // -2.5 becomes -2, so the source moves to (1, 2).
        QTest::newRow("larger, odd difference") << QRect(0, 0, 10, 10) << QSize(403, 305) << QRect(1, 2, 10, 10);
    }
    void cropSource()
    {
        QFETCH(QRect, frame);
        QFETCH(QSize, picture);
        QFETCH(QRect, source);
        QCOMPARE(TPicCaptureForm::CropSource(frame, picture, QSize(400, 300)), source);
    }

    // A still is stretched to the result area; the frame follows the pointer over the
    // result only, and a release on it clips the result to the part under it.
    void stillFrameAndClip()
    {
        TPicCaptureForm form(QImage(), nullptr, m_config.get());
        form.show();
        // Waiting for exposure gives ResultView its final size, so mapToGlobal and the area size
        // are real.
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.DeviceCombo->setCurrentIndex(3);
        const QImage still = pattern(640, 480);
        // Accepting a still is what stores the selected camera number, 3 here.
        form.AcceptStill(still);
        const QSize area = form.ResultView->size();
        const QImage stretched = still.scaled(area, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        QCOMPARE(form.Result(), stretched);
        QCOMPARE(clip("CameraIndex"), QStringLiteral("3"));
        QVERIFY(QFile::exists(QStringLiteral(":/pictures/capsnd.wav"))); // the shutter sound is built in

        form.WidthEdit->setValue(2.54);
        form.HeightEdit->setValue(1.27);
        // The two-argument call uses the helper's default resolution, which the frame on screen is
        // expected to match.
        const QSize frameSize = TPicCaptureForm::CropFrameSize(2.54, 1.27);
        // The frame follows the pointer on the window's own clock.
        QCursor::setPos(form.ResultView->mapToGlobal(QPoint(120, 90)));
        // QTRY_ is needed because the frame moves only when the window next checks the pointer,
        // not on setPos itself.
        QTRY_VERIFY(form.CropFrame->isVisible());
        // The frame is centred on the pointer: its top-left corner is the pointer minus half the
        // frame size, using integer halves.
        QCOMPARE(form.CropFrame->geometry(),
                 QRect(QPoint(120 - frameSize.width() / 2, 90 - frameSize.height() / 2), frameSize));
        // x = -5 lies just left of the result, so the frame hides.
        QCursor::setPos(form.ResultView->mapToGlobal(QPoint(-5, 40)));
        QTRY_VERIFY(form.CropFrame->isHidden());
        QCursor::setPos(form.ResultView->mapToGlobal(QPoint(120, 90)));
        QTRY_VERIFY(form.CropFrame->isVisible());
        SaveScreenshot(&form, QStringLiteral("capture-crop-frame"));

        QTest::mouseClick(form.CropFrame, Qt::LeftButton);
        // The stretched still fills the whole area, so the frame's ResultView geometry is also its
        // position in the picture.
        const QRect taken = form.CropFrame->geometry();
        QCOMPARE(form.Result().size(), frameSize);
        QCOMPARE(form.Result(), stretched.copy(taken));

        // The clipped result is smaller than the area and centred in it: a second clip
        // takes the part under the frame as it is shown.
        const QImage first = form.Result();
        form.WidthEdit->setValue(0.5);
        form.HeightEdit->setValue(0.5);
        const QPoint centre(area.width() / 2, area.height() / 2);
        QCursor::setPos(form.ResultView->mapToGlobal(centre));
        // UpdateCropFrame and ClipToFrame are called directly so the test does not wait on the
        // window's timing.
        form.UpdateCropFrame(QCursor::pos());
        const QRect frame = form.CropFrame->geometry();
        form.ClipToFrame();
        // The result is now smaller than the area and centred in it, so CropSource maps the frame
        // into picture coordinates.
        QCOMPARE(form.Result(), first.copy(TPicCaptureForm::CropSource(frame, first.size(), area)));

        // Three pixels past the right edge is outside the result, so no frame is shown.
        QCursor::setPos(form.ResultView->mapToGlobal(QPoint(area.width() + 3, 0)));
        form.UpdateCropFrame(QCursor::pos());
        const QImage before = form.Result();
        form.ClipToFrame(); // no frame shown: nothing
        QCOMPARE(form.Result(), before);
    }

    // OK needs a result; it stores the crop sizes, a negative width as 0.
    void okStoresTheSizes()
    {
        TPicCaptureForm form(QImage(), nullptr, m_config.get());
        form.show();
        form.WidthEdit->setValue(-1.5);
        form.HeightEdit->setValue(3.25);
        // Without a result, OK leaves the window open and unaccepted and stores nothing.
        form.OkButton->click();
        QVERIFY(form.isVisible());
        QCOMPARE(form.result(), int(QDialog::Rejected));
        QCOMPARE(clip("Width"), QStringLiteral("-"));

        form.AcceptStill(pattern(100, 100));
        form.OkButton->click();
        QCOMPARE(form.result(), int(QDialog::Accepted));
        // The fallback 9 tells a missing key apart; the -1.5 width was stored as 0.
        QCOMPARE(m_config->ReadFloat(QStringLiteral("PictureClip"), QStringLiteral("Width"), 9), 0.0);
        QCOMPARE(m_config->ReadFloat(QStringLiteral("PictureClip"), QStringLiteral("Height"), 9), 3.25);
    }

    // The modal round trip: OK hands the window's result to the caller, closing the window
    // otherwise leaves the caller's picture alone.
    void capturePictureReturnsTheResult()
    {
        QImage picture = pattern(30, 30);
        bool sawWindow = false;
        // A zero timeout fires once CapturePicture's modal loop is running, when the form is the
        // active modal widget.
        QTimer::singleShot(0, [&] {
            auto* form = qobject_cast<TPicCaptureForm*>(QApplication::activeModalWidget());
            if (!form)
                return;
            // The window opens showing the caller's 30x30 picture as its result.
            sawWindow = form->Result().size() == QSize(30, 30);
            form->reject();
        });
        // Rejecting returns false and leaves the caller's picture as it was.
        QVERIFY(!CapturePicture(picture, m_config.get()));
        QVERIFY(sawWindow);
        QCOMPARE(picture.size(), QSize(30, 30));

        QTimer::singleShot(0, [&] {
            auto* form = qobject_cast<TPicCaptureForm*>(QApplication::activeModalWidget());
            if (!form)
                return;
            form->AcceptStill(pattern(640, 480));
            form->OkButton->click();
        });
        QVERIFY(CapturePicture(picture, m_config.get()));
        // The 640x480 still is stretched to the result area, so the caller receives a 400x300
        // picture.
        QCOMPARE(picture.size(), QSize(400, 300));
    }
};

QTEST_MAIN(PicCaptureTest)
#include "tst_piccapture.moc"
