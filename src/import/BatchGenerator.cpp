/*
 * Batch jobs that fill or repair columns across whole tables: input codes from names, class names
 * and publish places by joined updates, copies from a quantity typed into the input code, and call
 * numbers. Run resets the count and the stop flag and calls the subclass's Generate. Generate
 * reads in key order, one page of BatchRows rows after the last key seen, and writes each batch in
 * its own transaction. The progress callbacks are optional; a Step returning false ends the job
 * after the batch already committed, so earlier batches stay written. MakeBatchGenerator builds a
 * generator from its name.
 */
#include "import/BatchGenerator.h"

#include "catalogue/inputcode/InputCode.h"
#include "foundation/BulkInsert.h"
#include "foundation/Database.h"
#include "foundation/Schema.h"
#include "foundation/TextRules.h"
#include "foundation/UserInfo.h"
#include "foundation/UtilsDB.h"

#include <QHash>
#include <QSet>
#include <QSqlQuery>

#include <algorithm>

namespace {

const QString EmptyLine = QStringLiteral("\r\n\r\n");
// Rows of one UPDATE … FROM (VALUES …): well inside both engines' limits on bound values.
constexpr int RowsPerStatement = 500;

// Sets `assignment` (which reads V.column2) on the rows of `table` whose `key` is a
// pair's first value, one statement per RowsPerStatement pairs. The values are written as
// literals through the dialect's quoting: binding a thousand markers per statement costs
// the file engine's driver more than the update itself.
void updateByKey(Database& db, const QString& table, const QString& key, const QString& assignment,
                 const QList<QPair<qint64, QVariant>>& rows, const QString& condition = {})
{
    const Dialect& dialect = db.dialect();
    // 1200 pairs give three statements of 500, 500 and 200 rows; an empty list gives none.
    for (qsizetype at = 0; at < rows.size(); at += RowsPerStatement) {
        const qsizetype count = qMin<qsizetype>(RowsPerStatement, rows.size() - at);
        QStringList tuples;
        tuples.reserve(count);
        for (qsizetype i = at; i < at + count; ++i)
            tuples.append(QStringLiteral("(%1, %2)").arg(rows[i].first).arg(dialect.literal(rows[i].second)));
        // column1 and column2 are the default names of the VALUES list's columns: the key and the
        // new value.
        db.exec(QStringLiteral("UPDATE %1 SET %2 FROM (VALUES %3) AS V WHERE %1.%4 = V.column1%5")
                    .arg(table, assignment, tuples.join(QStringLiteral(", ")), key,
                         condition.isEmpty() ? QString() : QStringLiteral(" AND ") + condition));
    }
}

int columnWidth(const QString& table, const QString& column)
{
    const TableDef* definition = Schema::instance().table(table);
    const ColumnDef* def = definition ? definition->column(column) : nullptr;
    // Zero, for an unknown table or column or a width that is not positive, means the caller does
    // not truncate.
    return def && def->width > 0 ? def->width : 0;
}

QDate serverToday(Database& db)
{
    const QVariant today = db.scalar(QStringLiteral("SELECT ") + db.dialect().todayExpression());
    // A date or datetime is used as it is; text is read as an ISO date from its first ten
    // characters.
    if (today.typeId() == QMetaType::QDate || today.typeId() == QMetaType::QDateTime)
        return today.toDate();
    return QDate::fromString(today.toString().left(10), Qt::ISODate);
}

// Keyed batches start after this key.
qint64 keyBeforeFirst(Database& db, const QString& table, const QString& key)
{
    // On an empty table MIN is null, which converts to 0, giving -1.
    return db.scalar(QStringLiteral("SELECT MIN(%1) FROM %2").arg(key, table)).toLongLong() - 1;
}

} // namespace

TBatchGenerator::TBatchGenerator(Database& database)
    : m_db(database)
{ }

TBatchGenerator::~TBatchGenerator() = default;

bool TBatchGenerator::Run()
{
    // Both are reset so one generator can be run again.
    GenCount = 0;
    m_stopped = false;
    Generate();
    // False only when a progress step asked to stop.
    return !m_stopped;
}

QString TBatchGenerator::ClosingMessage() const
{
    return QStringLiteral("%1：%2 条记录进行了此操作。").arg(Caption()).arg(GenCount);
}

