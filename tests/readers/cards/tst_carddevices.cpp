/*
 * Tests the card device layer without hardware, using the StandIns maker libraries and a
 * SimulatedDevice serial reader. Each case sets the environment switches those libraries read at
 * every call. It then runs ReadIDCard or ReadICCardNo directly, asynchronously through TCardReads,
 * or through RunAdminCommand, and compares the result, the error text and the log of library
 * calls. init and cleanup clear every switch, so no case inherits another's mode.
 */
#include "AdminRun.h"
#include "SimulatedDevice.h"
#include "StandIns.h"

#include "readers/cards/CardReadRunner.h"
#include "readers/cards/CardReads.h"
#include "readers/cards/ICCardReader.h"
#include "readers/cards/IDCardReader.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Points straight at this process's private library copies, with the DDS reader by default;
// passing ictVTS selects the serial reader instead.
TCardReaderSettings standInSettings(int icType = ictDDS)
{
    TCardReaderSettings settings;
    settings.IDLibrary = StandIns::termb();
    settings.DDSLibrary = StandIns::dds();
    settings.ICType = icType;
    return settings;
}

// Writes four bytes, least significant first, so 0xF0DEBC9A becomes the bytes 9A BC DE F0, which
// serialReader expects back as 4041129114.
QByteArray littleEndian(quint32 number)
{
    QByteArray bytes;
    for (int i = 0; i < 4; ++i)
        bytes.append(char(number >> (8 * i) & 0xFF));
    return bytes;
}

// Answers the card number command with `reply` and every other command with success.
void answerCardNumber(SimulatedDevice& device, const QByteArray& reply)
{
    // Byte 2 of a frame is treated as the command. Frames of three bytes or fewer, and any other
    // command, get a success reply.
    device.setResponder([reply](const QByteArray& frame) {
        return frame.size() > 2 && quint8(frame[2]) == 0x04 ? reply : replyFrame(0);
    });
}

// Starts the asynchronous read, then spins the event loop for up to 10 s until the callback has
// stored a result. If no result arrives, qFatal ends the whole run rather than just this case.
template <class Result>
Result waitFor(TCardReads& reads, void (TCardReads::*read)(std::function<void(const Result&)>))
{
    std::optional<Result> outcome;
    (reads.*read)([&](const Result& result) { outcome = result; });
    if (!QTest::qWaitFor([&] { return outcome.has_value(); }, 10000))
        qFatal("the read never ended");
    return *outcome;
}

} // namespace

// The device layer without hardware: stand-ins of the makers' libraries, our serial library
// against a simulated reader, the worker with its time-out, and velmora-admin card read.
class CardDevicesTest : public QObject
{
    Q_OBJECT

private slots:
    void init() { StandIns::reset(); }
    void cleanup() { StandIns::reset(); }

