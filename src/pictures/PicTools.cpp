/*
 * Loads, converts and stores the pictures kept in Pictures_tab rows, keyed by a category and a
 * JoinID. Files and clipboard images are narrowed to MaxPictureWidth, written out as PNG bytes and
 * decoded back from stored bytes by the free functions. TPicManager keeps one record's picture in
 * a cached-update data set: each change goes through BeginEdit, which appends a row or edits the
 * first one. Update later stamps the key and category on that row and applies the held change. The
 * preview and capture dialogs run modally, and the file chooser and capturer are process-wide
 * function objects that may be replaced.
 */
#include "pictures/PicTools.h"

#include "foundation/Dialect.h"
#include "foundation/Database.h"
#include "foundation/Errors.h"
#include "foundation/FileDialogs.h"
#include "foundation/Pictures.h"
#include "pictures/PicCaptureFrm.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QEvent>
#include <QImageReader>
#include <QImageWriter>
#include <QLabel>
#include <QMimeData>
#include <QScreen>
#include <QVBoxLayout>
#include <cmath>

namespace {

const QString PicturesSelect = QStringLiteral("SELECT * FROM Pictures_tab");
const QString ContentField = QStringLiteral("PicContent");

// A function-local static, so the hook is built on first use and shared by the whole process;
// while it holds an empty function, the default dialog is used.
PictureFileChooser& fileChooser()
{
    static PictureFileChooser chooser;
    return chooser;
}

PictureCapturer& capturer()
{
    static PictureCapturer function;
    return function;
}

QString askForPictureFile()
{
    if (fileChooser())
        return fileChooser()();
    // The filter lists every format QImageReader can decode, for example "*.bmp *.jpg *.png".
    QStringList patterns;
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        patterns.append(QStringLiteral("*.") + QString::fromLatin1(format));
    return ChooseOpenFile(QApplication::activeWindow(), QStringLiteral("选择图片"), QString(),
                          QStringLiteral("图片文件 (%1);;所有文件 (*)").arg(patterns.join(u' ')));
}

} // namespace

void SetPictureFileChooser(PictureFileChooser chooser)
{
    fileChooser() = std::move(chooser);
}

void SetPictureCapturer(PictureCapturer function)
{
    capturer() = std::move(function);
}

void OpenPictures(DataSet& query, const QString& category, qint64 joinID)
{
    // Closing and clearing the filter first keeps an earlier statement or filter from carrying
    // over into the new open.
    query.close();
    query.setSQL(PicturesSelect);
    query.clearFilter();
    query.openWhere(QStringLiteral("PictureCate = %1 AND JoinID = %2").arg(Dialect::quote(category)).arg(joinID),
                    QStringLiteral("PictureID"));
}

QImage PictureOf(const QString& category, qint64 joinID)
{
    DataSet query(QStringLiteral("PictureLookup"));
    OpenPictures(query, category, joinID);
    // A key with no row gives a null picture, not an error.
    if (query.isEmpty())
        return {};
    return PictureFromBytes(query.value(ContentField).toByteArray());
}

