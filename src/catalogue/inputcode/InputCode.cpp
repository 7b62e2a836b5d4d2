/*
 * Turns text into an input code: one upper-case letter or sign per character. The letter is the
 * first letter of a pinyin reading, a Greek reading or a number, or a kept ASCII character. The
 * GBK-byte path reads lead and trail bytes directly. The UTF-16 path looks each code unit up in a
 * 64 Ki table, built once from the GBK-to-Unicode table with the same byte rules. GbkCodeOf maps a
 * code unit to its GBK code, and PinyinOfGbk maps a GBK code to its full syllable.
 */
#include "catalogue/inputcode/InputCode.h"

#include "catalogue/inputcode/GbkInputCode.h"
#include "catalogue/inputcode/InputCodeTables.h"

#include <array>

using namespace InputCodeTables;

namespace {

constexpr char NoInitial = 0;
constexpr uchar EuroSignGbk = 0x80; // the one non-ASCII single byte of GBK
constexpr char16_t EuroSign = 0x20AC;

char initialOfSingleByte(uchar byte)
{
    // Bytes outside the kept set give NoInitial, so they add nothing to the code.
    return isKeptChar(byte) ? char(byte) : NoInitial;
}

char initialOfNumberSymbol(uchar trail)
{
    const int index = trail - GbkNumberSymbolFirstTrail;
    // A position past the table gives nothing. An empty entry yields '\0', which is NoInitial, and
    // a two-digit entry gives its first digit: "10" gives '1'.
    if (index < 0 || index >= int(std::size(GbkNumberSymbols)))
        return NoInitial;
    return GbkNumberSymbols[index][0];
}

// Full-width brackets, digits and letters read as their ASCII forms; other full-width
// signs are dropped.
char initialOfFullWidth(uchar trail)
{
    const bool passed = trail == 0xA8 || trail == 0xA9 || (trail >= 0xB0 && trail <= 0xB9) ||
        (trail >= 0xC1 && trail <= 0xDB) || trail == 0xDD || (trail >= 0xE1 && trail <= 0xFA);
    return passed ? char(trail - 0x80) : NoInitial;
}

char initialOfGreek(uchar trail)
{
    // Both ranges cover 24 trail bytes and share the one table of readings.
    if (trail >= 0xA1 && trail <= 0xB8)
        return GreekReadings[trail - 0xA1][0];
    if (trail >= 0xC1 && trail <= 0xD8)
        return GreekReadings[trail - 0xC1][0];
    return NoInitial;
}

int syllableNumberOf(uchar lead, uchar trail)
{
    // 0 means no reading; any other value is a 1-based syllable number, which is why its users
    // subtract 1.
    if (lead < GbkLeadFirst || lead > GbkLeadLast || trail < GbkTrailFirst || trail > GbkTrailLast)
        return 0;
    return GbkReadingIndex[gbkSlot(lead, trail)];
}

char initialOfDoubleByte(uchar lead, uchar trail)
{
    // A trail below the GBK trail range does not form a pair, so only the lead byte is read.
    if (trail < GbkTrailFirst)
        return initialOfSingleByte(lead);
    switch (lead) {
    case 0xA2:
        return initialOfNumberSymbol(trail);
    case 0xA3:
        return initialOfFullWidth(trail);
    case 0xA6:
        return initialOfGreek(trail);
    default: {
        const int number = syllableNumberOf(lead, trail);
        // A character with no syllable adds nothing.
        return number == 0 ? NoInitial : PinyinSyllables[number - 1].letters[0];
    }
    }
}

bool isLeadByte(uchar byte)
{
    return byte >= GbkLeadFirst && byte <= GbkLeadLast;
}

constexpr char asciiUpper(char c)
{
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

// What each UTF-16 code unit adds to an input code: 0 for nothing, otherwise the upper-cased
// initial, or '?' for a character GBK lacks. A low surrogate is marked, since only a pair
// (one character) or a lone surrogate decides whether it adds anything.
constexpr quint8 LowSurrogateMark = 0xFF;

// Built in place: a static table, not a 64 KiB temporary on the caller's stack.
struct InitialsMap
{
    InitialsMap();
    std::array<quint8, 0x10000> initial;
};

InitialsMap::InitialsMap()
{
    // Units with no GBK character keep '?'. ASCII, the euro sign and each unit reached from the
    // GBK table are overwritten below.
    initial.fill('?');
    for (int unit = 0; unit < 0x80; ++unit)
        initial[unit] = quint8(asciiUpper(initialOfSingleByte(uchar(unit))));
    initial[EuroSign] = quint8(initialOfSingleByte(EuroSignGbk));
    for (int lead = GbkLeadFirst; lead <= GbkLeadLast; ++lead) {
        for (int trail = GbkTrailFirst; trail <= GbkTrailLast; ++trail) {
            const char16_t unit = GbkToUnicode[gbkSlot(lead, trail)];
            if (unit != 0)
                initial[unit] = quint8(asciiUpper(initialOfDoubleByte(uchar(lead), uchar(trail))));
        }
    }
    // Set last, so low surrogates take the mark whatever the GBK loop wrote there.
    for (int unit = 0xDC00; unit <= 0xDFFF; ++unit)
        initial[unit] = LowSurrogateMark;
}

const InitialsMap& initialsMap()
{
    // Built on the first call; C++ runs this initialisation only once, even if several threads
    // make their first call at the same time.
    static const InitialsMap map;
    return map;
}

struct GbkCodeMap
{
    GbkCodeMap();
    std::array<qint32, 0x10000> code;
};

GbkCodeMap::GbkCodeMap()
{
    // -1 marks a code unit that has no GBK code.
    code.fill(-1);
    for (int unit = 0; unit < 0x80; ++unit)
        code[unit] = unit;
    code[EuroSign] = EuroSignGbk;
    for (int lead = GbkLeadFirst; lead <= GbkLeadLast; ++lead) {
        for (int trail = GbkTrailFirst; trail <= GbkTrailLast; ++trail) {
            if (const char16_t unit = GbkToUnicode[gbkSlot(lead, trail)])
                code[unit] = lead << 8 | trail;
        }
    }
}

} // namespace

QString MakeInputCode(const QString& text)
{
    const auto& initial = initialsMap().initial;
    const char16_t* const units = reinterpret_cast<const char16_t*>(text.constData());
    const qsizetype length = text.size();
    // The result has at most one unit per input unit, so the buffer gets the input's length and is
    // shrunk at the end.
    QString code(length, Qt::Uninitialized);
    char16_t* const out = reinterpret_cast<char16_t*>(code.data());
    qsizetype written = 0;
    for (qsizetype i = 0; i < length; ++i) {
        quint8 c = initial[units[i]];
        if (Q_UNLIKELY(c == LowSurrogateMark)) // the high surrogate before it gave the '?'
            c = i > 0 && QChar::isHighSurrogate(units[i - 1]) ? 0 : '?';
        out[written] = c;
        // Every unit is written, but the position advances only for a nonzero code, so the next
        // unit overwrites a dropped one.
        written += c != 0;
    }
    code.resize(written);
    return code;
}

QByteArray InputCodeOfGbk(QByteArrayView gbk)
{
    QByteArray code;
    code.reserve(gbk.size());
    for (qsizetype i = 0; i < gbk.size();) {
        const uchar first = uchar(gbk[i]);
        char initial;
        // A lead byte that is the last byte has no trail, so it is read as a single byte.
        if (isLeadByte(first) && i + 1 < gbk.size()) {
            initial = initialOfDoubleByte(first, uchar(gbk[i + 1]));
            i += 2;
        } else {
            initial = initialOfSingleByte(first);
            i += 1;
        }
        if (initial != NoInitial)
            code.append(asciiUpper(initial));
    }
    return code;
}

int GbkCodeOf(char16_t unit)
{
    static const GbkCodeMap map;
    return map.code[unit];
}

QLatin1StringView PinyinOfGbk(int code)
{
    // Only two-byte codes qualify; single-byte codes and GbkCodeOf's -1 give an empty view.
    const int number = code > 0xFF && code <= 0xFFFF ? syllableNumberOf(uchar(code >> 8), uchar(code)) : 0;
    if (number == 0)
        return {};
    const PinyinSyllable& syllable = PinyinSyllables[number - 1];
    // The view points into the static syllable table, so it stays valid after the call.
    return QLatin1StringView(syllable.letters, syllable.length);
}