    void idCardReads_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QStringList>("calls");
        // In every row the log begins with CloseComm and then InitComm 1001. When InitComm fails
        // nothing follows; once it succeeds, CloseComm closes the log even when Authenticate or
        // Read_Content fails.
        const QStringList open = {"CloseComm", "InitComm 1001"};
        QTest::newRow("no device") << "nodevice" << IDNoDeviceText << open;
        QTest::newRow("no card") << "nocard" << IDNoCardText << open + QStringList {"Authenticate", "CloseComm"};
        QTest::newRow("read fails") << "readfail" << IDReadFailedText
                                    << open + QStringList {"Authenticate", "Read_Content", "CloseComm"};
        QTest::newRow("read") << "ok" << QString() << open + QStringList {"Authenticate", "Read_Content", "CloseComm"};
    }
    void idCardReads()
    {
        QFETCH(QString, mode);
        QFETCH(QString, error);
        QFETCH(QStringList, calls);
        StandIns::CallLog log;
        qputenv("STANDIN_TERMB", mode.toLatin1());
        const TIDCardRead read = ReadIDCard(standInSettings());
        // Discard removes the photo file, as idCardFields shows, so rows leave nothing behind.
        read.Discard();
        QCOMPARE(read.Ok, error.isEmpty());
        QCOMPARE(read.LastError, error);
        QCOMPARE(log.calls(), calls);
        if (!read.Ok)
            QCOMPARE(IDCardReaderErrorText(read.LastError), QStringLiteral("身份证阅读器：") + error);
    }

    void idCardFields()
    {
        const TIDCardRead read = ReadIDCard(standInSettings());
        QVERIFY(read.Ok);
        const IDCardInfo& card = read.Info;
        // The library returns the name with two trailing spaces.
        QCOMPARE(card.Name, QStringLiteral("张晓燕")); // GBK, padding trimmed
        QCOMPARE(card.Sex, QStringLiteral("女"));
        QCOMPARE(card.Nation, QStringLiteral("汉"));
        QCOMPARE(card.Birthday, QStringLiteral("19900215"));
        QCOMPARE(card.Address, QStringLiteral("北京市海淀区中关村大街27号"));
        QCOMPARE(card.IDCode, QStringLiteral("11010819900215123X"));
        QCOMPARE(card.Department, QStringLiteral("北京市公安局海淀分局"));
        QCOMPARE(card.StartDate, QStringLiteral("20150301"));
        QCOMPARE(card.EndDate, QStringLiteral("20350301"));
        // The photo is moved out of the library's folder into this user's private folder.
        const QString libraryFolder = QFileInfo(StandIns::termb()).absolutePath();
        // Read_Content writes zp.bmp next to the library; after the read that copy must be gone.
        QVERIFY(!QFile::exists(libraryFolder + QStringLiteral("/zp.bmp")));
        QVERIFY(!card.PhotoFile.startsWith(libraryFolder));
        QCOMPARE(QImage(card.PhotoFile).size(), QSize(102, 126));
        // The photo's folder is writable by its owner and unreadable by others.
        QVERIFY(QFileInfo(QFileInfo(card.PhotoFile).absolutePath()).permissions() & QFileDevice::WriteOwner);
        QVERIFY(!(QFileInfo(QFileInfo(card.PhotoFile).absolutePath()).permissions() & QFileDevice::ReadOther));
        read.Discard();
        QVERIFY(!QFile::exists(card.PhotoFile));
    }

    void idNumberCutTo18()
    {
        // The expected IDCode keeps only the first 18 of the 19 characters.
        qputenv("STANDIN_TERMB", "longid"); // 19 characters filling the whole buffer
        const TIDCardRead read = ReadIDCard(standInSettings());
        read.Discard();
        QCOMPARE(read.Info.IDCode, QStringLiteral("110108199002151234"));
    }

    void missingLibraries()
    {
        TCardReaderSettings settings;
        settings.IDLibrary = QStringLiteral("/nonexistent/libtermb.so");
        settings.DDSLibrary = QStringLiteral("libNoSuchReader.so");
        // A library that cannot be loaded gives the no-device text for the ID reader and code -9
        // for the DDS reader.
        QCOMPARE(ReadIDCard(settings).LastError, IDNoDeviceText);
        QCOMPARE(ReadICCardNo(settings).LastError, QStringLiteral("未检测到读卡设备(-9)"));
    }

    // Without a Library key the libraries are found by their bare names (LD_LIBRARY_PATH).
    void bareLibraryNames()
    {
        const TCardReaderSettings defaults;
        QCOMPARE(ReadICCardNo(defaults).CardNo, QStringLiteral("123456"));
        const TIDCardRead read = ReadIDCard(defaults);
        read.Discard();
        QVERIFY2(read.Ok, qPrintable(read.LastError));
    }

    void gbkBuffers_data()
    {
        QTest::addColumn<QByteArray>("buffer");
        QTest::addColumn<QString>("text");
        // A zero byte ends the text; with no zero, every byte is decoded; a byte that cannot be
        // decoded becomes U+FFFD.
        QTest::newRow("zero ends the text") << QByteArray("\xd5\xc5\0\xc8\xfd", 5) << QStringLiteral("张");
        QTest::newRow("no zero: the whole buffer") << QByteArray("\xd5\xc5\xc8\xfd", 4) << QStringLiteral("张三");
        QTest::newRow("damaged byte") << QByteArray("\xd5\xc5\xff", 3) << QStringLiteral("张\uFFFD");
    }
    void gbkBuffers()
    {
        QFETCH(QByteArray, buffer);
        QFETCH(QString, text);
        QCOMPARE(GbkBufferText(buffer.constData(), int(buffer.size())), text);
    }

    void birthDates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("date");
        QTest::newRow("date") << "19900215" << QDate(1990, 2, 15);
        QTest::newRow("no such day") << "19900231" << QDate();
        QTest::newRow("seven digits") << "1990021" << QDate();
        QTest::newRow("letters") << "1990O215" << QDate();
        QTest::newRow("empty") << "" << QDate();
    }
    void birthDates()
    {
        QFETCH(QString, text);
        QFETCH(QDate, date);
        // value_or(QDate()) turns a missing value into an invalid date, so each failing row
        // requires that no date comes back at all.
        QCOMPARE(IDCardBirthDate(text).value_or(QDate()), date);
    }

    void ddsReads_data()
    {
        QTest::addColumn<QByteArray>("init");
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("number");
        QTest::addColumn<QString>("cardNo");
        QTest::addColumn<QString>("error");
        QTest::newRow("card") << QByteArray("1") << QByteArray("1") << QByteArray("123456") << "123456"
                              << "";
        // 3000000000 does not fit a signed 32-bit int, so the number must be handled as unsigned
        // all the way to the text.
        QTest::newRow("above 2147483647")
            << QByteArray("1") << QByteArray("1") << QByteArray("3000000000") << "3000000000"
            << "";
        // A failed InitReader stops the read, and the error text carries the library's code in
        // brackets.
        QTest::newRow("init 0") << QByteArray("0") << QByteArray("1") << QByteArray("1") << ""
                                << "未知错误(0)";
        QTest::newRow("port taken") << QByteArray("-4") << QByteArray("1") << QByteArray("1") << ""
                                    << "端口不存在或已经被占用(-4)";
        QTest::newRow("no card") << QByteArray("1") << QByteArray("-10") << QByteArray("1") << ""
                                 << "读卡器感应区没有卡(-10)";
        QTest::newRow("undefined") << QByteArray("1") << QByteArray("-17") << QByteArray("1") << ""
                                   << "未定义的错误代码(-17)";
    }
    void ddsReads()
    {
        QFETCH(QByteArray, init);
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, number);
        QFETCH(QString, cardNo);
        QFETCH(QString, error);
        StandIns::CallLog log;
        qputenv("STANDIN_DDS_INIT", init);
        qputenv("STANDIN_DDS_REQUEST", request);
        qputenv("STANDIN_DDS_NUMBER", number);
        const TICCardRead read = ReadICCardNo(standInSettings());
        QCOMPARE(read.CardNo, cardNo);
        QCOMPARE(read.LastError, error);
        const QStringList calls = log.calls();
        // The log always starts with CloseReader, then InitReader with port 1, speed 57600 and
        // 100. It ends with CloseReader in every case, and SetCtrlBit 2 500 appears only when a
        // card number was read.
        QCOMPARE(calls.value(1), QStringLiteral("InitReader 1 57600 100"));
        QCOMPARE(calls.first(), QStringLiteral("CloseReader"));
        QCOMPARE(calls.last(), QStringLiteral("CloseReader")); // closed in every case
        QCOMPARE(calls.contains(QStringLiteral("SetCtrlBit 2 500")), !cardNo.isEmpty());
    }

    void unknownReaderKind()
    {
        // Type 7 is no known reader kind: no reader is made, and the error names the type.
        TCardReaderSettings settings = standInSettings(7);
        QVERIFY(!MakeICCardReader(settings));
        const TICCardRead read = ReadICCardNo(settings);
        QVERIFY(!read.Ok());
        QCOMPARE(ICCardReaderErrorText(read.LastError), QStringLiteral("IC 卡读写器：配置错误：未知的读卡器类型(7)"));
    }

    void serialReader_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("cardNo");
        QTest::addColumn<QString>("error");
        QTest::newRow("card above 2147483647") << replyFrame(0, littleEndian(0xF0DEBC9A)) << "4041129114"
                                               << "";
        QTest::newRow("no card") << replyFrame(128) << ""
                                 << "没有卡片(128)";
        QTest::newRow("no reply value") << replyFrame(3) << ""
                                        << "读卡无返回值(3)";
        QTest::newRow("undefined") << replyFrame(200) << ""
                                   << "未定义的错误代码(200)";
    }
    void serialReader()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, cardNo);
        QFETCH(QString, error);
        // The port number taken from the simulated device is what selects the pseudo-terminal
        // under this /dev/pts pattern.
        qputenv("TESSAR_DEVICE", "/dev/pts/%d");
        SimulatedDevice device;
        QVERIFY(device.isValid());
        answerCardNumber(device, reply);
        TCardReaderSettings settings = standInSettings(ictVTS);
        settings.ICPortNum = device.portNumber();
        const TICCardRead read = ReadICCardNo(settings);
        QCOMPARE(read.CardNo, cardNo);
        QCOMPARE(read.LastError, error);
        // The reader beeps after a good read.
        QCOMPARE(device.frames().contains(bytes({0xBA, 0x03, 0xBF, 0x01, 0x07})), !cardNo.isEmpty());
    }

    void serialReaderWithoutPort()
    {
        // A pattern that names no device gives error code 1.
        qputenv("TESSAR_DEVICE", "/nonexistent/tty%d");
        const TICCardRead read = ReadICCardNo(standInSettings(ictVTS));
        QCOMPARE(ICCardReaderErrorText(read.LastError), QStringLiteral("IC 卡读写器：无设备或配置错误(1)"));
    }

    void uidNumbers_data()
    {
        QTest::addColumn<QByteArray>("uid");
        QTest::addColumn<bool>("mostSignificantFirst");
        QTest::addColumn<QString>("number");
        const QByteArray four = bytes({0x9A, 0xBC, 0xDE, 0xF0});
        // Read least significant first, the bytes are 0xF0DEBC9A, which is 4041129114. Read most
        // significant first, they are 0x9ABCDEF0, which is 2596069104. Seven bytes 01 to 07 read
        // most significant first give 0x01020304050607, which is 283686952306183.
        QTest::newRow("least significant first") << four << false << "4041129114";
        QTest::newRow("most significant first") << four << true << "2596069104";
        QTest::newRow("seven bytes") << bytes({1, 2, 3, 4, 5, 6, 7}) << true << "283686952306183";
        // Ten bytes and no bytes both give an empty number.
        QTest::newRow("too long") << QByteArray(10, '\1') << false << "";
        QTest::newRow("empty") << QByteArray() << false << "";
    }
    void uidNumbers()
    {
        QFETCH(QByteArray, uid);
        QFETCH(bool, mostSignificantFirst);
        QFETCH(QString, number);
        QCOMPARE(UIDNumberText(uid, mostSignificantFirst), number);
    }

    // A hung library: the caller gets a time-out, the device stays claimed until the call
    // returns, and the other device is not held up.
    void hungLibrary()
    {
        QTemporaryDir folder;
        // The config in a temporary folder points at the private library copies. The time-out is
        // cut to 300 ms, while a hanging library waits up to 3000 polls of 10 ms each.
        TConfigManager config(folder.path());
        StandIns::configure(config);
        SetCardReadTimeout(300);
        // HangRelease is created before the hang mode is set, so its destructor still frees the
        // library if a check fails before the explicit release.
        StandIns::HangRelease release;
        qputenv("STANDIN_TERMB", "hang");
        TCardReads reads(config, nullptr);
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(waitFor(reads, &TCardReads::ReadIDCard).LastError, DeviceTimeoutText);
        // Well under the library's own 30 s limit, so this proves that the worker's time-out
        // answered and not the library returning.
        QVERIFY(clock.elapsed() < 3000);
        QVERIFY(CardDeviceBusy(TCardDevice::IDCard));
        // While the first call is still blocked, a second ID read is refused at once as busy. An
        // IC read on the other device still gets its number.
        QCOMPARE(waitFor(reads, &TCardReads::ReadIDCard).LastError, DeviceBusyText);
        QCOMPARE(waitFor(reads, &TCardReads::ReadICCard).CardNo, QStringLiteral("123456"));
        release.release();
        // The ID device is freed only once the blocked call has actually returned after the
        // release.
        QTRY_VERIFY(!CardDeviceBusy(TCardDevice::IDCard));
        qputenv("STANDIN_TERMB", "ok");
        const TIDCardRead read = waitFor(reads, &TCardReads::ReadIDCard);
        read.Discard();
        QVERIFY(read.Ok);
        // The default 5000 ms time-out is restored for the later cases.
        SetCardReadTimeout(5000);
    }

    // The settings are read from Config.ini at every attempt.
    void settingsReadAtEveryAttempt()
    {
        QTemporaryDir folder;
        TConfigManager config(folder.path());
        StandIns::configure(config);
        TCardReads reads(config, nullptr);
        QCOMPARE(waitFor(reads, &TCardReads::ReadICCard).CardNo, QStringLiteral("123456"));
        // Type 9 is written between two reads with the same TCardReads, and the next error carries
        // (9).
        config.WriteInteger(ICCardReaderSection, QStringLiteral("Type"), 9);
        QVERIFY(waitFor(reads, &TCardReads::ReadICCard).LastError.contains(QStringLiteral("(9)")));
    }

    void adminCardRead_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        // Exit status 0 means a read, 1 means a reader error printed on stderr, and 2 means a
        // usage error. The marker "*" stands for any stderr containing 用法.
        QTest::newRow("ic") << QStringList {"--kind", "ic"} << QByteArray("1") << 0 << "123456\n"
                            << "";
        QTest::newRow("ic without card") << QStringList {"--kind", "ic"} << QByteArray("-10") << 1 << ""
                                         << "IC 卡读写器：读卡器感应区没有卡(-10)\n";
        QTest::newRow("wrong kind") << QStringList {"--kind", "iq"} << QByteArray("1") << 2 << ""
                                    << "*";
        QTest::newRow("no kind") << QStringList {} << QByteArray("1") << 2 << ""
                                 << "*";
    }
    void adminCardRead()
    {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, request);
        QFETCH(int, status);
        QFETCH(QString, out);
        QFETCH(QString, err);
        QTemporaryDir folder;
        TConfigManager config(folder.path());
        StandIns::configure(config);
        qputenv("STANDIN_DDS_REQUEST", request);
        // --config points at the temporary folder that configure filled.
        const AdminResult result = RunAdminCommand(QStringList {"card", "read"} + args +
                                                   QStringList {"--config", folder.path()});
        QCOMPARE(result.status, status);
        QCOMPARE(result.out, out);
        if (err != QLatin1String("*"))
            QCOMPARE(result.err, err);
        else
            QVERIFY(result.err.contains(QStringLiteral("用法")));
    }

    void adminIdCardRead()
    {
        QTemporaryDir folder;
        TConfigManager config(folder.path());
        StandIns::configure(config);
        const QString photo = folder.filePath(QStringLiteral("photo.bmp"));
        AdminResult result = RunAdminCommand(
            {"card", "read", "--kind", "id", "--photo", photo, "--config", folder.path()});
        QCOMPARE(result.status, 0);
        // Nine lines, one per card field, each written as a label and a value separated by a tab.
        QCOMPARE(result.lines().size(), 9);
        QVERIFY(result.lines().contains(QStringLiteral("姓名\t张晓燕")));
        QVERIFY(result.lines().contains(QStringLiteral("身份证号\t11010819900215123X")));
        QCOMPARE(QImage(photo).size(), QSize(102, 126));

        // The same folder is reused; the no-card mode makes the command fail with status 1 and the
        // reader's prefixed message.
        qputenv("STANDIN_TERMB", "nocard");
        result = RunAdminCommand({"card", "read", "--kind", "id", "--config", folder.path()});
        QCOMPARE(result.status, 1);
        QCOMPARE(result.err, QStringLiteral("身份证阅读器：无卡或卡放置不正确\n"));
        QVERIFY(RunAdminCommand({"card", "--help"}).out.contains(QStringLiteral("--kind id|ic")));
    }

    void adminSerialReader()
    {
        qputenv("TESSAR_DEVICE", "/dev/pts/%d");
        SimulatedDevice device;
        QVERIFY(device.isValid());
        answerCardNumber(device, replyFrame(128));
        QTemporaryDir folder;
        TConfigManager config(folder.path());
        StandIns::configure(config, ictVTS);
        // The port is written to the config rather than the settings, so the command reads it from
        // Config.ini.
        config.WriteInteger(ICCardReaderSection, QStringLiteral("PortNum"), device.portNumber());
        const AdminResult result = RunAdminCommand({"card", "read", "--kind", "ic", "--config", folder.path()});
        QCOMPARE(result.status, 1);
        QCOMPARE(result.err, QStringLiteral("IC 卡读写器：没有卡片(128)\n"));
    }
};

QTEST_GUILESS_MAIN(CardDevicesTest)
#include "tst_carddevices.moc"
