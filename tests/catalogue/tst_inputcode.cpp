/*
 * Checks the conversion of text to an input code, in which each character with a reading gives the
 * first letter of that reading, listed ASCII and full-width signs are kept and upper-cased, and a
 * character with no GBK code becomes '?'. glibc's GBK encoding through iconv is the reference.
 * GbkEncoder turns text into GBK bytes. The tests then require MakeInputCode on the text to equal
 * InputCodeOfGbk on those bytes, and GbkCodeOf to return iconv's code for every BMP character.
 * Other tests fix the readings of characters with several readings and check the shape of the
 * syllable and reading tables.
 */
#include "catalogue/inputcode/GbkInputCode.h"
#include "catalogue/inputcode/InputCode.h"
#include "catalogue/inputcode/InputCodeTables.h"

#include <QRandomGenerator>
#include <QTest>

#include <cerrno>
#include <iconv.h>

using namespace InputCodeTables;

namespace {

// The conversion the input code is defined on: glibc's GBK, each character GBK lacks
// (one code point, or one lone surrogate) written as '?'.
class GbkEncoder
{
public:
    // iconv_open returns iconv_t(-1) on failure, which isValid reports; each test checks isValid
    // before encoding.
    GbkEncoder()
        : m_handle(iconv_open("GBK", "UTF-16LE"))
    { }
    ~GbkEncoder() { iconv_close(m_handle); }
    bool isValid() const { return m_handle != iconv_t(-1); }

    // Calls iconv repeatedly on the units not yet consumed and appends whatever each call
    // produced. Only a failure other than E2BIG writes '?' and steps past the offending character.
    // Example: for "a" followed by a lone 0xD800 and "b", iconv converts "a" and stops at 0xD800.
    // A '?' is written, the position moves on by one unit because no low surrogate follows, and
    // the next pass converts "b", giving "a?b".
    QByteArray encode(const QString& text)
    {
        QByteArray gbk;
        // QChar is one UTF-16 unit, so the string's storage can be read as char16_t and handed to
        // iconv as UTF-16LE bytes.
        const char16_t* units = reinterpret_cast<const char16_t*>(text.constData());
        qsizetype position = 0;
        while (position < text.size()) {
            char* in = const_cast<char*>(reinterpret_cast<const char*>(units + position));
            size_t inLeft = size_t(text.size() - position) * 2;
            char buffer[256];
            char* out = buffer;
            size_t outLeft = sizeof buffer;
            const size_t result = iconv(m_handle, &in, &inLeft, &out, &outLeft);
            // errno is saved at once because the append on the next line may overwrite it.
            const int error = errno;
            gbk.append(buffer, out - buffer);
            // inLeft counts input bytes iconv did not consume, two per unit, so the new position
            // is the total length minus those units.
            position = text.size() - qsizetype(inLeft / 2);
            // E2BIG only means the 256-byte buffer filled up; the loop then continues from the
            // advanced position without writing '?'.
            if (result == size_t(-1) && error != E2BIG) {
                gbk.append('?');
                // A valid surrogate pair is skipped as a single character so that it yields one
                // '?', as the test row for a surrogate pair expects; a lone surrogate is skipped
                // as one unit.
                const bool pair = position + 1 < text.size() && QChar::isHighSurrogate(units[position]) &&
                    QChar::isLowSurrogate(units[position + 1]);
                position += pair ? 2 : 1;
                // Calling iconv with all null arguments returns the descriptor to its initial
                // shift state before conversion resumes.
                iconv(m_handle, nullptr, nullptr, nullptr, nullptr);
            }
        }
        return gbk;
    }

private:
    iconv_t m_handle;
};

// Syllable numbers start at 1 because 0 in GbkReadingIndex means "no reading", so number 1 is
// PinyinSyllables[0].
QString syllableText(int number)
{
    const PinyinSyllable& syllable = PinyinSyllables[number - 1];
    return QString::fromLatin1(syllable.letters, syllable.length);
}

} // namespace

// Each slot with a _data partner runs once per row that the partner adds.
class TestInputCode : public QObject
{
    Q_OBJECT

private slots:
    void inputCodes_data();
    void inputCodes();
    void keepsOnlyTheListedAsciiSigns();
    void fixedReadingsOfCharactersWithSeveralReadings_data();
    void fixedReadingsOfCharactersWithSeveralReadings();
    void readingTableIsWellFormed();
    void walksGbkBytes_data();
    void walksGbkBytes();
    void agreesWithIconvOnEveryBmpCharacter();
    void agreesWithIconvOnMixedText();
};

