/*
 * Turns a CSS selector string into chains of items and runs them over a parsed document tree.
 * SelectorReader scans the text once. It builds one chain per comma-separated part, and each item
 * carries a tag, attribute conditions and its relation to the item before it. Errors are thrown
 * with a line and column. SelectorQuery looks up each item's names in the document's name tables,
 * then takes every element of the root's subtree that matches a chain's first item and follows the
 * rest of the chain from it, using each node's place in the document's flat node list and the end
 * of its subtree.
 */
#include "netcat/HtmlSelector.h"

#include "netcat/HtmlDocument.h"

#include <utility>

namespace {

// The five CSS whitespace characters; other Unicode spaces count as name characters.
bool isSelectorSpace(QChar c)
{
    const char16_t u = c.unicode();
    return u == u' ' || u == u'\t' || u == u'\n' || u == u'\r' || u == u'\f';
}

// Characters that can begin an attribute operator.
bool isOperatorCharacter(QChar c)
{
    return QStringView(u"=!~|^$*").contains(c);
}

// Folds only ASCII a to z and leaves every other character as it is, so the result does not depend
// on locale.
QString asciiUpper(QStringView text)
{
    QString folded = text.toString();
    for (QChar& c : folded) {
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - u'a' + u'A');
    }
    return folded;
}

QString asciiLower(QStringView text)
{
    QString folded = text.toString();
    for (QChar& c : folded) {
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() - u'A' + u'a');
    }
    return folded;
}

class SelectorReader
{
public:
    explicit SelectorReader(QStringView text)
        : m_text(text)
    { }

    // Example: "div.a > p, span" gives two chains, [DIV with class word a, then P as its child]
    // and [SPAN].
    TCSSSelectorItemGroup read()
    {
        TCSSSelectorItemGroup group;
        TCSSSelectorItems chain;
        // Whitespace alone leaves the relation as descendant, and each combinator overwrites it,
        // so in "a > ~ b" only "~" counts.
        TSelectorItemRelation relation = sirDescendant;
        for (;;) {
            skipSpacesAndComments();
            if (atEnd())
                break;
            const QChar c = m_text[m_pos];
            if (c == u',') {
                ++m_pos;
                // Empty parts such as ",," or a leading comma add no chain.
                if (!chain.isEmpty())
                    group.append(std::exchange(chain, {}));
                relation = sirDescendant;
            } else if (c == u'>' || c == u'+' || c == u'~') {
                ++m_pos;
                relation = c == u'>' ? sirChildren : c == u'+' ? sirYoungerBrother : sirAllYoungerBrother;
            } else {
                TCSSSelectorItem item = readItem();
                // The first item of a chain has no relation, even after a leading combinator such
                // as "> a".
                item.Relation = chain.isEmpty() ? sirNONE : relation;
                chain.append(std::move(item));
                relation = sirDescendant;
            }
        }
        // A combinator at the very end is dropped, since no item follows to carry it.
        if (!chain.isEmpty())
            group.append(std::move(chain));
        return group;
    }

private:
    bool atEnd() const { return m_pos >= m_text.size(); }
    bool atCommentStart() const
    {
        return m_pos + 1 < m_text.size() && m_text[m_pos] == u'/' && m_text[m_pos + 1] == u'*';
    }

    void skipSpaces()
    {
        while (!atEnd() && isSelectorSpace(m_text[m_pos]))
            ++m_pos;
    }

    void skipSpacesAndComments()
    {
        for (;;) {
            skipSpaces();
            if (!atCommentStart())
                return;
            skipComment();
        }
    }

    void skipComment()
    {
        // A comment that never closes runs to the end of the text instead of failing.
        const qsizetype end = m_text.indexOf(u"*/", m_pos + 2);
        m_pos = end < 0 ? m_text.size() : end + 2;
    }

    // The characters "]", "=" and quotes do not end a name, so they become part of it.
    bool atNameEnd() const
    {
        if (atEnd() || atCommentStart())
            return true;
        const QChar c = m_text[m_pos];
        return isSelectorSpace(c) || QStringView(u".#[,>+~").contains(c);
    }

    QStringView readName()
    {
        const qsizetype start = m_pos;
        while (!atNameEnd())
            ++m_pos;
        return m_text.mid(start, m_pos - start);
    }

