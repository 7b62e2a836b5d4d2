#pragma once

#include <QChar>

// Walks SQL text keeping track of quoted parts: '...' literals, "..." names and, when asked,
// [...] names. A doubled quote inside them closes and reopens, which leaves the state right
// without special care. Backslashes mean nothing (every server connection sets
// standard_conforming_strings).
class SqlQuoteTracker
{
public:
    enum Brackets { QuotesOnly, BracketsQuote };
    explicit SqlQuoteTracker(Brackets brackets = QuotesOnly)
        : m_brackets(brackets == BracketsQuote)
    { }

    // Call with each character in turn; true when that character lies outside quotes
    // (the opening and closing quotes count as inside).
    bool outside(QChar c)
    {
        if (!m_close.isNull()) {
            if (c == m_close)
                m_close = QChar();
            return false;
        }
        if (c == u'\'' || c == u'"') {
            m_close = c;
            return false;
        }
        if (m_brackets && c == u'[') {
            m_close = u']';
            return false;
        }
        return true;
    }
    bool open() const { return !m_close.isNull(); }

private:
    bool m_brackets;
    QChar m_close;
};
