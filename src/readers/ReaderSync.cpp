/*
 * Replaces the local reader register and its categories with the rows of the source database's
 * ReaderSync_view and ReaderCateSync_view. SynchronizeReaders first reads and checks the whole
 * source through readSourcePlan, outside any transaction. Then, in one target transaction,
 * checkLocalRegister locks the register and refuses readers with open loans that would vanish or
 * change hands, and syncCates aligns the categories. Every reader row is then deleted and replaced
 * keys lose their photos. Last, copyReaders re-reads the view, checks it against the plan and
 * writes it through ReaderRowWriter. Every refusal ends with ReaderSyncUnchangedNote.
 */
#include "readers/ReaderSync.h"

#include "foundation/BulkInsert.h"
#include "foundation/DataSet.h"
#include "foundation/Database.h"
#include "foundation/Dialect.h"
#include "foundation/Errors.h"
#include "foundation/Schema.h"
#include "session/Rights.h"

#include <QDateTime>
#include <algorithm>
#include <QHash>
#include <QSet>
#include <QSqlError>
#include <QSqlRecord>

namespace {

const QString ReadersTable = QStringLiteral("Readers_tab");
const QString CatesTable = QStringLiteral("ReaderCate_tab");
const QString ReaderView = QStringLiteral("ReaderSync_view");
const QString CateView = QStringLiteral("ReaderCateSync_view");
// Appended to the operator code written into rows for which the source gives no Operator.
const QString SyncMark = QStringLiteral("[同步]");
// A register larger than any school's or company's is taken for a damaged source.
constexpr qint64 MaxSourceReaders = 2'000'000;
// The largest number of categories a source may hold.
constexpr qint64 MaxSourceCates = 10'000;
// How many names nameList shows before it closes with "等".
constexpr int NamesListed = 5;
// Copy progress is reported every 200 rows.
constexpr int ProgressEvery = 200;

// A refusal already carrying the note that nothing was changed.
class SyncRefusal : public AppError
{
public:
    // The message gets a newline and ReaderSyncUnchangedNote; SynchronizeReaders rethrows this
    // type untouched, so the note is not appended twice.
    explicit SyncRefusal(const QString& why)
        : AppError(why + QLatin1Char('\n') + ReaderSyncUnchangedNote)
    { }
};

// Being noreturn, it can end a branch that would otherwise need a value, as in checkedValue.
[[noreturn]] void refuse(const QString& why)
{
    throw SyncRefusal(why);
}

// Case folded as the unique indexes fold it: ASCII letters only.
QString folded(const QString& text)
{
    // Example: "AbÄ" becomes "abÄ"; characters from code 128 up keep their case.
    QString result = text;
    for (QChar& c : result) {
        if (c.unicode() < 128)
            c = c.toLower();
    }
    return result;
}

struct Person
{
    QString name;
    QString code;
    QString card;
};

QString describe(const Person& person)
{
    const QString name = person.name.trimmed();
    const QString code = person.code.trimmed();
    // Example: name " Wang " with code "R1" gives "Wang（R1）"; a blank code gives just "Wang".
    return code.isEmpty() ? name : QStringLiteral("%1（%2）").arg(name, code);
}

// The same person when the reader codes agree; failing codes on both sides, the card
// numbers; failing both, the names.
bool samePerson(const Person& a, const Person& b)
{
    // A blank value on either side yields no answer, so the next key decides. "r1" against "R1" is
    // the same person, while "R1" against "" falls through to the cards.
    const auto agree = [](const QString& x, const QString& y) -> std::optional<bool> {
        if (x.trimmed().isEmpty() || y.trimmed().isEmpty())
            return std::nullopt;
        return folded(x.trimmed()) == folded(y.trimmed());
    };
    if (const auto codes = agree(a.code, b.code))
        return *codes;
    if (const auto cards = agree(a.card, b.card))
        return *cards;
    // Names are compared trimmed but, unlike codes and cards, without case folding.
    return a.name.trimmed() == b.name.trimmed();
}

QString nameList(const QStringList& names)
{
    QString list = names.mid(0, NamesListed).join(QStringLiteral("、"));
    if (names.size() > NamesListed)
        list += QStringLiteral("等");
    // Seven names give the first five joined by "、", then "等（共 7 位）".
    return QStringLiteral("%1（共 %2 位）").arg(list, QString::number(names.size()));
}

const TableDef& readersDef()
{
    // Readers_tab must be defined in the schema, as the result is dereferenced.
    return *Schema::instance().table(ReadersTable);
}

// Reads the source with its errors (which a forward-only fetch reports only at its end)
// turned into a refusal.
class SourceRows
{
public:
    SourceRows(Database& source, const QString& sql)
    {
        try {
            // A failing statement is refused at once with the database's message.
            m_query = source.exec(sql);
        } catch (const AppError& error) {
            refuse(QStringLiteral("读取源数据库失败：%1").arg(error.message()));
        }
    }
    bool next()
    {
        if (m_query.next())
            return true;
        // The end of the rows is checked for an error, so a fetch that broke part way is refused
        // rather than taken for a shorter source.
        if (m_query.lastError().isValid())
            refuse(QStringLiteral("读取源数据库失败：%1").arg(databaseErrorText(m_query.lastError())));
        return false;
    }
    QSqlQuery& query() { return m_query; }

private:
    QSqlQuery m_query;
};

// The reader view's columns and the register's column each one fills.
struct ViewColumns
{
    QStringList names;
    QList<const ColumnDef*> targets;
    // Matches on the register's column names, not the view's, ignoring case; the index serves both
    // names and targets.
    int indexOf(const QString& column) const
    {
        for (int i = 0; i < targets.size(); ++i) {
            if (targets[i]->name.compare(column, Qt::CaseInsensitive) == 0)
                return i;
        }
        return -1;
    }
};

ViewColumns viewColumns(const QSqlRecord& record)
{
    ViewColumns columns;
    QStringList unknown;
    // Each view column maps to the register column of that name; all unknown columns are gathered
    // and named in one refusal.
    for (int i = 0; i < record.count(); ++i) {
        const QString name = record.fieldName(i);
        const ColumnDef* target = readersDef().column(name);
        if (!target) {
            unknown << name;
            continue;
        }
        columns.names << name;
        columns.targets << target;
    }
    if (!unknown.isEmpty())
        refuse(QStringLiteral("源数据库的 %1 含有读者信息表没有的列：%2。")
                   .arg(ReaderView, unknown.join(QStringLiteral("、"))));
    // ReaderName is the only column the view is required to have.
    if (columns.indexOf(QStringLiteral("ReaderName")) < 0)
        refuse(QStringLiteral("源数据库的 %1 缺少读者姓名列 ReaderName。").arg(ReaderView));
    return columns;
}

// A source value in the form of its column, or a refusal naming the reader.
QVariant checkedValue(const ColumnDef& column, const QVariant& value, qint64 row)
{
    // Falls back to the column name when the schema gives no label.
    const QString label = column.label.isEmpty() ? column.name : column.label;
    QVariant checked;
    try {
        checked = CheckedFieldValue(column.type, value, label, column.name);
    } catch (const AppError& error) {
        // row is the reader's 1-based position in the view.
        refuse(QStringLiteral("源数据库第 %1 位读者：%2").arg(row).arg(error.message()));
    }
    // Only text columns with a positive width are length checked, and only after the value is
    // converted.
    if (column.type == ColumnType::Text && column.width > 0 && checked.toString().size() > column.width)
        refuse(QStringLiteral("源数据库第 %1 位读者的%2超过 %3 个字符：%4")
                   .arg(row)
                   .arg(label)
                   .arg(column.width)
                   .arg(checked.toString()));
    return checked;
}

struct SourceCate
{
    qint64 id;
    QString name;
};

// What the source offers, read before anything is changed.
struct SourcePlan
{
    ViewColumns columns;
    bool hasIds = false;
    QHash<qint64, Person> readers; // by ReaderID, when the view has it
    // Counts every source reader, whether or not the view has ids.
    qint64 rowCount = 0;
    QList<SourceCate> cates;
};

QList<SourceCate> readSourceCates(Database& source)
{
    SourceRows rows(source, QStringLiteral("SELECT * FROM ") + CateView);
    const QSqlRecord record = rows.query().record();
    // Both columns are found by name in the view's record, so their order there does not matter.
    const int idAt = record.indexOf(QStringLiteral("ReaderCateID"));
    const int nameAt = record.indexOf(QStringLiteral("ReaderCateName"));
    if (idAt < 0 || nameAt < 0)
        refuse(QStringLiteral("源数据库的 %1 缺少 ReaderCateID 或 ReaderCateName 列。").arg(CateView));
    const TableDef& def = *Schema::instance().table(CatesTable);
    const ColumnDef& nameDef = *def.column(QStringLiteral("ReaderCateName"));
    QList<SourceCate> cates;
    QSet<qint64> ids;
    QSet<QString> names;
    while (rows.next()) {
        // Checked before the row is taken, so the 10 001st category is the one refused.
        if (cates.size() >= MaxSourceCates)
            refuse(QStringLiteral("源数据库的读者类别超过 %1 个。").arg(MaxSourceCates));
        const int row = int(cates.size()) + 1;
        QVariant id;
        try {
            id = CheckedFieldValue(ColumnType::Int, rows.query().value(idAt), QStringLiteral("读者类别序号"),
                                   QStringLiteral("ReaderCateID"));
        } catch (const AppError& error) {
            refuse(QStringLiteral("源数据库第 %1 个读者类别：%2").arg(row).arg(error.message()));
        }
        const QString name = rows.query().value(nameAt).toString();
        // An id that converts to null and a blank name are both refused.
        if (id.isNull() || name.trimmed().isEmpty())
            refuse(QStringLiteral("源数据库第 %1 个读者类别缺少序号或名称。").arg(row));
        // A NUL character anywhere in the name is refused with the same message as an overlong
        // name.
        if (name.size() > nameDef.width || name.contains(QChar(0)))
            refuse(
                QStringLiteral("源数据库的读者类别名称“%1”超过 %2 个字符。").arg(name, QString::number(nameDef.width)));
        if (ids.contains(id.toLongLong()))
            refuse(QStringLiteral("源数据库中读者类别序号 %1 重复。").arg(id.toLongLong()));
        // Names are compared folded, so "Staff" and "staff" count as duplicates.
        if (names.contains(folded(name)))
            refuse(QStringLiteral("源数据库中读者类别名称“%1”重复。").arg(name));
        ids.insert(id.toLongLong());
        names.insert(folded(name));
        cates.append({id.toLongLong(), name});
    }
    return cates;
}

// Reads the identifying columns of every source reader and refuses a source the register
// could not take: missing names, duplicate keys or codes, categories the source lacks.
SourcePlan readSourcePlan(Database& source)
{
    SourcePlan plan;
    {
        // WHERE 1 = 0 returns the view's columns with no rows, so the columns are checked before
        // any reader is read.
        SourceRows probe(source, QStringLiteral("SELECT * FROM %1 WHERE 1 = 0").arg(ReaderView));
        plan.columns = viewColumns(probe.query().record());
    }
    plan.cates = readSourceCates(source);
    QSet<qint64> cateIds;
    for (const SourceCate& cate : plan.cates)
        cateIds.insert(cate.id);

    // Only these columns are fetched for the plan; copyReaders reads the full rows again.
    const QStringList keyColumns = {QStringLiteral("ReaderID"), QStringLiteral("ReaderName"),
                                    QStringLiteral("ReaderCode"), QStringLiteral("CardID"),
                                    QStringLiteral("ReaderCateID")};
    QStringList selected;
    QList<const ColumnDef*> selectedDefs;
    QHash<QString, int> at;
    for (const QString& column : keyColumns) {
        const int i = plan.columns.indexOf(column);
        // at maps each key column to its position in the narrow SELECT, or -1. Example: a view
        // without ReaderID and CardID gives ReaderName 0, ReaderCode 1, ReaderCateID 2, and -1 for
        // the other two.
        at.insert(column, i < 0 ? -1 : int(selected.size()));
        if (i >= 0) {
            selected << plan.columns.names[i];
            selectedDefs << plan.columns.targets[i];
        }
    }
    plan.hasIds = at.value(QStringLiteral("ReaderID")) >= 0;

    QSet<QString> codes, cards;
    QStringList withoutCate;
    SourceRows rows(source, QStringLiteral("SELECT %1 FROM %2").arg(selected.join(QStringLiteral(", ")), ReaderView));
    while (rows.next()) {
        const qint64 row = ++plan.rowCount;
        // The counter is raised before the check, so the 2 000 001st reader is the one refused.
        if (row > MaxSourceReaders)
            refuse(QStringLiteral("源数据库的读者超过 %1 位。").arg(MaxSourceReaders));
        const auto value = [&](const QString& column) -> QVariant {
            const int i = at.value(column);
            // A key column the view lacks reads as a null QVariant; present columns go through
            // checkedValue.
            return i < 0 ? QVariant() : checkedValue(*selectedDefs[i], rows.query().value(i), row);
        };
        Person person {value(QStringLiteral("ReaderName")).toString(), value(QStringLiteral("ReaderCode")).toString(),
                       value(QStringLiteral("CardID")).toString()};
        if (person.name.trimmed().isEmpty())
            refuse(QStringLiteral("源数据库第 %1 位读者没有读者姓名。").arg(row));
        // Empty codes and cards are skipped, so any number of readers may lack them. Others are
        // compared folded, so "R1" and "r1" clash.
        const auto unique = [&](QSet<QString>& seen, const QString& text, const QString& label) {
            if (text.isEmpty())
                return;
            if (seen.contains(folded(text)))
                refuse(QStringLiteral("源数据库中%1“%2”重复。").arg(label, text));
            seen.insert(folded(text));
        };
        unique(codes, person.code, QStringLiteral("读者编码"));
        unique(cards, person.card, QStringLiteral("证卡编码"));
        const QVariant cate = value(QStringLiteral("ReaderCateID"));
        // A null or unknown category is collected rather than refused at once, so one refusal can
        // name every such reader. A view without ReaderCateID therefore puts every reader here.
        if (cate.isNull() || !cateIds.contains(cate.toLongLong()))
            withoutCate << describe(person);
        // Without a ReaderID column plan.readers stays empty, so checkLocalRegister counts every
        // local reader as replaced.
        if (plan.hasIds) {
            const QVariant id = value(QStringLiteral("ReaderID"));
            if (id.isNull())
                refuse(QStringLiteral("源数据库第 %1 位读者没有读者序号。").arg(row));
            if (plan.readers.contains(id.toLongLong()))
                refuse(QStringLiteral("源数据库中读者序号 %1 重复。").arg(id.toLongLong()));
            plan.readers.insert(id.toLongLong(), person);
        }
    }
    if (!withoutCate.isEmpty())
        refuse(QStringLiteral("以下读者的读者类别不在源数据库的 %1 中：%2。").arg(CateView, nameList(withoutCate)));
    return plan;
}

struct LocalRegister
{
    QHash<qint64, Person> readers;
    // Readers gone from the register or whose key now belongs to someone else.
    QList<qint64> replaced;
};

// Holds the register's rows until the end of the transaction (a desk lending meanwhile
// waits, and a loan made just before is seen) and refuses to drop readers that still
// hold loans.
LocalRegister checkLocalRegister(Database& target, const SourcePlan& plan)
{
    LocalRegister local;
    QString sql = QStringLiteral("SELECT ReaderID, ReaderName, ReaderCode, CardID FROM Readers_tab");
    // The file database gets no FOR UPDATE; only the server engine locks the rows.
    if (!target.isFileDatabase())
        sql += QStringLiteral(" FOR UPDATE");
    QSqlQuery readers = target.exec(sql);
    while (readers.next()) {
        const qint64 id = readers.value(0).toLongLong();
        const Person person {readers.value(1).toString(), readers.value(2).toString(), readers.value(3).toString()};
        local.readers.insert(id, person);
        const auto source = plan.readers.constFind(id);
        // A local id that the source lacks, or holds for a different person by samePerson, marks
        // that reader as replaced.
        if (source == plan.readers.constEnd() || !samePerson(person, *source))
            local.replaced << id;
    }

    QStringList missing, taken;
    QSqlQuery loans = target.exec(
        QStringLiteral("SELECT DISTINCT ReaderID FROM LoanList_tab WHERE IsReturn = 0 ORDER BY ReaderID"));
    while (loans.next()) {
        const qint64 id = loans.value(0).toLongLong();
        const auto person = local.readers.constFind(id);
        if (person == local.readers.constEnd())
            continue; // a loan record whose reader is gone already
        const auto source = plan.readers.constFind(id);
        if (source == plan.readers.constEnd())
            missing << describe(*person);
        else if (!samePerson(*person, *source))
            taken << QStringLiteral("%1 → %2").arg(describe(*person), describe(*source));
    }
    // Without ReaderID every reader with an open loan is missing, so this message gives that
    // reason first.
    if (!missing.isEmpty() && !plan.hasIds)
        refuse(QStringLiteral("源数据库的 %1 没有 ReaderID 列，以下尚有未归还借阅记录的读者将无法保留：%2。")
                   .arg(ReaderView, nameList(missing)));
    // Missing readers are refused before taken keys, and each message lists all the readers of its
    // kind.
    if (!missing.isEmpty())
        refuse(QStringLiteral("以下读者尚有未归还的借阅记录，源数据库中却没有他们：%1。").arg(nameList(missing)));
    if (!taken.isEmpty())
        refuse(QStringLiteral("以下读者尚有未归还的借阅记录，源数据库却把他们的读者序号给了别人：%1。")
                   .arg(nameList(taken)));
    return local;
}

// Categories the source lacks go, renamed ones keep their key; names pass through a
// temporary one so that two categories may swap names under the unique index.
void syncCates(Database& target, const QList<SourceCate>& cates)
{
    QHash<qint64, QString> local;
    QSqlQuery rows = target.exec(QStringLiteral("SELECT ReaderCateID, ReaderCateName FROM ReaderCate_tab"));
    while (rows.next())
        local.insert(rows.value(0).toLongLong(), rows.value(1).toString());
    QSet<qint64> sourceIds;
    for (const SourceCate& cate : cates)
        sourceIds.insert(cate.id);
    // Categories the source lacks are deleted first, which also frees their names for the renames
    // below.
    for (auto it = local.cbegin(); it != local.cend(); ++it) {
        if (!sourceIds.contains(it.key()))
            target.execBound(QStringLiteral("DELETE FROM ReaderCate_tab WHERE ReaderCateID = ?"), {it.key()});
    }
    const QString rename = QStringLiteral("UPDATE ReaderCate_tab SET ReaderCateName = ? WHERE ReaderCateID = ?");
    QList<SourceCate> renamed;
    for (const SourceCate& cate : cates) {
        const auto found = local.constFind(cate.id);
        // A local category whose name differs first takes "#同步<id>". Example: local 1 "A" and 2
        // "B" against source 1 "B" and 2 "A" pass through "#同步1" and "#同步2", so no two rows ever
        // share a name.
        if (found != local.constEnd() && *found != cate.name) {
            target.execBound(rename, {QStringLiteral("#同步%1").arg(cate.id), cate.id});
            renamed << cate;
        }
    }
    for (const SourceCate& cate : renamed)
        target.execBound(rename, {cate.name, cate.id});
    // New categories are inserted with the source's own ids.
    for (const SourceCate& cate : cates) {
        if (!local.contains(cate.id))
            target.execBound(QStringLiteral("INSERT INTO ReaderCate_tab (ReaderCateID, ReaderCateName) VALUES (?, ?)"),
                             {cate.id, cate.name});
    }
}

// A reader's photo goes with the reader: a key that now names someone else must not show
// the former reader's face.
void dropReplacedPhotos(Database& target, const QList<qint64>& replaced)
{
    constexpr qsizetype Chunk = 500;
    // Takes 500 ids per statement: 1 200 replaced ids give three deletes of 500, 500 and 200, and
    // an empty list gives none.
    for (qsizetype from = 0; from < replaced.size(); from += Chunk) {
        QStringList ids;
        for (const qint64 id : replaced.mid(from, Chunk))
            ids << QString::number(id);
        target.exec(QStringLiteral("DELETE FROM Pictures_tab WHERE PictureCate = 'Reader' AND JoinID IN (%1)")
                        .arg(ids.join(QLatin1Char(','))));
    }
}

// Writes the copied rows. The server engine takes them as one array per column and
// statement (parsing a multi-row VALUES list costs it more than writing the rows); the file
// engine as multi-row INSERTs.
class ReaderRowWriter
{
public:
    ReaderRowWriter(Database& target, const QList<ColumnType>& types, const QStringList& columns)
        : m_target(target)
        , m_types(types)
        , m_columns(columns)
    {
        // The path is chosen once: BulkInsert for the file engine, or one string list per column
        // for the server.
        if (target.isFileDatabase())
            m_bulk = std::make_unique<BulkInsert>(target, ReadersTable, columns);
        else
            m_arrays.resize(columns.size());
    }
    // values must line up with the columns and types given to the constructor.
    void add(const QVariantList& values)
    {
        if (m_bulk) {
            m_bulk->add(values);
            return;
        }
        for (qsizetype i = 0; i < values.size(); ++i)
            m_arrays[i] << arrayElement(BoundFieldValue(m_types[i], values[i]));
        // The arrays are written out every 5 000 rows.
        if (++m_pending >= ArrayRows)
            flush();
    }
    void flush()
    {
        if (m_bulk) {
            m_bulk->flush();
            return;
        }
        // A flush with nothing pending writes nothing, so the final flush after a full batch costs
        // no statement.
        if (m_pending == 0)
            return;
        QStringList arrays;
        QVariantList texts;
        for (qsizetype i = 0; i < m_arrays.size(); ++i) {
            // Each column becomes one parameter cast to an array of its type, and unnest zips the
            // arrays back into rows. Example: rows (1, "a") and (2, NULL) over an integer and a
            // text column bind {"1","2"} and {"a",NULL}.
            arrays << QStringLiteral("?::%1[]").arg(arrayType(m_types[i]));
            texts << QStringLiteral("{%1}").arg(m_arrays[i].join(QLatin1Char(',')));
            m_arrays[i].clear();
        }
        // The counter and arrays are reset before the statement runs.
        m_pending = 0;
        m_target.execBound(
            QStringLiteral("INSERT INTO %1 (%2) SELECT * FROM unnest(%3)")
                .arg(ReadersTable, m_columns.join(QStringLiteral(", ")), arrays.join(QStringLiteral(", "))),
            texts);
    }

private:
    static constexpr int ArrayRows = 5000;