    // Reads an optional tag followed by any number of ".class", "#id" and "[attribute]" parts. It
    // consumes at least one character, because read calls it only on a character that is no
    // separator, which keeps read's loop moving.
    TCSSSelectorItem readItem()
    {
        TCSSSelectorItem item;
        item.szTag = asciiUpper(readName());
        while (!atEnd()) {
            const QChar c = m_text[m_pos];
            if (c == u'.') {
                ++m_pos;
                item.Attributes.append({QStringLiteral("class"), aoIncludeWord, readName().toString()});
            } else if (c == u'#') {
                ++m_pos;
                item.Attributes.append({QStringLiteral("id"), aoEqual, readName().toString()});
            } else if (c == u'[') {
                item.Attributes.append(readAttribute());
            } else if (atCommentStart()) {
                skipComment();
            } else {
                break;
            }
        }
        return item;
    }

    // Reads "[key]" or "[key op value]", with the key lower-cased. Without an operator the
    // attribute is returned with Value and AttrOperator as it was constructed.
    TAttrSelectorItem readAttribute()
    {
        ++m_pos; // "["
        skipSpaces();
        const qsizetype nameStart = m_pos;
        while (!atEnd() && !isSelectorSpace(m_text[m_pos]) && !isOperatorCharacter(m_text[m_pos]) &&
               m_text[m_pos] != u']')
            ++m_pos;
        TAttrSelectorItem attribute;
        attribute.Key = asciiLower(m_text.mid(nameStart, m_pos - nameStart));
        skipSpaces();
        if (atEnd())
            fail(QStringLiteral("无法解析Attribute值[%1,%2]"));
        const QChar op = m_text[m_pos];
        if (op == u']') {
            ++m_pos;
            return attribute;
        }
        if (!isOperatorCharacter(op))
            fail(QStringLiteral("无法解析CSS Attribute操作符[%1,%2]"));
        attribute.AttrOperator = operatorFor(op);
        ++m_pos;
        // "~=" and "~" read the same. After "=" a second "=" is not consumed, so "[a==b]" compares
        // with "=b".
        if (op != u'=' && !atEnd() && m_text[m_pos] == u'=')
            ++m_pos;
        skipSpaces();
        // Quotes are removed before the value goes through decodeHtmlEntities.
        attribute.Value = decodeHtmlEntities(readAttributeValue());
        skipSpaces();
        // Anything other than spaces between the value and "]" is an error, for example "[a=b c]".
        if (atEnd() || m_text[m_pos] != u']')
            fail(QStringLiteral("无法解析Attribute值[%1,%2]"));
        ++m_pos;
        return attribute;
    }

    QStringView readAttributeValue()
    {
        // A quoted value ends at the next quote of the same kind, with no escapes; quotes of the
        // other kind stay inside it.
        if (!atEnd() && (m_text[m_pos] == u'"' || m_text[m_pos] == u'\'')) {
            const qsizetype start = m_pos + 1;
            const qsizetype end = m_text.indexOf(m_text[m_pos], start);
            if (end < 0) {
                // The error for an unclosed quote reports the end of the text.
                m_pos = m_text.size();
                fail(QStringLiteral("无法解析Attribute值[%1,%2]"));
            }
            m_pos = end + 1;
            return m_text.mid(start, end - start);
        }
        const qsizetype start = m_pos;
        while (!atEnd() && !isSelectorSpace(m_text[m_pos]) && m_text[m_pos] != u']')
            ++m_pos;
        return m_text.mid(start, m_pos - start);
    }

    // Only called with characters accepted by isOperatorCharacter, so the default case stands for
    // "*".
    static TAttrOperator operatorFor(QChar c)
    {
        switch (c.unicode()) {
        case u'=':
            return aoEqual;
        case u'!':
            return aoNotEqual;
        case u'~':
            return aoIncludeWord;
        case u'|':
            return aoBeginWord;
        case u'^':
            return aoBegin;
        case u'$':
            return aoEnd;
        default:
            return aoContain;
        }
    }

    // Reports the line and column (1-based) of the current position.
    [[noreturn]] void fail(const QString& format) const
    {
        const QStringView before = m_text.first(std::min(m_pos, m_text.size()));
        const int line = int(before.count(u'\n')) + 1;
        const int column = int(before.size() - (before.lastIndexOf(u'\n') + 1)) + 1;
        throw HtmlParseError(format.arg(line).arg(column));
    }

