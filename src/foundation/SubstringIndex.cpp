#include "foundation/SubstringIndex.h"

#include "foundation/Database.h"
#include "foundation/Dialect.h"

#include <algorithm>

// How the indexes are built, engine by engine, and why:
//
// File database: an FTS5 table with the trigram tokenizer over each indexed table (its
// text read from the table itself, kept in step by triggers) narrows a literal run of
// three characters or more to the rows holding all its trigrams. Shorter runs give it no
// trigram to look up (and its LIKE answers one or two non-ASCII characters with no rows
// at all), so the name columns also have an FTS5 table (contentless: only its index is
// stored) whose tokens are each character and each pair of neighbouring characters.
//
// Server: pg_trgm takes trigrams only from ASCII letters and digits under the "C"
// character classification the library database uses, so its GIN index serves runs of
// three of those; the name columns also have a GIN index over the set of single
// characters and character pairs of their text (SubstringPairs), which serves Chinese
// and short text.
//
// Either index only narrows the rows; the LIKE of the search always decides.

namespace {

// Longest text the character-token index spells out: the widest name column, with room.
constexpr int SpelledCharacters = 400;
// Trigrams or pairs looked up for one search.
constexpr int MostLookups = 8;

const QString CharPositionsTable = QStringLiteral("CharPositions_tab");
const QString PairsFunction = QStringLiteral("SubstringPairs");

QString baseName(const SubstringIndexedTable& table)
{
    QString name = table.table;
    if (name.endsWith(QLatin1String("_tab")))
        name.chop(4);
    return name;
}

QString trigramTable(const SubstringIndexedTable& table)
{
    return baseName(table) + QStringLiteral("_trgm");
}

QString charsTable(const SubstringIndexedTable& table)
{
    return baseName(table) + QStringLiteral("_chars");
}

QString fromCodePoints(const uint* first, qsizetype count)
{
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(first), count);
}

qsizetype characterCount(const QString& text)
{
    return text.toUcs4().size();
}

