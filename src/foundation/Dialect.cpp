/*
 * Builds the SQL text that differs between SQLite and PostgreSQL, returning strings for callers to
 * run. Shared Dialect methods write one text and fill in the engine-specific parts by calling the
 * virtual hooks that each subclass answers, such as todayExpression, dateDiffDays and
 * isFileDatabase. Every text literal goes through the static quote, which doubles single quotes
 * and refuses NUL. The LIKE helpers name '!' as the escape character explicitly, so a pattern
 * matches the same way on both engines. PostgresDialect also rewrites square-bracketed names
 * through translate.
 */
#include "foundation/Dialect.h"

#include "foundation/Errors.h"
#include "foundation/Schema.h"

namespace {

const QString IsoDate = QStringLiteral("yyyy-MM-dd");
// Both formats are zero-padded and fixed-width, so on SQLite, where dates are stored as text, text
// order matches time order.
const QString IsoDateTime = QStringLiteral("yyyy-MM-dd HH:mm:ss");

} // namespace

QString Dialect::quote(const QString& value)
{
    // The NUL check runs before any rewriting, so a refused value never reaches the SQL text.
    if (value.contains(QChar(u'\0')))
        throw AppError(QStringLiteral("文本中含有空字符（NUL），不能用于数据库，请删除后重试。"));
    QString doubled = value;
    // Doubling keeps a quote inside the literal: O'Brien becomes 'O''Brien'.
    doubled.replace('\'', QLatin1String("''"));
    return '\'' + doubled + '\'';
}

QString Dialect::escapeLike(const QString& text)
{
    QString escaped;
    escaped.reserve(text.size() + 4);
    // Each wildcard and the escape character itself gets a '!' in front: "50%_!" becomes
    // "50!%!_!!".
    for (const QChar c : text) {
        if (c == LikeEscape || c == u'%' || c == u'_')
            escaped += LikeEscape;
        escaped += c;
    }
    return escaped;
}

QString Dialect::likePatternCondition(const QString& column, const QString& pattern)
{
    // The server engine's LIKE escapes with a backslash unless told otherwise; naming one
    // escape character on both engines makes a pattern mean the same everywhere.
    QString escaped = pattern;
    // Only '!' is doubled, so "a!b%" becomes "a!!b%": the '!' is matched literally and '%' stays a
    // wildcard.
    escaped.replace(LikeEscape, QString(2, LikeEscape));
    return QStringLiteral("%1 LIKE %2 ESCAPE %3").arg(column, quote(escaped), quote(QString(LikeEscape)));
}

QString Dialect::likeCondition(const QString& column, const QString& text, LikeMatch match)
{
    // Escaping comes before the wildcards are added, so only the added ones stay active: Contains
    // with "10%" gives '%10!%%'.
    const QString escaped = escapeLike(text);
    QString pattern;
    switch (match) {
    case LikeMatch::Contains:
        pattern = '%' + escaped + '%';
        break;
    case LikeMatch::StartsWith:
        pattern = escaped + '%';
        break;
    case LikeMatch::EndsWith:
        pattern = '%' + escaped;
        break;
    case LikeMatch::Exact:
        pattern = escaped;
        break;
    }
    return QStringLiteral("%1 LIKE %2 ESCAPE %3").arg(column, quote(pattern), quote(QString(LikeEscape)));
}

QString Dialect::literal(const QVariant& value) const
{
    // Null is checked before the type, so a null value of any type becomes NULL rather than 0 or
    // an empty text.
    if (value.isNull())
        return QStringLiteral("NULL");
    switch (value.typeId()) {
    case QMetaType::Bool:
        // 1/0 fits the INTEGER and smallint columns that both engines use for Bool.
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return value.toString();
    case QMetaType::Double:
    case QMetaType::Float:
        // Seventeen significant digits are enough to read a double back to the same value.
        return QString::number(value.toDouble(), 'g', 17);
    case QMetaType::QDate:
        return dateLiteral(value.toDate());
    case QMetaType::QDateTime:
        return dateTimeLiteral(value.toDateTime());
    case QMetaType::QByteArray:
        return blobLiteral(value.toByteArray());
    default:
        // Any other type, QString included, becomes quoted text through toString, so a NUL in it
        // is refused here as well.
        return quote(value.toString());
    }
}