    QStringView m_text;
    qsizetype m_pos = 0;
};

// ---------------------------------------------------------------------------------------------

// One bit per node of a range of document positions, allocated on first use.
class NodeMarks
{
public:
    // Only the first call allocates, and later calls keep the first range. test and set then
    // expect indexes from first to first+count-1. count/64+1 words are used, so a count of 64
    // takes two words.
    void prepare(int first, int count)
    {
        if (m_words.empty()) {
            m_first = first;
            m_words.assign(size_t(count) / 64 + 1, 0);
        }
    }
    bool test(int index) const
    {
        // The offset from first picks word bit/64 and the bit within it: index first+70 is bit 6
        // of word 1.
        const unsigned bit = unsigned(index - m_first);
        return (m_words[bit / 64] >> (bit % 64)) & 1u;
    }
    void set(int index)
    {
        const unsigned bit = unsigned(index - m_first);
        m_words[bit / 64] |= quint64(1) << (bit % 64);
    }

private:
    int m_first = 0;
    std::vector<quint64> m_words;
};

struct ResolvedCondition
{
    // Entry of the document's attribute name table; null when the name is unknown, which makes the
    // item impossible.
    const HtmlName* key;
    TAttrOperator op;
    QString value;
};

// A selector item with its names looked up in the document once, so that matching compares
// pointers; a name the document never uses makes the item impossible.
struct ResolvedItem
{
    TSelectorItemRelation relation = sirNONE;
    const HtmlName* tag = nullptr; // null: any tag
    // Set when the tag or any attribute key is missing from the document.
    bool impossible = false;
    std::vector<ResolvedCondition> conditions;
};

// Words are separated by whitespace; a double-quoted stretch is one word.
bool containsWord(QStringView text, QStringView word)
{
    qsizetype pos = 0;
    while (pos < text.size()) {
        while (pos < text.size() && isSelectorSpace(text[pos]))
            ++pos;
        if (pos >= text.size())
            break;
        qsizetype start = pos;
        qsizetype end;
        if (text[pos] == u'"') {
            start = pos + 1;
            end = text.indexOf(QChar(u'"'), start);
            if (end < 0)
                end = text.size();
            pos = end + 1;
        } else {
            while (pos < text.size() && !isSelectorSpace(text[pos]))
                ++pos;
            end = pos;
        }
        if (text.mid(start, end - start) == word)
            return true;
    }
    return false;
}

// Prefix up to the first whitespace, "-" or "_": both "en-US" and "en_GB x" give "en".
QStringView firstPiece(QStringView text)
{
    qsizetype end = 0;
    while (end < text.size() && !isSelectorSpace(text[end]) && text[end] != u'-' && text[end] != u'_')
        ++end;
    return text.first(end);
}

// aoBegin and aoEnd need a strictly longer value: with expected "ab", "abc" begins with it, but
// "ab" itself matches neither. aoExist holds once matches has found the attribute.
bool conditionHolds(const ResolvedCondition& condition, QStringView value)
{
    const QStringView expected = condition.value;
    switch (condition.op) {
    case aoExist:
        return true;
    case aoEqual:
        return value == expected;
    case aoNotEqual:
        return value != expected;
    case aoIncludeWord:
        return containsWord(value, expected);
    case aoBeginWord:
        return firstPiece(value) == expected;
    case aoBegin:
        return value.size() > expected.size() && value.startsWith(expected);
    case aoEnd:
        return value.size() > expected.size() && value.endsWith(expected);
    case aoContain:
        return value.contains(expected);
    }
    return false;
}

// Runs a parsed selector over the subtree of one node. Each chain is followed from every
// element matching its first item; marks remember which subtrees and sibling runs were
// already searched for an item, so nested or repeated matches never search them again and
// a query stays linear in the size of the subtree.
class SelectorQuery
{
public:
    SelectorQuery(const THtmlElement& root, const TCSSSelectorItemGroup& group)
        : m_root(root)
    {
        const THtmlDocument& document = *root.m_document;
        bool reachesSiblings = false;
        for (const TCSSSelectorItems& items : group) {
            std::vector<ResolvedItem>& chain = m_chains.emplace_back();
            for (const TCSSSelectorItem& item : items) {
                chain.push_back(resolve(document, item));
                reachesSiblings |= item.Relation == sirYoungerBrother || item.Relation == sirAllYoungerBrother;
            }
        }
        // Siblings of the root itself lie after its subtree, within its parent's.
        m_first = root.m_index;
        // Example: a root at index 10 with m_end 20 gives marks for 10..19. With a sibling
        // combinator and a parent ending at 35, they cover 10..34.
        m_count = (reachesSiblings && root.FOwner ? root.FOwner->m_end : root.m_end) - m_first;
    }

