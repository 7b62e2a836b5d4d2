#include "DeskFixture.h"
#include "Screenshots.h"
#include "StandIns.h"
#include "TestDatabase.h"

#include "catalogue/DropDownFrm.h"
#include "circulation/LoanAndReturnFrm.h"
#include "foundation/DataModule.h"
#include "foundation/UserInfo.h"
#include "readers/cards/CardReadRunner.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

// The desk finds the reader whose card lies on the reader: on demand (F2, F3, the buttons)
// and through its one-second timer, with stand-in devices, a hanging one included.
class DeskCardsTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> m_test;
    std::unique_ptr<TDM1> m_dm;
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<TConfigManager> m_config;
    DeskLibrary m_lib;

    // Valid only between init and cleanup, because m_dm is created in init and destroyed in
    // cleanup.
    Database& db() { return m_dm->CodexaConn(); }

    std::unique_ptr<TLoanAndReturnForm> openDesk()
    {
        // The desk takes its settings from m_config, so anything the test writes there before this
        // call is seen from the start.
        auto desk = std::make_unique<TLoanAndReturnForm>(*m_config);
        desk->show();
        desk->activateWindow();
        // Focus and key checks need an active window; a failure here only warns, and the later
        // checks report the real problem.
        if (!QTest::qWaitForWindowActive(desk.get()))
            qWarning("the desk did not become active");
        return desk;
    }

    // The desk reads these flags again at each tick, so changing them while a desk is open takes
    // effect without reopening it.
    void setAutoRead(bool id, bool ic)
    {
        m_config->WriteBoolean(IDCardReaderSection, QStringLiteral("AutoRead"), id);
        m_config->WriteBoolean(ICCardReaderSection, QStringLiteral("AutoRead"), ic);
    }

