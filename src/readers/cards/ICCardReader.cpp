/*
 * Reads an IC card number through one of three reader kinds chosen by ICType: a library looked up
 * at run time, a serial library called directly, or the PC/SC service. ReadICCardNo makes a fresh
 * reader with MakeICCardReader, calls GetCardNo once and copies the reader's error text when the
 * number comes back empty. Each GetCardNo opens and closes its device itself, so nothing carries
 * over between reads. The text helpers turn each kind's result codes into the messages stored in
 * ICCardLastError.
 */
#include "readers/cards/ICCardReader.h"

#include "readers/cards/VendorLibrary.h"

#include <Tessar.h>

#include <PCSC/winscard.h>
#include <PCSC/wintypes.h>

#include <cstdint>

namespace {

// Gives "text(code)", e.g. "未检测到读卡设备(-9)".
QString formatted(const QString& text, int code)
{
    return QStringLiteral("%1(%2)").arg(text).arg(code);
}

} // namespace

// ---- DDS ----

TDDSReader::TDDSReader(QString library)
    : m_library(std::move(library))
{ }

QString TDDSReader::GetCardNo(int PortNum, int BaudRate)
{
    using NoArgument = int();
    using Init = int(int, int, int);
    using Request = int(uint32_t*);
    using CtrlBit = int(int, int);
    // All four entry points must resolve; a missing library or function is reported as code -9,
    // whose table entry is 未检测到读卡设备.
    const VendorLibrary* library = VendorLibrary::open(m_library);
    auto* closeReader = library ? library->function<NoArgument>("CloseReader") : nullptr;
    auto* initReader = library ? library->function<Init>("InitReader") : nullptr;
    auto* requestCard = library ? library->function<Request>("RequestCard") : nullptr;
    auto* setCtrlBit = library ? library->function<CtrlBit>("SetCtrlBit") : nullptr;
    if (!closeReader || !initReader || !requestCard || !setCtrlBit) {
        ICCardLastError = formatted(DDSErrorText(-9), -9);
        return {};
    }
    QString result;
    // Closed before opening and again at the end on every path, so each read starts from and
    // leaves a closed reader.
    closeReader();
    int code = initReader(PortNum, BaudRate, 100);
    // This library signals success with a positive code; code keeps the value of the last call
    // that failed, for the message.
    if (code > 0) {
        uint32_t number = 0;
        code = requestCard(&number);
        if (code > 0) {
            result = QString::number(number);
            setCtrlBit(2, 500);
        }
    }
    // Empty only when InitReader or RequestCard returned zero or less; e.g. RequestCard returning
    // -10 gives 读卡器感应区没有卡(-10).
    if (result.isEmpty())
        ICCardLastError = formatted(DDSErrorText(code), code);
    closeReader();
    return result;
}

QString DDSErrorText(int code)
{
    // Indexed by the negated code: codes 0 down to -16 map to entries 0 to 16.
    static const char* const texts[] = {
        "未知错误",           "未实现",       "模块未初始化",     "模块重复初始化", "端口不存在或已经被占用",
        "无效通讯速率",       "无效参数",     "配置通讯端口出错", "配置读卡器出错", "未检测到读卡设备",
        "读卡器感应区没有卡", "读取数据出错", "通讯错误",         "不是指定的卡片", "卡片未初始化",
        "密码验证错误",       "写数据错误"};
    // Any positive code counts as success; codes below -16 lie outside the table.
    if (code > 0)
        return QStringLiteral("命令执行成功");
    if (code < -16)
        return QStringLiteral("未定义的错误代码");
    // Reached only for 0 to -16, so the index stays within the 17 entries; 0 gives the first one.
    return QString::fromUtf8(texts[-code]);
}

// ---- our serial library ----

QString TVTSReader::GetCardNo(int PortNum, int BaudRate)
{
    // Same sequence as the DDS reader, but this library signals success with 0 and its functions
    // are called directly.
    QString result;
    CloseConnect();
    int code = OpenConnect(PortNum, BaudRate);
    if (code == 0) {
        uint32_t number = 0;
        code = ReadCardID(&number);
        if (code == 0) {
            result = QString::number(number);
            ReaderBeep(1);
        }
    }
    // A nonzero code from OpenConnect or ReadCardID; e.g. 128 gives 没有卡片(128).
    if (result.isEmpty())
        ICCardLastError = formatted(VTSStatusText(code), code);
    CloseConnect();
    return result;
}

QString VTSStatusText(int code)
{
    // Codes not listed, such as 2, give the undefined-code text.
    switch (code) {
    case 0:
        return QStringLiteral("命令执行成功");
    case 1:
        return QStringLiteral("无设备或配置错误");
    case 3:
        return QStringLiteral("读卡无返回值");
    case 128:
        return QStringLiteral("没有卡片");
    case 129:
        return QStringLiteral("选择卡片错误");
    case 130:
        return QStringLiteral("停用卡片错误");
    case 131:
        return QStringLiteral("认证卡片错误");
    case 132:
        return QStringLiteral("卡片读操作错误");
    case 133:
        return QStringLiteral("卡片写操作错误");
    case 134:
        return QStringLiteral("卡片写操作中途中断");
    default:
        return QStringLiteral("未定义的错误代码");
    }
}