void TBatchGenerator::StartProgress(int max)
{
    // Progress.Start and Progress.Step are optional; without them the job runs unreported and
    // never stops early.
    if (Progress.Start)
        Progress.Start(QStringLiteral("正在%1...").arg(Caption()), max);
}

bool TBatchGenerator::StepProgress()
{
    // Once set, m_stopped stays set for the rest of the run, so later calls keep returning false.
    if (Progress.Step && !Progress.Step())
        m_stopped = true;
    return !m_stopped;
}

// Input codes ---------------------------------------------------------------------------

void TInputCodeGenerator::Generate()
{
    // InitFields must come first: every later statement is built from the names it sets.
    InitFields();
    // Without ReGenAll, only rows whose code is null or spaces are read and written.
    const QString blank = ReGenAll ? QString() : QStringLiteral("(%1 IS NULL OR RTRIM(%1) = '')").arg(m_codeField);
    const QString onlyEmpty = ReGenAll ? QString() : QStringLiteral(" AND ") + blank;
    const qint64 total =
        m_db.scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE 1=1%2").arg(m_tableName, onlyEmpty)).toLongLong();
    // One step per page plus one: 2500 rows in batches of 1000 give a maximum of 4.
    StartProgress(int((total + BatchRows - 1) / BatchRows) + 1);
    const int width = columnWidth(m_tableName, m_codeField);
    qint64 last = keyBeforeFirst(m_db, m_tableName, m_keyField);
    for (;;) {
        QList<QPair<qint64, QVariant>> changed;
        qint64 read = 0;
        {
            // The reading query lives in its own scope and is released before the batch
            // transaction opens.
            QSqlQuery rows = m_db.exec(
                m_db.dialect().pageSql(QStringLiteral("SELECT %1, %2, %3 FROM %4 WHERE %1 > %5%6 ORDER BY %1")
                                           .arg(m_keyField, m_sourceField, m_codeField, m_tableName)
                                           .arg(last)
                                           .arg(onlyEmpty),
                                       0, BatchRows));
            while (rows.next()) {
                ++read;
                // last moves with every row read, so the next page starts after this one even when
                // nothing changed.
                last = rows.value(0).toLongLong();
                QString code = MakeInputCode(rows.value(1).toString());
                // A code longer than the column is cut to the column's width.
                if (width > 0)
                    code.truncate(width);
                // Only codes that differ are written, so a rerun over unchanged names issues few
                // updates.
                if (rows.value(2).isNull() || rows.value(2).toString() != code)
                    changed.append({last, code});
            }
        }
        if (read == 0)
            break;
        TransactionGuard batch(m_db);
        // A code typed at another desk since the read stays: the blank test is made again by
        // the statement that writes.
        updateByKey(m_db, m_tableName, m_keyField, m_codeField + QStringLiteral(" = V.column2"), changed, blank);
        batch.commit();
        // GenCount counts rows looked at, whether written or not.
        GenCount += read;
        // A short page is the last one.
        if (!StepProgress() || read < BatchRows)
            break;
    }
}

QString TBookInputCodeGenerator::Caption() const
{
    return QStringLiteral("生成书刊名称输入码");
}

QString TBookInputCodeGenerator::Description() const
{
    // EmptyLine puts a blank line between the description's two paragraphs.
    return QStringLiteral("书刊名称输入码用于快速查询书刊信息，系统默认生成的是书刊名称汉语拼音的首字母。") +
        EmptyLine + QStringLiteral("如书刊《物权法》的输入码默认即为 WQF，根据此输入码可快速查找到该书。");
}

void TBookInputCodeGenerator::InitFields()
{
    m_keyField = QStringLiteral("BookID");
    m_sourceField = QStringLiteral("BookName");
    m_codeField = QStringLiteral("BookInputCode");
    m_tableName = QStringLiteral("Books_tab");
}

QString TReaderInputCodeGenerator::Caption() const
{
    return QStringLiteral("生成读者姓名输入码");
}

QString TReaderInputCodeGenerator::Description() const
{
    return QStringLiteral("读者姓名输入码用于快速查询读者信息，系统默认生成的是读者姓名汉语拼音的首字母。") +
        EmptyLine + QStringLiteral("如“李明”的输入码默认即为 LM，根据此输入码可快速查找到该读者。");
}

