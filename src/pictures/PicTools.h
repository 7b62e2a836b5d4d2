#pragma once

#include "foundation/DataSet.h"

#include <QDialog>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class QLabel;
class TConfigManager;

// Owner categories of Pictures_tab.
inline const QString BookPictureCate = QStringLiteral("Book");
inline const QString ReaderPictureCate = QStringLiteral("Reader");

// Pictures wider than this are scaled down before they are stored.
constexpr int MaxPictureWidth = 600;

// The picture of the record an editor shows: loading, pasting, capturing, clearing and
// previewing it, and storing it with the record.
//
// Changes are held in the manager's own data set (Pictures_tab, held updates) until the
// editor has written its record and calls Update with the record's key. Update writes inside
// the caller's transaction: when that transaction rolls back, the change is still held and
// a second save writes it again (with the key that save passes).
//
// New pictures are stored as PNG; stored rows of any format Qt reads are shown. Nothing here
// shows a message: a file that cannot be read throws AppError, database errors propagate.
class TPicManager : public QObject
{
    Q_OBJECT

public:
    // `image` (not owned; may be null) shows the picture scaled proportionally; a double-click
    // on it previews the picture. The data set works on the shared connection.
    TPicManager(QLabel* image, const QString& pictureCate, QObject* parent = nullptr);
    ~TPicManager() override;

    const QString& PictureCate() const { return FPictureCate; }
    DataSet& Query() { return FQuery; }

    // Opens the picture of `joinID` (the first row of this category and key). Drops any
    // change not yet stored: the editor shows another record.
    void ShowPicture(qint64 joinID);
    // Loads a picture file into the record, at most MaxPictureWidth wide. With an empty
    // name the user chooses the file; cancelling changes nothing. Returns whether a
    // picture was loaded.
    bool Load(const QString& fileName = {});
    // The clipboard's picture, if it holds one; the clipboard is left as it is.
    bool Paste();
    // The camera window; the record takes its result when the window closes with OK.
    bool Capture();
    // Clears the picture; the row goes when the record is saved.
    void Delete();
    void Preview();
    // After the editor has written its record: stores the picture under `joinID`, or deletes
    // the row when the picture was cleared. Nothing when the picture was not changed.
    void Update(qint64 joinID);
    // Drops the change not yet stored and shows the stored picture again.
    void Cancel();

    // The record's picture (null when it has none).
    QImage Picture() const;
    // The picture was changed and not yet stored.
    bool Modified() const { return FQuery.hasPendingChanges(); }

signals:
    void pictureChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BeginEdit();
    void SetPicture(QImage picture);
    void ShowInControl();

    QPointer<QLabel> FDBImage;
    DataSet FQuery;
    QString FPictureCate;
    qint64 FJoinID = -1;
};

// Opens `query` on the rows of `category` and `joinID` (first row first).
void OpenPictures(DataSet& query, const QString& category, qint64 joinID);
// The first stored picture of `category` and `joinID` on the shared connection; null when
// there is none or it cannot be decoded.
QImage PictureOf(const QString& category, qint64 joinID);

// Scales a picture wider than MaxPictureWidth to that width, the height in proportion
// (rounded to the nearest pixel); narrower pictures keep their size.
void LimitPictureWidth(QImage& picture);
// A picture file as the record takes it: upright, at most MaxPictureWidth wide. Throws
// AppError when the file cannot be read as a picture.
QImage ReadPictureFile(const QString& fileName);
// PNG bytes of `picture`; empty for a null picture.
QByteArray PictureBytes(const QImage& picture);
// A stored picture of any format Qt reads; null for empty or unreadable bytes.
QImage PictureFromBytes(const QByteArray& bytes);

// Centimetres as pixels at `dpi` (the primary screen's logical dpi when 0), rounded.
int CmToPixels(double cm, double dpi = 0);

// The preview window "图片预览": the picture at its size, centred on the screen; a
// double-click closes it.
class TPicPreviewForm : public QDialog
{
    Q_OBJECT

public:
    explicit TPicPreviewForm(const QImage& picture, QWidget* parent = nullptr);
    QLabel* Image;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// Nothing for a null picture; otherwise the preview window, modally.
void PreviewPicture(const QImage& picture);
// The capture window with `picture` as its first result; on OK `picture` becomes the
// window's result and true is returned. The window keeps its settings in `config`
// (the workstation's Config.ini when null).
bool CapturePicture(QImage& picture, TConfigManager* config = nullptr);

// How Load asks for a file when it is given none (empty: cancelled). Tests replace the
// file dialog; an empty function restores it.
using PictureFileChooser = std::function<QString()>;
void SetPictureFileChooser(PictureFileChooser chooser);
// How Capture runs the camera window; tests replace it. An empty function restores it.
using PictureCapturer = std::function<bool(QImage&)>;
void SetPictureCapturer(PictureCapturer capturer);