// ---- PC/SC ----

namespace {

// Owns one PC/SC context for the length of a read; it is released only when establishing it
// succeeded.
class PCSCContext
{
public:
    // m_result keeps the establish result so GetCardNo can stop before using a failed context.
    PCSCContext() { m_result = SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &m_context); }
    ~PCSCContext()
    {
        if (m_result == SCARD_S_SUCCESS)
            SCardReleaseContext(m_context);
    }
    LONG result() const { return m_result; }
    SCARDCONTEXT handle() const { return m_context; }

private:
    SCARDCONTEXT m_context = 0;
    LONG m_result;
};

// The names of the readers, in the service's order.
LONG listReaders(const PCSCContext& context, QStringList& names)
{
    DWORD length = 0;
    // The first call passes no buffer and only learns the needed length.
    LONG result = SCardListReaders(context.handle(), nullptr, nullptr, &length);
    if (result != SCARD_S_SUCCESS)
        return result;
    // An empty answer, or one over 64 KiB, is treated as no readers.
    if (length == 0 || length > 64 * 1024)
        return SCARD_E_NO_READERS_AVAILABLE;
    QByteArray buffer(int(length), '\0');
    result = SCardListReaders(context.handle(), nullptr, buffer.data(), &length);
    if (result != SCARD_S_SUCCESS)
        return result;
    // The answer holds names each ended by a zero byte plus a final zero; splitting on zero and
    // dropping empty parts leaves the names, e.g. "A\0B\0\0" gives A and B.
    for (const QByteArray& name : buffer.left(int(length)).split('\0'))
        if (!name.isEmpty())
            names << QString::fromUtf8(name);
    // Success therefore guarantees at least one name.
    return names.isEmpty() ? LONG(SCARD_E_NO_READERS_AVAILABLE) : LONG(SCARD_S_SUCCESS);
}

// One reader's outcome: the PC/SC result, the UID bytes and the two-byte status word of the reply.
struct UIDResult
{
    LONG Result = SCARD_S_SUCCESS;
    QByteArray UID;
    // Starts at the value GetCardNo accepts, so a failed connect or transmit is judged by Result
    // alone.
    int StatusWord = 0x9000;
};

UIDResult readUID(const PCSCContext& context, const QString& reader)
{
    UIDResult out;
    SCARDHANDLE card = 0;
    DWORD protocol = 0;
    // Shared access with either protocol; the protocol agreed on picks the header passed to
    // SCardTransmit.
    out.Result = SCardConnect(context.handle(), reader.toUtf8().constData(), SCARD_SHARE_SHARED,
                              SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1, &card, &protocol);
    if (out.Result != SCARD_S_SUCCESS)
        return out;
    // GET DATA, UID of the card in the field.
    const unsigned char command[] = {0xFF, 0xCA, 0x00, 0x00, 0x00};
    unsigned char response[258] = {};
    // In/out: the buffer size going in, the number of bytes received coming back.
    DWORD length = sizeof response;
    const SCARD_IO_REQUEST* pci = protocol == SCARD_PROTOCOL_T0 ? SCARD_PCI_T0 : SCARD_PCI_T1;
    out.Result = SCardTransmit(card, pci, command, sizeof command, nullptr, response, &length);
    if (out.Result == SCARD_S_SUCCESS) {
        // The last two bytes are the status word; a reply shorter than two bytes leaves StatusWord
        // 0 and no UID.
        if (length < 2 || length > sizeof response) {
            out.StatusWord = 0;
        } else {
            // E.g. a 4-byte reply 01 02 90 00 gives StatusWord 0x9000 and the UID 01 02.
            out.StatusWord = response[length - 2] << 8 | response[length - 1];
            out.UID = QByteArray(reinterpret_cast<const char*>(response), int(length - 2));
        }
    }
    // Reached on every path after a successful connect; the card is left as it is.
    SCardDisconnect(card, SCARD_LEAVE_CARD);
    return out;
}

} // namespace

TPCSCReader::TPCSCReader(QString readerName, bool mostSignificantFirst)
    : m_readerName(std::move(readerName))
    , m_mostSignificantFirst(mostSignificantFirst)
{ }