void TReaderInputCodeGenerator::InitFields()
{
    m_keyField = QStringLiteral("ReaderID");
    m_sourceField = QStringLiteral("ReaderName");
    m_codeField = QStringLiteral("ReaderInputCode");
    m_tableName = QStringLiteral("Readers_tab");
}

QString TPublisherInputCodeGenerator::Caption() const
{
    return QStringLiteral("生成出版单位名称输入码");
}

QString TPublisherInputCodeGenerator::Description() const
{
    return QStringLiteral("出版单位名称输入码用于快速查询出版单位，系统默认生成的是出版单位名称汉语拼音的首字母。") +
        EmptyLine + QStringLiteral("如“科学出版社”的输入码默认即为 KXCBS，根据此输入码可快速查找到该出版单位。");
}

void TPublisherInputCodeGenerator::InitFields()
{
    m_keyField = QStringLiteral("PublisherID");
    m_sourceField = QStringLiteral("PublisherName");
    m_codeField = QStringLiteral("PublisherInputCode");
    m_tableName = QStringLiteral("Publishers_tab");
}

// Statements over the titles ----------------------------------------------------------

void TSQLGenerator::Generate()
{
    const qint64 total = m_db.scalar(QStringLiteral("SELECT COUNT(*) FROM Books_tab")).toLongLong();
    StartProgress(int((total + BatchRows - 1) / BatchRows) + 1);
    qint64 last = keyBeforeFirst(m_db, QStringLiteral("Books_tab"), QStringLiteral("BookID"));
    for (;;) {
        // The batch ends at the key BatchRows titles on, or at the last title.
        QVariant end = m_db.scalar(m_db.dialect().pageSql(
            QStringLiteral("SELECT BookID FROM Books_tab WHERE BookID > %1 ORDER BY BookID").arg(last), BatchRows - 1,
            1));
        // Offset BatchRows-1 with limit 1: with keys 6, 9, 11 and 15 after last and a batch of 3,
        // end is 11. When no such row exists, the rest of the table is one batch with no upper
        // bound.
        const bool lastBatch = !end.isValid() || end.isNull();
        // The key is qualified with its table because GetSQL joins a second table.
        const QString range = lastBatch
            ? QStringLiteral(" AND Books_tab.BookID > %1").arg(last)
            : QStringLiteral(" AND Books_tab.BookID > %1 AND Books_tab.BookID <= %2").arg(last).arg(end.toLongLong());
        TransactionGuard batch(m_db);
        // GetSQL ends in a condition, so the range is appended with AND.
        const QSqlQuery changed = m_db.exec(GetSQL() + range);
        batch.commit();
        // A driver that cannot tell how many rows changed gives -1, which is counted as 0.
        GenCount += qMax(0, changed.numRowsAffected());
        // The last batch ends the loop before any progress step is taken.
        if (lastBatch || !StepProgress())
            break;
        last = end.toLongLong();
    }
}

QString TBookCateNameGenerator::Caption() const
{
    return QStringLiteral("根据分类号生成分类名称");
}

QString TBookCateNameGenerator::Description() const
{
    return QStringLiteral(
               "如果您只输入了分类号，而没有输入分类名称，该功能可根据“书刊类别设置”中的分类对应关系自动生成其分类名称。") +
        EmptyLine + QStringLiteral("如果您的书刊数据是从 Excel 等导入有分类号而没有分类名称，可用此功能生成。");
}

QString TBookCateNameGenerator::GetSQL() const
{
    // Both engines read the FROM form of a joined update.
    QString sql = m_db.dialect().updateFrom(QStringLiteral("Books_tab"), QStringLiteral("CateName = BookCateName"),
                                            QStringLiteral("BookCate_tab"), QStringLiteral("CateCode = BookCateCode"));
    // Without ReGenAll, only titles whose class name is null or spaces are filled.
    if (!ReGenAll)
        sql += QStringLiteral(" AND (CateName IS NULL OR RTRIM(CateName) = '')");
    return sql;
}

QString TBookPublishPlaceGenerator::Caption() const
{
    return QStringLiteral("根据出版单位生成出版地");
}

QString TBookPublishPlaceGenerator::Description() const
{
    return QStringLiteral(
               "如果您只输入了出版单位，而没有输入出版地，该功能可根据“出版单位设置”中的对应关系自动生成出版地。") +
        EmptyLine + QStringLiteral("如果您的书刊数据是从 Excel 等导入有出版单位而没有出版地，可用此功能生成。");
}

