#include "ReadersFixture.h"
#include "Screenshots.h"
#include "StandIns.h"

#include "foundation/DataSet.h"
#include "pictures/PicTools.h"
#include "readers/Readers.h"
#include "readers/ReadersEditFrm.h"
#include "readers/cards/CardReadRunner.h"
#include "readers/cards/CardReads.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

// The reader editor's card fills with stand-in devices: on demand, through the one-second
// timer, and against a hanging device.
class ReaderCardsTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<ReadersFixture> f;
    // Holds the configuration files for this test only, so AutoRead settings do not leak between
    // tests.
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<TConfigManager> m_config;
    DataSet& readers() { return DM1->ReadersQuery; }

    // Appends a new record before building the editor, so it opens on an insert. Waits for
    // activation because focus decides which box reads automatically. A failed activation only
    // warns.
    std::unique_ptr<TReadersEditForm> openEditor()
    {
        AppendReader(readers());
        auto editor = std::make_unique<TReadersEditForm>(readers(), *m_config);
        editor->show();
        editor->activateWindow();
        if (!QTest::qWaitForWindowActive(editor.get()))
            qWarning("the editor did not become active");
        return editor;
    }

    // Must be called before openEditor, since the tests change these settings only before the
    // editor is built.
    void setAutoRead(bool id, bool ic)
    {
        m_config->WriteBoolean(IDCardReaderSection, QStringLiteral("AutoRead"), id);
        m_config->WriteBoolean(ICCardReaderSection, QStringLiteral("AutoRead"), ic);
    }

    // The ID card's photo files left in this user's private folders.
    static QStringList leftPhotos()
    {
        QStringList found;
        // Looks in the runtime folder and in a per-user folder under the temporary path, for names
        // carrying this process's id.
        for (const QString& folder : {qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/velmora"),
                                      QDir::tempPath() + QStringLiteral("/velmora-%1").arg(getuid())})
            found += QDir(folder).entryList({QStringLiteral("idphoto-%1-*").arg(QCoreApplication::applicationPid())});
        return found;
    }