    static QString arrayType(ColumnType type)
    {
        // Text, Memo and any type past the switch use text.
        switch (type) {
        case ColumnType::Identity:
        case ColumnType::Int:
            return QStringLiteral("integer");
        case ColumnType::SmallInt:
        case ColumnType::Bool:
            return QStringLiteral("smallint");
        case ColumnType::DateTime:
            return QStringLiteral("timestamp");
        case ColumnType::Money:
            return QStringLiteral("numeric");
        case ColumnType::Blob:
            return QStringLiteral("bytea");
        case ColumnType::Text:
        case ColumnType::Memo:
            break;
        }
        return QStringLiteral("text");
    }
    // An element of an array literal: NULL, or the text quoted with '"' and '\' escaped.
    static QString arrayElement(const QVariant& value)
    {
        if (value.isNull())
            return QStringLiteral("NULL");
        QString text = value.toString();
        // Backslashes are doubled before quotes are escaped, so the added escapes are not doubled
        // again: a"b\c becomes "a\"b\\c".
        text.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('"'), QLatin1String("\\\""));
        return QLatin1Char('"') + text + QLatin1Char('"');
    }

    Database& m_target;
    QList<ColumnType> m_types;
    QStringList m_columns;
    std::unique_ptr<BulkInsert> m_bulk;
    QList<QStringList> m_arrays;
    int m_pending = 0;
};

