/*
 * Parses an HTML page into a THtmlDocument in a single forward pass. HtmlTreeBuilder scans the
 * source and turns each token into a node, created by newNode in document order. attach makes the
 * newest open node its parent. closeByEndTag and finish set each subtree's end, and linkChildren
 * then lays out the child runs. The name tables fold and intern tag and attribute names, so names
 * compare by pointer. The THtmlElement accessors read either source spans or decoded text.
 * ParseHtml is the entry point: it stores the text, builds the tree and returns the root tied to
 * the document's lifetime; an unterminated tag throws HtmlParseError.
 */
#include "netcat/HtmlDocument.h"

// Read on every ParseHtml call; while true, an INPUT tag ends at its first ">" even when that ">"
// sits inside quotes.
bool QuoteBlindInputTags = true;

namespace {

// Only these five characters count as space; any other Unicode space is taken as part of a name or
// value.
bool isHtmlSpace(QChar c)
{
    const char16_t u = c.unicode();
    return u == u' ' || u == u'\t' || u == u'\n' || u == u'\r' || u == u'\f';
}

// False when the word would run past the end of the text, so callers need no bounds check of their
// own.
bool startsWithNoCase(QStringView text, qsizetype at, QLatin1StringView word)
{
    return at + word.size() <= text.size() && text.mid(at, word.size()).compare(word, Qt::CaseInsensitive) == 0;
}

// The lengths must match, so "SCRIPTX" is not taken for "SCRIPT".
bool isNamed(QStringView name, QLatin1StringView upperCaseName)
{
    return name.size() == upperCaseName.size() && name.compare(upperCaseName, Qt::CaseInsensitive) == 0;
}

// Closed as soon as a later node needs a parent.
bool isVoidElementName(QStringView name)
{
    // Compared case-sensitively: intern passes names already folded to upper case.
    static const QLatin1StringView voidElements[] = {
        QLatin1StringView("META"),    QLatin1StringView("LINK"),   QLatin1StringView("BASE"),
        QLatin1StringView("FRAME"),   QLatin1StringView("IMG"),    QLatin1StringView("BR"),
        QLatin1StringView("WBR"),     QLatin1StringView("EMBED"),  QLatin1StringView("HR"),
        QLatin1StringView("INPUT"),   QLatin1StringView("KEYGEN"), QLatin1StringView("COL"),
        QLatin1StringView("COMMAND"), QLatin1StringView("DEVICE"),
    };
    for (QLatin1StringView candidate : voidElements) {
        if (name == candidate)
            return true;
    }
    return false;
}

// Walks the source keeping line and column (1-based; a line feed starts a new line). Lines are
// counted lazily up to each position asked for, which only ever moves forward.
class TSourceContext
{
public:
    struct Position
    {
        int line;
        int column;
    };

    explicit TSourceContext(QStringView text)
        : m_text(text)
    { }

    Position positionOf(qsizetype at)
    {
        for (const QChar *c = m_text.data() + m_counted, *end = m_text.data() + at; c < end; ++c) {
            if (*c == u'\n') {
                ++m_line;
                m_lineStart = c - m_text.data() + 1;
            }
        }
        // Keeps the counted mark from moving back, so no line feed is ever counted twice.
        m_counted = std::max(m_counted, at);
        return {m_line, int(at - m_lineStart + 1)};
    }

private:
    QStringView m_text;
    int m_line = 1;
    qsizetype m_lineStart = 0;
    qsizetype m_counted = 0;
};

// Reads the tokens of a page and builds the tree as it goes. Every token is attached as soon
// as it is read; since attaching only looks at tokens already read, this gives the same tree
// as building it after the whole page is tokenised.
class HtmlTreeBuilder
{
public:
    // Interns the "#" pseudo-names and SCRIPT/STYLE once, so that readTag can spot script and
    // style tags by pointer comparison.
    HtmlTreeBuilder(THtmlDocument& document, bool quoteBlindInputTags)
        : m_document(document)
        , m_text(document.source)
        , m_quoteBlindInputTags(quoteBlindInputTags)
        , m_context(m_text)
    {
        HtmlNameTable& names = document.tagNames;
        m_documentName = names.intern(u"#DOCUMENT");
        m_textName = names.intern(u"#TEXT");
        m_scriptName = names.intern(u"#SCRIPT");
        m_styleName = names.intern(u"#STYLE");
        m_commentName = names.intern(u"#COMMENT");
        m_doctypeName = names.intern(u"#DOCTYPE");
        m_scriptTag = names.intern(u"SCRIPT");
        m_styleTag = names.intern(u"STYLE");
    }