QString Dialect::dateLiteral(const QDate& date) const
{
    return quote(date.toString(IsoDate));
}

QString Dialect::dateTimeLiteral(const QDateTime& dateTime) const
{
    // A date at midnight is written as the date alone, so that it equals a date literal on
    // SQLite, where dates are compared as text.
    if (dateTime.time() == QTime(0, 0))
        return dateLiteral(dateTime.date());
    // The format has no milliseconds, so they are dropped; this matches the timestamp(0) columns
    // on the server.
    return quote(dateTime.toString(IsoDateTime));
}

QString Dialect::ifNull(const QString& expression, const QString& replacement) const
{
    return QStringLiteral("COALESCE(%1, %2)").arg(expression, replacement);
}

QString Dialect::limit(const QString& select, int rows) const
{
    // LIMIT goes after the whole select, so any ORDER BY in it applies first.
    return select + QStringLiteral(" LIMIT ") + QString::number(rows);
}

QString Dialect::quoteAlias(const QString& alias) const
{
    QString doubled = alias;
    // A dot stays part of the alias: Copies_tab.BookID becomes "Copies_tab.BookID", not a
    // table-qualified name.
    doubled.replace('"', QLatin1String("\"\""));
    return '"' + doubled + '"';
}

// SQLite: dates are ISO text; NOCASE makes equality, ordering and uniqueness ignore ASCII
// case (LIKE already does); widths are enforced by CHECK as the engine itself ignores them.
QString SqliteDialect::columnDefinition(const ColumnDef& column) const
{
    const QString& name = column.name;
    QString type;
    switch (column.type) {
    case ColumnType::Identity:
        // Identity returns early, so no DEFAULT is ever added to the key column.
        return name + QStringLiteral(" INTEGER PRIMARY KEY AUTOINCREMENT");
    case ColumnType::Int:
    case ColumnType::SmallInt:
    case ColumnType::Bool:
        type = QStringLiteral("INTEGER");
        break;
    case ColumnType::DateTime:
        type = QStringLiteral("TEXT");
        break;
    case ColumnType::Money:
        type = QStringLiteral("NUMERIC");
        break;
    case ColumnType::Text:
        // The CHECK uses the column's own name: a Text column Name of width 20 gets CHECK
        // (length(Name) <= 20).
        type = QStringLiteral("TEXT COLLATE NOCASE CHECK (length(%1) <= %2)").arg(name).arg(column.width);
        break;
    case ColumnType::Memo:
        type = QStringLiteral("TEXT COLLATE NOCASE");
        break;
    case ColumnType::Blob:
        type = QStringLiteral("BLOB");
        break;
    }
    QString definition = name + ' ' + type;
    // The default is appended as given, so the caller supplies it as an SQL expression or an
    // already quoted literal.
    if (!column.defaultValue.isEmpty())
        definition += QStringLiteral(" DEFAULT ") + column.defaultValue;
    return definition;
}

QString SqliteDialect::nowExpression() const
{
    // 'localtime' turns SQLite's UTC clock into local time, matching the server's LOCALTIMESTAMP.
    return QStringLiteral("datetime('now', 'localtime')");
}

QString SqliteDialect::todayExpression() const
{
    return QStringLiteral("date('now', 'localtime')");
}

QString SqliteDialect::dateDiffDays(const QString& from, const QString& to) const
{
    // date() drops the time of day on both sides, so the result counts whole calendar days; it is
    // negative when `to` comes before `from`.
    return QStringLiteral("CAST(julianday(date(%2)) - julianday(date(%1)) AS INTEGER)").arg(from, to);
}