void copyReaders(Database& target, Database& source, const SourcePlan& plan, const QString& userCode,
                 const std::function<void(qint64)>& advance)
{
    SourceRows rows(source, QStringLiteral("SELECT * FROM ") + ReaderView);
    const ViewColumns columns = viewColumns(rows.query().record());
    // The view is read a second time; a column list that differs from the plan's means the source
    // changed between the two reads.
    if (columns.names != plan.columns.names)
        refuse(QStringLiteral("源数据库的读者数据在同步过程中发生了变化，请重新同步。"));

    QStringList targetNames;
    QList<ColumnType> types;
    for (const ColumnDef* def : columns.targets) {
        targetNames << def->name;
        types << def->type;
    }
    // RegDate and Operator are stamped only when the view lacks them, and the stamps follow the
    // view's columns in the order of targetNames.
    const bool stampDate = columns.indexOf(QStringLiteral("RegDate")) < 0;
    const bool stampOperator = columns.indexOf(QStringLiteral("Operator")) < 0;
    if (stampDate) {
        targetNames << QStringLiteral("RegDate");
        types << ColumnType::DateTime;
    }
    if (stampOperator) {
        targetNames << QStringLiteral("Operator");
        types << ColumnType::Text;
    }
    const QDateTime now = QDateTime::currentDateTime();
    // The registration time is cut to whole seconds.
    const QDateTime regDate(now.date(), QTime(now.time().hour(), now.time().minute(), now.time().second()));
    const QString operatorCode = ReaderSyncOperator(userCode);
    const int idAt = columns.indexOf(QStringLiteral("ReaderID"));

    ReaderRowWriter insert(target, types, targetNames);
    QSet<qint64> seen;
    qint64 row = 0;
    while (rows.next()) {
        ++row;
        QVariantList values;
        values.reserve(targetNames.size());
        // Every column is converted and checked here, not just the key columns the plan read.
        for (int i = 0; i < columns.targets.size(); ++i)
            values << checkedValue(*columns.targets[i], rows.query().value(i), row);
        if (idAt >= 0) {
            const qint64 id = values[idAt].toLongLong();
            // Each id must be non-null, in the plan and seen only once, so the rows written are
            // the ones the loan checks judged.
            if (values[idAt].isNull() || !plan.readers.contains(id) || seen.contains(id))
                refuse(QStringLiteral("源数据库的读者数据在同步过程中发生了变化，请重新同步。"));
            seen.insert(id);
        }
        if (stampDate)
            values << regDate;
        if (stampOperator)
            values << operatorCode;
        insert.add(values);
        if (row % ProgressEvery == 0)
            advance(row);
    }
    // A row count that differs from the plan's is refused before the last batch is flushed.
    if (row != plan.rowCount)
        refuse(QStringLiteral("源数据库的读者数据在同步过程中发生了变化，请重新同步。"));
    insert.flush();
    // A final report carries the full count, even when it repeats the last periodic one.
    advance(row);
}