    // The root is node 0 and stays at the bottom of m_open. linkChildren must run after finish,
    // because it reads the final child counts gathered by attach.
    void build()
    {
        THtmlElement& root = newNode(HtmlNodeKind::Document, m_documentName, 0, 0);
        m_open.push_back(&root);
        while (m_pos < m_text.size()) {
            if (m_text[m_pos] == u'<')
                readMarkup();
            else
                readText();
        }
        finish();
        linkChildren();
    }

private:
    // Any "<" ends a text run, even a stray one in "a < b"; the rest is then read as a tag and
    // fails when no ">" follows.
    void readText()
    {
        qsizetype end = m_text.indexOf(QChar(u'<'), m_pos);
        if (end < 0)
            end = m_text.size();
        addContentNode(HtmlNodeKind::Text, m_textName, m_pos, end);
        m_pos = end;
    }

    // "<!--" ends after "-->", "<![" after "]>", "<?" after "?>", and any other "<!" at its first
    // ">" outside double quotes. Searching from start+2 makes "<!-->" an empty comment ending
    // after its own "-->".
    void readMarkup()
    {
        const qsizetype start = m_pos;
        // At the end of the text this is a null QChar, so a trailing "<" goes to readTag, which
        // then throws.
        const QChar next = start + 1 < m_text.size() ? m_text[start + 1] : QChar();
        if (next != u'!' && next != u'?') {
            readTag(start);
            return;
        }
        const QStringView rest = m_text.mid(start);
        HtmlNodeKind kind = HtmlNodeKind::Comment;
        qsizetype stop;
        if (rest.startsWith(u"<!--")) {
            stop = findTerminator(u"-->", start + 2);
        } else if (rest.startsWith(u"<![")) {
            stop = findTerminator(u"]>", start + 2);
        } else if (rest.startsWith(u"<!")) {
            if (startsWithNoCase(m_text, start + 2, QLatin1StringView("DOCTYPE")))
                kind = HtmlNodeKind::Doctype;
            const qsizetype close = findTagEnd(start + 2, true);
            // Moves past the ">" so that stop, like findTerminator's result, is one past the
            // token.
            stop = close < 0 ? -1 : close + 1;
        } else {
            stop = findTerminator(u"?>", start + 1);
        }
        if (stop < 0)
            failUnterminated(start);
        if (kind == HtmlNodeKind::Doctype) {
            // For "<!DOCTYPE html>" at 0: stop is 15 and the length is 15-1-9 = 5, giving " html",
            // trimmed to "html". The max guards a declaration too short to reach its text.
            const qsizetype declaration = start + 9; // after "<!DOCTYPE"
            const QStringView text = m_text.mid(declaration, std::max<qsizetype>(0, stop - 1 - declaration));
            THtmlElement& node = newNode(kind, m_doctypeName, start, stop);
            node.FContent = decodeHtmlEntities(text.trimmed());
            node.m_hasContent = true;
            attachClosed(node);
        } else {
            // Comments, "<![" sections and processing instructions all become closed #COMMENT
            // nodes.
            attachClosed(newNode(kind, m_commentName, start, stop));
        }
        m_pos = stop;
    }

    void readTag(qsizetype start)
    {
        // Skips "/" so that "</script" is recognised by name too and scanned without quote
        // awareness.
        qsizetype nameStart = start + 1;
        if (nameStart < m_text.size() && m_text[nameStart] == u'/')
            ++nameStart;
        qsizetype nameEnd = nameStart;
        while (nameEnd < m_text.size() && !isHtmlSpace(m_text[nameEnd]) && m_text[nameEnd] != u'/' &&
               m_text[nameEnd] != u'>')
            ++nameEnd;
        const QStringView name = m_text.mid(nameStart, nameEnd - nameStart);
        // Script tags, and input tags of some catalogue pages, carry unbalanced quotes.
        const bool quoteAware = !(isNamed(name, QLatin1StringView("SCRIPT")) ||
                                  (m_quoteBlindInputTags && isNamed(name, QLatin1StringView("INPUT"))));
        const qsizetype close = findTagEnd(start + 1, quoteAware);
        if (close < 0)
            failUnterminated(start);
        // Must be set before addElement, because readRawContent starts reading the body at m_pos.
        m_pos = close + 1;
        THtmlElement& element = addElement(start, close + 1);
        // A self-closed "<script/>" or an end tag has no body to read raw.
        if (!element.FClosed && !element.FIsCloseTag) {
            if (element.FTagName == m_scriptTag)
                readRawContent(HtmlNodeKind::Script);
            else if (element.FTagName == m_styleTag)
                readRawContent(HtmlNodeKind::Style);
        }
    }