    std::vector<IHtmlElement*> run()
    {
        // With two or more chains one node can match several of them, for example "div, div", so
        // only then are found nodes marked and skipped.
        m_removeDuplicates = m_chains.size() > 1;
        if (m_removeDuplicates)
            m_found.prepare(m_first, m_count);
        for (const std::vector<ResolvedItem>& chain : m_chains)
            runChain(chain);
        return std::move(m_results);
    }

private:
    static ResolvedItem resolve(const THtmlDocument& document, const TCSSSelectorItem& item)
    {
        ResolvedItem resolved;
        resolved.relation = item.Relation;
        // An empty tag, as in ".x", or "*" matches any tag. Groups from SelectorReader arrive with
        // upper-case tags and lower-case keys.
        if (!item.szTag.isEmpty() && item.szTag != u"*") {
            resolved.tag = document.tagNames.find(item.szTag);
            resolved.impossible = !resolved.tag;
        }
        for (const TAttrSelectorItem& attribute : item.Attributes) {
            const HtmlName* key = document.attributeNames.find(attribute.Key);
            // The null key is stored anyway, but runChain never matches with an impossible item.
            resolved.impossible |= !key;
            resolved.conditions.push_back({key, attribute.AttrOperator, attribute.Value});
        }
        return resolved;
    }

    static bool matches(const THtmlElement& element, const ResolvedItem& item)
    {
        // Non-element nodes never match, even when no tag is given.
        if (!element.isElement() || (item.tag && element.FTagName != item.tag))
            return false;
        for (const ResolvedCondition& condition : item.conditions) {
            const HtmlAttribute* attribute = element.findAttribute(condition.key);
            // A missing attribute fails every operator, aoNotEqual included.
            if (!attribute || !conditionHolds(condition, element.attributeValue(*attribute)))
                return false;
        }
        return true;
    }

    void runChain(const std::vector<ResolvedItem>& chain)
    {
        // One impossible item rules out the whole chain, so not even its first item is scanned
        // for.
        for (const ResolvedItem& item : chain) {
            if (item.impossible)
                return;
        }
        // Marks start empty for each chain, because a mark means "searched for this item of this
        // chain"; each is prepared on first use.
        m_subtreeMarks.assign(chain.size(), {});
        m_siblingMarks.assign(chain.size(), {});
        const std::vector<THtmlElement*>& nodes = m_root.m_document->nodes;
        // Start points come only from the root's subtree, the root included. Siblings beyond it
        // are reached only through combinators.
        for (int i = m_root.m_index; i < m_root.m_end; ++i) {
            const THtmlElement& node = *nodes[size_t(i)];
            if (!matches(node, chain.front()))
                continue;
            if (chain.size() == 1)
                add(node);
            else
                follow(chain, node);
        }
    }

    // Depth-first from an element matching the first item, with an explicit stack so that
    // long selectors cannot exhaust the call stack.
    void follow(const std::vector<ResolvedItem>& chain, const THtmlElement& start)
    {
        const size_t last = chain.size() - 1;
        m_pending.push_back({0, &start});
        while (!m_pending.empty()) {
            const auto [item, node] = m_pending.back();
            m_pending.pop_back();
            if (item == last) {
                add(*node);
                continue;
            }
            // collect appends to the candidate buffer, so it is cleared before each step.
            m_candidates.clear();
            collect(chain, item + 1, *node);
            // Pushed in reverse, so the earliest candidate is popped first and the chain is
            // followed in document order.
            for (auto it = m_candidates.rbegin(); it != m_candidates.rend(); ++it)
                m_pending.push_back({item + 1, *it});
        }
    }

