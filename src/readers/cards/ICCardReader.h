#pragma once

#include "readers/cards/CardReaderSettings.h"

#include <QString>
#include <memory>

// A reader of card numbers. Instances are made for one read.
class TICCardReader
{
public:
    virtual ~TICCardReader() = default;
    // The card number as an unsigned decimal text, or empty after setting LastError().
    virtual QString GetCardNo(int PortNum, int BaudRate) = 0;
    const QString& LastError() const { return ICCardLastError; }

protected:
    QString ICCardLastError;
};

// Through the maker's library (libDDSReader.so).
class TDDSReader : public TICCardReader
{
public:
    explicit TDDSReader(QString library);
    QString GetCardNo(int PortNum, int BaudRate) override;

private:
    QString m_library;
};

// Through our serial card reader library.
class TVTSReader : public TICCardReader
{
public:
    QString GetCardNo(int PortNum, int BaudRate) override;
};

// Any PC/SC contactless reader: the card's UID by GET DATA. PortNum and BaudRate are unused.
class TPCSCReader : public TICCardReader
{
public:
    TPCSCReader(QString readerName, bool mostSignificantFirst);
    QString GetCardNo(int PortNum, int BaudRate) override;

private:
    QString m_readerName;
    bool m_mostSignificantFirst;
};

// The outcome of one IC card read: the number, or the error text.
struct TICCardRead
{
    QString CardNo;
    QString LastError;

    bool Ok() const { return !CardNo.isEmpty(); }
    void Discard() const { }
};

// The reader of the configured kind; null for a kind the table lacks.
std::unique_ptr<TICCardReader> MakeICCardReader(const TCardReaderSettings& settings);
// Reads one card number with the configured reader kind. Blocks while the device works.
TICCardRead ReadICCardNo(const TCardReaderSettings& settings);

// "IC 卡读写器：" and the error.
QString ICCardReaderErrorText(const QString& lastError);
// Texts of the maker's library's codes and of our serial library's results.
QString DDSErrorText(int code);
QString VTSStatusText(int code);
// Text of a PC/SC result, with its code.
QString PCSCErrorText(long code);
// The UID bytes as one unsigned number; empty when longer than 8 bytes.
QString UIDNumberText(const QByteArray& uid, bool mostSignificantFirst);