    // from and to strip "<" and ">". For "<br/>" (start 0, stop 5): from 1, to 4; the "/" at 3
    // marks it closed, to becomes 3, and the name is "br". For "</p>", the "/" at 1 marks an end
    // tag and the name is "p".
    THtmlElement& addElement(qsizetype start, qsizetype stop)
    {
        qsizetype from = start + 1;
        qsizetype to = stop - 1;
        const bool isCloseTag = from < to && m_text[from] == u'/';
        if (isCloseTag)
            ++from;
        const bool closed = from < to && m_text[to - 1] == u'/';
        if (closed)
            --to;
        qsizetype nameEnd = from;
        while (nameEnd < to && !isHtmlSpace(m_text[nameEnd]) && m_text[nameEnd] != u'/' && m_text[nameEnd] != u'>')
            ++nameEnd;
        // Folded to upper case, so "div" and "DIV" share one HtmlName pointer.
        const HtmlName* name = m_document.tagNames.intern(m_text.mid(from, nameEnd - from));
        THtmlElement& element = newNode(HtmlNodeKind::Element, name, start, stop);
        element.FIsCloseTag = isCloseTag;
        element.FClosed = closed;
        readAttributes(element, nameEnd, to);
        attach(element);
        return element;
    }

    void readAttributes(THtmlElement& element, qsizetype pos, qsizetype to)
    {
        // This element's attributes are all appended before the next node is created, so they form
        // one run starting here.
        element.m_firstAttribute = int(m_document.attributes.size());
        for (;;) {
            while (pos < to && isHtmlSpace(m_text[pos]))
                ++pos;
            if (pos >= to)
                break;
            const qsizetype nameStart = pos;
            while (pos < to && !isHtmlSpace(m_text[pos]) && m_text[pos] != u'=')
                ++pos;
            const QStringView name = m_text.mid(nameStart, pos - nameStart);
            qsizetype equals = pos;
            while (equals < to && isHtmlSpace(m_text[equals]))
                ++equals;
            // With no "=", the value is the empty span right after the name: HasAttribute then
            // answers true and GetAttribute gives an empty string.
            qsizetype valueStart = pos;
            qsizetype valueEnd = pos;
            if (equals < to && m_text[equals] == u'=') {
                pos = equals + 1;
                while (pos < to && isHtmlSpace(m_text[pos]))
                    ++pos;
                if (pos < to && (m_text[pos] == u'"' || m_text[pos] == u'\'')) {
                    valueStart = pos + 1;
                    const qsizetype quote = m_text.mid(valueStart, to - valueStart).indexOf(m_text[pos]);
                    // A quote left unclosed gives a value running to the end of the tag.
                    valueEnd = quote < 0 ? to : valueStart + quote;
                    pos = quote < 0 ? to : valueEnd + 1;
                } else {
                    valueStart = pos;
                    while (pos < to && !isHtmlSpace(m_text[pos]))
                        ++pos;
                    valueEnd = pos;
                }
            }
            setAttribute(element, name, valueStart, valueEnd);
        }
    }

    // A later duplicate replaces the earlier value and keeps its place.
    void setAttribute(THtmlElement& element, QStringView rawName, qsizetype valueStart, qsizetype valueEnd)
    {
        const HtmlName* name = m_document.attributeNames.intern(rawName);
        // Returns a pointer into attributes that is used before the next emplace_back, so a
        // reallocation cannot leave it dangling.
        HtmlAttribute* attribute = findOwnAttribute(element, name);
        if (!attribute) {
            attribute = &m_document.attributes.emplace_back();
            attribute->name = name;
            // Keeps the lazy index in step once it has been built for this element.
            if (m_indexedElement == &element)
                m_attributeIndex.emplace(name, element.m_attributeCount);
            ++element.m_attributeCount;
        }
        attribute->start = valueStart;
        attribute->length = valueEnd - valueStart;
        const QStringView value = m_text.mid(valueStart, valueEnd - valueStart);
        // Only a value that may contain entities is decoded and stored; any other value is read
        // back from its source span without a copy.
        attribute->isDecoded = mayContainHtmlEntities(value);
        attribute->decoded = attribute->isDecoded ? decodeHtmlEntities(value) : QString();
    }

