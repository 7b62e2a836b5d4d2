#pragma once

#include <QDialog>
#include <QImage>
#include <QMediaCaptureSession>
#include <QPointer>
#include <QWidget>

class QCamera;
class QComboBox;
class QDoubleSpinBox;
class QImageCapture;
class QLabel;
class QPushButton;
class QSoundEffect;
class QTimer;
class QVideoWidget;
class TConfigManager;

// The crop frame over the result: a dashed lime outline; releasing a mouse button on it
// clips the result.
class TPicCropFrame : public QWidget
{
    Q_OBJECT

public:
    explicit TPicCropFrame(QWidget* parent);

signals:
    void released();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};

// The result picture, centred; scaled down in proportion when larger than the area.
class TPicResultView : public QWidget
{
    Q_OBJECT

public:
    explicit TPicResultView(QWidget* parent);
    void setPicture(const QImage& picture);
    const QImage& picture() const { return m_picture; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_picture;
};

// "图像采集": a camera's live picture, still capture stretched to the result area, and a
// crop frame that follows the pointer over the result. Without a camera the window opens
// and taking a picture does nothing.
class TPicCaptureForm : public QDialog
{
    Q_OBJECT

public:
    // Works with the workstation's Config.ini unless `config` is given.
    explicit TPicCaptureForm(const QImage& picture, QWidget* parent = nullptr, TConfigManager* config = nullptr);
    ~TPicCaptureForm() override;

    const QImage& Result() const { return ResultView->picture(); }
    // The active camera's name; empty when the chosen number has no camera.
    QString CameraName() const { return FCameraName; }

    // Switches the live picture to camera `index` (0 to 5).
    void SelectCamera(int index);
    // "拍照(&C)": a still picture of the active camera; nothing without one.
    void TakePicture();
    // A still picture arrived: stretched to the result area, it becomes the result.
    void AcceptStill(const QImage& still);
    // Places the crop frame for a pointer at `globalPos` (shown only over the result).
    void UpdateCropFrame(const QPoint& globalPos);
    // Clips the result to the picture under the crop frame.
    void ClipToFrame();
    // "确定(&O)".
    void AcceptResult();

    // The crop frame's size for the two boxes; negative sizes count as 0.
    static QSize CropFrameSize(double widthCm, double heightCm, double dpi = 0);
    // The part of a picture of `pictureSize`, centred in an area of `areaSize`, that lies
    // under `frame` (in area coordinates).
    static QRect CropSource(const QRect& frame, const QSize& pictureSize, const QSize& areaSize);

    QComboBox* DeviceCombo;
    QLabel* DeviceNameLabel;
    QDoubleSpinBox* WidthEdit;
    QDoubleSpinBox* HeightEdit;
    QVideoWidget* LiveView;
    TPicResultView* ResultView;
    TPicCropFrame* CropFrame;
    QPushButton* CaptureButton;
    QPushButton* OkButton;

public slots:
    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void StopCamera();
    void PlayCaptureSound();
    TConfigManager& Config();

    TConfigManager* FConfig;
    QMediaCaptureSession FSession;
    QCamera* FCamera = nullptr;
    QImageCapture* FImageCapture = nullptr;
    QSoundEffect* FSound = nullptr;
    QTimer* FFrameTimer = nullptr;
    QString FCameraName;
};
