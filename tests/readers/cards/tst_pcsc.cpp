/*
 * Runs the PC/SC card-number reader against a real pcscd. The daemon is started by the test and
 * loads the virtual reader driver. The test's own card thread acts as the card. VirtualCard
 * connects to the port the driver listens on and answers its framed messages from a background
 * thread. The ATR request gets a fixed reply, GET DATA gets the chosen UID or status word, and
 * anything else gets a fixed refusal. The slots run in declaration order and share one daemon, one
 * port and one card. cleanup takes the card away after each test, and serviceStopped, which stops
 * the daemon, has to stay last.
 */
#include "readers/cards/ICCardReader.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <PCSC/winscard.h>
#include <PCSC/wintypes.h>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace {

// Path of the driver library, written into the reader configuration as its LIBPATH. initTestCase
// skips every test when this file is absent.
const char* const VirtualReaderDriver = "/usr/lib/pcsc/drivers/serial/libifdvpcd.so";

// A contactless card on the virtual reader: it speaks the virtual reader's socket protocol
// (two-byte big-endian length, then a control byte or an APDU) and answers GET DATA with its UID.
class VirtualCard
{
public:
    // Removing in the destructor joins the serving thread, so a std::thread is never destroyed
    // while still joinable, which would terminate the program.
    ~VirtualCard() { remove(); }

    // Lays the card on the reader listening on `port`.
    bool insert(int port, const QByteArray& uid, QByteArray statusWord = QByteArray("\x90\x00", 2))
    {
        // Re-inserting first takes away any card already on the reader, so at most one connection
        // and one serving thread exist at a time.
        remove();
        // The card side opens the connection: the driver listens on the port from the reader
        // configuration, and the card dials it on loopback.
        m_socket = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(quint16(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(m_socket);
            m_socket = -1;
            return false;
        }
        // The thread copies uid and statusWord but uses this for the socket, so the object must
        // outlive the thread; remove joins the thread before the socket is reset.
        m_thread = std::thread([this, uid, statusWord] { serve(uid, statusWord); });
        return true;
    }

    void remove()
    {
        // Shutting down first wakes a recv blocked in serve, so the thread ends and the join below
        // cannot hang. Closing comes only after the join, so the descriptor is never released
        // while the thread still reads it.
        if (m_socket >= 0)
            ::shutdown(m_socket, SHUT_RDWR);
        if (m_thread.joinable())
            m_thread.join();
        if (m_socket >= 0)
            ::close(m_socket);
        m_socket = -1;
    }

private:
    // Loops because recv may return fewer bytes than asked. Zero (peer closed or shut down) or an
    // error ends the read with false, which ends serve.
    bool readExactly(char* data, size_t size)
    {
        while (size > 0) {
            const ssize_t n = ::recv(m_socket, data, size, 0);
            if (n <= 0)
                return false;
            data += n;
            size -= size_t(n);
        }
        return true;
    }

    void send(const QByteArray& message)
    {
        QByteArray framed;
        // Frames the reply with its length as two bytes, high byte first. A 4-byte UID plus a
        // 2-byte status gives the header 00 06.
        framed.append(char(message.size() >> 8)).append(char(message.size() & 0xFF)).append(message);
        ::send(m_socket, framed.constData(), size_t(framed.size()), MSG_NOSIGNAL);
    }

    // Handles one message per loop: a two-byte length, then exactly that many bytes. A one-byte
    // message is a control byte, and longer ones are APDUs.
    void serve(const QByteArray& uid, const QByteArray& statusWord)
    {
        // A storage card's ATR as contactless readers report it.
        static const QByteArray atr = QByteArray::fromHex("3B8F8001804F0CA000000306030001000000006A");
        for (;;) {
            unsigned char header[2];
            if (!readExactly(reinterpret_cast<char*>(header), 2))
                return;
            // Rebuilds the big-endian length from the header, for example 00 05 gives a 5-byte
            // message.
            QByteArray message(header[0] << 8 | header[1], '\0');
            if (!readExactly(message.data(), size_t(message.size())))
                return;
            if (message.size() == 1) {
                if (message[0] == 4) // the ATR is asked for; power on, off and reset need no answer
                    send(atr);
            } else if (message.startsWith(QByteArray::fromHex("FFCA0000"))) {
                // With the default success status the reply is the UID followed by 90 00; any
                // other status word is sent alone, without a UID.
                send(statusWord == QByteArray("\x90\x00", 2) ? uid + statusWord : statusWord);
            } else {
                send(QByteArray::fromHex("6D00"));
            }
        }
    }

    // -1 means no card is on the reader; insert and remove both restore it on failure or removal.
    int m_socket = -1;
    std::thread m_thread;
};

// Settings for a PC/SC read. An empty reader name is passed through unchanged, and the byte order
// flag selects how the UID bytes form the number.
TCardReaderSettings pcscSettings(const QString& reader = {}, bool mostSignificantFirst = false)
{
    TCardReaderSettings settings;
    settings.ICType = ictPCSC;
    settings.PCSCReader = reader;
    settings.UIDMostSignificantFirst = mostSignificantFirst;
    return settings;
}

// Asks pcscd directly for its reader names, bypassing the code under test. An empty list means the
// daemon is not up or has no reader yet.
QStringList readerNames()
{
    SCARDCONTEXT context = 0;
    if (SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &context) != SCARD_S_SUCCESS)
        return {};
    // SCardListReaders fills the buffer with NUL-separated names ending in an extra NUL. If the
    // list does not fit, the call fails and the result stays empty.
    char buffer[2048];
    DWORD length = sizeof buffer;
    QStringList names;
    // Splitting on NUL leaves empty pieces for the terminators; skipping them keeps only real
    // names.
    if (SCardListReaders(context, nullptr, buffer, &length) == SCARD_S_SUCCESS)
        for (const QByteArray& name : QByteArray(buffer, int(length)).split('\0'))
            if (!name.isEmpty())
                names << QString::fromUtf8(name);
    SCardReleaseContext(context);
    return names;
}

