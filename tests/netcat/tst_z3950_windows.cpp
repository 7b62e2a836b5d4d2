#include "RecordingPresenter.h"
#include "Screenshots.h"
#include "Z3950Records.h"
#include "Z3950Servers.h"

#include "foundation/Configs.h"
#include "netcat/CatalogBrowser.h"
#include "netcat/Z3950SettingsFrm.h"

#include <QComboBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Types into the box as an input method does, Chinese included.
void Type(QLineEdit* box, const QString& text)
{
    // Selecting first makes the committed text replace the box's contents instead of being
    // inserted into them.
    box->selectAll();
    // A commit event delivers whole strings, Chinese included, without any key presses.
    QInputMethodEvent event;
    event.setCommitString(text);
    QCoreApplication::sendEvent(box, &event);
}

} // namespace

class TestZ3950Windows : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(m_records.isValid());
        WriteStandInDatabases(m_records.path());
        m_ztest = Z3950ServerProcess::StartZtest();
        m_standIn = Z3950ServerProcess::StartStandIn(m_records.path());
    }

    // Runs before every test function, so each one starts with an empty config in its own
    // temporary folder.
    void init()
    {
        m_folder = std::make_unique<QTemporaryDir>();
        m_config = std::make_unique<TConfigManager>(m_folder->path() + u'/');
    }

    // Rows come from every target that answers, each with its name; the hanging one only
    // shows its state.
    void browserShowsSeveralTargets()
    {
        TZ3950Target hanging = m_ztest->Target(QStringLiteral("无响应的目标"), zpZ3950, "Default", "usmarc");
        // Points at the shared SilentServer, so this target ends only by its time-out.
        hanging.Port = m_silent.Port();
        hanging.TimeoutSeconds = 5; // long enough for the others to answer on a busy machine
        TZ3950Target off = m_ztest->Target(QStringLiteral("停用的目标"), zpZ3950, "Default", "usmarc");
        off.Enabled = false;
        WriteZ3950Targets(*m_config,
                          {m_ztest->Target(QStringLiteral("测试服务器 Z39.50"), zpZ3950, "Default", "usmarc"),
                           m_standIn->Target(QStringLiteral("本馆 SRU"), zpSru, "unimarc", "marcxml"), hanging, off});
        TCatalogBrowserForm browser(*m_config, TNetCatSettings(), QString());
        QComboBox* servers = browser.ServerList();
        QCOMPARE(servers->count(), 2 + 1 + 3); // A, B, all targets at once, then each enabled one
        QCOMPARE(servers->itemText(2), QStringLiteral("全部 Z39.50/SRU 目标"));
        // Disabled targets are left out of the list.
        QCOMPARE(servers->findText(QStringLiteral("停用的目标")), -1);
        QVERIFY(browser.SelectServer(TCatalogBrowserForm::AllTargets));

        browser.show();
        QVERIFY(QTest::qWaitForWindowExposed(&browser));
        browser.ValueBox()->setText(QStringLiteral("978-7-5036-1234-3"));
        QSignalSpy finished(&browser, &TCatalogBrowserForm::targetSearchFinished);
        browser.RunSearch();
        QVERIFY(browser.IsSearching());
        QTRY_VERIFY_WITH_TIMEOUT(browser.Grid()->rowCount() == Z3950MaxRecords + 1, 10000);
        QVERIFY(browser.IsSearching()); // the hanging target is still on its time-out
        QVERIFY(browser.TargetStates()->text().contains(QStringLiteral("无响应的目标：检索中…")));
        SaveScreenshot(&browser, QStringLiteral("catalog-browser-targets"));
        // The browser finishes only after the hanging target's 5-second time-out has passed.
        QVERIFY(finished.wait(10000));
        QVERIFY2(browser.TargetStates()->text().contains(
                     QStringLiteral("无响应的目标：检索目标“无响应的目标”在 5 秒内没有回答。")),
                 qPrintable(browser.TargetStates()->text()));
        QVERIFY(browser.TargetStates()->text().contains(QStringLiteral("本馆 SRU：1 条")));

        QStringList sources;
        int ownRow = -1;
        for (int row = 0; row < browser.Grid()->rowCount(); ++row) {
            const QString source = browser.Grid()->item(row, TCatalogBrowserForm::colSource)->text();
            sources.append(source);
            if (source == QStringLiteral("本馆 SRU"))
                ownRow = row;
        }
        QCOMPARE(sources.count(QStringLiteral("测试服务器 Z39.50")), Z3950MaxRecords);
        QVERIFY(ownRow >= 0);
        QCOMPARE(browser.Grid()->item(ownRow, TCatalogBrowserForm::colTitle)->text(), QStringLiteral("物权法"));
        SaveScreenshot(&browser, QStringLiteral("catalog-browser-targets-done"));

        // The chosen row is the full record: no second request.
        browser.Grid()->setCurrentCell(ownRow, TCatalogBrowserForm::colTitle);
        // Accepts the dialog with the current row's resource, which is already complete from the
        // search.
        browser.DownloadCurrent();
        QCOMPARE(browser.result(), int(QDialog::Accepted));
        QCOMPARE(browser.Result().Title, QStringLiteral("物权法"));
        QCOMPARE(browser.Result().ClassNumber, QStringLiteral("D923.2"));
        QCOMPARE(browser.Result().Price, TAmount::fromDecimal(QStringLiteral("45")).value());

        // The browser remembers the entry, all targets included.
        browser.SaveServer();
        // AllTargets is stored as the remembered choice under UI/CatalogServer.
        QCOMPARE(m_config->ReadInteger(QStringLiteral("UI"), QStringLiteral("CatalogServer"), 0),
                 TCatalogBrowserForm::AllTargets);
    }

    // The 60-second time-out means that only closing the dialog can end the search within the
    // test, and reject must stop the search before it returns.
    void closingStopsTheSearch()
    {
        TZ3950Target hanging = m_ztest->Target(QStringLiteral("无响应"), zpZ3950, "Default", "usmarc");
        hanging.Port = m_silent.Port();
        hanging.TimeoutSeconds = 60;
        WriteZ3950Targets(*m_config, {hanging});
        TCatalogBrowserForm browser(*m_config, TNetCatSettings(), QString());
        QVERIFY(browser.SelectServer(TCatalogDownloader::ServerCount));
        browser.ValueBox()->setText(QStringLiteral("x"));
        browser.RunSearch();
        QVERIFY(browser.IsSearching());
        QVERIFY(browser.StopButton()->isEnabled());
        // Closing while a target is pending stops the search and marks that target as stopped.
        browser.reject();
        QVERIFY(!browser.IsSearching());
        QVERIFY(browser.TargetStates()->text().contains(QStringLiteral("无响应：已停止")));
    }

    void settingsWindowEditsTestsAndOrders()
    {
        // Captures the messages the form shows, so the duplicate-name refusal can be read back.
        RecordingPresenter presenter;
        WriteZ3950Targets(*m_config, {m_ztest->Target(QStringLiteral("测试服务器"), zpZ3950, "Default", "usmarc")});
        TZ3950SettingsForm form(*m_config);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(form.List()->count(), 1);
        QCOMPARE(form.List()->item(0)->checkState(), Qt::Checked);
        QVERIFY(form.EnabledBox()->isChecked());

        QSignalSpy tested(&form, &TZ3950SettingsForm::testFinished);
        // The test button searches the selected target and reports through testFinished.
        form.TestButton()->click();
        QVERIFY(tested.wait(10000));
        QVERIFY2(form.TestResult()->text().startsWith(QStringLiteral("连接成功")),
                 qPrintable(form.TestResult()->text()));

        // A new SRU target, typed in as a librarian would.
        form.AddTarget();
        QCOMPARE(form.CurrentRow(), 1);
        QCOMPARE(form.List()->item(1)->checkState(), Qt::Checked);
        Type(form.NameBox(), QStringLiteral("本馆 SRU"));
        // Choosing the second protocol switches the record syntax to marcxml.
        form.ProtocolBox()->setCurrentIndex(1);
        QCOMPARE(form.SyntaxBox()->currentText(), QStringLiteral("marcxml"));
        Type(form.HostBox(), QStringLiteral("127.0.0.1"));
        form.PortBox()->setValue(m_standIn->Port());
        Type(form.DatabaseBox(), QStringLiteral("unimarc"));
        // The list row follows the name box as its text changes.
        QCOMPARE(form.List()->item(1)->text(), QStringLiteral("本馆 SRU"));
        // Moves the selected target up one row and keeps its enabled state.
        form.MoveTarget(-1);
        QCOMPARE(form.List()->item(0)->text(), QStringLiteral("本馆 SRU"));
        QCOMPARE(form.List()->item(0)->checkState(), Qt::Checked);
        form.TestButton()->click();
        QVERIFY(tested.wait(10000));
        QVERIFY2(form.TestResult()->text().startsWith(QStringLiteral("连接成功")),
                 qPrintable(form.TestResult()->text()));
        SaveScreenshot(&form, QStringLiteral("z3950-settings"));

        // An unreachable target says why.
        form.SelectRow(1);
        form.PortBox()->setValue(FreeTcpPort());
        form.TestButton()->click();
        QVERIFY(tested.wait(10000));
        QVERIFY2(form.TestResult()->text().startsWith(QStringLiteral("测试失败：无法连接检索目标“测试服务器”")),
                 qPrintable(form.TestResult()->text()));

        // A doubled name is refused, and nothing is written.
        form.SelectRow(0);
        // Renaming row 0 to the other target's name makes Save refuse.
        Type(form.NameBox(), QStringLiteral("测试服务器"));
        QVERIFY(!form.Save());
        QCOMPARE(presenter.messages.last().text, QStringLiteral("检索目标的名称“测试服务器”重复了。"));
        // The config still holds only the original target.
        QCOMPARE(ReadZ3950Targets(*m_config).size(), 1);

        Type(form.NameBox(), QStringLiteral("本馆 SRU"));
        // Targets are saved in list order, so the moved SRU target comes first.
        QVERIFY(form.Save());
        const TZ3950Targets saved = ReadZ3950Targets(*m_config);
        QCOMPARE(saved.size(), 2);
        QCOMPARE(saved[0].Name, QStringLiteral("本馆 SRU"));
        QCOMPARE(saved[0].Protocol, zpSru);
        QCOMPARE(saved[0].Port, m_standIn->Port());
        QVERIFY(saved[0].Enabled);
        QCOMPARE(saved[1].Name, QStringLiteral("测试服务器"));
    }

private:
    QTemporaryDir m_records;
    // A single silent server serves all test functions and is created with the test object.
    SilentServer m_silent;
    std::unique_ptr<Z3950ServerProcess> m_ztest;
    std::unique_ptr<Z3950ServerProcess> m_standIn;
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<TConfigManager> m_config;
};

// Uses QTEST_MAIN because the tests build widgets and need a GUI application.
QTEST_MAIN(TestZ3950Windows)
#include "tst_z3950_windows.moc"
