/*
 * Tests the barcode arithmetic and the range checks of the missing-barcode check, using no
 * database. Parse splits a barcode into prefix, digit run and suffix. Inc adds a count to that
 * digit run. BarCodeSequence and ParseBarCodeRange build on those parts to list consecutive codes
 * or to refuse a pair of ends with a message. Most slots take their rows from the matching _data
 * slot, which QtTest runs first. CopyStatesFor is checked last, for the states the copy editor
 * offers.
 */
#include "catalogue/BarCode.h"
#include "catalogue/BookService.h"
#include "foundation/Errors.h"

#include <QtTest>

// Barcode arithmetic and the range rules of the missing-barcode check, without a database.
class BarCodeTest : public QObject
{
    Q_OBJECT

private slots:
    // Only the last digit run is split out, and everything before it, digits included, becomes the
    // prefix: "12AB34CD" gives "12AB", "34", "CD". A refused parse expects all three parts empty.
    void parse_data()
    {
        // clang-format off
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("digits");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("letters around") << "A000123B" << true << "A" << "000123" << "B";
        QTest::newRow("year prefix") << "2023-0045" << true << "2023-" << "0045" << "";
        QTest::newRow("digits only") << "000001" << true << "" << "000001" << "";
        QTest::newRow("last run wins") << "T-0099X" << true << "T-" << "0099" << "X";
        QTest::newRow("several runs") << "12AB34CD" << true << "12AB" << "34" << "CD";
        QTest::newRow("one digit") << "X9" << true << "X" << "9" << "";
        // When Parse refuses, the parts are still compared, so a refusal must clear them as well
        // as return false.
        QTest::newRow("no digit") << "ABC" << false << "" << "" << "";
        QTest::newRow("empty") << "" << false << "" << "" << "";
        // Full-width digits are not the decimal digits of a barcode.
        QTest::newRow("full-width") << QStringLiteral("A１２") << false << "" << "" << "";
        // clang-format on
    }
    void parse()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(QString, prefix);
        QFETCH(QString, digits);
        QFETCH(QString, suffix);
        // The parts start filled with stale values, so each comparison below proves Parse wrote
        // that part, including clearing it on refusal.
        TBarCode barCode {QStringLiteral("stale"), QStringLiteral("1"), QStringLiteral("stale")};
        QCOMPARE(TBarCode::Parse(text, barCode), ok);
        QCOMPARE(barCode.Prefix, prefix);
        QCOMPARE(barCode.Digits, digits);
        QCOMPARE(barCode.Suffix, suffix);
    }

    // Inc keeps the digit run's width with leading zeros and widens only when the value outgrows
    // it. "000998" + 3 gives "001001" and "999" + 1 gives "1000". A negative n counts down: "0100"
    // - 1 gives "0099".
    void inc_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("n");
        QTest::addColumn<QString>("result");
        QTest::newRow("carry into width") << "000998" << qint64(3) << "001001";
        QTest::newRow("grows past width") << "999" << qint64(1) << "1000";
        QTest::newRow("zero") << "A0099X" << qint64(0) << "A0099X";
        QTest::newRow("keeps suffix") << "T-0099X" << qint64(1) << "T-0100X";
        QTest::newRow("beyond 32 bits") << "B4294967295" << qint64(1) << "B4294967296";
        // 9223372036854775806 + 1 reaches the largest qint64, 9223372036854775807, which is still
        // accepted.
        QTest::newRow("64-bit top") << "9223372036854775806" << qint64(1) << "9223372036854775807";
        QTest::newRow("downwards") << "0100" << qint64(-1) << "0099";
    }
    void inc()
    {
        QFETCH(QString, text);
        QFETCH(qint64, n);
        QFETCH(QString, result);
        TBarCode barCode;
        // Every row has digits, so Parse must succeed before Inc is tried.
        QVERIFY(TBarCode::Parse(text, barCode));
        QCOMPARE(TBarCode::Inc(barCode, n), result);
    }

    // Past the 64-bit numbers the arithmetic refuses instead of wrapping round.
    void incOverflowIsRefused()
    {
        // One step past the largest qint64 must throw AppError rather than wrap to a negative
        // number.
        TBarCode barCode;
        QVERIFY(TBarCode::Parse(QStringLiteral("9223372036854775807"), barCode));
        QVERIFY_THROWS_EXCEPTION(AppError, TBarCode::Inc(barCode, 1));
        // A twenty-digit run does not fit in qint64 at all, so even adding zero throws: the digit
        // run itself is refused, not only the sum.
        QVERIFY(TBarCode::Parse(QStringLiteral("99999999999999999999"), barCode));
        QVERIFY_THROWS_EXCEPTION(AppError, TBarCode::Inc(barCode, 0));
    }

    // The sequence starts with the start code itself and has count entries. A start without
    // digits, or a count of 0, yields an empty list rather than an error.
    void sequence_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<int>("count");
        QTest::addColumn<QStringList>("list");
        QTest::newRow("three") << "000001" << 3 << QStringList {"000001", "000002", "000003"};
        QTest::newRow("no digits") << "ABC" << 3 << QStringList {};
        QTest::newRow("suffix") << "T-0099X" << 2 << QStringList {"T-0099X", "T-0100X"};
        QTest::newRow("none") << "5" << 0 << QStringList {};
    }
    void sequence()
    {
        QFETCH(QString, start);
        QFETCH(int, count);
        QFETCH(QStringList, list);
        QCOMPARE(BarCodeSequence(start, count), list);
    }

    // The ends must share prefix and suffix exactly, case included, so "BK001" and "bk005" do not
    // match. An end whose digit run is shorter than the start's is an order error, while a longer
    // one is accepted: "98" to "0102" lists 98 to 102, widening at 100. Descending ends, a span of
    // ten billion codes and an end past 64 bits all give the order message.
    void range_data()
    {
        // clang-format off
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QStringList>("candidates");  // checked when there is no error
        QTest::newRow("A0098-A0102") << "A0098" << "A0102" << ""
                                     << QStringList{"A0098", "A0099", "A0100", "A0101", "A0102"};
        QTest::newRow("shorter end") << "0098" << "102" << BarCodeRangeOrderMessage << QStringList{};
        QTest::newRow("longer end") << "98" << "0102" << "" << QStringList{"98", "99", "100", "101", "102"};
        QTest::newRow("prefix case") << "BK001" << "bk005" << BarCodeFormatMismatchMessage << QStringList{};
        QTest::newRow("suffix differs") << "1A" << "2B" << BarCodeFormatMismatchMessage << QStringList{};
        QTest::newRow("year prefix") << "2023-0001" << "2023-0003" << ""
                                     << QStringList{"2023-0001", "2023-0002", "2023-0003"};
        QTest::newRow("no digits start") << "ABC" << "A1" << InvalidBarCodeMessage << QStringList{};
        QTest::newRow("no digits end") << "A1" << "A" << InvalidBarCodeMessage << QStringList{};
        // Equal ends make a range of exactly one candidate.
        QTest::newRow("one barcode") << "X7" << "X7" << "" << QStringList{"X7"};
        QTest::newRow("descending") << "10" << "09" << BarCodeRangeOrderMessage << QStringList{};
        QTest::newRow("too many") << "0" << "9999999999" << BarCodeRangeOrderMessage << QStringList{};
        QTest::newRow("past 64 bits") << "1" << "99999999999999999999" << BarCodeRangeOrderMessage << QStringList{};
        // clang-format on
    }
    void range()
    {
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(QString, error);
        QFETCH(QStringList, candidates);
        // The message is preset, so on refusal the comparison proves ParseBarCodeRange wrote it.
        // On success the message is not checked.
        QString message = QStringLiteral("not set");
        const std::optional<BarCodeRange> range = ParseBarCodeRange(start, end, message);
        // A range is expected exactly when the row names no error.
        QCOMPARE(range.has_value(), error.isEmpty());
        if (!range) {
            QCOMPARE(message, error);
            return;
        }
        QStringList listed;
        // Candidates are fetched by index from 0 to size() - 1. at(i) gives the i-th code as text
        // without building the whole list up front.
        for (qint64 i = 0; i < range->size(); ++i)
            listed.append(range->at(i));
        QCOMPARE(listed, candidates);
    }

    // A lent copy can only stay lent in the copy editor; any other copy is set by hand to
    // one of the five states, never to 借出.
    void copyStates()
    {
        // A lent copy is offered only its own state, as a one-entry list.
        QCOMPARE(CopyStatesFor(QStringLiteral("借出")), QStringList {QStringLiteral("借出")});
        const QStringList manual {"可借", "破损", "遗失", "保留", "注销"};
        // Every other state, the empty state included, gets the same five entries in the same
        // order.
        for (const QString& state : QStringList {"可借", "破损", "注销", ""})
            QCOMPARE(CopyStatesFor(state), manual);
    }
};

QTEST_GUILESS_MAIN(BarCodeTest)
#include "tst_barcode.moc"