    // Linear for the usual handful of attributes; a tag with very many gets an index so that
    // a hostile page cannot make the parse quadratic.
    HtmlAttribute* findOwnAttribute(const THtmlElement& element, const HtmlName* name)
    {
        // Recomputed on each call because attributes may have reallocated since the last one.
        HtmlAttribute* first = m_document.attributes.data() + element.m_firstAttribute;
        constexpr int linearLimit = 16;
        if (element.m_attributeCount < linearLimit) {
            for (int i = 0; i < element.m_attributeCount; ++i) {
                if (first[i].name == name)
                    return first + i;
            }
            return nullptr;
        }
        // Only the element being read is indexed; the index is rebuilt once it reaches 16
        // attributes, then kept up to date by setAttribute.
        if (m_indexedElement != &element) {
            m_indexedElement = &element;
            m_attributeIndex.clear();
            for (int i = 0; i < element.m_attributeCount; ++i)
                m_attributeIndex.emplace(first[i].name, i);
        }
        const auto found = m_attributeIndex.find(name);
        return found == m_attributeIndex.end() ? nullptr : first + found->second;
    }

    // The body of a script or style element, read as one token up to its end tag.
    void readRawContent(HtmlNodeKind kind)
    {
        const qsizetype start = m_pos;
        qsizetype stop;
        // A body opening with "<!--" ends right after "-->" even if no end tag follows; if "-->"
        // is missing, HtmlParseError reports the body's line and column.
        if (m_text.mid(start).startsWith(u"<!--")) {
            stop = findTerminator(u"-->", start + 2);
            if (stop < 0) {
                const QString format = kind == HtmlNodeKind::Script ? QStringLiteral("未完结的Script行:%1;列:%2;")
                                                                    : QStringLiteral("未完结的Style行:%1;列:%2;");
                const TSourceContext::Position position = m_context.positionOf(start);
                throw HtmlParseError(format.arg(position.line).arg(position.column));
            }
        } else if (kind == HtmlNodeKind::Script) {
            stop = findScriptEnd(start);
        } else {
            stop = findEndTag(start, QLatin1StringView("STYLE"));
        }
        // An empty body adds no node. m_pos stops at the end tag, which the main loop then reads
        // as an ordinary tag.
        if (stop > start)
            addContentNode(kind, kind == HtmlNodeKind::Script ? m_scriptName : m_styleName, start, stop);
        m_pos = stop;
    }

    // Up to "</script", stepping over quoted strings and comments that might contain it.
    qsizetype findScriptEnd(qsizetype pos) const
    {
        const qsizetype size = m_text.size();
        while (pos < size) {
            const QChar c = m_text[pos];
            if (c == u'<') {
                if (pos + 1 < size && m_text[pos + 1] == u'/' &&
                    startsWithNoCase(m_text, pos + 2, QLatin1StringView("SCRIPT")))
                    return pos;
                ++pos;
            } else if (c == u'"' || c == u'\'') {
                pos = skipQuotedString(pos);
            } else if (c == u'/' && pos + 1 < size && m_text[pos + 1] == u'*') {
                const qsizetype end = m_text.indexOf(u"*/", pos + 2);
                pos = end < 0 ? size : end + 2;
            } else if (c == u'/' && pos + 1 < size && m_text[pos + 1] == u'/') {
                const qsizetype end = m_text.indexOf(QChar(u'\n'), pos + 2);
                pos = end < 0 ? size : end;
            } else {
                ++pos;
            }
        }
        return size;
    }

    // A backslash skips the next character, so an escaped delimiter does not end the string.
    // Returns one past the closing quote, or the text size if the string never closes.
    qsizetype skipQuotedString(qsizetype quote) const
    {
        const QChar delimiter = m_text[quote];
        for (qsizetype pos = quote + 1; pos < m_text.size(); ++pos) {
            if (m_text[pos] == u'\\')
                ++pos;
            else if (m_text[pos] == delimiter)
                return pos + 1;
        }
        return m_text.size();
    }