QString TBookPublishPlaceGenerator::GetSQL() const
{
    QString sql = m_db.dialect().updateFrom(
        QStringLiteral("Books_tab"), QStringLiteral("PublishPlace = PublisherPlace"), QStringLiteral("Publishers_tab"),
        QStringLiteral("Publisher = PublisherName"));
    if (!ReGenAll)
        sql += QStringLiteral(" AND (PublishPlace IS NULL OR RTRIM(PublishPlace) = '')");
    return sql;
}

// Copies --------------------------------------------------------------------------------

QString TCopyGenerator::Caption() const
{
    return QStringLiteral("复本批量生成");
}

QString TCopyGenerator::Description() const
{
    return QStringLiteral("请将数量输入或导入到输入码字段里；") + QStringLiteral("\r\n") +
        QStringLiteral("不会删除已有复本，将根据数量进行追加；");
}

int TCopyGenerator::Quantity(const QString& inputCode)
{
    // Only plain digits count: " 3 " gives 3, while "3a", "-2", "0", a number above
    // MaxCopiesPerTitle or one too long for 64 bits all give 0.
    const QString text = inputCode.trimmed();
    if (text.isEmpty())
        return 0;
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return 0;
    bool ok = false;
    const qint64 n = text.toLongLong(&ok);
    return ok && n > 0 && n <= MaxCopiesPerTitle ? int(n) : 0;
}

void TCopyGenerator::Generate()
{
    const qint64 total = m_db.scalar(QStringLiteral("SELECT COUNT(*) FROM Books_tab")).toLongLong();
    StartProgress(int((total + BatchRows - 1) / BatchRows) + 1);
    qint64 last = keyBeforeFirst(m_db, QStringLiteral("Books_tab"), QStringLiteral("BookID"));
    QList<Title> pending;
    qint64 pendingCopies = 0;
    for (;;) {
        qint64 read = 0;
        {
            QSqlQuery rows = m_db.exec(m_db.dialect().pageSql(
                QStringLiteral(
                    "SELECT BookID, BookInputCode, TotalCount FROM Books_tab WHERE BookID > %1 ORDER BY BookID")
                    .arg(last),
                0, BatchRows));
            while (rows.next()) {
                ++read;
                last = rows.value(0).toLongLong();
                const int n = Quantity(rows.value(1).toString());
                // Without ReGenAll, a title that already holds copies is passed over.
                if (n > 0 && (ReGenAll || rows.value(2).toLongLong() == 0)) {
                    pending.append({last, n});
                    pendingCopies += n;
                }
            }
        }
        const bool end = read < BatchRows;
        // Titles are gathered across pages until they need BatchRows copies or the table ends, so
        // one transaction adds about a batch of copies rather than a batch of titles.
        if (pendingCopies >= BatchRows || (end && !pending.isEmpty())) {
            GenCount += addCopies(pending);
            pending.clear();
            pendingCopies = 0;
        }
        if (end || !StepProgress())
            break;
    }
    // A stop keeps the titles read but not yet given their copies untouched.
}