// Runs a full read with the code under test and returns only its error text, which is empty when
// the read worked.
QString errorOf(const TCardReaderSettings& settings)
{
    return ReadICCardNo(settings).LastError;
}

} // namespace

// PC/SC contactless readers against a real pcscd started here with Debian's virtual reader
// driver; the card is the test's own, on the virtual reader's protocol.
class PcscTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_folder;
    // The daemon runs for the whole test case; MergedChannels folds its stderr into stdout.
    QProcess m_pcscd;
    // Port on which the virtual reader's driver listens and the card connects; chosen in
    // initTestCase.
    int m_port = 0;
    VirtualCard m_card;

private slots:
    // Skips when the driver, pcscd or root rights are missing. Fails if another live daemon
    // already owns the socket. Then writes a reader configuration into a temporary folder, starts
    // pcscd on it and waits until it reports a reader.
    void initTestCase()
    {
        if (!QFile::exists(QString::fromLatin1(VirtualReaderDriver)) ||
            QStandardPaths::findExecutable("pcscd").isEmpty())
            QSKIP("pcscd or the virtual reader driver is not installed (tools/install-deps.sh installs them)");
        if (geteuid() != 0)
            QSKIP("pcscd keeps its socket in /run/pcscd: run as root");
        // kill with signal 0 only checks that the process exists, so a stale pid file from a dead
        // daemon does not stop the test.
        QFile pidFile(QStringLiteral("/run/pcscd/pcscd.pid"));
        if (pidFile.open(QIODevice::ReadOnly)) {
            const int pid = pidFile.readAll().trimmed().toInt();
            QVERIFY2(pid <= 0 || kill(pid, 0) != 0, "another pcscd is running: stop it first");
        }
        // Spreads the port over 2000 values from one above 0x8C7B by process id, so concurrent
        // runs are unlikely to collide. For example, pid 4123 gives 0x8C7C + 123.
        m_port = 0x8C7B + 1 + int(getpid() % 2000);
        QDir().mkpath(m_folder.filePath(QStringLiteral("reader.conf.d")));
        QFile conf(m_folder.filePath(QStringLiteral("reader.conf.d/vpcd")));
        QVERIFY(conf.open(QIODevice::WriteOnly));
        // The port goes in hex into both DEVICENAME and CHANNELID, so the driver listens where
        // VirtualCard connects.
        conf.write(QStringLiteral("FRIENDLYNAME \"Virtual PCD\"\nDEVICENAME /dev/null:0x%1\nLIBPATH %2\n"
                                  "CHANNELID 0x%1\n")
                       .arg(m_port, 0, 16)
                       .arg(QString::fromLatin1(VirtualReaderDriver))
                       .toUtf8());
        conf.close();
        m_pcscd.setProcessChannelMode(QProcess::MergedChannels);
        // --foreground keeps pcscd a child of this process, so terminate and kill in
        // cleanupTestCase reach it. -c points it at the temporary configuration folder.
        m_pcscd.start(QStringLiteral("pcscd"),
                      {QStringLiteral("--foreground"), QStringLiteral("-c"), m_folder.filePath("reader.conf.d")});
        QVERIFY(m_pcscd.waitForStarted());
        // Polls for up to 15 seconds because pcscd loads the driver after the process has already
        // started.
        QTRY_VERIFY_WITH_TIMEOUT(!readerNames().isEmpty(), 15000);
    }

    void cleanupTestCase()
    {
        // The card goes before the daemon, so the serving thread ends on its own shutdown rather
        // than on a dropped connection.
        m_card.remove();
        // Skipped when serviceStopped has already ended the daemon. Otherwise a polite stop gets 5
        // seconds before it is killed.
        if (m_pcscd.state() != QProcess::NotRunning) {
            m_pcscd.terminate();
            if (!m_pcscd.waitForFinished(5000))
                m_pcscd.kill();
            m_pcscd.waitForFinished(2000);
        }
    }

    // Every test starts with an empty reader; tests that insert a card need not take it away
    // themselves.
    void cleanup() { m_card.remove(); }

    void noCard()
    {
        // Retried because the reader may still report the card of a preceding test for a short
        // while.
        QTRY_COMPARE_WITH_TIMEOUT(errorOf(pcscSettings()), QStringLiteral("读卡器感应区没有卡(0x8010000C)"), 5000);
        // The display text adds a device prefix in front of the stored error.
        QCOMPARE(ICCardReaderErrorText(errorOf(pcscSettings())),
                 QStringLiteral("IC 卡读写器：读卡器感应区没有卡(0x8010000C)"));
    }

    void cardNumber_data()
    {
        QTest::addColumn<bool>("mostSignificantFirst");
        QTest::addColumn<QString>("number");
        // UID 9A BC DE F0 read with the last byte first is 0xF0DEBC9A = 4041129114, past the
        // signed 32-bit range. Read in stored order it is 0x9ABCDEF0 = 2596069104.
        QTest::newRow("least significant byte first") << false << "4041129114"; // above 2147483647
        QTest::newRow("most significant byte first") << true << "2596069104";
    }
    void cardNumber()
    {
        QFETCH(bool, mostSignificantFirst);
        QFETCH(QString, number);
        // Retried reads below are needed because pcscd notices the new card only on its next poll
        // of the driver.
        QVERIFY(m_card.insert(m_port, QByteArray::fromHex("9ABCDEF0")));
        QTRY_COMPARE_WITH_TIMEOUT(ReadICCardNo(pcscSettings(QStringLiteral("virtual"), mostSignificantFirst)).CardNo,
                                  number, 5000);
    }

    void removedCard()
    {
        QVERIFY(m_card.insert(m_port, QByteArray::fromHex("01020304")));
        // UID 01 02 03 04 with the last byte first is 0x04030201 = 67305985.
        QTRY_COMPARE_WITH_TIMEOUT(ReadICCardNo(pcscSettings()).CardNo, QStringLiteral("67305985"), 5000);
        // After removal the read must again report no card, so a card cached from a previous read
        // is not reused.
        m_card.remove();
        QTRY_COMPARE_WITH_TIMEOUT(errorOf(pcscSettings()), QStringLiteral("读卡器感应区没有卡(0x8010000C)"), 5000);
    }

    void cardRefusesGetData()
    {
        // The card answers GET DATA with 6A81 and no UID, and the error text carries that status
        // word in hex.
        QVERIFY(m_card.insert(m_port, {}, QByteArray::fromHex("6A81")));
        QTRY_COMPARE_WITH_TIMEOUT(errorOf(pcscSettings()), QStringLiteral("读取卡号失败(6A81)"), 5000);
    }

    void sharingViolation()
    {
        QVERIFY(m_card.insert(m_port, QByteArray::fromHex("01020304")));
        // Waits until a read succeeds, so the card is known present before the exclusive
        // connection is taken.
        QTRY_VERIFY_WITH_TIMEOUT(ReadICCardNo(pcscSettings()).Ok(), 5000);
        SCARDCONTEXT context = 0;
        QCOMPARE(SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &context), LONG(SCARD_S_SUCCESS));
        SCARDHANDLE card = 0;
        DWORD protocol = 0;
        // The configuration declares one reader, so the first name is the virtual one.
        const QByteArray reader = readerNames().first().toUtf8();
        QCOMPARE(SCardConnect(context, reader.constData(), SCARD_SHARE_EXCLUSIVE, SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1,
                              &card, &protocol),
                 LONG(SCARD_S_SUCCESS));
        // While this process holds the card exclusively, the reader's own connection must fail
        // with the sharing error instead of waiting.
        QCOMPARE(errorOf(pcscSettings()), QStringLiteral("读卡器正被其它程序使用(0x8010000B)"));
        // Releases the exclusive hold so later tests can read the card.
        SCardDisconnect(card, SCARD_LEAVE_CARD);
        SCardReleaseContext(context);
    }

    void unknownReaderName()
    {
        QCOMPARE(errorOf(pcscSettings(QStringLiteral("no such reader"))),
                 QStringLiteral("未检测到读卡设备(0x80100009)"));
    }

    // Last: without the service.
    void serviceStopped()
    {
        // Stopping the daemon here makes it the final slot; Qt Test runs slots in declaration
        // order, so no later test can depend on pcscd.
        m_pcscd.terminate();
        QVERIFY(m_pcscd.waitForFinished(5000));
        QCOMPARE(errorOf(pcscSettings()), QStringLiteral("智能卡服务未运行(0x8010001D)"));
    }
};

QTEST_GUILESS_MAIN(PcscTest)
#include "tst_pcsc.moc"
