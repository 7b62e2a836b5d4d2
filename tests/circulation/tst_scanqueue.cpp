#include "circulation/ScanQueue.h"

#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

// What the desk's scan queue keeps while the desk is busy, fed with key events as a scanner
// and a hand type them.
class ScanQueueTest : public QObject
{
    Q_OBJECT

private slots:
    void keysPassWhileFree()
    {
        TScanQueue queue;
        QLineEdit edit;
        int entered = 0;
        connect(&edit, &QLineEdit::returnPressed, [&] { ++entered; });
        QTest::keyClicks(&edit, "B001");
        QTest::keyClick(&edit, Qt::Key_Return);
        QCOMPARE(edit.text(), QStringLiteral("B001"));
        QCOMPARE(entered, 1);
        QVERIFY(!queue.hasLines());
    }

    // Busy: bursts are held as lines in order, the unfinished one as the partial; a slow
    // Enter, Escape and shortcuts reach the box.
    void burstsAreHeldWhileBusy()
    {
        TScanQueue queue;
        QPushButton box;
        int pressed = 0;
        connect(&box, &QPushButton::clicked, [&] { ++pressed; });
        box.setDefault(true);
        QLineEdit boxText; // a widget of the box that would take text
        {
            TScanBusy busy(queue);
            QTest::keyClicks(&box, "B002");
            QTest::keyClick(&box, Qt::Key_Return);
            QTest::keyClicks(&boxText, "C-7");
            QTest::keyClick(&boxText, Qt::Key_Enter);
            QTest::keyClick(&box, Qt::Key_Return); // the tail of a burst: no line, no press
            QTest::keyClicks(&boxText, "B0");
            QCOMPARE(pressed, 0);
            QVERIFY(boxText.text().isEmpty());

            QTest::qWait(TScanQueue::BurstGapMs * 3);
            QTest::keyClick(&boxText, Qt::Key_Escape);
            QTest::keyClick(&boxText, Qt::Key_A, Qt::ControlModifier);
            QTest::qWait(TScanQueue::BurstGapMs * 3);
            bool returned = false;
            connect(&boxText, &QLineEdit::returnPressed, [&] { returned = true; });
            QTest::keyClick(&boxText, Qt::Key_Return);
            QVERIFY(returned);
        }
        QVERIFY(!queue.isBusy());
        QVERIFY(queue.hasLines());
        QCOMPARE(queue.takeLine(), QStringLiteral("B002"));
        QCOMPARE(queue.takeLine(), QStringLiteral("C-7"));
        QVERIFY(!queue.hasLines());
        QCOMPARE(queue.takePartial(), QStringLiteral("B0"));
        QCOMPARE(queue.takePartial(), QString());
    }

    void nestedBusyScopes()
    {
        TScanQueue queue;
        QLineEdit edit;
        {
            TScanBusy outer(queue);
            {
                TScanBusy inner(queue);
            }
            QVERIFY(queue.isBusy());
            QTest::keyClicks(&edit, "X1");
            QTest::keyClick(&edit, Qt::Key_Return);
        }
        QVERIFY(edit.text().isEmpty());
        QCOMPARE(queue.takeLine(), QStringLiteral("X1"));
    }
};

QTEST_MAIN(ScanQueueTest)
#include "tst_scanqueue.moc"
