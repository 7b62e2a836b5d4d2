/*
 * A dialog that takes a picture with a camera and crops it by hand. A capture session joins the
 * selected camera, a QImageCapture and the live video widget; a captured still is stretched to the
 * result view. A timer keeps a dashed crop frame centred on the cursor whenever it is over the
 * result view, and releasing the mouse on the frame copies that area as the new picture. The crop
 * size and the camera index are kept in the PictureClip section of the configuration.
 */
#include "pictures/PicCaptureFrm.h"

#include "foundation/Configs.h"
#include "foundation/Pictures.h"
#include "pictures/PicTools.h"

#include <QCamera>
#include <QCameraDevice>
#include <QComboBox>
#include <QCursor>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImageCapture>
#include <QLabel>
#include <QMediaDevices>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSoundEffect>
#include <QTimer>
#include <QVBoxLayout>
#include <QVideoWidget>
#include <algorithm>

namespace {

const QString ClipSection = QStringLiteral("PictureClip");
// The live view and the result view both have this fixed size.
const QSize PictureAreaSize(400, 300);
// The device box always offers this many indexes; an index with no camera behind it leaves no
// camera running.
constexpr int CameraCount = 6;

// "宽 [box] 厘米": the box sits between the two words of its label.
QWidget* sizeRow(QWidget* parent, const QString& before, QDoubleSpinBox* box)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(before, row));
    layout->addWidget(box);
    layout->addWidget(new QLabel(QStringLiteral("厘米"), row));
    return row;
}

QDoubleSpinBox* sizeBox(QWidget* parent, const QString& name)
{
    auto* box = new QDoubleSpinBox(parent);
    box->setObjectName(name);
    // Negative values can be typed; they count as 0.
    box->setRange(-99.99, 99.99);
    box->setDecimals(2);
    box->setSingleStep(0.1);
    return box;
}

} // namespace

// The resources of a static library are registered by hand, once.
static void initReaderResources()
{
    // The lambda runs only on the first call, so the resources are registered once.
    static const bool done = [] {
        Q_INIT_RESOURCE(pictures);
        return true;
    }();
    Q_UNUSED(done);
}

// Crop frame --------------------------------------------------------------------------

TPicCropFrame::TPicCropFrame(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("CropFrame"));
    setCursor(Qt::PointingHandCursor);
    // Only the dashed outline is painted, so the picture shows through the frame.
    setAttribute(Qt::WA_NoSystemBackground);
}

void TPicCropFrame::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QPen pen(QColor(0, 255, 0));
    pen.setStyle(Qt::DashLine);
    painter.setPen(pen);
    // Shrinking by one pixel keeps the right and bottom edges inside the widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TPicCropFrame::mouseReleaseEvent(QMouseEvent* event)
{
    emit released();
    event->accept();
}

// Result view -------------------------------------------------------------------------

TPicResultView::TPicResultView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ResultView"));
    setAutoFillBackground(true);
}

void TPicResultView::setPicture(const QImage& picture)
{
    m_picture = picture;
    update();
}

void TPicResultView::paintEvent(QPaintEvent*)
{
    if (m_picture.isNull())
        return;
    QPainter painter(this);
    QSize shown = m_picture.size();
    // Only a picture larger than the view is shrunk, keeping its aspect ratio; smaller ones keep
    // their size. Both are centred: 800×300 in 400×300 is drawn 400×150 at y 75.
    if (shown.width() > width() || shown.height() > height())
        shown.scale(size(), Qt::KeepAspectRatio);
    const QRect target(QPoint((width() - shown.width()) / 2, (height() - shown.height()) / 2), shown);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, m_picture);
}

// Capture window ----------------------------------------------------------------------