QString SqliteDialect::addDays(const QString& dateExpression, const QString& days) const
{
    // The count is parenthesised and then joined to ' days', so an expression such as -2 gives the
    // modifier '-2 days'.
    return QStringLiteral("date(%1, (%2) || ' days')").arg(dateExpression, days);
}

QString SqliteDialect::emptyTable(const QString& table) const
{
    return QStringLiteral("DELETE FROM ") + table;
}

QString SqliteDialect::blobLiteral(const QByteArray& bytes) const
{
    // toHex gives lowercase digits: the bytes 0x01 0xAB become X'01ab'.
    return QStringLiteral("X'") + QString::fromLatin1(bytes.toHex()) + '\'';
}

QStringList SqliteDialect::afterExplicitIdentity(const QString&, const QString&) const
{
    return {}; // AUTOINCREMENT continues after the largest key by itself
}

// PostgreSQL: citext gives the case-insensitive comparison, LIKE and uniqueness of the file
// database. Its equality folds case by the database's character classification, which
// createDatabaseSql sets to "C" (ASCII letters only, as NOCASE); the "C" collation of the
// columns makes LIKE and ordering follow code points, as NOCASE does. Without both,
// 'ä' = 'Ä' would hold here and not in the file database. Unquoted names fold to lower
// case, so the program's mixed-case names work as written.
QString PostgresDialect::columnDefinition(const ColumnDef& column) const
{
    const QString& name = column.name;
    QString type;
    switch (column.type) {
    case ColumnType::Identity:
        // BY DEFAULT accepts explicit key values on insert; afterExplicitIdentity then moves the
        // sequence past them.
        return name + QStringLiteral(" integer GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY");
    case ColumnType::Int:
        type = QStringLiteral("integer");
        break;
    case ColumnType::SmallInt:
    // Bool is stored as smallint so the 1/0 that literal writes fits it.
    case ColumnType::Bool:
        type = QStringLiteral("smallint");
        break;
    case ColumnType::DateTime:
        type = QStringLiteral("timestamp(0)");
        break;
    case ColumnType::Money:
        // Four decimal places, matching NUMERIC on the file engine for stored amounts.
        type = QStringLiteral("numeric(19,4)");
        break;
    case ColumnType::Text:
        type = QStringLiteral("citext COLLATE \"C\" CHECK (char_length(%1) <= %2)").arg(name).arg(column.width);
        break;
    case ColumnType::Memo:
        type = QStringLiteral("citext COLLATE \"C\"");
        break;
    case ColumnType::Blob:
        type = QStringLiteral("bytea");
        break;
    }
    QString definition = name + ' ' + type;
    if (!column.defaultValue.isEmpty())
        definition += QStringLiteral(" DEFAULT ") + column.defaultValue;
    return definition;
}

// The citext extension must exist before any table uses the citext types that columnDefinition
// writes.
QStringList PostgresDialect::prepareDatabase() const
{
    // pg_trgm: the contains-search of barcodes reads a trigram index.
    return {QStringLiteral("CREATE EXTENSION IF NOT EXISTS citext"),
            QStringLiteral("CREATE EXTENSION IF NOT EXISTS pg_trgm")};
}

QString PostgresDialect::createDatabaseSql(const QString& name)
{
    QString identifier = name;
    // The name is quoted as an identifier with its double quotes doubled; template0 is needed
    // because the "C" collation and classification may differ from those of the default template.
    identifier.replace('"', QLatin1String("\"\""));
    return QStringLiteral("CREATE DATABASE \"%1\" ENCODING 'UTF8' LC_COLLATE 'C' LC_CTYPE 'C' TEMPLATE template0")
        .arg(identifier);
}

QString PostgresDialect::nowExpression() const
{
    // Precision 0 drops fractional seconds, and the value has no time zone, like the timestamp(0)
    // columns.
    return QStringLiteral("LOCALTIMESTAMP(0)");
}

QString PostgresDialect::todayExpression() const
{
    return QStringLiteral("CURRENT_DATE");
}

QString PostgresDialect::dateDiffDays(const QString& from, const QString& to) const
{
    // Subtracting one date from another gives an integer number of days.
    return QStringLiteral("(CAST(%2 AS date) - CAST(%1 AS date))").arg(from, to);
}