void TestInputCode::inputCodes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("code");

    QTest::newRow("title") << u"物权法"_qs << "WQF";
    QTest::newRow("reader") << u"李明"_qs << "LM";
    QTest::newRow("publisher") << u"科学出版社"_qs << "KXCBS";
    QTest::newRow("长 read zhang") << u"长江文艺出版社"_qs << "ZJWYCBS";
    QTest::newRow("行 read hang") << u"行为学"_qs << "HWX";
    QTest::newRow("重 read zhong") << u"重庆出版社"_qs << "ZQCBS";
    QTest::newRow("latin upper-cased, spaces dropped") << u"Windows 10 使用手册"_qs << "WINDOWS10SYSC";
    QTest::newRow("hyphen kept") << u"ISBN 978-7"_qs << "ISBN978-7";
    QTest::newRow("digit and letter") << u"3D打印技术"_qs << "3DDYJS";
    QTest::newRow("percent kept") << u"100%正确"_qs << "100%ZQ";
    QTest::newRow("equals sign dropped") << u"A+B=C"_qs << "A+BC";
    QTest::newRow("full-width brackets") << u"Excel 2016（第2版）"_qs << "EXCEL2016(D2B)";
    QTest::newRow("underscore, slash, comma dropped") << u"a_b/c,d"_qs << "ABCD";
    QTest::newRow("apostrophe dropped") << u"O'Neil"_qs << "ONEIL";
    QTest::newRow("title marks dropped") << u"《红楼梦》"_qs << "HLM";
    QTest::newRow("full-width letter") << u"Ｃ语言"_qs << "CYY";
    QTest::newRow("full-width digit") << u"张三（2）"_qs << "ZS(2)";
    QTest::newRow("circled digit") << u"第①章"_qs << "D1Z";
    QTest::newRow("roman numeral") << u"Ⅲ型"_qs << "3X";
    QTest::newRow("greek letter") << u"α粒子"_qs << "ALZ";

    // Only the first letter of a reading is kept, so θ gives T and the two-digit symbol ⑿ gives
    // only 1.
    QTest::newRow("two-letter greek reading") << u"θ"_qs << "T";
    QTest::newRow("two-digit number symbol") << u"⑿"_qs << "1";
    QTest::newRow("no reading: ling zero") << u"〇"_qs << "";
    QTest::newRow("no reading: u diaeresis") << u"ü"_qs << "";
    QTest::newRow("no reading: 兝") << u"兝"_qs << "";
    // Characters with no reading add nothing, not even '?', so only 一 and 二 contribute letters.
    QTest::newRow("no reading between readings") << u"一〇ü兝二"_qs << "YE";
    QTest::newRow("empty") << QString() << "";
    QTest::newRow("dropped signs only") << u" ，。、=_/ "_qs << "";

    QTest::newRow("capital greek") << u"ΩΘ"_qs << "OT";
    QTest::newRow("number symbols of every block") << u"ⅹ⒛⒇⑩㈩Ⅻ"_qs << "122111";
    QTest::newRow("full-width signs dropped") << u"＠＄＿｛＾"_qs << "";
    QTest::newRow("full-width square brackets") << u"［ｚ］"_qs << "[Z]";
    // The euro sign encodes to a one-byte GBK character, and one-byte characters outside ASCII
    // give no letter, so only 5 remains.
    QTest::newRow("euro sign is a single GBK byte") << u"5€"_qs << "5";
    // ñ and 한 have no GBK code and each become '?'; the space is dropped.
    QTest::newRow("outside GBK") << u"El Niño 한"_qs << "ELNI?O?";
    QTest::newRow("surrogate pair is one character") << u"书😀"_qs << "S?";
    // Four lone surrogates in a row, two high then two low: the middle high-low pair is a valid
    // pair and gives one '?', and each outer unit gives its own, three in all.
    QTest::newRow("lone surrogates") << u"a"_qs + QChar(0xD800) + QChar(0xD800) + QChar(0xDC00) + QChar(0xDC00) +
            u"b"_qs << "A???B";
}

void TestInputCode::inputCodes()
{
    QFETCH(QString, text);
    QFETCH(QString, code);
    QCOMPARE(MakeInputCode(text), code);
}

// Runs all 128 ASCII codes: the characters in kept must come back upper-cased and every other code
// must give an empty string, so space, comma, slash, '=', '_', apostrophe, backslash, backquote,
// braces, '|', '~' and control codes are all dropped.
void TestInputCode::keepsOnlyTheListedAsciiSigns()
{
    const QByteArray kept = "!\"#$%&()*+-.0123456789:<>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[]^"
                            "abcdefghijklmnopqrstuvwxyz";
    for (int c = 0; c < 128; ++c) {
        const QString expected = kept.contains(char(c)) ? QString(QChar(c)).toUpper() : QString();
        QVERIFY2(MakeInputCode(QString(QChar(c))) == expected, qPrintable(QString::number(c)));
    }
}