TPicCaptureForm::TPicCaptureForm(const QImage& picture, QWidget* parent, TConfigManager* config)
    : QDialog(parent)
    , FConfig(config)
{
    setObjectName(QStringLiteral("PicCaptureForm"));
    setWindowTitle(QStringLiteral("图像采集"));

    auto* options = new QGroupBox(QStringLiteral("设备选项："), this);
    DeviceCombo = new QComboBox(options);
    DeviceCombo->setObjectName(QStringLiteral("DeviceCombo"));
    for (int i = 0; i < CameraCount; ++i)
        DeviceCombo->addItem(QString::number(i));
    DeviceNameLabel = new QLabel(options);
    DeviceNameLabel->setObjectName(QStringLiteral("DeviceNameLabel"));
    WidthEdit = sizeBox(options, QStringLiteral("WidthEdit"));
    HeightEdit = sizeBox(options, QStringLiteral("HeightEdit"));
    auto* optionsLayout = new QGridLayout(options);
    optionsLayout->addWidget(new QLabel(QStringLiteral("设备："), options), 0, 0);
    optionsLayout->addWidget(DeviceCombo, 0, 1);
    optionsLayout->addWidget(DeviceNameLabel, 0, 2);
    optionsLayout->addWidget(new QLabel(QStringLiteral("图片手动裁剪大小："), options), 1, 0);
    auto* sizes = new QHBoxLayout;
    sizes->addWidget(sizeRow(options, QStringLiteral("宽"), WidthEdit));
    sizes->addSpacing(24);
    sizes->addWidget(sizeRow(options, QStringLiteral("高"), HeightEdit));
    sizes->addStretch();
    optionsLayout->addLayout(sizes, 1, 1, 1, 2);
    optionsLayout->setColumnStretch(2, 1);

    auto* live = new QGroupBox(QStringLiteral("实时画面："), this);
    LiveView = new QVideoWidget(live);
    LiveView->setObjectName(QStringLiteral("LiveView"));
    LiveView->setFixedSize(PictureAreaSize);
    // The filter turns a double click on the live view into a photo.
    LiveView->installEventFilter(this);
    auto* liveLayout = new QVBoxLayout(live);
    liveLayout->addWidget(LiveView);

    auto* result = new QGroupBox(QStringLiteral("采集结果："), this);
    ResultView = new TPicResultView(result);
    ResultView->setFixedSize(PictureAreaSize);
    ResultView->setPicture(picture);
    // A child of the result view, so its geometry is in the result view's coordinates, the ones
    // CropSource maps.
    CropFrame = new TPicCropFrame(ResultView);
    CropFrame->hide();
    auto* resultLayout = new QVBoxLayout(result);
    resultLayout->addWidget(ResultView);

    CaptureButton = new QPushButton(QStringLiteral("拍照(&C)"), this);
    CaptureButton->setObjectName(QStringLiteral("CaptureButton"));
    OkButton = new QPushButton(QStringLiteral("确定(&O)"), this);
    OkButton->setObjectName(QStringLiteral("OkButton"));
    OkButton->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(CaptureButton);
    buttons->addWidget(OkButton);

    auto* pictures = new QHBoxLayout;
    pictures->addWidget(live);
    pictures->addWidget(result);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(options);
    layout->addLayout(pictures);
    layout->addLayout(buttons);
    // The dialog takes the size of its contents and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    FImageCapture = new QImageCapture(this);
    FSession.setImageCapture(FImageCapture);
    FSession.setVideoOutput(LiveView);
    connect(FImageCapture, &QImageCapture::imageCaptured, this,
            [this](int, const QImage& still) { AcceptStill(still); });

    // Stored negative sizes read as 0; without a stored value the box is 4.2 by 5.5 cm.
    WidthEdit->setValue(std::max(0.0, Config().ReadFloat(ClipSection, QStringLiteral("Width"), 4.2)));
    HeightEdit->setValue(std::max(0.0, Config().ReadFloat(ClipSection, QStringLiteral("Height"), 5.5)));
    int cameraIndex = Config().ReadInteger(ClipSection, QStringLiteral("CameraIndex"), 0);
    // A stored index outside the device box falls back to camera 0.
    if (cameraIndex < 0 || cameraIndex >= CameraCount)
        cameraIndex = 0;
    DeviceCombo->setCurrentIndex(cameraIndex);
    SelectCamera(cameraIndex);
    // Connected only after the index is set, so the first camera is started once, by the explicit
    // call above.
    connect(DeviceCombo, &QComboBox::currentIndexChanged, this, &TPicCaptureForm::SelectCamera);

    connect(CaptureButton, &QPushButton::clicked, this, &TPicCaptureForm::TakePicture);
    connect(OkButton, &QPushButton::clicked, this, &TPicCaptureForm::AcceptResult);
    connect(CropFrame, &TPicCropFrame::released, this, &TPicCaptureForm::ClipToFrame);

    FFrameTimer = new QTimer(this);
    FFrameTimer->setInterval(100);
    // Every 100 ms the frame is moved to the cursor, or hidden when the cursor is outside the
    // result view.
    connect(FFrameTimer, &QTimer::timeout, this, [this] { UpdateCropFrame(QCursor::pos()); });
    FFrameTimer->start();

    adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
}

TPicCaptureForm::~TPicCaptureForm()
{
    StopCamera();
}

TConfigManager& TPicCaptureForm::Config()
{
    // Without a manager of its own, the application's is used.
    return FConfig ? *FConfig : ConfigManager();
}

