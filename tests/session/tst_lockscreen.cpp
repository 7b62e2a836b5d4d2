/*
 * Tests the lock screen form and the F9 key hook. Each slot resets the logged-in user and installs
 * a password asker that counts its calls and returns m_answer, so no real prompt appears unless a
 * test clears the asker. Some tests open a modal form from a key press or a close call. Those
 * tests queue their checks with a 50 ms single-shot timer, because the triggering call does not
 * return until the timer's code unlocks or answers. cleanup removes the asker and the key hook so
 * the next slot starts without them.
 */
#include "RecordingPresenter.h"

#include "foundation/Application.h"
#include "foundation/UserInfo.h"
#include "session/LockScreenFrm.h"
#include "session/PasswordDigest.h"
#include "session/PasswordPromptFrm.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

// The lock screen opens on F9 for a logged-in user and closes only with the password.
class LockScreenTest : public QObject
{
    Q_OBJECT

private:
    // Number of times the lock form consulted the asker; m_answer is what the asker returns, where
    // false keeps the screen locked.
    int m_asked = 0;
    bool m_answer = false;

    // Counts only visible forms, so a form that was unlocked but still exists as a widget is not
    // reported as open.
    static QList<TLockScreenForm*> openLockScreens()
    {
        QList<TLockScreenForm*> screens;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* form = qobject_cast<TLockScreenForm*>(widget); form && form->isVisible())
                screens << form;
        return screens;
    }

private slots:
    void init()
    {
        // A default user has an empty UserCode, which nobodyLoggedInLocksNothing relies on to mean
        // that nobody is logged in.
        CurrentUser = TUserInfo();
        m_asked = 0;
        m_answer = false;
        TLockScreenForm::SetPasswordAsker([this](QWidget*) {
            ++m_asked;
            return m_answer;
        });
    }
    void cleanup()
    {
        // An empty asker makes the form fall back to its own prompt, which promptIsTheDefaultAsker
        // exercises.
        TLockScreenForm::SetPasswordAsker({});
        RemoveLockScreenKey();
    }

    void everyWayOfClosingAsksForThePassword()
    {
        CurrentUser.UserCode = "lib1";
        TLockScreenForm form {QPixmap(), QPixmap()};
        form.show();
        // Close, Escape and the three clicks are five unlock attempts, each asking once while
        // m_answer is false, hence the count of 5 and the form staying visible.
        form.close();
        QTest::keyClick(&form, Qt::Key_Escape);
        QTest::mouseClick(form.UnlockLabel, Qt::LeftButton);
        QTest::mouseClick(form.UnlockIcon, Qt::LeftButton);
        QTest::mouseClick(form.TitlePicture, Qt::LeftButton);
        QCOMPARE(m_asked, 5);
        QVERIFY(form.isVisible());
        m_answer = true;
        QTest::mouseClick(form.UnlockLabel, Qt::LeftButton);
        QVERIFY(!form.isVisible());
        QCOMPARE(form.result(), int(QDialog::Accepted));
        QCOMPARE(form.UnlockLabel->text(), QStringLiteral("点击屏幕解锁"));
        QVERIFY(form.windowFlags() & Qt::FramelessWindowHint);
    }

    void f9LocksAndASecondF9OpensNothingFurther()
    {
        CurrentUser.UserCode = "lib1";
        // The hook opens the lock screen, whose modal loop runs until the timer's code unlocks it.
        InstallLockScreenKey([] { LockScreen(QPixmap(), QPixmap()); });
        QWidget main;
        main.show();
        int screensSeen = 0;
        QTimer::singleShot(50, [&] {
            const auto screens = openLockScreens();
            screensSeen = int(screens.size());
            QVERIFY(!screens.isEmpty());
            QTest::keyClick(screens.first(), Qt::Key_F9); // consumed, nothing further
            QTest::keyClick(screens.first()->UnlockLabel, Qt::Key_F9);
            // Keeping the maximum proves that neither F9 press on the lock screen opened a second
            // one.
            screensSeen = std::max(screensSeen, int(openLockScreens().size()));
            m_answer = true;
            // This unlock is the only time the asker is called in this test, so m_asked ends at 1.
            screens.first()->RequestUnlock();
        });
        QTest::keyClick(&main, Qt::Key_F9);
        QCOMPARE(screensSeen, 1);
        QCOMPARE(m_asked, 1);
        QVERIFY(openLockScreens().isEmpty());
        // After unlocking, locking is allowed again.
        QVERIFY(CanLockScreen());
    }

    void nobodyLoggedInLocksNothing()
    {
        int locks = 0;
        InstallLockScreenKey([&] {
            ++locks;
            LockScreen(QPixmap(), QPixmap());
        });
        QWidget main;
        main.show();
        QVERIFY(!CanLockScreen());
        QTest::keyClick(&main, Qt::Key_F9); // would block in exec() if it opened
        // The hook still runs on F9, but with no user LockScreen opens nothing.
        QCOMPARE(locks, 1);
        QVERIFY(openLockScreens().isEmpty());
    }

    void otherKeysPassThrough()
    {
        int locks = 0;
        InstallLockScreenKey([&] { ++locks; });
        QLineEdit edit;
        edit.show();
        QTest::keyClicks(&edit, "ab");
        // Shift+F9 must not trigger the hook and no F9 may type into the edit, so locks is 1 and
        // the text stays "ab".
        QTest::keyClick(&edit, Qt::Key_F9, Qt::ShiftModifier);
        QTest::keyClick(&edit, Qt::Key_F9);
        QCOMPARE(edit.text(), QStringLiteral("ab"));
        QCOMPARE(locks, 1);
    }

    void promptIsTheDefaultAsker()
    {
        TLockScreenForm::SetPasswordAsker({});
        CurrentUser.UserCode = "lib1";
        CurrentUser.UserPwd = PasswordDigest("pw");
        RecordingPresenter messages;
        TLockScreenForm form {QPixmap(), QPixmap()};
        form.show();
        QTimer::singleShot(50, [&] {
            auto* prompt = qobject_cast<TPwdInputForm*>(QApplication::activeModalWidget());
            QVERIFY(prompt);
            // While the prompt is up, a further lock is refused.
            QVERIFY(!CanLockScreen());
            prompt->PasswordEdit->setText("pw");
            prompt->OkButton->click();
        });
        // close asks for the password, so this call returns only after the timer accepts the
        // prompt.
        form.close();
        QVERIFY(!form.isVisible());
    }
};

int main(int argc, char* argv[])
{
    TVelmoraApplication app(argc, argv);
    LockScreenTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_lockscreen.moc"
