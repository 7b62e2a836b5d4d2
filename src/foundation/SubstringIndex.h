#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class Database;
class Dialect;

// A table whose text columns are searched for any part of their text ("contains"), and the
// columns its substring indexes cover. Every column has a trigram index; the name columns,
// mostly Chinese, also one of single characters and character pairs, for the one- and
// two-character searches a trigram index cannot answer.
struct SubstringIndexedTable
{
    QString table;
    QString key;
    QStringList columns;
    QStringList nameColumns; // a subset of `columns`
};

const QList<SubstringIndexedTable>& SubstringIndexedTables();
// The schema version whose upgrade step creates the indexes: an older database has none.
constexpr int SubstringIndexSchemaVersion = 7;
// The indexed table `column` of `table` belongs to; null when the column has no index.
const SubstringIndexedTable* SubstringIndexedTableOf(const QString& table, const QString& column);

// The index a search takes.
enum class SubstringRoute {
    Scan, // no index can answer: the LIKE alone reads every row
    Trigrams,
    CharacterPairs, // single characters and pairs of them
};

// `column LIKE …` of `table`, as Dialect::likeCondition / likePatternCondition write it,
// narrowed to the rows an index names when the literal text of the pattern allows. The
// LIKE itself always stays in the condition, so the rows are exactly those of the LIKE
// alone (case rule, escapes and wildcards included). The key of `table` must be in scope
// under its own name.
QString IndexedContainsCondition(const Dialect& dialect, const QString& table, const QString& column,
                                 const QString& text);
// '%' and '_' in `pattern` are wildcards; everything else means itself.
QString IndexedPatternCondition(const Dialect& dialect, const QString& table, const QString& column,
                                const QString& pattern);
SubstringRoute ContainsRoute(const Dialect& dialect, const QString& table, const QString& column, const QString& text);
QString SubstringRouteName(SubstringRoute route);

// The statements creating the substring indexes of an empty database (after its tables).
QStringList SubstringIndexStatements(const Dialect& dialect);
// Creates the indexes in a database holding rows and fills them.
void CreateSubstringIndexes(Database& database);