void TPicCaptureForm::StopCamera()
{
    if (!FCamera)
        return;
    FCamera->stop();
    // The session is cleared before the camera is deleted, so it no longer refers to it.
    FSession.setCamera(nullptr);
    delete FCamera;
    FCamera = nullptr;
}

void TPicCaptureForm::SelectCamera(int index)
{
    BusyCursor busy;
    StopCamera();
    FCameraName.clear();
    const QList<QCameraDevice> devices = QMediaDevices::videoInputs();
    // An index beyond the cameras present leaves no camera and an empty name, which makes
    // TakePicture do nothing.
    if (index >= 0 && index < devices.size()) {
        FCamera = new QCamera(devices.at(index), this);
        FSession.setCamera(FCamera);
        FCamera->start();
        FCameraName = devices.at(index).description();
    }
    DeviceNameLabel->setText(FCameraName);
}

void TPicCaptureForm::TakePicture()
{
    if (FCameraName.isEmpty() || !FCamera)
        return;
    // The still arrives asynchronously (AcceptStill); a camera that is not ready yet
    // takes nothing.
    if (FImageCapture->isReadyForCapture())
        FImageCapture->capture();
}

void TPicCaptureForm::AcceptStill(const QImage& still)
{
    if (still.isNull())
        return;
    // Stretched to exactly the view's size, aspect ignored, so the picture fills the view and
    // CropSource's offsets are 0.
    ResultView->setPicture(still.scaled(ResultView->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    PlayCaptureSound();
    // The camera index is saved only once a still has arrived from it.
    Config().WriteInteger(ClipSection, QStringLiteral("CameraIndex"), DeviceCombo->currentIndex());
}

QSize TPicCaptureForm::CropFrameSize(double widthCm, double heightCm, double dpi)
{
    // Negative sizes count as 0.
    return {CmToPixels(std::max(0.0, widthCm), dpi), CmToPixels(std::max(0.0, heightCm), dpi)};
}

// The view centres a picture, so view coordinates shift by half the size difference: a 300×200
// picture in the 400×300 view gives dx = dy = -50, and a frame at (60, 60) maps to (10, 10).
QRect TPicCaptureForm::CropSource(const QRect& frame, const QSize& pictureSize, const QSize& areaSize)
{
    // Integer division rounds halves towards zero, as the centring does.
    const int dx = (pictureSize.width() - areaSize.width()) / 2;
    const int dy = (pictureSize.height() - areaSize.height()) / 2;
    return frame.translated(dx, dy);
}

void TPicCaptureForm::UpdateCropFrame(const QPoint& globalPos)
{
    const QPoint local = ResultView->mapFromGlobal(globalPos);
    if (!ResultView->rect().contains(local)) {
        CropFrame->hide();
        return;
    }
    const QSize size = CropFrameSize(WidthEdit->value(), HeightEdit->value());
    // Offsetting by half the size puts the cursor at the frame's centre.
    CropFrame->setGeometry(QRect(local - QPoint(size.width() / 2, size.height() / 2), size));
    CropFrame->show();
    CropFrame->raise();
}

void TPicCaptureForm::ClipToFrame()
{
    // A hidden frame means the cursor was not over the result view.
    if (CropFrame->isHidden() || Result().isNull())
        return;
    PlayCaptureSound();
    const QRect source = CropSource(CropFrame->geometry(), Result().size(), ResultView->size());
    // The cropped copy becomes the picture shown.
    ResultView->setPicture(Result().copy(source));
}

void TPicCaptureForm::AcceptResult()
{
    if (Result().isNull())
        return;
    // The crop sizes are saved only when OK closes with a picture; negative values are saved as 0.
    Config().WriteFloat(ClipSection, QStringLiteral("Width"), std::max(0.0, WidthEdit->value()));
    Config().WriteFloat(ClipSection, QStringLiteral("Height"), std::max(0.0, HeightEdit->value()));
    accept();
}

// Every way of closing passes here, so the timer and camera stop as the dialog closes, not only
// when it is destroyed.
void TPicCaptureForm::done(int result)
{
    FFrameTimer->stop();
    StopCamera();
    QDialog::done(result);
}

void TPicCaptureForm::PlayCaptureSound()
{
    // The sound is created on first use, after registering the resources that hold the wav file.
    if (!FSound) {
        initReaderResources();
        FSound = new QSoundEffect(this);
        FSound->setSource(QUrl(QStringLiteral("qrc:/pictures/capsnd.wav")));
    }
    FSound->play();
}

bool TPicCaptureForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == LiveView && event->type() == QEvent::MouseButtonDblClick) {
        TakePicture();
        // Returning true consumes the double click, so the video widget never sees it.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