QString PostgresDialect::addDays(const QString& dateExpression, const QString& days) const
{
    // Adding an integer to a date gives a date, so `days` must evaluate to an integer.
    return QStringLiteral("(CAST(%1 AS date) + (%2))").arg(dateExpression, days);
}

QString PostgresDialect::emptyTable(const QString& table) const
{
    // RESTART IDENTITY resets the table's identity sequences, so the next row starts again at the
    // first key.
    return QStringLiteral("TRUNCATE TABLE ") + table + QStringLiteral(" RESTART IDENTITY");
}

QStringList PostgresDialect::afterExplicitIdentity(const QString& table, const QString& column) const
{
    // The third argument is is_called: with rows present, the sequence is set to MAX and the next
    // key is MAX+1 (57 gives 58); on an empty table it is set to 1 with is_called false, so the
    // next key is 1. Names are lowercased to match how the server folds unquoted names.
    return {QStringLiteral("SELECT setval(pg_get_serial_sequence('%1', '%2'), "
                           "GREATEST((SELECT MAX(%2) FROM %1), 1), (SELECT MAX(%2) FROM %1) IS NOT NULL)")
                .arg(table.toLower(), column.toLower())};
}

QString PostgresDialect::blobLiteral(const QByteArray& bytes) const
{
    // This is the server's hex bytea input form, cast explicitly so the literal is typed as bytes.
    return QStringLiteral("'\\x") + QString::fromLatin1(bytes.toHex()) + QStringLiteral("'::bytea");
}

QString PostgresDialect::translate(const QString& sql) const
{
    // Text without '[' is returned unchanged, with no copy.
    if (!sql.contains('['))
        return sql;
    QString result;
    result.reserve(sql.size());
    QChar literal; // the quote character of the literal being copied, if any
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql[i];
        // Inside a quoted literal or identifier every character is copied unchanged, so brackets
        // in text values are kept; a doubled quote closes and reopens at once, which gives the
        // same output.
        if (!literal.isNull()) {
            result += c;
            if (c == literal)
                literal = QChar();
            continue;
        }
        if (c == '\'' || c == '"') {
            literal = c;
            result += c;
            continue;
        }
        if (c == '[') {
            // A '[' with no matching ']' after it is copied as it is: "[Memo]" becomes Memo, while
            // "a[b" stays "a[b".
            const qsizetype end = sql.indexOf(']', i + 1);
            if (end > i) {
                result += sql.mid(i + 1, end - i - 1);
                i = end;
                continue;
            }
        }
        result += c;
    }
    return result;
}

// The readers and their categories are joined as tables, not through Readers_view: the file
// engine would build the whole view for every list of one reader's loans.
QString Dialect::loanListSelect() const
{
    // Returned loans count up to the actual return date, open ones up to today; the result is
    // negative when the loan is not yet due or was returned early.
    const QString returnedOrToday =
        QStringLiteral("CASE WHEN IsReturn <> 0 THEN FactReturnDate ELSE %1 END").arg(todayExpression());
    // The join is wrapped in a derived table so a WHERE or ORDER BY added after it can use output
    // names such as ExceedDays.
    return QStringLiteral(
               "SELECT * FROM ( SELECT LoanListID, LoanList_tab.CopyID, LoanList_tab.BookID, LoanList_tab.ReaderID, "
               "LoanDate, LoanTime, ShouldReturnDate, LoanList_tab.ReLoanTimes, ReLoanDate, IsReturn, FactReturnDate, FactReturnTime, "
               "LoanOperator, ReturnOperator, %1 AS ExceedDays, ISBNISSN, BookName, BookInputCode, BookType, CateCode, "
               "CateName, BookBarCode, BookCode, BookPrice, Price, ReaderName, ReaderInputCode, ReaderCode, CardID, "
               "WorkPhone, MobilePhone, Email, ReaderCateName, Sex, DeptName FROM (((LoanList_tab LEFT JOIN Books_tab "
               "ON LoanList_tab.BookID = Books_tab.BookID) LEFT JOIN Copies_tab ON LoanList_tab.CopyID = "
               "Copies_tab.CopyID) LEFT JOIN Readers_tab ON LoanList_tab.ReaderID = Readers_tab.ReaderID) LEFT JOIN "
               "ReaderCate_tab ON Readers_tab.ReaderCateID = ReaderCate_tab.ReaderCateID ) AS X")
        .arg(dateDiffDays(QStringLiteral("ShouldReturnDate"), returnedOrToday));
}