    // The elements related to from as item index says that match it, in document order.
    void collect(const std::vector<ResolvedItem>& chain, size_t index, const THtmlElement& from)
    {
        const ResolvedItem& item = chain[index];
        switch (item.relation) {
        case sirNONE:
        case sirDescendant:
            collectDescendants(item, m_subtreeMarks[index], from);
            break;
        case sirChildren:
            // Direct children are checked without marks.
            for (int i = 0; i < from.m_childCount; ++i) {
                const THtmlElement* child = from.child(i);
                if (matches(*child, item))
                    m_candidates.push_back(child);
            }
            break;
        case sirYoungerBrother:
        case sirAllYoungerBrother:
            collectSiblings(item, m_siblingMarks[index], from);
            break;
        }
    }

    void collectDescendants(const ResolvedItem& item, NodeMarks& searched, const THtmlElement& from)
    {
        searched.prepare(m_first, m_count);
        if (from.isElement() && searched.test(from.m_index))
            return; // its whole subtree was searched for this item already
        const std::vector<THtmlElement*>& nodes = m_root.m_document->nodes;
        // The scan walks the flat node list from the node after from to the end of its subtree. A
        // marked element makes it jump to that element's m_end, since everything below it was
        // already scanned for this item.
        for (int i = from.m_index + 1; i < from.m_end;) {
            const THtmlElement& node = *nodes[size_t(i)];
            // Non-element nodes are neither marked nor matched and are stepped over one at a time.
            if (!node.isElement()) {
                ++i;
            } else if (searched.test(i)) {
                i = node.m_end;
            } else {
                // Marked before matching, so within a chain a node becomes a candidate for this
                // item at most once.
                searched.set(i);
                if (matches(node, item))
                    m_candidates.push_back(&node);
                ++i;
            }
        }
    }

    // A run of later siblings, once marked, was searched to its end.
    void collectSiblings(const ResolvedItem& item, NodeMarks& searched, const THtmlElement& from)
    {
        const THtmlElement* parent = from.FOwner;
        // The document root has no parent, so nothing follows it.
        if (!parent)
            return;
        // "+" looks at one sibling only and keeps no marks.
        const bool nextOnly = item.relation == sirYoungerBrother;
        if (!nextOnly)
            searched.prepare(m_first, m_count);
        for (int i = from.m_childIndex + 1; i < parent->m_childCount; ++i) {
            const THtmlElement& sibling = *parent->child(i);
            if (!nextOnly) {
                if (searched.test(sibling.m_index))
                    return;
                // Every sibling passed is marked, text nodes too, before any of them is skipped.
                searched.set(sibling.m_index);
            }
            // Text, comments and other "#" nodes are passed over, so for "+" the next sibling is
            // the next real element: in "<a/> text <b/>", b follows a.
            if (!sibling.isElement() || sibling.FTagName->text.startsWith(u'#'))
                continue;
            if (matches(sibling, item))
                m_candidates.push_back(&sibling);
            // "+" stops after the first such element, whether or not it matched.
            if (nextOnly)
                return;
        }
    }

    void add(const THtmlElement& node)
    {
        if (m_removeDuplicates) {
            // Found marks cover the whole query range, so any node reached can be tested.
            if (m_found.test(node.m_index))
                return;
            m_found.set(node.m_index);
        }
        // Results are handed out as non-const IHtmlElement pointers.
        m_results.push_back(const_cast<THtmlElement*>(&node));
    }

    const THtmlElement& m_root;
    std::vector<std::vector<ResolvedItem>> m_chains;
    int m_first = 0;
    int m_count = 0;
    bool m_removeDuplicates = false;
    NodeMarks m_found;
    std::vector<NodeMarks> m_subtreeMarks; // per item: elements whose subtree was searched
    std::vector<NodeMarks> m_siblingMarks; // per item: siblings already searched
    // Pairs of item index and node still to be followed.
    std::vector<std::pair<size_t, const THtmlElement*>> m_pending;
    // Buffer reused by each collect step.
    std::vector<const THtmlElement*> m_candidates;
    std::vector<IHtmlElement*> m_results;
};

} // namespace

TCSSSelectorItemGroup ParseCSSSelector(const QString& selector)
{
    // Throws HtmlParseError on a bad attribute part. An empty or comment-only selector gives an
    // empty group.
    return SelectorReader(selector).read();
}

std::vector<IHtmlElement*> selectHtmlElements(const THtmlElement& root, const QString& selector)
{
    // The selector is parsed again on every call, and an empty group finds nothing.
    return SelectorQuery(root, ParseCSSSelector(selector)).run();
}
