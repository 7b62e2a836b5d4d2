/*
 * Runs the admin tool's barcode subcommand in-process through RunAdminCommand and checks its exit
 * status, stdout and stderr. "next" prints a counting sequence from a start barcode, one code
 * unless a count follows. "missing" needs --connection and lists the codes of a range that the
 * stored copies lack. commands_data covers every case that needs no database. missingOnADatabase
 * fills a TestDatabase and passes its connection string.
 */
#include "AdminRun.h"
#include "TestDatabase.h"

#include "admin/AdminCommand.h"
#include "catalogue/BarCode.h"

#include <QtTest>

// velmora-admin barcode: the counting sequence and the missing barcodes of a range, as
// scripts call them (results on stdout, refusals on stderr with status 1, misuse 2).
class BarcodeCommandTest : public QObject
{
    Q_OBJECT

private:
    using Result = AdminResult;

private slots:
    void commands_data()
    {
        // clang-format off
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");  // contained in stderr
        // With no count, "next" prints only the start code itself.
        QTest::newRow("next default") << QStringList{"next", "A0099X"} << 0 << "A0099X\n" << "";
        QTest::newRow("next three") << QStringList{"next", "000998", "3"} << 0 << "000998\n000999\n001000\n" << "";
        // A count of 0 succeeds and prints nothing.
        QTest::newRow("next zero") << QStringList{"next", "7", "0"} << 0 << "" << "";
        QTest::newRow("next no digits") << QStringList{"next", "ABC"} << 1 << "" << InvalidBarCodeMessage;
        // The third code would be one past the largest qint64. The two codes that fit stay on
        // stdout, and then the command fails with status 1.
        QTest::newRow("next overflow") << QStringList{"next", "9223372036854775806", "3"} << 1
                                       << "9223372036854775806\n9223372036854775807\n" << "超出范围";
        // A count that is not a number is misuse (status 2), not a refusal.
        QTest::newRow("next bad count") << QStringList{"next", "1", "x"} << 2 << "" << "数量";
        QTest::newRow("next missing text") << QStringList{"next"} << 2 << "" << "用法";
        QTest::newRow("help") << QStringList{"--help"} << 0 << "" << "";
        QTest::newRow("unknown") << QStringList{"other"} << 2 << "" << "未知的子命令";
        // Without --connection, "missing" is misuse before any barcode is looked at.
        QTest::newRow("missing without connection") << QStringList{"missing", "1", "2"} << 2 << "" << "--connection";
        // "x" is taken as the value of --connection, which leaves only one range end.
        QTest::newRow("missing one end") << QStringList{"missing", "--connection", "x", "1"} << 2 << "" << "用法";
        // clang-format on
    }
    void commands()
    {
        QFETCH(QStringList, args);
        QFETCH(int, status);
        QFETCH(QString, out);
        QFETCH(QString, err);
        // "barcode" is prepended, so the rows list only the subcommand's own arguments.
        const Result result = RunAdminCommand(QStringList {"barcode"} + args);
        QCOMPARE(result.status, status);
        // Only the help's status and a mention of "barcode next" are fixed; the rest of its text
        // is not compared.
        if (args == QStringList {"--help"}) {
            QVERIFY(result.out.contains("barcode next"));
            return;
        }
        QCOMPARE(result.out, out);
        // An empty expected err is contained in any stderr. On failure the real stderr is printed.
        QVERIFY2(result.err.contains(err), qPrintable(result.err));
    }

    // The check on a stored library lists what the checker window lists and refuses what it
    // refuses, with exit status 1.
    void missingOnADatabase()
    {
        auto test = TestDatabase::create();
        // The barcodes are written straight into Copies_tab. "a0100" is lower case, yet A0100 is
        // not reported missing, so the lookup ignores case.
        for (const char* code : {"A0098", "a0100", "A0102"})
            test->db().exec(QStringLiteral("INSERT INTO Copies_tab (BookID, BookBarCode) VALUES (1, '%1')").arg(code));
        const QString cs = test->connectionString();
        Result result = RunAdminCommand({"barcode", "missing", "--connection", cs, "A0098", "A0102"});
        QCOMPARE(result.status, 0);
        QCOMPARE(result.out, QStringLiteral("A0099\nA0101\n"));
        // Options may follow the range ends. A range of one stored code has nothing missing.
        result = RunAdminCommand({"barcode", "missing", "A0100", "A0100", "--connection", cs});
        QCOMPARE(result.status, 0);
        QCOMPARE(result.out, QString());

        const QList<QPair<QStringList, QString>> refusals {
            {{"0098", "102"}, BarCodeRangeOrderMessage},
            {{"BK001", "bk005"}, BarCodeFormatMismatchMessage},
            {{"ABC", "A1"}, InvalidBarCodeMessage},
        };
        // Each refusal exits with status 1, writes nothing to stdout, and writes exactly its
        // message plus a newline to stderr.
        for (const auto& [range, message] : refusals) {
            result = RunAdminCommand(QStringList {"barcode", "missing", "--connection", cs} + range);
            QCOMPARE(result.status, 1);
            QCOMPARE(result.out, QString());
            QCOMPARE(result.err, message + '\n');
        }
        // A database that cannot be opened fails with status 1 and some text on stderr; that text
        // is not fixed.
        result = RunAdminCommand(
            {"barcode", "missing", "--connection", "Provider = SQLite; Data Source = /nonexistent/x.db", "1", "2"});
        QCOMPARE(result.status, 1);
        QVERIFY(!result.err.isEmpty());
    }
};

QTEST_GUILESS_MAIN(BarcodeCommandTest)
#include "tst_barcode_command.moc"
