/*
 * Drives the shared progress window through the same SetTitle, SetMax, Start and StepIt sequence
 * that long loops use, and checks its labels, visibility and stop flag. ProgressService() hands
 * back one shared object, so each test sees the state the previous one left. That is why every
 * test calls SetMax and Start first. Stop is pressed either with the button or with Escape, and a
 * fresh SetMax and Start clear an earlier stop.
 */
#include "foundation/ProgressFrm.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>

// The progress window as the long loops drive it.
class ProgressTest : public QObject
{
    Q_OBJECT

private:
    // Both helpers read the labels straight off the shared form, so they show the figures of
    // whichever SetMax, Start or StepIt ran last.
    static QString percent() { return ProgressService().form()->PercentLabel->text(); }
    static QString count() { return ProgressService().form()->CountLabel->text(); }

    // The loop every long operation runs; `stopAt` presses Stop before that item.
    static int runLoop(int items, int stopAt = -1, bool escape = false)
    {
        TProgressService& progress = ProgressService();
        progress.SetTitle("正在导入");
        progress.SetMax(items);
        progress.Start();
        int done = 0;
        for (int i = 0; i < items; ++i) {
            // The stop is pressed before processEvents and IsStoped run in the same pass, so the
            // item at stopAt is never counted.
            if (i == stopAt) {
                if (escape)
                    QTest::keyClick(progress.form(), Qt::Key_Escape);
                else
                    progress.form()->StopButton->click();
            }
            QCoreApplication::processEvents();
            if (progress.IsStoped())
                break;
            // done is raised together with each StepIt, so the return value equals the number of
            // steps the window showed.
            ++done;
            progress.StepIt();
        }
        return done;
    }

private slots:
    void windowLayout()
    {
        TProgressForm* form = ProgressService().form();
        QCOMPARE(&ProgressService(), &ProgressService());
        QCOMPARE(form->windowTitle(), QString("进度"));
        QCOMPARE(form->WaitLabel->text(), QString("请稍等..."));
        QCOMPARE(form->StopButton->text(), QString("停止(&S)"));
        QCOMPARE(form->ProgressBar->minimum(), 0);
        QVERIFY(!form->isModal());
        ProgressService().SetTitle("正在生成条码");
        QCOMPARE(form->TitleLabel->text(), QString("正在生成条码"));
    }

    void maximumZeroShowsNothingToDo()
    {
        TProgressService& progress = ProgressService();
        // With a maximum of zero, Start shows zero figures and keeps the window hidden. It does
        // this without treating the empty run as a stop.
        progress.SetMax(0);
        progress.Start();
        QCOMPARE(percent(), QString("0%"));
        QCOMPARE(count(), QString("0/0"));
        QVERIFY(progress.form()->isHidden());
        QVERIFY(!progress.IsStoped());
    }

    void figuresFollowEveryStep()
    {
        TProgressService& progress = ProgressService();
        progress.SetMax(3);
        progress.Start();
        QVERIFY(progress.form()->isVisible());
        QCOMPARE(percent(), QString("0%"));
        progress.StepIt();
        // One step of three is 33.3 percent, which shows as 33. Two steps give 66.6, which shows
        // as 66 and is not rounded up to 67.
        QCOMPARE(percent(), QString("33%")); // the integer part
        QCOMPARE(count(), QString("1/3"));
        progress.StepIt();
        QCOMPARE(percent(), QString("66%"));
        QVERIFY(!progress.IsStoped());
        progress.StepIt();
        QCOMPARE(percent(), QString("100%"));
        QCOMPARE(count(), QString("3/3"));
        // Reaching the maximum hides the window but does not set the stop flag.
        QVERIFY(progress.form()->isHidden()); // closes itself at the maximum
        QVERIFY(!progress.IsStoped());
    }

    void loopRunsToTheEnd()
    {
        QCOMPARE(runLoop(5), 5);
        QVERIFY(!ProgressService().IsStoped());
        QCOMPARE(ProgressService().Title(), QString("正在导入"));
    }

    void stopEndsTheLoopAndKeepsTheWorkDone_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("button") << false;
        QTest::newRow("escape") << true;
    }
    void stopEndsTheLoopAndKeepsTheWorkDone()
    {
        QFETCH(bool, escape);
        // Stopping before item 4 of 10 leaves items 0 to 3 stepped. The loop returns 4 and the
        // count label stays at 4/10.
        QCOMPARE(runLoop(10, 4, escape), 4);
        QVERIFY(ProgressService().IsStoped());
        QCOMPARE(count(), QString("4/10"));
        // A new loop starts afresh.
        QCOMPARE(runLoop(2), 2);
        QVERIFY(!ProgressService().IsStoped());
    }
};

QTEST_MAIN(ProgressTest)
#include "tst_progress.moc"