void TestInputCode::fixedReadingsOfCharactersWithSeveralReadings_data()
{
    QTest::addColumn<QString>("character");
    QTest::addColumn<QString>("reading");
    const char* const readings[][2] = {
        {"行", "hang"},  {"长", "zhang"}, {"重", "zhong"}, {"乐", "le"},    {"单", "dan"}, {"曾", "ceng"},
        {"藏", "cang"},  {"会", "hui"},   {"朝", "chao"},  {"传", "chuan"}, {"都", "dou"}, {"还", "hai"},
        {"解", "jie"},   {"省", "sheng"}, {"仇", "chou"},  {"区", "qu"},    {"查", "cha"}, {"尉", "wei"},
        {"种", "zhong"}, {"沈", "shen"},  {"覃", "tan"},   {"翟", "zhai"},  {"柏", "bai"}, {"觉", "jiao"},
        {"薄", "bao"},   {"率", "lv"},    {"校", "xiao"},  {"参", "can"},   {"吕", "lv"},  {"略", "lue"},
    };
    for (const auto& [character, reading] : readings)
        QTest::newRow(character) << QString::fromUtf8(character) << QString::fromLatin1(reading);
}

void TestInputCode::fixedReadingsOfCharactersWithSeveralReadings()
{
    QFETCH(QString, character);
    QFETCH(QString, reading);
    // Compares the whole stored syllable, not only its initial, through the GBK code of the
    // character.
    QCOMPARE(QString(PinyinOfGbk(GbkCodeOf(character.at(0).unicode()))), reading);
}

// Checks that each syllable is 1 to 6 lower-case letters and that syllables are in strictly
// ascending order. It then walks every GBK lead and trail slot: a reading index must name an
// existing syllable, the listed rows, trail 0x7F and the listed codes must have none, and every
// assigned code in lead rows 0xB0 to 0xF7 with trail at least 0xA1 must have one.
void TestInputCode::readingTableIsWellFormed()
{
    QVERIFY(PinyinSyllableCount > 400);
    for (int number = 1; number <= PinyinSyllableCount; ++number) {
        const QString syllable = syllableText(number);
        QVERIFY2(syllable.size() >= 1 && syllable.size() <= 6, qPrintable(syllable));
        for (QChar letter : syllable)
            QVERIFY2(letter >= u'a' && letter <= u'z', qPrintable(syllable));
        if (number > 1)
            QVERIFY2(syllableText(number - 1) < syllable, qPrintable(syllable));
    }

    const QList<int> zeroRows = {0xA1, 0xA2, 0xA4, 0xA5, 0xA7, 0xA8, 0xA9, 0xFE};
    const QList<int> noReading = {GbkCodeOf(u'兝'), GbkCodeOf(u'瓱'), 0xFD9C, 0xFD9D, 0xFD9E, 0xFD9F, 0xFDA0};
    int withReading = 0;
    for (int lead = GbkLeadFirst; lead <= GbkLeadLast; ++lead) {
        for (int trail = GbkTrailFirst; trail <= GbkTrailLast; ++trail) {
            const int slot = gbkSlot(lead, trail);
            const int number = GbkReadingIndex[slot];
            // The failing code is reported in hex: lead 0xB0 and trail 0xA1 print as "b0a1".
            const QByteArray where = QByteArray::number(lead << 8 | trail, 16);
            QVERIFY2(number <= PinyinSyllableCount, where);
            if (zeroRows.contains(lead) || trail == 0x7F || noReading.contains(lead << 8 | trail))
                QVERIFY2(number == 0, where);
            const bool gb2312 = lead >= 0xB0 && lead <= 0xF7 && trail >= 0xA1;
            // A zero in GbkToUnicode marks an unassigned slot, which is allowed to lack a reading.
            if (gb2312 && GbkToUnicode[slot] != 0)
                QVERIFY2(number != 0, where);
            withReading += number != 0;
        }
    }
    qInfo("%d syllables, %d GBK codes with a reading", PinyinSyllableCount, withReading);
}