    qsizetype findEndTag(qsizetype pos, QLatin1StringView name) const
    {
        // The match is a case-insensitive prefix, so "</style " and "</STYLE>" both end a style
        // body. Returns the "<" position, or the text size.
        for (qsizetype open; (open = m_text.indexOf(QChar(u'<'), pos)) >= 0; pos = open + 1) {
            if (open + 1 < m_text.size() && m_text[open + 1] == u'/' && startsWithNoCase(m_text, open + 2, name))
                return open;
        }
        return m_text.size();
    }

    // The position after the first occurrence of terminator at or after from, or -1.
    qsizetype findTerminator(QStringView terminator, qsizetype from) const
    {
        const qsizetype found = m_text.indexOf(terminator, from);
        return found < 0 ? -1 : found + terminator.size();
    }

    // The ">" that ends a tag, or -1; a quote-aware scan passes over ">" inside double quotes.
    qsizetype findTagEnd(qsizetype from, bool quoteAware) const
    {
        if (!quoteAware)
            return m_text.indexOf(QChar(u'>'), from);
        bool inQuotes = false;
        for (qsizetype pos = from; pos < m_text.size(); ++pos) {
            const QChar c = m_text[pos];
            if (c == u'"')
                inQuotes = !inQuotes;
            else if (c == u'>' && !inQuotes)
                return pos;
        }
        return -1;
    }

    [[noreturn]] void failUnterminated(qsizetype start)
    {
        // The message carries the line and up to 100 characters from the tag's start.
        constexpr qsizetype shownCharacters = 100;
        throw HtmlParseError(QStringLiteral("LineNum:%1无法找到Tag结束点:%2")
                                 .arg(m_context.positionOf(start).line)
                                 .arg(m_text.mid(start).left(shownCharacters)));
    }

    THtmlElement& newNode(HtmlNodeKind kind, const HtmlName* name, qsizetype start, qsizetype stop)
    {
        // Token starts only ever grow from call to call, which the forward-only TSourceContext
        // relies on.
        THtmlElement& node = m_document.newNode(kind, name, start, stop - start);
        // Equals the node's position in nodes, since the push follows immediately.
        node.m_index = int(m_document.nodes.size());
        const TSourceContext::Position position = m_context.positionOf(start);
        node.FSourceLine = position.line;
        node.FSourceCol = position.column;
        m_document.nodes.push_back(&node);
        return node;
    }

    void addContentNode(HtmlNodeKind kind, const HtmlName* name, qsizetype start, qsizetype stop)
    {
        THtmlElement& node = newNode(kind, name, start, stop);
        const QStringView text = m_text.mid(start, stop - start);
        // FContent is filled only when decoding may change the text; otherwise content() reads the
        // source span.
        if (mayContainHtmlEntities(text)) {
            node.FContent = decodeHtmlEntities(text);
            node.m_hasContent = true;
        }
        attachClosed(node);
    }

    void attachClosed(THtmlElement& node)
    {
        node.FClosed = true;
        attach(node);
    }

    // A node's parent is the newest node still open; void elements passed on the way close.
    void attach(THtmlElement& node)
    {
        // End tags are never children: FOwner stays null, and linkChildren skips them.
        if (node.FIsCloseTag) {
            closeByEndTag(node);
            return;
        }
        // A void element stays open only until the next node arrives, then ends at that node's
        // index, so it never gets children. The root is never popped.
        while (m_open.size() > 1 && m_open.back()->FTagName->isVoid) {
            close(*m_open.back(), node.m_index);
            m_open.pop_back();
        }
        THtmlElement* parent = m_open.back();
        node.FOwner = parent;
        ++parent->m_childCount;
        // A closed node's subtree is itself alone. An open one raises its name's openCount, so
        // closeByEndTag knows a match is on the stack.
        if (node.FClosed) {
            node.m_end = node.m_index + 1;
        } else {
            ++node.FTagName->openCount;
            m_open.push_back(&node);
        }
    }