void continueIdentity(Database& target)
{
    // Categories first, then readers: both tables may have received explicit keys, and the dialect
    // supplies the statements run for each.
    for (const auto& [table, key] : {std::pair {CatesTable, QStringLiteral("ReaderCateID")},
                                     std::pair {ReadersTable, QStringLiteral("ReaderID")}}) {
        for (const QString& statement : target.dialect().afterExplicitIdentity(table, key))
            target.exec(statement);
    }
}

} // namespace

QString ReaderSyncOperator(const QString& userCode)
{
    const ColumnDef* column = readersDef().column(QStringLiteral("Operator"));
    // room leaves space for SyncMark. With an Operator width of 20 and the four-character mark, at
    // most 16 characters of the user code are kept. Without a positive width the whole code stays,
    // and a negative room becomes 0.
    const int room = column && column->width > 0 ? column->width - int(SyncMark.size()) : int(userCode.size());
    return userCode.left(std::max(room, 0)) + SyncMark;
}

bool ReaderSyncAllowed(const std::optional<TFunctionRights>& rights, const QString& userCode)
{
    // Without a rights record even an administrator is refused.
    if (!rights)
        return false;
    if (IsAdministrator(userCode))
        return true;
    // Otherwise IsOpen and IsOperate must both be set and true; an unset flag counts as false.
    return rights->IsOpen.value_or(false) && rights->IsOperate.value_or(false);
}