// Characters both the file engine's token rules and ours take as a token of their own
// when spaced apart: ASCII letters and digits, and the common CJK ideographs.
bool isTokenCharacter(char32_t c)
{
    return (c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') ||
        (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF);
}

bool isAsciiAlphanumeric(char32_t c)
{
    return c < 0x80 && isTokenCharacter(c);
}

// The literal runs of a LIKE pattern whose only specials are '%' and '_'.
QStringList literalFragments(const QString& pattern)
{
    QStringList fragments;
    QString current;
    for (const QChar c : pattern) {
        if (c == u'%' || c == u'_') {
            if (!current.isEmpty())
                fragments.append(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.isEmpty())
        fragments.append(current);
    return fragments;
}

// Maximal runs of characters meeting `keep`, over all fragments, longest first.
QStringList runsOf(const QStringList& fragments, bool (*keep)(char32_t))
{
    QStringList runs;
    for (const QString& fragment : fragments) {
        QString run;
        for (const uint c : fragment.toUcs4()) {
            if (keep(c)) {
                run += fromCodePoints(&c, 1);
            } else if (!run.isEmpty()) {
                runs.append(run);
                run.clear();
            }
        }
        if (!run.isEmpty())
            runs.append(run);
    }
    std::stable_sort(runs.begin(), runs.end(),
                     [](const QString& a, const QString& b) { return characterCount(a) > characterCount(b); });
    return runs;
}

QString longestFragment(const QStringList& fragments)
{
    QString longest;
    for (const QString& fragment : fragments) {
        if (characterCount(fragment) > characterCount(longest))
            longest = fragment;
    }
    return longest;
}

// What narrows the search: the route and the text looked up.
struct Narrowing
{
    SubstringRoute route = SubstringRoute::Scan;
    QString text;
};

Narrowing chooseNarrowing(const Dialect& dialect, const SubstringIndexedTable* table, const QString& column,
                          const QStringList& fragments)
{
    if (!table)
        return {};
    const bool names = table->nameColumns.contains(column, Qt::CaseInsensitive);
    if (dialect.isFileDatabase()) {
        const QString longest = longestFragment(fragments);
        if (characterCount(longest) >= 3)
            return {SubstringRoute::Trigrams, longest};
        const QStringList tokens = runsOf(fragments, &isTokenCharacter);
        if (names && !tokens.isEmpty())
            return {SubstringRoute::CharacterPairs, tokens.first()};
        return {};
    }
    const QStringList words = runsOf(fragments, &isAsciiAlphanumeric);
    if (!words.isEmpty() && characterCount(words.first()) >= 3)
        return {SubstringRoute::Trigrams, words.first()};
    const QString longest = longestFragment(fragments);
    if (names && !longest.isEmpty())
        return {SubstringRoute::CharacterPairs, longest};
    return {};
}

// An FTS5 query for rows whose `column` holds every one of `tokens`.
QString tokensQuery(const QString& column, const QStringList& tokens)
{
    QStringList quoted;
    for (QString token : tokens)
        quoted.append(u'"' + token.replace(u'"', QLatin1String("\"\"")) + u'"');
    return column + QStringLiteral(" : (") + quoted.join(QStringLiteral(" AND ")) + u')';
}

// `list` thinned out to at most `most` entries spread over it, both ends kept: more
// narrow little more and each costs a look-up.
QStringList spread(const QStringList& list, int most)
{
    if (list.size() <= most)
        return list;
    QStringList kept;
    for (int i = 0; i < most; ++i)
        kept.append(list[i * (list.size() - 1) / (most - 1)]);
    kept.removeDuplicates();
    return kept;
}

// The distinct runs of `length` characters of `text`, in order.
QStringList substringsOf(const QList<uint>& characters, qsizetype length)
{
    QStringList parts;
    for (qsizetype i = 0; i + length <= characters.size(); ++i) {
        const QString part = fromCodePoints(&characters[i], length);
        if (!parts.contains(part))
            parts.append(part);
    }
    return parts;
}

// The pairs (or the single character) of a run as SubstringPairs spells them: ASCII
// letters lower-cased, as lower() does under the "C" classification.
QStringList lookedUpPairs(const QString& run)
{
    QList<uint> characters;
    for (uint c : run.toUcs4())
        characters.append(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
    if (characters.size() == 1)
        return {fromCodePoints(&characters[0], 1)};
    return spread(substringsOf(characters, 2), MostLookups);
}

QString narrowingCondition(const Dialect& dialect, const SubstringIndexedTable& table, const QString& column,
                           const Narrowing& narrowing, const QString& escapedPattern)
{
    const QString keyIn = table.key + QStringLiteral(" IN (SELECT rowid FROM %1 WHERE %1 MATCH %2)");
    if (dialect.isFileDatabase()) {
        if (narrowing.route == SubstringRoute::Trigrams) {
            const QStringList trigrams = spread(substringsOf(narrowing.text.toUcs4(), 3), MostLookups);
            return keyIn.arg(trigramTable(table), Dialect::quote(tokensQuery(column, trigrams)));
        }
        return keyIn.arg(charsTable(table), Dialect::quote(tokensQuery(column, {narrowing.text})));
    }
    if (narrowing.route == SubstringRoute::Trigrams)
        return QStringLiteral("CAST(%1 AS text) ILIKE %2 ESCAPE %3")
            .arg(column, Dialect::quote(escapedPattern), Dialect::quote(QString(Dialect::LikeEscape)));
    // An array literal: square brackets would be taken for a bracketed name (Dialect::translate).
    QStringList elements;
    for (QString pair : lookedUpPairs(narrowing.text)) {
        pair.replace(u'\\', QLatin1String("\\\\")).replace(u'"', QLatin1String("\\\""));
        elements.append(u'"' + pair + u'"');
    }
    return QStringLiteral("%1(CAST(%2 AS text)) @> CAST(%3 AS text ARRAY)")
        .arg(PairsFunction, column, Dialect::quote(u'{' + elements.join(u',') + u'}'));
}

QString indexedCondition(const Dialect& dialect, const QString& tableName, const QString& column,
                         const QStringList& fragments, const QString& escapedPattern, const QString& like)
{
    const SubstringIndexedTable* table = SubstringIndexedTableOf(tableName, column);
    const Narrowing narrowing = chooseNarrowing(dialect, table, column, fragments);
    if (narrowing.route == SubstringRoute::Scan)
        return like;
    // The index's own spelling of the column: an FTS5 query names it.
    const auto indexed = *std::find_if(table->columns.cbegin(), table->columns.cend(), [&](const QString& name) {
        return name.compare(column, Qt::CaseInsensitive) == 0;
    });
    // The server's planner would take the LIKE for a further filter independent of the
    // index's (it is implied by it) and expect a common text to be rare: then it reads and
    // sorts every candidate for a first page rather than stopping early in key order. As a
    // CASE the LIKE keeps its rows (NULL is no match either way) but counts as a coin toss.
    const QString decidingLike = dialect.isFileDatabase()
        ? like
        : QStringLiteral("CASE WHEN %1 THEN true ELSE false END").arg(like);
    return QLatin1Char('(') + narrowingCondition(dialect, *table, indexed, narrowing, escapedPattern) +
        QStringLiteral(" AND ") + decidingLike + QLatin1Char(')');
}

QString columnList(const QStringList& columns, const QString& prefix)
{
    QStringList qualified;
    for (const QString& column : columns)
        qualified.append(prefix + column);
    return qualified.join(QStringLiteral(", "));
}

QString spelledExpression(const QString& value)
{
    // Each character and each pair of neighbours a token of its own.
    return QStringLiteral("(SELECT group_concat(substr(%1, Position, 1) || ' ' || substr(%1, Position, 2), ' ') "
                          "FROM %2 WHERE Position <= length(%1))")
        .arg(value, CharPositionsTable);
}

QString spelledList(const QStringList& columns, const QString& prefix)
{
    QStringList spelled;
    for (const QString& column : columns)
        spelled.append(spelledExpression(prefix + column));
    return spelled.join(QStringLiteral(", "));
}

QString insertIndexRows(const SubstringIndexedTable& table, const QString& row)
{
    QString statements = QStringLiteral("INSERT INTO %1 (rowid, %2) VALUES (%3.%4, %5);")
                             .arg(trigramTable(table), table.columns.join(QStringLiteral(", ")), row, table.key,
                                  columnList(table.columns, row + u'.'));
    if (!table.nameColumns.isEmpty())
        statements += QStringLiteral(" INSERT INTO %1 (rowid, %2) VALUES (%3.%4, %5);")
                          .arg(charsTable(table), table.nameColumns.join(QStringLiteral(", ")), row, table.key,
                               spelledList(table.nameColumns, row + u'.'));
    return statements;
}

QString deleteIndexRows(const SubstringIndexedTable& table)
{
    // The trigram table reads its text from the indexed table, so it is told the old text.
    QString statements = QStringLiteral("INSERT INTO %1 (%1, rowid, %2) VALUES ('delete', old.%3, %4);")
                             .arg(trigramTable(table), table.columns.join(QStringLiteral(", ")), table.key,
                                  columnList(table.columns, QStringLiteral("old.")));
    // The character tokens are stored nowhere else: the old text is spelled out again (as a
    // set of tokens, so the order group_concat takes does not matter).
    if (!table.nameColumns.isEmpty())
        statements += QStringLiteral(" INSERT INTO %1 (%1, rowid, %2) VALUES ('delete', old.%3, %4);")
                          .arg(charsTable(table), table.nameColumns.join(QStringLiteral(", ")), table.key,
                               spelledList(table.nameColumns, QStringLiteral("old.")));
    return statements;
}

QStringList sqliteTableStatements(const SubstringIndexedTable& table)
{
    QStringList statements;
    statements.append(QStringLiteral("CREATE VIRTUAL TABLE IF NOT EXISTS %1 USING fts5(%2, tokenize = 'trigram', "
                                     "content = '%3', content_rowid = '%4', detail = 'column', columnsize = 0)")
                          .arg(trigramTable(table), table.columns.join(QStringLiteral(", ")), table.table, table.key));
    if (!table.nameColumns.isEmpty())
        statements.append(QStringLiteral("CREATE VIRTUAL TABLE IF NOT EXISTS %1 USING fts5(%2, tokenize = 'unicode61', "
                                         "detail = 'column', columnsize = 0, content = '')")
                              .arg(charsTable(table), table.nameColumns.join(QStringLiteral(", "))));
    const QString triggerPrefix = QStringLiteral("TR_%1_substrings_").arg(table.table);
    statements.append(QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1insert AFTER INSERT ON %2 BEGIN %3 END")
                          .arg(triggerPrefix, table.table, insertIndexRows(table, QStringLiteral("new"))));
    statements.append(QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1delete AFTER DELETE ON %2 BEGIN %3 END")
                          .arg(triggerPrefix, table.table, deleteIndexRows(table)));
    // Only a change of the indexed text or of the key touches the indexes (a loan count does not).
    statements.append(
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1update AFTER UPDATE OF %2, %3 ON %4 BEGIN %5 %6 END")
            .arg(triggerPrefix, table.key, table.columns.join(QStringLiteral(", ")), table.table,
                 deleteIndexRows(table), insertIndexRows(table, QStringLiteral("new"))));
    return statements;
}

QStringList sqliteStatements()
{
    QStringList statements = {
        QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (Position INTEGER PRIMARY KEY)").arg(CharPositionsTable),
        QStringLiteral("WITH RECURSIVE p(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM p WHERE n < %1) "
                       "INSERT OR IGNORE INTO %2 (Position) SELECT n FROM p")
            .arg(SpelledCharacters)
            .arg(CharPositionsTable),
    };
    for (const SubstringIndexedTable& table : SubstringIndexedTables())
        statements.append(sqliteTableStatements(table));
    return statements;
}

QStringList postgresStatements()
{
    // The single characters and pairs of a text, ASCII letters lower-cased (nothing else,
    // under the "C" classification), so that a search ignores ASCII case as the columns do.
    QStringList statements = {
        QStringLiteral("CREATE EXTENSION IF NOT EXISTS pg_trgm"),
        QStringLiteral(
            "CREATE OR REPLACE FUNCTION %1(value text) RETURNS text ARRAY LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS "
            "'SELECT COALESCE(array_agg(DISTINCT substr(v, i, n)), ''{}'') "
            "FROM (SELECT lower(value COLLATE \"C\") AS v) t, generate_series(1, char_length(value)) i, "
            "(VALUES (1), (2)) w(n) WHERE i + n - 1 <= char_length(value)'")
            .arg(PairsFunction),
    };
    for (const SubstringIndexedTable& table : SubstringIndexedTables()) {
        for (const QString& column : table.columns)
            statements.append(QStringLiteral("CREATE INDEX IF NOT EXISTS IX_%1_%2_trgm ON %1 "
                                             "USING gin (CAST(%2 AS text) gin_trgm_ops)")
                                  .arg(table.table, column));
        for (const QString& column : table.nameColumns)
            statements.append(QStringLiteral("CREATE INDEX IF NOT EXISTS IX_%1_%2_pairs ON %1 "
                                             "USING gin (%3(CAST(%2 AS text)))")
                                  .arg(table.table, column, PairsFunction));
    }
    return statements;
}

} // namespace

const QList<SubstringIndexedTable>& SubstringIndexedTables()
{
    static const QList<SubstringIndexedTable> tables = {
        {QStringLiteral("Books_tab"),
         QStringLiteral("BookID"),
         {QStringLiteral("BookName"), QStringLiteral("Author"), QStringLiteral("ISBNISSN"), QStringLiteral("Publisher"),
          QStringLiteral("BookInputCode")},
         {QStringLiteral("BookName"), QStringLiteral("Author"), QStringLiteral("Publisher")}},
        {QStringLiteral("Copies_tab"), QStringLiteral("CopyID"), {QStringLiteral("BookBarCode")}, {}},
        {QStringLiteral("Readers_tab"),
         QStringLiteral("ReaderID"),
         {QStringLiteral("ReaderName"), QStringLiteral("ReaderInputCode"), QStringLiteral("ReaderCode"),
          QStringLiteral("CardID")},
         {QStringLiteral("ReaderName")}},
    };
    return tables;
}

const SubstringIndexedTable* SubstringIndexedTableOf(const QString& table, const QString& column)
{
    for (const SubstringIndexedTable& indexed : SubstringIndexedTables()) {
        if (indexed.table.compare(table, Qt::CaseInsensitive) == 0 &&
            indexed.columns.contains(column, Qt::CaseInsensitive))
            return &indexed;
    }
    return nullptr;
}

QString IndexedContainsCondition(const Dialect& dialect, const QString& table, const QString& column,
                                 const QString& text)
{
    const QString escaped = QLatin1Char('%') + Dialect::escapeLike(text) + QLatin1Char('%');
    return indexedCondition(dialect, table, column, {text}, escaped,
                            Dialect::likeCondition(column, text, LikeMatch::Contains));
}

QString IndexedPatternCondition(const Dialect& dialect, const QString& table, const QString& column,
                                const QString& pattern)
{
    QString escaped = pattern;
    escaped.replace(Dialect::LikeEscape, QString(2, Dialect::LikeEscape));
    return indexedCondition(dialect, table, column, literalFragments(pattern), escaped,
                            Dialect::likePatternCondition(column, pattern));
}

SubstringRoute ContainsRoute(const Dialect& dialect, const QString& table, const QString& column, const QString& text)
{
    return chooseNarrowing(dialect, SubstringIndexedTableOf(table, column), column, {text}).route;
}

QString SubstringRouteName(SubstringRoute route)
{
    switch (route) {
    case SubstringRoute::Trigrams:
        return QStringLiteral("trigrams");
    case SubstringRoute::CharacterPairs:
        return QStringLiteral("pairs");
    case SubstringRoute::Scan:
        break;
    }
    return QStringLiteral("scan");
}

QStringList SubstringIndexStatements(const Dialect& dialect)
{
    return dialect.isFileDatabase() ? sqliteStatements() : postgresStatements();
}

void CreateSubstringIndexes(Database& database)
{
    for (const QString& statement : SubstringIndexStatements(database.dialect()))
        database.exec(statement);
    if (!database.isFileDatabase()) {
        // The server's indexes are built from the rows as they are created; the statistics
        // of their expressions, which the planner's choice of a first page rests on, are
        // not gathered with them.
        for (const SubstringIndexedTable& table : SubstringIndexedTables())
            database.exec(QStringLiteral("ANALYZE ") + table.table);
        return;
    }
    for (const SubstringIndexedTable& table : SubstringIndexedTables()) {
        database.exec(QStringLiteral("INSERT INTO %1 (%1) VALUES ('rebuild')").arg(trigramTable(table)));
        if (table.nameColumns.isEmpty())
            continue;
        // A database recognised by its older indexes may hold these tables already.
        database.exec(QStringLiteral("INSERT INTO %1 (%1) VALUES ('delete-all')").arg(charsTable(table)));
        database.exec(QStringLiteral("INSERT INTO %1 (rowid, %2) SELECT %3, %4 FROM %5")
                          .arg(charsTable(table), table.nameColumns.join(QStringLiteral(", ")), table.key,
                               spelledList(table.nameColumns, {}), table.table));
    }
}