    // Closes the nearest open element of the same name and everything opened after it; an
    // end tag with nothing to close is dropped.
    void closeByEndTag(THtmlElement& endTag)
    {
        // A dropped end tag still lies in its ancestors' subtree ranges; m_closesElement, left
        // false, tells GetInnerHtml to skip it.
        endTag.m_end = endTag.m_index + 1;
        if (endTag.FTagName->openCount == 0)
            return;
        // openCount > 0 guarantees this backward scan finds a match above the root.
        size_t target = m_open.size() - 1;
        while (m_open[target]->FTagName != endTag.FTagName)
            --target;
        // In "<div><p>x</div>", both p and div end at the index of "</div>", leaving that end tag
        // outside both subtrees; only div gets it as FCloseTag.
        for (size_t i = target; i < m_open.size(); ++i)
            close(*m_open[i], endTag.m_index);
        m_open[target]->FCloseTag = &endTag;
        endTag.m_closesElement = true;
        m_open.resize(target);
    }

    void close(THtmlElement& element, int end)
    {
        element.FClosed = true;
        element.m_end = end;
        // Balances the raise in attach.
        --element.FTagName->openCount;
    }

    void finish()
    {
        // Elements still open at the end of the page run to the last token.
        const int end = int(m_document.nodes.size());
        while (m_open.size() > 1) {
            close(*m_open.back(), end);
            m_open.pop_back();
        }
        THtmlElement& root = *m_open.front();
        // The root is closed directly because its openCount was never raised.
        root.FClosed = true;
        root.m_end = end;
    }

    // Lays the children of every node out in one array, each node's run in document order.
    void linkChildren()
    {
        int slotCount = 0;
        for (THtmlElement* node : m_document.nodes) {
            node->m_firstChild = slotCount;
            slotCount += node->m_childCount;
            node->m_childCount = 0;
        }
        m_document.childSlots.resize(size_t(slotCount));
        for (THtmlElement* node : m_document.nodes) {
            THtmlElement* parent = node->FOwner;
            if (!parent)
                continue;
            node->m_childIndex = parent->m_childCount++;
            m_document.childSlots[size_t(parent->m_firstChild + node->m_childIndex)] = node;
        }
    }

    THtmlDocument& m_document;
    QStringView m_text;
    bool m_quoteBlindInputTags;
    TSourceContext m_context;
    qsizetype m_pos = 0;
    // The root is never popped, so back() always gives a parent.
    std::vector<THtmlElement*> m_open; // the open nodes, the document first
    // The element whose attributes m_attributeIndex currently describes, mapped to positions
    // within its run.
    const THtmlElement* m_indexedElement = nullptr;
    std::unordered_map<const HtmlName*, int> m_attributeIndex;
    const HtmlName* m_documentName;
    const HtmlName* m_textName;
    const HtmlName* m_scriptName;
    const HtmlName* m_styleName;
    const HtmlName* m_commentName;
    const HtmlName* m_doctypeName;
    const HtmlName* m_scriptTag;
    const HtmlName* m_styleTag;
};

} // namespace

// ---------------------------------------------------------------------------------------------

void HtmlNameTable::fold(QStringView name, QVarLengthArray<char16_t, 64>& folded) const
{
    // Case-folds one character at a time into the buffer; names up to 64 characters need no heap
    // allocation.
    folded.resize(name.size());
    for (qsizetype i = 0; i < name.size(); ++i)
        folded[i] = fold(name[i].unicode());
}

// Compares the stored, already folded text with the raw name folded character by character,
// without building a folded copy.
bool HtmlNameTable::isFoldedName(const HtmlName& entry, QStringView name) const
{
    if (entry.text.size() != name.size())
        return false;
    const QChar* stored = entry.text.constData();
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (stored[i].unicode() != fold(name[i].unicode()))
            return false;
    }
    return true;
}

HtmlName* HtmlNameTable::lookup(std::u16string_view folded) const
{
    const auto found = m_index.find(folded);
    return found == m_index.end() ? nullptr : found->second;
}