QString Dialect::copyListSelect() const
{
    QStringList aliases;
    for (const char* column : {"Copies_tab.BookID", "Copies_tab.RegDate", "Copies_tab.Operator", "Books_tab.RegDate",
                               "Books_tab.Operator"}) {
        const QString name = QString::fromLatin1(column);
        // Both tables have BookID, RegDate and Operator; the dotted aliases keep each table's
        // column reachable by its own name in the result.
        aliases.append(name + QStringLiteral(" AS ") + quoteAlias(name));
    }
    return QStringLiteral("SELECT Copies_tab.*, Books_tab.*, %1 FROM Copies_tab LEFT JOIN Books_tab "
                          "ON Copies_tab.BookID = Books_tab.BookID")
        .arg(aliases.join(QStringLiteral(", ")));
}

QString Dialect::updateFrom(const QString& target, const QString& assignments, const QString& source,
                            const QString& condition) const
{
    return QStringLiteral("UPDATE %1 SET %2 FROM %3 WHERE %4").arg(target, assignments, source, condition);
}

QString Dialect::sharedRowLock(const QString& select) const
{
    // FOR SHARE is added only on the server.
    return isFileDatabase() ? select : select + QStringLiteral(" FOR SHARE");
}

QString Dialect::countSql(const QString& select) const
{
    // The server requires an alias on the derived table; the select is wrapped whole, ORDER BY
    // included.
    return QStringLiteral("SELECT COUNT(*) FROM (%1) AS CountedRows").arg(select);
}

QString Dialect::pageSql(const QString& select, qint64 offset, int rows) const
{
    // Offset 40 with 20 rows gives rows 41 to 60 of the ordered select.
    return select + QStringLiteral(" LIMIT %1 OFFSET %2").arg(rows).arg(offset);
}

namespace {

// Call numbers of the class: the prefix "<class>/" compared ignoring case.
QString callNumberPrefixCondition(const QString& classCode)
{
    // For class "TP" the prefix "TP/" has length 3, so SUBSTR(BookCode, 1, 3) is compared to it,
    // with both sides lowercased.
    const QString prefix = classCode + '/';
    return QStringLiteral("LOWER(SUBSTR(BookCode, 1, %1)) = LOWER(%2)").arg(prefix.size()).arg(Dialect::quote(prefix));
}

} // namespace

QString SqliteDialect::nextCallNumberSql(const QString& classCode) const
{
    // CAST reads the leading digits of a text ("12a" is 12, "a" is 0).
    return QStringLiteral("SELECT COALESCE(MAX(CAST(SUBSTR(BookCode, %1) AS INTEGER)), 0) + 1 FROM Copies_tab WHERE %2")
        .arg(classCode.size() + 2)
        .arg(callNumberPrefixCondition(classCode));
}

QString PostgresDialect::nextCallNumberSql(const QString& classCode) const
{
    // The pattern keeps at most 18 leading digits, which always fits bigint; a code with no
    // leading digit gives NULL, which MAX ignores, so it does not count as 0 the way the SQLite
    // CAST does.
    return QStringLiteral(
               "SELECT COALESCE(MAX(CAST(SUBSTRING(SUBSTR(BookCode, %1) FROM '^[0-9]{1,18}') AS bigint)), 0) + 1 "
               "FROM Copies_tab WHERE %2")
        .arg(classCode.size() + 2)
        .arg(callNumberPrefixCondition(classCode));
}