// titles is taken by value because it is narrowed below; the return value counts the copies added.
qint64 TCopyGenerator::addCopies(QList<Title> titles)
{
    QList<qint64> keys;
    for (const Title& title : titles)
        keys.append(title.BookID);
    // One transaction covers the lock on a server engine, the recheck, the inserts and the count
    // update. The rows are locked in key order, the same order at every desk.
    TransactionGuard batch(m_db);
    // The titles were read before this transaction: another desk may have given one its
    // copies since. Held from here on, only those still without copies get them.
    if (!m_db.isFileDatabase())
        m_db.exec(QStringLiteral("SELECT BookID FROM Books_tab WHERE BookID IN (%1) ORDER BY BookID FOR UPDATE")
                      .arg(KeyList(keys)));
    if (!ReGenAll) {
        QList<qint64> stillEmpty;
        QSqlQuery empty = m_db.exec(
            QStringLiteral("SELECT BookID FROM Books_tab WHERE TotalCount = 0 AND BookID IN (%1)").arg(KeyList(keys)));
        while (empty.next())
            stillEmpty.append(empty.value(0).toLongLong());
        const QSet<qint64> lookup(stillEmpty.cbegin(), stillEmpty.cend());
        titles.removeIf([&](const Title& title) { return !lookup.contains(title.BookID); });
        if (titles.isEmpty())
            return 0;
        // From here on, keys holds only the titles still without copies.
        keys = stillEmpty;
    }
    // The highest "<key>-<n>" of each title, and every barcode the new ones could repeat.
    QHash<qint64, int> highest;
    {
        QSqlQuery existing = m_db.exec(
            QStringLiteral("SELECT BookID, BookBarCode FROM Copies_tab WHERE BookID IN (%1)").arg(KeyList(keys)));
        while (existing.next()) {
            const qint64 book = existing.value(0).toLongLong();
            const QString barCode = existing.value(1).toString().trimmed();
            const QString prefix = QString::number(book) + QLatin1Char('-');
            // Only barcodes of the form "<key>-<n>" for this title count: for title 12, "12-3" and
            // "12-7" give 7, while "12-x" and "13-1" are passed over.
            if (!barCode.startsWith(prefix))
                continue;
            bool ok = false;
            const int n = barCode.mid(prefix.size()).toInt(&ok);
            if (ok && n > highest.value(book))
                highest.insert(book, n);
        }
    }
    // Another title's copies (moved there by a merge, or typed by hand) may hold some of
    // the next numbers: those are skipped, and the choice checked again until none is.
    QSet<QString> taken;
    QList<QPair<qint64, QString>> chosen;
    for (;;) {
        chosen.clear();
        for (const Title& title : titles) {
            // Numbering goes on from the highest and skips any barcode known to be taken: with 7
            // highest and "12-8" taken, the copies get 12-9, 12-10 and so on.
            int next = highest.value(title.BookID);
            for (int i = 0; i < title.Count; ++i) {
                QString barCode;
                do
                    barCode = QStringLiteral("%1-%2").arg(title.BookID).arg(++next);
                while (taken.contains(FoldAsciiCase(barCode)));
                chosen.append({title.BookID, barCode});
            }
        }
        // Each pass either learns at least one more taken barcode or finds every chosen one free;
        // taken only grows, so the loop ends.
        const qsizetype knownTaken = taken.size();
        for (qsizetype at = 0; at < chosen.size(); at += RowsPerStatement) {
            QStringList quoted;
            // Barcodes are looked up 500 at a time, as in updateByKey.
            for (qsizetype i = at; i < qMin(at + RowsPerStatement, chosen.size()); ++i)
                quoted.append(Dialect::quote(chosen[i].second));
            QSqlQuery found = m_db.exec(QStringLiteral("SELECT BookBarCode FROM Copies_tab WHERE BookBarCode IN (%1)")
                                            .arg(quoted.join(QStringLiteral(", "))));
            // They are stored folded, so the check also matches barcodes that differ only in ASCII
            // case.
            while (found.next())
                taken.insert(FoldAsciiCase(found.value(0).toString()));
        }
        if (taken.size() == knownTaken)
            break;
    }

    const QDate today = serverToday(m_db);
    // The copies go to the user's book room when the user is bound to one; otherwise the column
    // stays null.
    const QVariant room = HasBookRoom() ? QVariant(CurrentUser.BookRoom) : QVariant();
    BulkInsert copies(m_db, QStringLiteral("Copies_tab"),
                      {QStringLiteral("BookID"), QStringLiteral("BookBarCode"), QStringLiteral("BookState"),
                       QStringLiteral("RegDate"), QStringLiteral("Operator"), QStringLiteral("BookRoom")});
    for (const auto& [book, barCode] : chosen)
        copies.add({book, barCode, QStringLiteral("可借"), today, CurrentUser.UserCode, room});
    // The copies are written before the titles' counts, inside the same transaction, so both
    // commit together.
    copies.flush();
    QList<QPair<qint64, QVariant>> added;
    for (const Title& title : titles)
        added.append({title.BookID, title.Count});
    // Each title's count grows by the copies it was given rather than being set, so copies it
    // already held still count.
    updateByKey(m_db, QStringLiteral("Books_tab"), QStringLiteral("BookID"),
                QStringLiteral("TotalCount = TotalCount + V.column2"), added);
    batch.commit();
    // The result counts copies, and that is what GenCount adds up for this job.
    return chosen.size();
}