void TestInputCode::walksGbkBytes_data()
{
    QTest::addColumn<QByteArray>("gbk");
    QTest::addColumn<QByteArray>("code");

    QTest::newRow("lead byte at the end stands alone") << QByteArray("A\xB0") << QByteArray("A");
    // The literal is split so that the hex escape ends at \x30; otherwise the following 1 would be
    // read as another hex digit. The pair consumes 0x30, so only the separate "1" gives a letter.
    QTest::newRow("second byte below 0x40 is consumed") << QByteArray("\x81\x30"
                                                                      "1")
                                                        << QByteArray("1");
    // Split for the same reason: b is a hex digit and would extend \xFF.
    QTest::newRow("0x80 and 0xFF are one-byte characters") << QByteArray("\x80\xFF"
                                                                         "b")
                                                           << QByteArray("B");
    QTest::newRow("number row before its symbols") << QByteArray("\xA2\xA0") << QByteArray();
    QTest::newRow("number row unassigned") << QByteArray("\xA2\xAB\xA2\xE3\xA2\xFD") << QByteArray();
    QTest::newRow("number row trail 0xFF") << QByteArray("\xA2\xFF") << QByteArray();
    QTest::newRow("greek gap") << QByteArray("\xA6\xB9\xA6\xC0\xA6\xD9") << QByteArray();
    QTest::newRow("reading row trail 0xFF") << QByteArray("\xB0\xFF\xFE\xFF") << QByteArray();
    QTest::newRow("reading") << QByteArray("\xB0\xA1\xD6\xD0") << QByteArray("AZ");
}

void TestInputCode::walksGbkBytes()
{
    QFETCH(QByteArray, gbk);
    QFETCH(QByteArray, code);
    QCOMPARE(InputCodeOfGbk(gbk), code);
}

void TestInputCode::agreesWithIconvOnEveryBmpCharacter()
{
    GbkEncoder encoder;
    QVERIFY(encoder.isValid());
    for (int unit = 0; unit <= 0xFFFF; ++unit) {
        // Lone surrogates are not characters and are covered by the mixed-text test instead.
        if (QChar::isSurrogate(unit))
            continue;
        const QString text {QChar(char16_t(unit))};
        const QByteArray gbk = encoder.encode(text);
        const QByteArray where = "U+" + QByteArray::number(unit, 16);
        // -1 stands for no GBK code, which the encoder reports as a lone '?' unless the character
        // is '?' itself. One byte gives that byte. Two bytes join lead and trail, so 0xB0 then
        // 0xA1 give 0xB0A1.
        const int code = gbk == "?" && unit != '?' ? -1
            : gbk.size() == 1                      ? uchar(gbk[0])
                                                   : uchar(gbk[0]) << 8 | uchar(gbk[1]);
        QVERIFY2(GbkCodeOf(char16_t(unit)) == code, where);
        // Ties the Unicode path to the byte path, so a character must produce the same letters
        // whichever way it is converted.
        QVERIFY2(MakeInputCode(text).toLatin1() == InputCodeOfGbk(gbk), where);
    }
}

void TestInputCode::agreesWithIconvOnMixedText()
{
    GbkEncoder encoder;
    QVERIFY(encoder.isValid());
    // A fixed seed makes every run draw the same 5000 texts, so a failure can be reproduced.
    QRandomGenerator random(20240611);
    // Spreads the units over printable ASCII, the CJK unified block, symbols from 0x2000 to
    // 0x33FF, full-width forms, surrogates and any other BMP unit, one range in six each.
    const auto randomUnit = [&random]() -> char16_t {
        switch (random.bounded(6)) {
        case 0:
            return char16_t(random.bounded(0x20, 0x7F));
        case 1:
            return char16_t(random.bounded(0x4E00, 0x9FA6));
        case 2:
            return char16_t(random.bounded(0x2000, 0x3400));
        case 3:
            return char16_t(random.bounded(0xFF00, 0xFF5F));
        case 4:
            return char16_t(random.bounded(0xD800, 0xE000));
        default:
            return char16_t(random.bounded(0x80, 0x10000));
        }
    };
    for (int round = 0; round < 5000; ++round) {
        QString text;
        const int length = random.bounded(40);
        for (int i = 0; i < length; ++i) {
            const char16_t unit = randomUnit();
            text.append(QChar(unit));
            // A high surrogate gets a low partner half the time, so both valid pairs and lone high
            // surrogates appear. Lone low surrogates come from case 4.
            if (QChar::isHighSurrogate(unit) && random.bounded(2))
                text.append(QChar(char16_t(random.bounded(0xDC00, 0xE000))));
        }
        // Texts hold 0 to 39 drawn units, plus any low partners, and must give the same code by
        // both paths.
        QCOMPARE(MakeInputCode(text).toLatin1(), InputCodeOfGbk(encoder.encode(text)));
    }
}

QTEST_GUILESS_MAIN(TestInputCode)
#include "tst_inputcode.moc"
