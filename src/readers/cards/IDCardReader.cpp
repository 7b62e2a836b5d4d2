/*
 * Reads an ID card through a library looked up at run time and fills an IDCardInfo from it.
 * ReadIDCard resolves all entry points with loadTermb, opens the port, authenticates and reads the
 * content, then copies nine text fields through fixed-size buffers and converts each from GB18030.
 * The library leaves the holder's photo as zp.bmp beside itself or the program; stale copies are
 * removed before reading and the new one is moved into a folder of this user alone. The remaining
 * helpers parse the birthday and sex texts and prefix error messages.
 */
#include "readers/cards/IDCardReader.h"

#include "foundation/UtilsApp.h"
#include "readers/cards/VendorLibrary.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>

#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using NoArgument = int();
using IntArgument = int(int);
using FillBuffer = int(char*, int);

// Entry points of one loaded library, plus its folder, where the photo is looked for.
struct TermbFunctions
{
    NoArgument* CloseComm = nullptr;
    IntArgument* InitComm = nullptr;
    NoArgument* Authenticate = nullptr;
    IntArgument* Read_Content = nullptr;
    FillBuffer* Fill[9] = {};
    QString Folder;
};

// FillNames, FillCapacities and the texts array in ReadIDCard share one index order; e.g. index 5
// is the ID code field.
const char* const FillNames[9] = {"GetPeopleName",     "GetPeopleSex",     "GetPeopleNation",
                                  "GetPeopleBirthday", "GetPeopleAddress", "GetPeopleIDCode",
                                  "GetDepartment",     "GetStartDate",     "GetEndDate"};
const int FillCapacities[9] = {IDNameCapacity,       IDSexCapacity,     IDNationCapacity,
                               IDDateCapacity,       IDAddressCapacity, IDCodeCapacity,
                               IDDepartmentCapacity, IDDateCapacity,    IDDateCapacity};

std::optional<TermbFunctions> loadTermb(const QString& name)
{
    const VendorLibrary* library = VendorLibrary::open(name);
    if (!library)
        return std::nullopt;
    TermbFunctions f;
    f.CloseComm = library->function<NoArgument>("CloseComm");
    f.InitComm = library->function<IntArgument>("InitComm");
    f.Authenticate = library->function<NoArgument>("Authenticate");
    f.Read_Content = library->function<IntArgument>("Read_Content");
    // Any missing entry point makes the whole library unusable, which ReadIDCard reports as no
    // device.
    if (!f.CloseComm || !f.InitComm || !f.Authenticate || !f.Read_Content)
        return std::nullopt;
    for (int i = 0; i < 9; ++i)
        if (!(f.Fill[i] = library->function<FillBuffer>(FillNames[i])))
            return std::nullopt;
    f.Folder = library->folder();
    return f;
}

// Where the library leaves the holder's photo: beside itself, or beside the program.
QStringList photoCandidates(const QString& libraryFolder)
{
    // Joined without a separator, so both folders must end in one; the program folder is added
    // only when it differs, so one file is never handled twice.
    QStringList files {libraryFolder + QStringLiteral("zp.bmp")};
    if (ProgramFolder() != libraryFolder)
        files << ProgramFolder() + QStringLiteral("zp.bmp");
    return files;
}

// Empty when no folder of this user alone can be had (another user's folder in its place).
QString privatePhotoFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // Prefers the user's runtime directory; otherwise a folder in the temp path whose name carries
    // the user id.
    const QString folder = !runtime.isEmpty() && QFileInfo(runtime).isDir()
        ? runtime + QStringLiteral("/velmora")
        : QDir::tempPath() + QStringLiteral("/velmora-%1").arg(getuid());
    const QByteArray path = QFile::encodeName(folder);
    ::mkdir(path.constData(), 0700);
    struct stat info
    { };
    // lstat does not follow links, so a link at the path fails the directory test; the folder must
    // also belong to this user and have no group or other permission bits.
    if (::lstat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid() ||
        (info.st_mode & 077) != 0)
        return {};
    return folder;
}

// Moves the photo the library left into this user's private folder; a missing, empty or
// oversized file gives no photo.
QString takePhoto(const QString& libraryFolder)
{
    // The process id and this counter give each photo its own name, so a photo kept from an
    // earlier read is not overwritten.
    static std::atomic<int> counter {0};
    for (const QString& file : photoCandidates(libraryFolder)) {
        const QFileInfo info(file);
        if (!info.exists())
            continue;
        const qint64 size = info.size();
        // An empty or oversized file is deleted, so a later read cannot pick it up.
        if (size <= 0 || size > MaxIDPhotoBytes) {
            QFile::remove(file);
            continue;
        }
        const QString folder = privatePhotoFolder();
        // Without a private folder the photo is deleted rather than left in place.
        if (folder.isEmpty()) {
            QFile::remove(file);
            return {};
        }
        const QString target = folder + QStringLiteral("/idphoto-%1-%2.bmp").arg(getpid()).arg(counter.fetch_add(1));
        QFile::remove(target);
        // If rename fails, copy and then remove the source; when that fails as well the target is
        // cleared and the next candidate tried.
        if (QFile::rename(file, target) || (QFile::copy(file, target) && QFile::remove(file)))
            return target;
        QFile::remove(target);
    }
    return {};
}