// Call numbers --------------------------------------------------------------------------

QString TBookCodeGenerator::Caption() const
{
    return QStringLiteral("批量生成索书号");
}

QString TBookCodeGenerator::Description() const
{
    return QStringLiteral("批量生成“分类号/种次号”形式的索书号。");
}

void TBookCodeGenerator::Generate()
{
    struct Row
    {
        qint64 BookID;
        QString Class;
    };
    QList<Row> rows;
    {
        // Only titles with copies are numbered. A null class sorts as empty, classes compare
        // trimmed and lower-cased, and keys break ties.
        QSqlQuery query = m_db.exec(QStringLiteral("SELECT BookID, CateCode FROM Books_tab WHERE TotalCount > 0 "
                                                   "ORDER BY COALESCE(LOWER(RTRIM(LTRIM(CateCode))), ''), BookID"));
        while (query.next())
            rows.append({query.value(0).toLongLong(), TrimSpaces(query.value(1).toString())});
    }
    // Numbered in class order, written in key order: the copies of neighbouring keys share
    // pages, so each batch touches few of them.
    QList<QPair<qint64, QVariant>> numbers;
    numbers.reserve(rows.size());
    QString previous;
    int sequence = 0;
    for (const Row& row : rows) {
        // A title without a class gets no number but is counted at the end.
        if (row.Class.isEmpty())
            continue;
        const QString folded = FoldAsciiCase(row.Class);
        // The sequence restarts at each new class, compared with ASCII case folded: classes a1, A1
        // and B2 give a1/1, A1/2 and B2/1, each written as its own row has it.
        sequence = folded == previous ? sequence + 1 : 1;
        previous = folded;
        numbers.append({row.BookID, QStringLiteral("%1/%2").arg(row.Class).arg(sequence)});
    }
    const qint64 skipped = rows.size() - numbers.size();
    rows.clear();
    std::sort(numbers.begin(), numbers.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    StartProgress(int((numbers.size() + BatchRows - 1) / BatchRows) + 1);
    // Each batch of BatchRows titles is one transaction, and updateByKey splits it further into
    // statements of 500.
    for (qsizetype at = 0; at < numbers.size(); at += BatchRows) {
        const QList<QPair<qint64, QVariant>> batchNumbers = numbers.mid(at, BatchRows);
        TransactionGuard batch(m_db);
        // A copy that has its number already is left alone (compared exactly, case included).
        updateByKey(m_db, QStringLiteral("Copies_tab"), QStringLiteral("BookID"),
                    QStringLiteral("BookCode = V.column2"), batchNumbers,
                    QStringLiteral("(BookCode IS NULL OR CAST(BookCode AS TEXT) <> V.column2)"));
        batch.commit();
        // Every copy of a title gets the same number; GenCount counts titles, not copies.
        GenCount += batchNumbers.size();
        // A stop returns here, so the titles without a class are then not counted.
        if (!StepProgress())
            return;
    }
    GenCount += skipped; // the titles without a class were looked at too
}

// By name -------------------------------------------------------------------------------

QStringList BatchGeneratorNames()
{
    // The position of a name in this list selects its case in MakeBatchGenerator, so the two
    // orders must match.
    return {QStringLiteral("book-input-codes"),      QStringLiteral("reader-input-codes"),
            QStringLiteral("publisher-input-codes"), QStringLiteral("class-names"),
            QStringLiteral("publish-places"),        QStringLiteral("copies"),
            QStringLiteral("call-numbers")};
}

std::unique_ptr<TBatchGenerator> MakeBatchGenerator(const QString& name, Database& database)
{
    switch (BatchGeneratorNames().indexOf(name)) {
    case 0:
        return std::make_unique<TBookInputCodeGenerator>(database);
    case 1:
        return std::make_unique<TReaderInputCodeGenerator>(database);
    case 2:
        return std::make_unique<TPublisherInputCodeGenerator>(database);
    case 3:
        return std::make_unique<TBookCateNameGenerator>(database);
    case 4:
        return std::make_unique<TBookPublishPlaceGenerator>(database);
    case 5:
        return std::make_unique<TCopyGenerator>(database);
    case 6:
        return std::make_unique<TBookCodeGenerator>(database);
    default:
        // An unknown name gives null.
        return nullptr;
    }
}