void LimitPictureWidth(QImage& picture)
{
    if (picture.isNull() || picture.width() <= MaxPictureWidth)
        return;
    // Example: 1200×900 gives 900×600/1200 = 450, so 600×450; 6000×4 gives 0.4, which rounds to 0
    // and is raised to 1.
    const double height = double(picture.height()) * MaxPictureWidth / picture.width();
    // A picture a few pixels high keeps at least one row.
    const int scaledHeight = std::max(1, int(std::lround(height)));
    // IgnoreAspectRatio is used because the height was already worked out in proportion above, so
    // Qt does no rounding of its own.
    picture = picture.scaled(MaxPictureWidth, scaledHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QImage ReadPictureFile(const QString& fileName)
{
    RefuseOpenDatabaseFile(fileName, QStringLiteral("作为图片读取"));
    QImageReader reader(fileName);
    reader.setAutoTransform(true); // camera photos carry their orientation separately
    // A big photo is decoded straight at the stored size, several times faster than in
    // full. With the orientation applied, size() and the scaled size are the upright ones.
    const QSize size = reader.size();
    // An invalid size means the reader could not tell the size without decoding; the file is then
    // read in full and narrowed afterwards.
    if (size.isValid() && size.width() > MaxPictureWidth) {
        const double height = double(size.height()) * MaxPictureWidth / size.width();
        reader.setScaledSize(QSize(MaxPictureWidth, std::max(1, int(std::lround(height)))));
    }
    QImage picture = reader.read();
    if (picture.isNull())
        throw AppError(QStringLiteral("无法读取图片文件“%1”：%2").arg(fileName, reader.errorString()));
    // Narrows whatever the scaled read did not, such as a file whose size was unknown.
    LimitPictureWidth(picture);
    return picture;
}

QByteArray PictureBytes(const QImage& picture)
{
    if (picture.isNull())
        return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The picture is encoded into memory; a failed write throws instead of storing partial bytes.
    QImageWriter writer(&buffer, "png");
    if (!writer.write(picture))
        throw AppError(QStringLiteral("图片无法保存：%1").arg(writer.errorString()));
    return bytes;
}

QImage PictureFromBytes(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return {};
    // Some older rows carry an 8-byte graphic header (count 1, type 0x0100, size) before
    // the BMP stream.
    if (bytes.startsWith(QByteArrayLiteral("\x01\x00\x00\x01")) && bytes.mid(8, 2) == "BM")
        return QImage::fromData(bytes.mid(8));
    return QImage::fromData(bytes);
}

int CmToPixels(double cm, double dpi)
{
    if (dpi <= 0) {
        const QScreen* screen = QGuiApplication::primaryScreen();
        dpi = screen ? screen->logicalDotsPerInch() : 96.0;
    }
    // Example: 5 cm at 96 dpi is 5/2.54×96 = 188.98, which rounds to 189 pixels.
    return int(std::lround(cm / 2.54 * dpi));
}

// The manager -------------------------------------------------------------------------

TPicManager::TPicManager(QLabel* image, const QString& pictureCate, QObject* parent)
    : QObject(parent)
    , FDBImage(image)
    , FQuery(QStringLiteral("PicturesQuery"))
    , FPictureCate(pictureCate)
{
    FQuery.setSQL(PicturesSelect);
    FQuery.setUpdateTable(QStringLiteral("Pictures_tab"), QStringLiteral("PictureID"));
    // With cached updates, edits stay in the data set until Update calls applyUpdates, so they can
    // still be dropped by Cancel or ShowPicture.
    FQuery.setCachedUpdates(true);
    if (FDBImage) {
        FDBImage->setAlignment(Qt::AlignCenter);
        // The filter gives the label its double-click preview and rescales the picture when the
        // label is resized.
        FDBImage->installEventFilter(this);
    }
}

TPicManager::~TPicManager()
{
    // Any change not yet applied is dropped with the manager.
    if (FQuery.isActive())
        FQuery.discardAndClose();
}

void TPicManager::ShowPicture(qint64 joinID)
{
    // Reopening drops held changes; without the discard they would stay pending against the old
    // key.
    if (FQuery.isActive())
        FQuery.discardAndClose();
    FJoinID = joinID;
    OpenPictures(FQuery, FPictureCate, joinID);
    ShowInControl();
    emit pictureChanged();
}

void TPicManager::Cancel()
{
    // Re-reading the stored row under FJoinID is what undoes the change.
    if (FQuery.isActive())
        ShowPicture(FJoinID);
}

QImage TPicManager::Picture() const
{
    if (!FQuery.isActive())
        return {};
    // While editing, even a freshly appended row is read, so a picture just set shows before it is
    // stored.
    if (!FQuery.isEditing() && FQuery.isEmpty())
        return {};
    return PictureFromBytes(FQuery.value(ContentField).toByteArray());
}

void TPicManager::BeginEdit()
{
    if (!FQuery.isActive())
        throw AppError(QStringLiteral("没有打开图片所属的记录。"));
    if (FQuery.isEditing())
        return;
    // Update later tells these two apart by the data set's state: Edit means the row already
    // existed.
    if (FQuery.isEmpty())
        FQuery.append();
    else
        FQuery.edit();
}

void TPicManager::SetPicture(QImage picture)
{
    LimitPictureWidth(picture);
    const QByteArray bytes = PictureBytes(picture);
    BeginEdit();
    // A null picture yields empty bytes and is stored as a null field, the same as Delete.
    FQuery.fieldByName(ContentField).setValue(bytes.isEmpty() ? QVariant() : QVariant(bytes));
    ShowInControl();
    emit pictureChanged();
}

bool TPicManager::Load(const QString& fileName)
{
    const QString file = fileName.isEmpty() ? askForPictureFile() : fileName;
    if (file.isEmpty())
        return false;
    BusyCursor busy;
    SetPicture(ReadPictureFile(file));
    return true;
}

bool TPicManager::Paste()
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data || !data->hasImage())
        return false;
    QImage picture = qvariant_cast<QImage>(data->imageData());
    if (picture.isNull())
        return false;
    // The picture is narrowed, stored as PNG and shown by SetPicture, like a loaded file.
    SetPicture(std::move(picture));
    return true;
}

bool TPicManager::Capture()
{
    // This is checked before the window opens, so no capture is taken that could not be stored.
    if (!FQuery.isActive())
        throw AppError(QStringLiteral("没有打开图片所属的记录。"));
    // The current picture becomes the capture window's starting result.
    QImage picture = Picture();
    const bool taken = capturer() ? capturer()(picture) : CapturePicture(picture);
    if (!taken)
        return false;
    SetPicture(std::move(picture));
    return true;
}