HtmlName* HtmlNameTable::intern(QStringView name)
{
    // The hash is over the folded characters, so "br" and "BR" fall into the same slot of
    // m_recent.
    size_t hash = size_t(name.size());
    for (QChar c : name)
        hash = hash * 31 + fold(c.unicode());
    HtmlName*& recent = m_recent[hash % m_recent.size()];
    // Different names can share a slot, so a hit is checked by comparison before it is used.
    if (recent && isFoldedName(*recent, name))
        return recent;
    QVarLengthArray<char16_t, 64> folded;
    fold(name, folded);
    const std::u16string_view key(folded.data(), size_t(folded.size()));
    if (HtmlName* found = lookup(key))
        return recent = found;
    // m_names is a deque, so adding an entry never moves existing ones. The map key views
    // entry.text, which is never changed afterwards.
    HtmlName& entry = m_names.emplace_back();
    entry.text = QString(reinterpret_cast<const QChar*>(folded.data()), folded.size());
    // Only the tag table (upper fold) marks void names; intern("br") and intern("BR") both yield
    // "BR" with isVoid set.
    entry.isVoid = m_fold == Fold::Upper && isVoidElementName(entry.text);
    const std::u16string_view stored(reinterpret_cast<const char16_t*>(entry.text.constData()),
                                     size_t(entry.text.size()));
    m_index.emplace(stored, &entry);
    return recent = &entry;
}

// Never inserts: a name never seen on the page gives nullptr, which findAttribute treats as
// absent.
const HtmlName* HtmlNameTable::find(QStringView name) const
{
    QVarLengthArray<char16_t, 64> folded;
    fold(name, folded);
    return lookup(std::u16string_view(folded.data(), size_t(folded.size())));
}

THtmlElement& THtmlDocument::newNode(HtmlNodeKind kind, const HtmlName* name, qsizetype start, qsizetype length)
{
    // Each block is reserved up front and never grows past 4096 nodes, so emplace_back never
    // reallocates and the pointers held in nodes stay valid.
    constexpr size_t blockSize = 4096;
    if (m_blocks.empty() || m_blocks.back().size() == blockSize)
        m_blocks.emplace_back().reserve(blockSize);
    return m_blocks.back().emplace_back(this, kind, name, start, length);
}

IHtmlElementPtr THtmlDocument::share(const THtmlElement* node) const
{
    // shared_from_this requires the document to be owned by a shared_ptr, as ParseHtml sets up;
    // the node is handed out paired with that owner.
    return IHtmlElementPtr(shared_from_this(), const_cast<THtmlElement*>(node));
}

// ---------------------------------------------------------------------------------------------

THtmlElement::THtmlElement(THtmlDocument* document, HtmlNodeKind kind, const HtmlName* name, qsizetype start,
                           qsizetype length)
    : m_document(document)
    , FTagName(name)
    , m_start(start)
    , m_length(length)
    , m_kind(kind)
{ }

QStringView THtmlElement::original() const
{
    // All spans index document.source, so the source must stay unchanged once parsing begins.
    return QStringView(m_document->source).mid(m_start, m_length);
}

QStringView THtmlElement::content() const
{
    // Elements, comments and doctypes give empty content unless FContent was filled in.
    if (m_hasContent)
        return FContent;
    switch (m_kind) {
    case HtmlNodeKind::Text:
    case HtmlNodeKind::Script:
    case HtmlNodeKind::Style:
        return original();
    default:
        return {};
    }
}

const HtmlAttribute* THtmlElement::attributesBegin() const
{
    return m_document->attributes.data() + m_firstAttribute;
}

const HtmlAttribute* THtmlElement::attributesEnd() const
{
    return attributesBegin() + m_attributeCount;
}

const HtmlAttribute* THtmlElement::findAttribute(const HtmlName* name) const
{
    // A null name, unknown to the attribute table, matches nothing.
    if (!name)
        return nullptr;
    for (const HtmlAttribute* attribute = attributesBegin(); attribute != attributesEnd(); ++attribute) {
        if (attribute->name == name)
            return attribute;
    }
    return nullptr;
}

QStringView THtmlElement::attributeValue(const HtmlAttribute& attribute) const
{
    if (attribute.isDecoded)
        return attribute.decoded;
    return QStringView(m_document->source).mid(attribute.start, attribute.length);
}

const THtmlElement* THtmlElement::child(int index) const
{
    // Out of range gives null rather than reading another node's slot.
    if (index < 0 || index >= m_childCount)
        return nullptr;
    return m_document->childSlots[size_t(m_firstChild + index)];
}

QString THtmlElement::GetTagName() const
{
    return FTagName->text;
}

QString THtmlElement::GetContent() const
{
    return m_hasContent ? FContent : content().toString();
}

QString THtmlElement::GetOrignal() const
{
    return original().toString();
}