private slots:
    void init()
    {
        StandIns::reset();
        // Reset to 5000 ms for every test; hangingDevice lowers it so the no-response message
        // arrives inside its waits.
        SetCardReadTimeout(5000);
        m_test = TestDatabase::create();
        m_dm = InstallDataModule(*m_test);
        // m_lib holds the ids of the seeded readers and copies; Reader gets the ID card number
        // below and Other gets the IC card number.
        m_lib = makeDeskLibrary(db());
        // The stand-in ID card belongs to one reader, the stand-in IC card to another.
        db().exec(QStringLiteral("UPDATE Readers_tab SET IDCard = '11010819900215123X' WHERE ReaderID = %1")
                      .arg(m_lib.Reader));
        db().exec(QStringLiteral("UPDATE Readers_tab SET CardID = '123456' WHERE ReaderID = %1").arg(m_lib.Other));
        m_folder = std::make_unique<QTemporaryDir>();
        m_config = std::make_unique<TConfigManager>(m_folder->path() + '/');
        // Needs the config to exist, so it must follow the line above.
        StandIns::configure(*m_config);
        // CurrentUser is global; it is wiped first, then filled so the desk runs as user 1.
        CurrentUser = TUserInfo();
        CurrentUser.UserID = 1;
        CurrentUser.UserCode = QStringLiteral("desk");
    }
    void cleanup()
    {
        SetDropDownChooser({});
        // The global DM1 is cleared before the data module it points to is destroyed, and the
        // module goes before the database it uses.
        DM1 = nullptr;
        m_dm.reset();
        m_test.reset();
        m_config.reset();
        // The config manager is released before the temporary folder that holds its files.
        m_folder.reset();
        CurrentUser = TUserInfo();
        StandIns::reset();
    }

    void readsOnDemand_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("category");
        // category is the ReaderFindCate index the desk must switch to: 4 after an ID card read, 0
        // after an IC card read.
        QTest::newRow("F2: ID card") << int(Qt::Key_F2) << 4;
        QTest::newRow("F3: IC card") << int(Qt::Key_F3) << 0;
    }
    void readsOnDemand()
    {
        QFETCH(int, key);
        QFETCH(int, category);
        auto desk = openDesk();
        QCOMPARE(desk->ReadIDCardButton->toolTip(), QStringLiteral("从身份证阅读器读取信息 (F2)"));
        QCOMPARE(desk->ReadICCardButton->toolTip(), QStringLiteral("从 IC 卡读写器读取信息 (F3)"));
        desk->ReaderInput->setFocus();
        // The shortcut is pressed inside the focused reader input, as a librarian would press it.
        QTest::keyClick(desk->ReaderInput, Qt::Key(key));
        const qint64 expected = key == Qt::Key_F2 ? m_lib.Reader : m_lib.Other;
        // The read may finish after keyClick returns, hence the retrying compare.
        QTRY_COMPARE(desk->Reader(), expected);
        QCOMPARE(desk->ReaderFindCate->currentIndex(), category);
        QVERIFY(desk->CardErrorPanel->isHidden());
        QVERIFY(desk->BookInput->hasFocus()); // the next scan is a copy
        if (key == Qt::Key_F2)
            SaveScreenshot(desk.get(), "desk-id-read");
    }

    void errorPanel_data()
    {
        QTest::addColumn<bool>("idCard");
        QTest::addColumn<QByteArray>("variable");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("panel");
        QTest::newRow("no ID device") << true << QByteArray("STANDIN_TERMB") << QByteArray("nodevice")
                                      << "身份证阅读器：无设备或配置错误";
        QTest::newRow("DDS init 0") << false << QByteArray("STANDIN_DDS_INIT") << QByteArray("0")
                                    << "IC 卡读写器：未知错误(0)";
        QTest::newRow("DDS no card") << false << QByteArray("STANDIN_DDS_REQUEST") << QByteArray("-10")
                                     << "IC 卡读写器：读卡器感应区没有卡(-10)";
    }
    void errorPanel()
    {
        QFETCH(bool, idCard);
        QFETCH(QByteArray, variable);
        QFETCH(QByteArray, value);
        QFETCH(QString, panel);
        qputenv(variable.constData(), value);
        auto desk = openDesk();
        QTest::mouseClick(idCard ? desk->ReadIDCardButton : desk->ReadICCardButton, Qt::LeftButton);
        QTRY_VERIFY(desk->CardErrorPanel->isVisible());
        QCOMPARE(desk->CardErrorPanel->text(), panel);
        // A failed read selects no reader.
        QCOMPARE(desk->Reader(), 0);
        if (idCard)
            SaveScreenshot(desk.get(), "desk-card-error");
        // Hidden again at the next attempt, which succeeds.
        qunsetenv(variable.constData());
        QTest::mouseClick(idCard ? desk->ReadIDCardButton : desk->ReadICCardButton, Qt::LeftButton);
        QTRY_VERIFY(desk->Reader() != 0);
        QVERIFY(desk->CardErrorPanel->isHidden());
    }

    // Each tick tries the ID card, then the IC card; typing stops the reading, clearing
    // starts it again.
    void automaticReading()
    {
        setAutoRead(true, true);
        qputenv("STANDIN_TERMB", "nocard");
        qputenv("STANDIN_DDS_REQUEST", "-10");
        auto desk = openDesk();
        QVERIFY(desk->CardTimer->isActive());
        QCOMPARE(desk->CardTimer->interval(), 1000);
        desk->ReaderInput->setFocus();
        // With both devices failing, the panel ends on the IC message because the IC card is tried
        // after the ID card; 3000 ms leaves room for a few 1000 ms ticks.
        QTRY_COMPARE_WITH_TIMEOUT(desk->CardErrorPanel->text(), QStringLiteral("IC 卡读写器：读卡器感应区没有卡(-10)"),
                                  3000);

        QTest::keyClicks(desk->ReaderInput, QStringLiteral("C"));
        qunsetenv("STANDIN_DDS_REQUEST");
        // Created after the typing and after the IC failure is lifted, so any device call in the
        // next 2200 ms, about two ticks, would show up here.
        StandIns::CallLog log;
        QTest::qWait(2200);
        QVERIFY(log.calls().isEmpty());
        QCOMPARE(desk->Reader(), 0);

        desk->ReaderInput->clear();
        QTRY_COMPARE_WITH_TIMEOUT(desk->Reader(), m_lib.Other, 3000); // the ID card failed, the IC card found
        QVERIFY(log.calls().contains(QStringLiteral("Authenticate")));
    }

    void automaticReadingConditions()
    {
        setAutoRead(true, false);
        StandIns::CallLog log;
        auto desk = openDesk();
        desk->BookInput->setFocus(); // not waiting for a reader
        // 1300 ms covers at least one tick of the 1000 ms timer.
        QTest::qWait(1300);
        QVERIFY(log.calls().isEmpty());

        setAutoRead(false, false);
        desk->ReaderInput->setFocus();
        QTest::qWait(1300);
        QVERIFY(log.calls().isEmpty());

        setAutoRead(true, false); // read from the file at every tick
        QTRY_COMPARE_WITH_TIMEOUT(desk->Reader(), m_lib.Reader, 3000);
    }

    // A device that hangs: the desk goes on working, the panel says so after the time-out,
    // and the tick does not start a second read meanwhile.
    void hangingDevice()
    {
        SetCardReadTimeout(1500);
        setAutoRead(true, false);
        StandIns::HangRelease release;
        StandIns::CallLog log;
        qputenv("STANDIN_TERMB", "hang");
        auto desk = openDesk();
        desk->ReaderInput->setFocus();
        // Waits until the hung read has actually started.
        QTRY_VERIFY_WITH_TIMEOUT(CardDeviceBusy(TCardDevice::IDCard), 3000);

        QElapsedTimer clock;
        clock.start();
        bool answered = false;
        // A 10 ms single shot that fires well within a second shows the event loop keeps running
        // while the device hangs.
        QTimer::singleShot(10, [&] { answered = true; });
        QTRY_VERIFY_WITH_TIMEOUT(answered, 1000);
        QVERIFY(clock.elapsed() < 1000);
        // F6 switches to return mode, proving the desk still takes keys.
        QTest::keyClick(desk.get(), Qt::Key_F6);
        QCOMPARE(desk->BusinessType(), btReturn);

        // Appears once the 1500 ms card timeout has passed.
        QTRY_COMPARE_WITH_TIMEOUT(desk->CardErrorPanel->text(), QStringLiteral("身份证阅读器：设备无响应"), 3000);
        QTest::qWait(1200); // the ticks leave the hung device alone
        QCOMPARE(desk->CardErrorPanel->text(), QStringLiteral("身份证阅读器：设备无响应"));
        // Exactly one InitComm call: the ticks during the hang did not open a second read.
        QCOMPARE(log.calls().filter(QStringLiteral("InitComm")).size(), 1); // never two at once
        release.release();
        QTRY_VERIFY(!CardDeviceBusy(TCardDevice::IDCard));
        qputenv("STANDIN_TERMB", "ok");
        QTRY_COMPARE_WITH_TIMEOUT(desk->Reader(), m_lib.Reader, 4000);
    }
};

// The class is declared in this file, so its moc output is included here.
QTEST_MAIN(DeskCardsTest)
#include "tst_deskcards.moc"