void TPicManager::Delete()
{
    BeginEdit();
    FQuery.fieldByName(ContentField).clear();
    ShowInControl();
    emit pictureChanged();
}

void TPicManager::Preview()
{
    PreviewPicture(Picture());
}

void TPicManager::Update(qint64 joinID)
{
    if (!FQuery.isActive())
        return;
    if (FQuery.isEditing()) {
        // A cleared picture is not stored: the edit is cancelled, and only a row that existed
        // before is removed; an appended row simply disappears.
        if (FQuery.value(ContentField).toByteArray().isEmpty()) {
            const bool existing = FQuery.state() == DataSetState::Edit;
            FQuery.cancel();
            if (existing)
                FQuery.remove();
        } else {
            // The key and category are stamped only now, because a new record's key is known only
            // after the editor has written it.
            FQuery.fieldByName(QStringLiteral("JoinID")).setValue(joinID);
            FQuery.fieldByName(QStringLiteral("PictureCate")).setValue(FPictureCate);
            FQuery.post();
        }
    }
    // Nothing is applied when nothing is held, for example when an appended row was cancelled
    // above.
    if (!FQuery.updatesPending())
        return;
    // A save whose transaction rolled back left the change held; the next save may come
    // with another key (a new record's key is handed out again).
    if (!FQuery.isEmpty() && FQuery.value(QStringLiteral("JoinID")).toLongLong() != joinID) {
        FQuery.edit();
        FQuery.fieldByName(QStringLiteral("JoinID")).setValue(joinID);
        FQuery.post();
    }
    FQuery.applyUpdates();
    // Cancel and later reopens now use the key the picture was stored under.
    FJoinID = joinID;
}

void TPicManager::ShowInControl()
{
    if (!FDBImage)
        return;
    const QImage picture = Picture();
    if (picture.isNull()) {
        FDBImage->clear();
        return;
    }
    QPixmap pixmap = QPixmap::fromImage(picture);
    const QSize room = FDBImage->contentsRect().size();
    // Pictures are only scaled down, never up; a label not yet laid out has no usable room and
    // gets the full size until its Resize event redraws it.
    if (room.isValid() && !room.isEmpty() && (pixmap.width() > room.width() || pixmap.height() > room.height()))
        pixmap = pixmap.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    FDBImage->setPixmap(pixmap);
}

bool TPicManager::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == FDBImage) {
        if (event->type() == QEvent::MouseButtonDblClick) {
            Preview();
            // The double-click is consumed; Resize is passed on to the default handling.
            return true;
        }
        if (event->type() == QEvent::Resize)
            ShowInControl();
    }
    return QObject::eventFilter(watched, event);
}

// Preview ----------------------------------------------------------------------------

TPicPreviewForm::TPicPreviewForm(const QImage& picture, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("PicPreviewForm"));
    setWindowTitle(QStringLiteral("图片预览"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Image = new QLabel(this);
    Image->setObjectName(QStringLiteral("Image"));
    Image->setAlignment(Qt::AlignCenter);
    Image->installEventFilter(this);
    layout->addWidget(Image);

    // Sized to the picture; a picture larger than the screen is shown scaled down to it.
    QPixmap pixmap = QPixmap::fromImage(picture);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        // Example: a 1920×1040 available area gives room 1880×960, so a 2000×1000 picture is shown
        // at 1880×940.
        const QSize room = available.size() - QSize(40, 80);
        if (pixmap.width() > room.width() || pixmap.height() > room.height())
            pixmap = pixmap.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        Image->setPixmap(pixmap);
        setFixedSize(pixmap.size());
        // Centring happens after setFixedSize, so width() and height() are the final ones.
        move(available.center() - QPoint(width() / 2, height() / 2));
    } else {
        // Without a primary screen, the picture is shown at full size and the window is not moved.
        Image->setPixmap(pixmap);
        setFixedSize(pixmap.size());
    }
}

bool TPicPreviewForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Image && event->type() == QEvent::MouseButtonDblClick) {
        accept();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void PreviewPicture(const QImage& picture)
{
    if (picture.isNull())
        return;
    // The window runs modally on the stack, over the active window.
    TPicPreviewForm form(picture, QApplication::activeWindow());
    form.exec();
}

bool CapturePicture(QImage& picture, TConfigManager* config)
{
    TPicCaptureForm form(picture, QApplication::activeWindow(), config);
    // The caller's picture is replaced only when the window closes with OK.
    if (form.exec() != QDialog::Accepted)
        return false;
    picture = form.Result();
    return true;
}