TReaderSyncResult SynchronizeReaders(Database& target, Database& source, const QString& userCode,
                                     const TReaderSyncProgress& progress)
{
    try {
        // The whole source is read and checked before the target is touched or a transaction
        // begins.
        const SourcePlan plan = readSourcePlan(source);
        // There are two steps beyond the readers: after the categories and after the delete.
        // Example: 1 000 readers give a total of 1 002, reported as 0, 1, 2, then 202, 402 and so
        // on up to 1 002.
        const qint64 total = plan.rowCount + 2;
        const auto report = [&](qint64 done) {
            if (progress)
                progress(done, total);
        };
        report(0);

        TransactionGuard transaction(target);
        const LocalRegister local = checkLocalRegister(target, plan);
        syncCates(target, plan.cates);
        report(1);
        // Every reader row is removed and the source rows are written in its place; local.replaced
        // was gathered before, while the rows still existed.
        target.exec(QStringLiteral("DELETE FROM Readers_tab"));
        dropReplacedPhotos(target, local.replaced);
        report(2);
        copyReaders(target, source, plan, userCode, [&](qint64 row) { report(2 + row); });
        continueIdentity(target);
        transaction.commit();
        // Returns the counts of readers and categories copied.
        return {plan.rowCount, qint64(plan.cates.size())};
    } catch (const SyncRefusal&) {
        throw;
    } catch (const AppError& error) {
        throw AppError(error.message() + QLatin1Char('\n') + ReaderSyncUnchangedNote);
    }
}