QString TPCSCReader::GetCardNo(int, int)
{
    const PCSCContext context;
    if (context.result() != SCARD_S_SUCCESS) {
        ICCardLastError = PCSCErrorText(context.result());
        return {};
    }
    QStringList readers;
    LONG result = listReaders(context, readers);
    // With a configured name only readers whose name contains it, ignoring case, are tried; if
    // none is left the result is an unknown reader.
    if (result == SCARD_S_SUCCESS && !m_readerName.isEmpty()) {
        readers.removeIf([this](const QString& name) { return !name.contains(m_readerName, Qt::CaseInsensitive); });
        if (readers.isEmpty())
            result = SCARD_E_UNKNOWN_READER;
    }
    // Past this point readers is non-empty, so the loop sets first at least once and the
    // dereferences after it are valid.
    if (result != SCARD_S_SUCCESS) {
        ICCardLastError = PCSCErrorText(result);
        return {};
    }
    // The first reader holding a card; the first reader's error when none does.
    std::optional<UIDResult> first;
    // Keeps the first reader's result until one reader connects and transmits; e.g. readers A
    // without a card and B with one give B's UID, two empty readers give A's error.
    for (const QString& reader : std::as_const(readers)) {
        UIDResult uid = readUID(context, reader);
        if (uid.Result == SCARD_S_SUCCESS || !first)
            first = uid;
        if (uid.Result == SCARD_S_SUCCESS)
            break;
    }
    if (first->Result != SCARD_S_SUCCESS) {
        ICCardLastError = PCSCErrorText(first->Result);
        return {};
    }
    // A successful transmit can still carry a refusing status word or an empty UID; the word is
    // shown as four upper-case hex digits, e.g. 0x6A81 as 6A81, or 0000 after a too short reply.
    if (first->StatusWord != 0x9000 || first->UID.isEmpty()) {
        ICCardLastError = QStringLiteral("读取卡号失败(%1)")
                              .arg(QString::number(first->StatusWord, 16).toUpper().rightJustified(4, '0'));
        return {};
    }
    // Empty here can only mean a UID longer than 8 bytes, since an empty UID was rejected above.
    const QString number = UIDNumberText(first->UID, m_mostSignificantFirst);
    if (number.isEmpty())
        ICCardLastError = QStringLiteral("卡号超过 8 字节(%1)").arg(first->UID.size());
    return number;
}

QString UIDNumberText(const QByteArray& uid, bool mostSignificantFirst)
{
    // More than 8 bytes would not fit in 64 bits.
    if (uid.isEmpty() || uid.size() > 8)
        return {};
    quint64 number = 0;
    for (int i = 0; i < uid.size(); ++i) {
        // Bytes are shifted in from the most significant end; e.g. UID 01 02 gives 258 when most
        // significant first, and 513 otherwise, where the last byte is taken first.
        const int index = mostSignificantFirst ? i : int(uid.size()) - 1 - i;
        number = number << 8 | quint8(uid[index]);
    }
    return QString::number(number);
}

QString PCSCErrorText(long code)
{
    QString text;
    // Several PC/SC codes share one message; every unlisted code gets the general reader error.
    switch (code) {
    case SCARD_E_NO_SERVICE:
    case SCARD_E_SERVICE_STOPPED:
        text = QStringLiteral("智能卡服务未运行");
        break;
    case SCARD_E_NO_READERS_AVAILABLE:
    case SCARD_E_UNKNOWN_READER:
    case SCARD_E_READER_UNAVAILABLE:
        text = QStringLiteral("未检测到读卡设备");
        break;
    case SCARD_E_NO_SMARTCARD:
    case SCARD_W_UNRESPONSIVE_CARD:
        text = QStringLiteral("读卡器感应区没有卡");
        break;
    case SCARD_W_REMOVED_CARD:
        text = QStringLiteral("卡片已被移开");
        break;
    case SCARD_E_SHARING_VIOLATION:
        text = QStringLiteral("读卡器正被其它程序使用");
        break;
    case SCARD_E_TIMEOUT:
        text = QStringLiteral("读卡器无响应");
        break;
    default:
        text = QStringLiteral("读卡器错误");
        break;
    }
    // The code is shown as its low 32 bits in eight upper-case hex digits, e.g. -1 as FFFFFFFF.
    return QStringLiteral("%1(0x%2)").arg(text, QString::number(quint32(code), 16).toUpper().rightJustified(8, '0'));
}

// ---- the reader kind table ----

std::unique_ptr<TICCardReader> MakeICCardReader(const TCardReaderSettings& settings)
{
    // ICType comes straight from Config.ini, so any value other than 0, 1 or 2 yields null.
    switch (settings.ICType) {
    case ictDDS:
        return std::make_unique<TDDSReader>(settings.DDSLibrary);
    case ictVTS:
        return std::make_unique<TVTSReader>();
    case ictPCSC:
        return std::make_unique<TPCSCReader>(settings.PCSCReader, settings.UIDMostSignificantFirst);
    default:
        return nullptr;
    }
}

TICCardRead ReadICCardNo(const TCardReaderSettings& settings)
{
    TICCardRead read;
    // A fresh reader for each read, so ICCardLastError never holds an earlier read's text.
    const std::unique_ptr<TICCardReader> reader = MakeICCardReader(settings);
    if (!reader) {
        // E.g. Type=5 gives 配置错误：未知的读卡器类型(5) without touching any device.
        read.LastError = QStringLiteral("配置错误：未知的读卡器类型(%1)").arg(settings.ICType);
        return read;
    }
    read.CardNo = reader->GetCardNo(settings.ICPortNum, settings.ICBaudRate);
    // Each GetCardNo sets its error text on every path that returns empty, so LastError holds the
    // reason.
    if (read.CardNo.isEmpty())
        read.LastError = reader->LastError();
    return read;
}

QString ICCardReaderErrorText(const QString& lastError)
{
    return QStringLiteral("IC 卡读写器：") + lastError;
}
