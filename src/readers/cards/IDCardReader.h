#pragma once

#include "readers/cards/CardReaderSettings.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <optional>

// The fields of one ID card, as text.
struct IDCardInfo
{
    QString Name;
    QString Sex;
    QString Nation;
    QString Birthday; // YYYYMMDD
    QString Address;
    QString IDCode; // at most 18 characters
    QString Department; // issuing authority
    QString StartDate;
    QString EndDate;
    // The holder's photo in a private temporary folder of this user; empty when the device
    // gave none. Whoever takes the read deletes it (DeletePhoto).
    QString PhotoFile;

    void DeletePhoto() const;
};

// The outcome of one ID card read: the card, or the error text.
struct TIDCardRead
{
    bool Ok = false;
    IDCardInfo Info;
    QString LastError;

    void Discard() const { Info.DeletePhoto(); }
};

// Opens the device, reads one card and closes the device again. Blocks for as long as the
// device library takes: callers run it off the user-interface thread.
TIDCardRead ReadIDCard(const TCardReaderSettings& settings);

// "身份证阅读器：" and the error.
QString IDCardReaderErrorText(const QString& lastError);

// Text of a zero-terminated GBK buffer: up to its first zero byte, the whole buffer without one.
QString GbkBufferText(const char* buffer, int capacity);
// The date of a YYYYMMDD text; nothing for any other text.
std::optional<QDate> IDCardBirthDate(const QString& birthday);
// Male exactly when the trimmed sex text starts with 男.
bool IDCardIsMale(const QString& sex);

// Error texts of the ID card reader.
inline const QString IDNoDeviceText = QStringLiteral("无设备或配置错误");
inline const QString IDNoCardText = QStringLiteral("无卡或卡放置不正确");
inline const QString IDReadFailedText = QStringLiteral("读取卡信息失败");
// Capacities of the library's text buffers.
constexpr int IDNameCapacity = 31, IDSexCapacity = 6, IDNationCapacity = 11, IDDateCapacity = 9, IDAddressCapacity = 71,
              IDCodeCapacity = 19, IDDepartmentCapacity = 31;
// A photo file larger than this is damaged and not taken.
constexpr qint64 MaxIDPhotoBytes = 1 << 20;