int THtmlElement::GetChildrenCount() const
{
    return m_childCount;
}

IHtmlElementPtr THtmlElement::GetChildren(int index) const
{
    const THtmlElement* node = child(index);
    return node ? m_document->share(node) : nullptr;
}

IHtmlElementPtr THtmlElement::GetCloseTag() const
{
    return FCloseTag ? m_document->share(FCloseTag) : nullptr;
}

// The tokens of the subtree in order, with the end tags that closed elements in it (end
// tags that closed nothing were dropped from the tree and are left out).
QString THtmlElement::GetInnerHtml() const
{
    const std::vector<THtmlElement*>& nodes = m_document->nodes;
    const auto included = [](const THtmlElement* node) { return !node->FIsCloseTag || node->m_closesElement; };
    qsizetype length = 0;
    for (int i = m_index + 1; i < m_end; ++i) {
        if (included(nodes[size_t(i)]))
            length += nodes[size_t(i)]->m_length;
    }
    QString html;
    html.reserve(length);
    for (int i = m_index + 1; i < m_end; ++i) {
        if (included(nodes[size_t(i)]))
            html.append(nodes[size_t(i)]->original());
    }
    return html;
}

QString THtmlElement::GetOuterHtml() const
{
    // Self-closed, void and unclosed elements have no FCloseTag and get only their start tag plus
    // inner HTML.
    QString html = original().toString();
    html.append(GetInnerHtml());
    if (FCloseTag)
        html.append(FCloseTag->original());
    return html;
}

QString THtmlElement::GetInnerText() const
{
    const std::vector<THtmlElement*>& nodes = m_document->nodes;
    qsizetype length = 0;
    // Starts at m_index so a Text node returns its own content. Script, style and comment bodies
    // are left out.
    for (int i = m_index; i < m_end; ++i) {
        if (nodes[size_t(i)]->m_kind == HtmlNodeKind::Text)
            length += nodes[size_t(i)]->content().size();
    }
    QString text;
    text.reserve(length);
    for (int i = m_index; i < m_end; ++i) {
        if (nodes[size_t(i)]->m_kind == HtmlNodeKind::Text)
            text.append(nodes[size_t(i)]->content());
    }
    return text;
}

QString THtmlElement::GetAttribute(const QString& name) const
{
    const HtmlAttribute* attribute = findAttribute(m_document->attributeNames.find(name));
    // A missing attribute gives a null QString; one present without a value gives an empty one.
    return attribute ? attributeValue(*attribute).toString() : QString();
}

int THtmlElement::GetSourceLine() const
{
    return FSourceLine;
}

int THtmlElement::GetSourceCol() const
{
    return FSourceCol;
}

bool THtmlElement::HasAttribute(const QString& name) const
{
    return findAttribute(m_document->attributeNames.find(name)) != nullptr;
}

IHtmlElementList THtmlElement::SimpleCSSSelector(const QString& selector) const
{
    // The list holds the document's owner handle, which Items later pairs with each result.
    return IHtmlElementList(m_document->shared_from_this(), selectHtmlElements(*this, selector));
}

QString THtmlElement::GetAttributeName(int index) const
{
    if (index < 0 || index >= m_attributeCount)
        return {};
    // Gives the lower-case folded name, in the order attributes first appeared in the tag.
    return attributesBegin()[index].name->text;
}

// ---------------------------------------------------------------------------------------------

IHtmlElementPtr IHtmlElementList::Items(int index) const
{
    // Out of range gives null.
    if (index < 0 || index >= Count())
        return nullptr;
    return IHtmlElementPtr(m_owner, m_items[size_t(index)]);
}

int IHtmlElementList::IndexOf(const IHtmlElement* node) const
{
    // Matches by pointer identity; -1 when the node is not in the list.
    const auto found = std::find(m_items.begin(), m_items.end(), node);
    return found == m_items.end() ? -1 : int(found - m_items.begin());
}

IHtmlElementPtr ParseHtml(const QString& text)
{
    auto document = std::make_shared<THtmlDocument>();
    // Set before building, since the builder and every node span view this string.
    document->source = text;
    HtmlTreeBuilder(*document, QuoteBlindInputTags).build();
    // nodes.front() is the #DOCUMENT root; a HtmlParseError thrown by build propagates to the
    // caller.
    return document->share(document->nodes.front());
}