void removeOldPhotos(const QString& libraryFolder)
{
    for (const QString& file : photoCandidates(libraryFolder))
        QFile::remove(file);
}

} // namespace

// Removes the copy takePhoto made; does nothing when there was no photo.
void IDCardInfo::DeletePhoto() const
{
    if (!PhotoFile.isEmpty())
        QFile::remove(PhotoFile);
}

QString GbkBufferText(const char* buffer, int capacity)
{
    // Stops at the first zero byte or at capacity, whichever comes first.
    const int length = int(qstrnlen(buffer, uint(capacity)));
    QByteArray in(buffer, length);
    iconv_t converter = iconv_open("UTF-8", "GB18030");
    // Without a converter the bytes are kept one to one as Latin-1.
    if (converter == iconv_t(-1))
        return QString::fromLatin1(in);
    // Four output bytes per input byte hold both converted text and the three-byte marker written
    // for each skipped byte.
    QByteArray out(length * 4 + 4, '\0');
    char* inPtr = in.data();
    size_t inLeft = size_t(length);
    char* outPtr = out.data();
    size_t outLeft = size_t(out.size());
    while (inLeft > 0) {
        // A full conversion ends the loop; on any error iconv leaves inPtr at the byte it could
        // not convert.
        if (iconv(converter, &inPtr, &inLeft, &outPtr, &outLeft) != size_t(-1))
            break;
        // A damaged byte: mark it and go on with the next one.
        ++inPtr;
        --inLeft;
        // The marker is left out when the buffer cannot hold it.
        if (outLeft >= 3) {
            memcpy(outPtr, "\xEF\xBF\xBD", 3);
            outPtr += 3;
            outLeft -= 3;
        }
    }
    iconv_close(converter);
    // Only the written part of out becomes the text.
    return QString::fromUtf8(out.constData(), out.size() - qsizetype(outLeft));
}

std::optional<QDate> IDCardBirthDate(const QString& birthday)
{
    const QString text = birthday.trimmed();
    // Needs exactly eight digits as yyyyMMdd: 19900215 gives 15 February 1990, while 19900230
    // passes this test but fails the date check.
    if (text.size() != 8 || !std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); }))
        return std::nullopt;
    const QDate date(text.left(4).toInt(), text.mid(4, 2).toInt(), text.mid(6, 2).toInt());
    if (!date.isValid())
        return std::nullopt;
    return date;
}

bool IDCardIsMale(const QString& sex)
{
    // True only when the trimmed text starts with 男; an empty or any other text counts as not
    // male.
    return sex.trimmed().startsWith(QStringLiteral("男"));
}

QString IDCardReaderErrorText(const QString& lastError)
{
    return QStringLiteral("身份证阅读器：") + lastError;
}

TIDCardRead ReadIDCard(const TCardReaderSettings& settings)
{
    TIDCardRead read;
    const std::optional<TermbFunctions> f = loadTermb(settings.IDLibrary);
    if (!f) {
        read.LastError = IDNoDeviceText;
        return read;
    }
    // Closed before opening so each read starts from a closed port; every return after a
    // successful open closes it again.
    f->CloseComm();
    // The library reports success with 1.
    if (f->InitComm(settings.IDPortNum) != 1) {
        read.LastError = IDNoDeviceText;
        return read;
    }
    if (f->Authenticate() != 1) {
        read.LastError = IDNoCardText;
        f->CloseComm();
        return read;
    }
    // Removed before reading so a photo of an earlier card cannot be taken as this holder's;
    // removed again when the read fails.
    removeOldPhotos(f->Folder);
    if (f->Read_Content(1) != 1) {
        read.LastError = IDReadFailedText;
        f->CloseComm();
        removeOldPhotos(f->Folder);
        return read;
    }
    QString texts[9];
    for (int i = 0; i < 9; ++i) {
        // One byte more than the library is told, so that a full buffer still ends in zero.
        QByteArray buffer(FillCapacities[i] + 1, '\0');
        f->Fill[i](buffer.data(), FillCapacities[i]);
        // Converted up to the capacity, then trimmed of surrounding white space.
        texts[i] = GbkBufferText(buffer.constData(), FillCapacities[i]).trimmed();
    }
    f->CloseComm();
    IDCardInfo& info = read.Info;
    info.Name = texts[0];
    info.Sex = texts[1];
    info.Nation = texts[2];
    info.Birthday = texts[3];
    info.Address = texts[4];
    // At most the first 18 characters of the ID code field are kept.
    info.IDCode = texts[5].left(18);
    info.Department = texts[6];
    info.StartDate = texts[7];
    info.EndDate = texts[8];
    // An empty PhotoFile means no usable photo; the read still counts as successful.
    info.PhotoFile = takePhoto(f->Folder);
    // Ok is set only here, after every step has succeeded.
    read.Ok = true;
    return read;
}