private slots:
    void init()
    {
        StandIns::reset();
        f = std::make_unique<ReadersFixture>();
        m_folder = std::make_unique<QTemporaryDir>();
        m_config = std::make_unique<TConfigManager>(m_folder->path());
        StandIns::configure(*m_config);
        SetCardReadTimeout(5000);
    }
    void cleanup()
    {
        f.reset();
        StandIns::reset();
    }

    void idCardFill()
    {
        auto editor = openEditor();
        // A preset date that differs from the card's shows that the read overwrites it.
        editor->BirthDateEdit->setDate(QDate(2001, 1, 1));
        QTest::keyClick(editor.get(), Qt::Key_F2);
        QTRY_COMPARE(editor->IDCardEdit->text(), QStringLiteral("11010819900215123X"));
        QCOMPARE(editor->ReaderNameEdit->text(), QStringLiteral("张晓燕"));
        QCOMPARE(editor->ReaderInputCodeEdit->text(), QStringLiteral("ZXY"));
        QCOMPARE(editor->SexCombo->currentText(), QStringLiteral("女"));
        // The combo shows the card's sex, and the record stores it as 0.
        QCOMPARE(readers().value("Sex").toInt(), 0);
        QCOMPARE(editor->BirthDateEdit->date(), QDate(1990, 2, 15));
        QCOMPARE(readers().value("BirthDate").toDate(), QDate(1990, 2, 15));
        QCOMPARE(editor->AddressEdit->text(), QStringLiteral("北京市海淀区中关村大街27号"));
        QCOMPARE(editor->Pictures().Picture().size(), QSize(102, 126));
        QVERIFY(editor->CardErrorPanel->isHidden());
        // The photo must end up in the record with no temporary file left behind.
        QVERIFY(leftPhotos().isEmpty()); // taken into the record, not left on disk
        SaveScreenshot(editor.get(), "reader-editor-id-fill");
    }

    void damagedBirthdayKeepsTheDate()
    {
        // With a damaged birthday the ID number is still filled, but the preset date is kept.
        qputenv("STANDIN_TERMB", "badbirthday");
        auto editor = openEditor();
        editor->BirthDateEdit->setDate(QDate(2001, 1, 1));
        QTest::mouseClick(editor->ReadIDCardButton, Qt::LeftButton);
        QTRY_COMPARE(editor->IDCardEdit->text(), QStringLiteral("11010819900215123X"));
        QCOMPARE(editor->BirthDateEdit->date(), QDate(2001, 1, 1));
    }

    void fillErrors_data()
    {
        QTest::addColumn<bool>("idCard");
        QTest::addColumn<QByteArray>("variable");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("panel");
        // Each row selects an environment variable and value that make one device fail, and gives
        // the panel text expected from it.
        QTest::newRow("no ID card") << true << QByteArray("STANDIN_TERMB") << QByteArray("nocard")
                                    << "身份证阅读器：无卡或卡放置不正确";
        QTest::newRow("no IC card") << false << QByteArray("STANDIN_DDS_REQUEST") << QByteArray("-10")
                                    << "IC 卡读写器：读卡器感应区没有卡(-10)";
    }
    void fillErrors()
    {
        QFETCH(bool, idCard);
        QFETCH(QByteArray, variable);
        QFETCH(QByteArray, value);
        QFETCH(QString, panel);
        qputenv(variable.constData(), value);
        auto editor = openEditor();
        // F2 reads the ID card and F3 the IC card.
        QTest::keyClick(editor.get(), idCard ? Qt::Key_F2 : Qt::Key_F3);
        QTRY_VERIFY(editor->CardErrorPanel->isVisible());
        QCOMPARE(editor->CardErrorPanel->text(), panel);
        // A failed read leaves both number boxes empty.
        QVERIFY(editor->IDCardEdit->text().isEmpty());
        QVERIFY(editor->CardIDEdit->text().isEmpty());
    }

    // Typing into the card number box stops the automatic reading; clearing it starts it again.
    void automaticCardFill()
    {
        setAutoRead(false, true);
        qputenv("STANDIN_DDS_REQUEST", "-10");
        auto editor = openEditor();
        // The timer ticks every second; with IC AutoRead on it is running as soon as the editor
        // opens.
        QCOMPARE(editor->CardTimer->interval(), 1000);
        QVERIFY(editor->CardTimer->isActive());
        editor->CardIDEdit->setFocus();
        QTRY_VERIFY_WITH_TIMEOUT(editor->CardErrorPanel->isVisible(), 3000);

        QTest::keyClicks(editor->CardIDEdit, QStringLiteral("77"));
        qputenv("STANDIN_DDS_REQUEST", "1");
        StandIns::CallLog log;
        QTest::qWait(2500);
        QVERIFY(log.calls().isEmpty());
        QCOMPARE(editor->CardIDEdit->text(), QStringLiteral("77"));

        editor->CardIDEdit->clear();
        QTRY_COMPARE_WITH_TIMEOUT(editor->CardIDEdit->text(), QStringLiteral("123456"), 3000);
        QCOMPARE(readers().value("CardID").toString(), QStringLiteral("123456"));
        // Filled: the box is no longer empty, the reading stops.
        log.clear();
        // 1.5 seconds covers at least one tick, which must not read again once the box holds a
        // number.
        QTest::qWait(1500);
        QVERIFY(log.calls().isEmpty());
    }

    void automaticIDFillOnlyWithFocus()
    {
        setAutoRead(true, false);
        StandIns::CallLog log;
        auto editor = openEditor();
        editor->ReaderNameEdit->setFocus();
        // ID AutoRead is on, but with focus on the name box a second and a half passes without any
        // device call.
        QTest::qWait(1500);
        QVERIFY(log.calls().isEmpty());
        editor->IDCardEdit->setFocus();
        QTRY_COMPARE_WITH_TIMEOUT(editor->IDCardEdit->text(), QStringLiteral("11010819900215123X"), 3000);
    }

    void noAutoReadNoDevice()
    {
        setAutoRead(false, false);
        StandIns::CallLog log;
        auto editor = openEditor();
        editor->CardIDEdit->setFocus();
        // Each focus lasts longer than one tick, so a read would have been logged if either
        // AutoRead were on.
        QTest::qWait(1200);
        editor->IDCardEdit->setFocus();
        QTest::qWait(1200);
        QVERIFY(log.calls().isEmpty());
    }

    // A read whose box was typed into meanwhile is not applied.
    void lateResultIsDropped()
    {
        SetCardReadTimeout(5000);
        StandIns::HangRelease release;
        qputenv("STANDIN_DDS_HANG", "1");
        auto editor = openEditor();
        editor->CardIDEdit->setFocus();
        QTest::keyClick(editor.get(), Qt::Key_F3);
        // The digits are typed while the F3 read is still blocked.
        QTest::keyClicks(editor->CardIDEdit, QStringLiteral("99"));
        release.release();
        // Waits until the device is free, then gives the finished read 100 ms to reach the editor.
        // Neither its number nor an error may replace the typed digits.
        QTRY_VERIFY(!CardDeviceBusy(TCardDevice::ICCard));
        QTest::qWait(100);
        QCOMPARE(editor->CardIDEdit->text(), QStringLiteral("99"));
        QVERIFY(editor->CardErrorPanel->isHidden());
    }
};

QTEST_MAIN(ReaderCardsTest)
#include "tst_readercards.moc"
