/*
 * Imports mapped grid records into the library tables, one record at a time, inside batched
 * transactions. TImportTarget builds its field list from the schema, checks required and unique
 * fields, and converts cell texts into column values. It then runs the user's duplicate condition
 * and inserts rows through prepared statements that are cached by their SQL text. The subclasses
 * set the defaults and special conversions for titles with copies, readers and publishers.
 * TImportRun feeds rows to ImportRecord, commits every batch, reports outcomes only after their
 * batch commits, and rolls back a dry run.
 */
#include "import/ImportTool.h"

#include "foundation/DataSet.h"
#include "foundation/Database.h"
#include "foundation/UserInfo.h"

#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>

namespace {

// Added to a row's messages whenever the user's duplicate condition matches a stored row,
// including a book row that still gets a new copy.
const QString DuplicateRecordMessage = QStringLiteral("记录重复：满足重复记录检查条件。");
const QString SaveErrorMessage = QStringLiteral("保存记录时出错：");

// Text and Memo get the same blank test and trimmed comparison in duplicateWhere.
bool isTextType(ColumnType type)
{
    return type == ColumnType::Text || type == ColumnType::Memo;
}

} // namespace

// ---- the common steps ----------------------------------------------------------------------

TImportTarget::TImportTarget(Database& database)
    : Operator(CurrentUser.UserCode)
    , BookRoom(CurrentUser.BookRoom.trimmed())
    , m_database(database)
{ }

TImportTarget::~TImportTarget() = default;

// The label and type come from the table's column definition when there is one; otherwise only the
// label is looked up and Type keeps its Text default, as happens for the view-only ReaderCateName
// field; an empty label falls back to the column name.
void TImportTarget::addField(const QString& table, const QString& column, bool isCopyField)
{
    const Schema& schema = Schema::instance();
    TImportField field;
    field.Name = column;
    field.IsCopyField = isCopyField;
    if (const TableDef* def = schema.table(table); def && def->column(column)) {
        field.Label = def->column(column)->label;
        field.Type = def->column(column)->type;
    } else {
        field.Label = schema.label(table, column);
    }
    if (field.Label.isEmpty())
        field.Label = column;
    AllFields.append(field);
}

// A qualifier before the first dot restricts the search: "Copies_tab.X" matches only copy fields,
// any other qualifier matches only non-copy fields, and no qualifier matches the first field of
// that name. For example, "copies_tab.RegDate" gives the copy's RegDate, while plain "RegDate"
// gives the title's, because the book target adds title fields first. A leading dot is not taken
// as a qualifier.
int TImportTarget::FieldIndex(const QString& name) const
{
    QString column = name.trimmed();
    int wantCopy = -1; // either
    if (const qsizetype dot = column.indexOf(u'.'); dot > 0) {
        wantCopy = column.left(dot).compare(QLatin1String("Copies_tab"), Qt::CaseInsensitive) == 0 ? 1 : 0;
        column = column.mid(dot + 1);
    }
    for (int i = 0; i < AllFields.size(); ++i) {
        if (AllFields[i].Name.compare(column, Qt::CaseInsensitive) == 0 &&
            (wantCopy < 0 || AllFields[i].IsCopyField == (wantCopy == 1)))
            return i;
    }
    return -1;
}

// Keeps the left-to-right order of ImportFields and drops the copy fields.
QList<int> TImportTarget::DuplicateCandidateFields() const
{
    QList<int> fields;
    for (int index : ImportFields) {
        if (!AllFields[index].IsCopyField)
            fields.append(index);
    }
    return fields;
}

// A required field counts only when its AllFields index is among ImportFields; the first missing
// one ends the check, so the user sees one message at a time.
QString TImportTarget::Prepare()
{
    if (ImportFields.isEmpty())
        return QStringLiteral("请指定要导入的列。");
    for (const QString& required : RequiredFields) {
        const int index = FieldIndex(required);
        if (!ImportFields.contains(index))
            return QStringLiteral("请指定%1列。").arg(AllFields.value(index).Label);
    }
    return {};
}

// Messages of one record are joined by newlines; ImportRecord clears them before each record.
void TImportTarget::addMessage(const QString& message)
{
    if (!LastImportMsgs.isEmpty())
        LastImportMsgs += u'\n';
    LastImportMsgs += message;
}

// Returns the trimmed text of the first pair naming the field, or empty. Unmapped fields and blank
// cells therefore look the same to every caller.
QString TImportTarget::textOf(const TImportRecord& rec, const QString& field) const
{
    for (const TImportPair& pair : rec) {
        if (pair.Field >= 0 && pair.Field < AllFields.size() &&
            AllFields[pair.Field].Name.compare(field, Qt::CaseInsensitive) == 0)
            return pair.Text.trimmed();
    }
    return {};
}

// All missing required fields are reported together before irsError is returned. Unique columns
// are checked only when nothing is missing. Each value already stored adds its own message, and
// the state becomes irsDuplicate.
TImportRecordState TImportTarget::ValidateRecord(const TImportRecord& rec)
{
    TImportRecordState state = irsNormal;
    for (const QString& required : RequiredFields) {
        if (textOf(rec, required).isEmpty()) {
            addMessage(QStringLiteral("%1不能为空。").arg(AllFields.value(FieldIndex(required)).Label));
            state = irsError;
        }
    }
    if (state != irsNormal)
        return state;
    for (const UniqueColumn& unique : m_uniqueColumns) {
        const QString text = textOf(rec, unique.Field);
        if (text.isEmpty())
            continue;
        // Table and column are spliced into the text and only the value is bound, so each unique
        // column gets its own cached statement.
        if (execCached(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = ?").arg(unique.Table, unique.Field), {text})
                .toLongLong() > 0) {
            addMessage(AllFields.value(FieldIndex(unique.Field)).Label + QStringLiteral("已存在。"));
            state = irsDuplicate;
        }
    }
    return state;
}

// Replaces an entry whose name matches regardless of case, else appends one. Defaults set before
// fillValues are thus overwritten by mapped cells and keep their position.
void TImportTarget::setValue(Values& values, const QString& column, const QVariant& value)
{
    for (auto& pair : values) {
        if (pair.first.compare(column, Qt::CaseInsensitive) == 0) {
            pair.second = value;
            return;
        }
    }
    values.append({column, value});
}

// The run repeats a few statements for every row: each is prepared once.
QVariant TImportTarget::execCached(const QString& sql, const QVariantList& values)
{
    // The key is the exact SQL text. Conditions that differ, such as a blank test instead of "=
    // ?", become separate prepared statements.
    auto found = m_statements.find(sql);
    if (found == m_statements.end()) {
        QSqlQuery query(m_database.sql());
        query.setForwardOnly(true);
        if (!query.prepare(sql))
            throwStatementError(query.lastError());
        found = m_statements.insert(sql, query);
    }
    QSqlQuery& query = found.value();
    // Values bind by position, so their order must follow the markers in the text.
    for (qsizetype i = 0; i < values.size(); ++i)
        query.bindValue(int(i), values[i]);
    if (!query.exec())
        throwStatementError(query.lastError());
    // Finished at once: a statement left open would hold up the commit.
    const QVariant first = query.next() ? query.value(0) : QVariant();
    query.finish();
    return first;
}

// The database text is matched against the schema's unique indexes. A match becomes
// DuplicateValueError with the index's table and column, which ImportRecord turns into
// irsDuplicate; any other failure becomes DatabaseError.
void TImportTarget::throwStatementError(const QSqlError& error)
{
    const QString text = databaseErrorText(error);
    if (const UniqueIndex* index = Schema::instance().violatedUniqueIndex(text))
        throw DuplicateValueError(Schema::instance().uniqueViolationMessage(text), index->table, index->column);
    throw DatabaseError(text);
}

// Computed once per target and kept in the mutable m_today, so every row of a run stamps the same
// midnight date. A server database supplies its own date; a file database uses the local clock.
QDateTime TImportTarget::today() const
{
    if (!m_today.isValid()) {
        QDate date = QDate::currentDate();
        if (!m_database.isFileDatabase())
            date = m_database.scalar(QStringLiteral("SELECT CURRENT_DATE")).toDate();
        m_today = QDateTime(date, QTime(0, 0));
    }
    return m_today;
}

// The base target leaves every field to the plain assignment.
bool TImportTarget::ConvertSpecialField(const TImportField&, const QString&, Values&, bool& handled)
{
    handled = false;
    return true;
}

// Uses only pairs on the requested side (copy or title). A failed special conversion or a bad
// value sets the result to false, but the loop goes on, so every bad cell of the row adds its
// message. Empty cells are skipped, leaving any default set earlier in place.
bool TImportTarget::fillValues(const TImportRecord& rec, bool copyFields, Values& values)
{
    bool ok = true;
    for (const TImportPair& pair : rec) {
        if (pair.Field < 0 || pair.Field >= AllFields.size())
            continue;
        const TImportField& field = AllFields[pair.Field];
        if (field.IsCopyField != copyFields)
            continue;
        const QString text = pair.Text.trimmed();
        bool handled = false;
        if (!ConvertSpecialField(field, text, values, handled)) {
            ok = false;
            continue;
        }
        if (handled || text.isEmpty())
            continue;
        try {
            // CheckedFieldValue throws AppError for text the column type refuses; the message is
            // then prefixed with the field's label.
            setValue(values, field.Name, CheckedFieldValue(field.Type, text, field.Label, field.Name));
        } catch (const AppError& error) {
            addMessage(QStringLiteral("无效的") + field.Label + QStringLiteral("：") + error.message());
            ok = false;
        }
    }
    return ok;
}

// Builds one AND-ed condition per duplicate field known to AllFields, taking the value from the
// new row. For example, BookName "Qt" with a blank text ISBN gives "BookName = ? AND (ISBN IS NULL
// OR TRIM(ISBN) = '')" with bound ["Qt"]. Values are appended to `bound`, so callers pass an empty
// list.
QString TImportTarget::duplicateWhere(const Values& values, QVariantList& bound) const
{
    QStringList conditions;
    for (const QString& name : DuplicateCheckFields) {
        const int index = FieldIndex(name);
        if (index < 0)
            continue;
        const TImportField& field = AllFields[index];
        QVariant value;
        for (const auto& pair : values) {
            if (pair.first.compare(field.Name, Qt::CaseInsensitive) == 0)
                value = pair.second;
        }
        const bool blank = value.isNull() || (isTextType(field.Type) && value.toString().trimmed().isEmpty());
        if (blank) {
            conditions.append(isTextType(field.Type) ? QStringLiteral("(%1 IS NULL OR TRIM(%1) = '')").arg(field.Name)
                                                     : QStringLiteral("%1 IS NULL").arg(field.Name));
        } else if (field.Type == ColumnType::Bool) {
            // Bool columns compare as zero or non-zero and bind nothing.
            conditions.append(field.Name + (value.toInt() != 0 ? QStringLiteral(" <> 0") : QStringLiteral(" = 0")));
        } else {
            conditions.append(field.Name + QStringLiteral(" = ?"));
            bound.append(isTextType(field.Type) ? QVariant(value.toString().trimmed())
                                                : BoundFieldValue(field.Type, value));
        }
    }
    return conditions.join(QStringLiteral(" AND "));
}

// Values naming no column of the table are dropped, so entries such as ReaderCateName can ride
// along for the duplicate check. Each value is converted by its column type. The key comes back
// from RETURNING; -1 means no row was returned.
qint64 TImportTarget::insertRow(const QString& table, const QString& keyColumn, const Values& values)
{
    const TableDef* def = Schema::instance().table(table);
    QStringList columns;
    QStringList markers;
    QVariantList bound;
    for (const auto& [column, value] : values) {
        const ColumnDef* columnDef = def ? def->column(column) : nullptr;
        if (!columnDef)
            continue; // a field of the view only (the reader's category name)
        columns.append(column);
        markers.append(QStringLiteral("?"));
        bound.append(BoundFieldValue(columnDef->type, value));
    }
    const QVariant key = execCached(
        QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) RETURNING %4")
            .arg(table, columns.join(QStringLiteral(", ")), markers.join(QStringLiteral(", ")), keyColumn),
        bound);
    return key.isValid() ? key.toLongLong() : -1;
}

TImportRecordState TImportTarget::ImportRecord(const TImportRecord& rec)
{
    LastImportMsgs.clear();
    try {
        // The guard commits only on irsSuccess. Validation failures, duplicates, failed
        // conversions and caught exceptions leave the row uncommitted.
        TransactionGuard row(m_database);
        const TImportRecordState valid = ValidateRecord(rec);
        if (valid != irsNormal)
            return valid;
        const TImportRecordState state = importValidated(rec);
        if (state == irsSuccess)
            row.commit();
        return state;
    } catch (const DuplicateValueError& error) {
        // Another workstation stored the value after the test above; the index decides.
        addMessage(error.message());
        // Happens when the unique index refuses a value that ValidateRecord did not find.
        return irsDuplicate;
    } catch (const AppError& error) {
        // Every other application error marks the row as an error and keeps the run going.
        addMessage(SaveErrorMessage + error.message());
        return irsError;
    }
}

// ---- titles and copies ------------------------------------------------------------------

TImportTargetBooks::TImportTargetBooks(Database& database)
    : TImportTarget(database)
{
    Name = QStringLiteral("书刊信息");
    TableName = QStringLiteral("Books_tab");
    const Schema& schema = Schema::instance();
    // Title fields come first, without the key and the two counters that importValidated and
    // addCopy maintain.
    for (const ColumnDef& column : schema.table(QStringLiteral("Books_tab"))->columns) {
        if (!QStringList {"BookID", "TotalCount", "LoanCount"}.contains(column.name))
            addField(QStringLiteral("Books_tab"), column.name);
    }
    // Copy fields follow, without key, title link and state. BookRoom is also dropped when the
    // user is bound to a room, because addCopy stamps that room.
    for (const ColumnDef& column : schema.table(QStringLiteral("Copies_tab"))->columns) {
        if (QStringList {"CopyID", "BookID", "BookState"}.contains(column.name))
            continue;
        if (column.name == QLatin1String("BookRoom") && !BookRoom.isEmpty())
            continue;
        addField(QStringLiteral("Copies_tab"), column.name, true);
    }
    RequiredFields = {QStringLiteral("BookName"), QStringLiteral("Author"), QStringLiteral("BookType")};
    // A barcode is checked against stored copies before the row is written.
    m_uniqueColumns = {{QStringLiteral("BookBarCode"), QStringLiteral("Copies_tab")}};
}

QString TImportTargetBooks::Prepare()
{
    return TImportTarget::Prepare();
}

// Four cases, traced from here. A new title with a barcode is inserted with TotalCount 1 plus one
// copy. A new title without a barcode is inserted with TotalCount 0. A duplicate without a barcode
// returns irsDuplicate. A duplicate with a barcode adds a copy to the lowest matching BookID,
// raises its count and returns irsSuccess.
TImportRecordState TImportTargetBooks::importValidated(const TImportRecord& rec)
{
    Values book;
    setValue(book, QStringLiteral("LoanCount"), 0);
    setValue(book, QStringLiteral("TotalCount"), 0);
    setValue(book, QStringLiteral("RegDate"), today());
    if (!Operator.isEmpty())
        setValue(book, QStringLiteral("Operator"), Operator);
    if (!fillValues(rec, false, book))
        return irsError;

    QString where;
    QVariantList bound;
    bool duplicate = false;
    if (!DuplicateCheckFields.isEmpty()) {
        where = duplicateWhere(book, bound);
        duplicate = execCached(QStringLiteral("SELECT COUNT(*) FROM Books_tab WHERE ") + where, bound).toLongLong() > 0;
        if (duplicate)
            addMessage(DuplicateRecordMessage);
    }
    const bool withCopy = !textOf(rec, QStringLiteral("BookBarCode")).isEmpty();
    if (duplicate && !withCopy)
        return irsDuplicate;

    qint64 bookId = -1;
    if (duplicate) {
        // Reuses the same condition and bound values, so it picks among exactly the rows just
        // counted; the dialect limits the result to the first.
        const QVariant existing = execCached(
            m_database.dialect().limit(
                QStringLiteral("SELECT BookID FROM Books_tab WHERE %1 ORDER BY BookID").arg(where), 1),
            bound);
        if (!existing.isValid()) {
            addMessage(QStringLiteral("新增复本前未找到目标书刊重复记录的信息。"));
            return irsError;
        }
        bookId = existing.toLongLong();
    } else {
        // A new title counts its one copy at once rather than by a second statement.
        setValue(book, QStringLiteral("TotalCount"), withCopy ? 1 : 0);
        bookId = insertRow(QStringLiteral("Books_tab"), QStringLiteral("BookID"), book);
    }
    if (!withCopy)
        return irsSuccess;
    return addCopy(rec, bookId, duplicate);
}

// Defaults come first so mapped copy fields can replace them. BookRoom cannot be replaced, because
// the constructor hides that field when a room is stamped.
TImportRecordState TImportTargetBooks::addCopy(const TImportRecord& rec, qint64 bookId, bool existingTitle)
{
    Values copy;
    setValue(copy, QStringLiteral("BookID"), bookId);
    setValue(copy, QStringLiteral("BookState"), QStringLiteral("可借"));
    setValue(copy, QStringLiteral("RegDate"), today());
    if (!Operator.isEmpty())
        setValue(copy, QStringLiteral("Operator"), Operator);
    if (!BookRoom.isEmpty())
        setValue(copy, QStringLiteral("BookRoom"), BookRoom);
    if (!fillValues(rec, true, copy))
        return irsError;
    insertRow(QStringLiteral("Copies_tab"), QStringLiteral("CopyID"), copy);
    // Only an existing title needs the increment; a new title was inserted already counting this
    // copy.
    if (existingTitle)
        execCached(QStringLiteral("UPDATE Books_tab SET TotalCount = COALESCE(TotalCount, 0) + 1 WHERE BookID = ?"),
                   {bookId});
    return irsSuccess;
}

// ---- readers ---------------------------------------------------------------------------

TImportTargetReaders::TImportTargetReaders(Database& database)
    : TImportTarget(database)
{
    Name = QStringLiteral("读者信息");
    TableName = QStringLiteral("Readers_view");
    // ReaderCateID is offered as the view's category name, which ConvertSpecialField resolves.
    // HomePhone is hidden when the user is bound to a room, because importValidated stores the
    // room in it.
    for (const ColumnDef& column : Schema::instance().table(QStringLiteral("Readers_tab"))->columns) {
        if (column.name == QLatin1String("ReaderID"))
            continue;
        if (column.name == QLatin1String("HomePhone") && !BookRoom.isEmpty())
            continue;
        if (column.name == QLatin1String("ReaderCateID"))
            addField(QStringLiteral("Readers_view"), QStringLiteral("ReaderCateName"));
        else
            addField(QStringLiteral("Readers_tab"), column.name);
    }
    // The card table decides both whether CardID is required and whether card codes are checked.
    m_cardStore = database.hasTable(QStringLiteral("CardStore"));
    RequiredFields = {QStringLiteral("ReaderName"), QStringLiteral("ReaderCateName")};
    if (m_cardStore)
        RequiredFields.append(QStringLiteral("CardID"));
    m_uniqueColumns = {{QStringLiteral("ReaderCode"), QStringLiteral("Readers_tab")},
                       {QStringLiteral("CardID"), QStringLiteral("Readers_tab")}};
}

// The category cache is emptied on each successful Prepare, so a run never uses ids looked up
// before categories were changed.
QString TImportTargetReaders::Prepare()
{
    const QString message = TImportTarget::Prepare();
    if (!message.isEmpty())
        return message;
    if (m_database.scalar(QStringLiteral("SELECT COUNT(*) FROM ReaderCate_tab")).toLongLong() == 0)
        return QStringLiteral("系统中未设置任何读者类别。");
    m_categories.clear();
    return {};
}

// The category name becomes its id, cached per cell text. Both the id and the name are set:
// insertRow drops the name, and duplicateWhere needs it against Readers_view. Only the two exact
// sex texts become 1 or 0; other text falls through to the plain assignment. A CardID is checked
// against CardStore but left unhandled, so the plain assignment still stores it.
bool TImportTargetReaders::ConvertSpecialField(const TImportField& field, const QString& text, Values& values,
                                               bool& handled)
{
    handled = false;
    if (field.Name == QLatin1String("ReaderCateName")) {
        handled = true;
        qint64 id = m_categories.value(text, -1);
        if (id < 0) {
            const QVariant found = execCached(
                QStringLiteral("SELECT ReaderCateID FROM ReaderCate_tab WHERE ReaderCateName = ?"), {text});
            if (!found.isValid()) {
                addMessage(QStringLiteral("无效的读者类别，系统中不存在。"));
                return false;
            }
            id = found.toLongLong();
            m_categories.insert(text, id);
        }
        setValue(values, QStringLiteral("ReaderCateID"), id);
        setValue(values, QStringLiteral("ReaderCateName"), text);
        return true;
    }
    if (field.Name == QLatin1String("Sex")) {
        if (text == QStringLiteral("男") || text == QStringLiteral("女")) {
            handled = true;
            setValue(values, QStringLiteral("Sex"), text == QStringLiteral("男") ? 1 : 0);
        }
        return true;
    }
    if (field.Name == QLatin1String("CardID") && m_cardStore) {
        if (execCached(QStringLiteral("SELECT COUNT(*) FROM CardStore WHERE CardID = ?"), {text}).toLongLong() == 0) {
            addMessage(QStringLiteral("无效的证卡编码。"));
            return false;
        }
    }
    return true;
}

// Sex defaults to 1. Duplicates are counted in Readers_view so that a ReaderCateName condition can
// be evaluated.
TImportRecordState TImportTargetReaders::importValidated(const TImportRecord& rec)
{
    Values reader;
    setValue(reader, QStringLiteral("Sex"), 1);
    setValue(reader, QStringLiteral("RegDate"), today());
    if (!Operator.isEmpty())
        setValue(reader, QStringLiteral("Operator"), Operator);
    if (!BookRoom.isEmpty())
        setValue(reader, QStringLiteral("HomePhone"), BookRoom);
    if (!fillValues(rec, false, reader))
        return irsError;
    if (!DuplicateCheckFields.isEmpty()) {
        QVariantList bound;
        const QString where = duplicateWhere(reader, bound);
        if (execCached(QStringLiteral("SELECT COUNT(*) FROM Readers_view WHERE ") + where, bound).toLongLong() > 0) {
            addMessage(DuplicateRecordMessage);
            return irsDuplicate;
        }
    }
    insertRow(QStringLiteral("Readers_tab"), QStringLiteral("ReaderID"), reader);
    return irsSuccess;
}

// ---- publishers --------------------------------------------------------------------------

TImportTargetPublishers::TImportTargetPublishers(Database& database)
    : TImportTarget(database)
{
    Name = QStringLiteral("出版单位");
    TableName = QStringLiteral("Publishers_tab");
    for (const ColumnDef& column : Schema::instance().table(QStringLiteral("Publishers_tab"))->columns) {
        if (column.name != QLatin1String("PublisherID"))
            addField(QStringLiteral("Publishers_tab"), column.name);
    }
    RequiredFields = {QStringLiteral("PublisherName")};
    m_uniqueColumns = {{QStringLiteral("PublisherName"), QStringLiteral("Publishers_tab")}};
}

// Publishers have no defaults; only mapped cells fill the row.
TImportRecordState TImportTargetPublishers::importValidated(const TImportRecord& rec)
{
    Values publisher;
    if (!fillValues(rec, false, publisher))
        return irsError;
    if (!DuplicateCheckFields.isEmpty()) {
        QVariantList bound;
        const QString where = duplicateWhere(publisher, bound);
        if (execCached(QStringLiteral("SELECT COUNT(*) FROM Publishers_tab WHERE ") + where, bound).toLongLong() > 0) {
            addMessage(DuplicateRecordMessage);
            return irsDuplicate;
        }
    }
    insertRow(QStringLiteral("Publishers_tab"), QStringLiteral("PublisherID"), publisher);
    return irsSuccess;
}

// The kind is compared ignoring case.
std::unique_ptr<TImportTarget> NewImportTarget(const QString& kind, Database& database)
{
    if (kind.compare(QLatin1String("books"), Qt::CaseInsensitive) == 0)
        return std::make_unique<TImportTargetBooks>(database);
    if (kind.compare(QLatin1String("readers"), Qt::CaseInsensitive) == 0)
        return std::make_unique<TImportTargetReaders>(database);
    if (kind.compare(QLatin1String("publishers"), Qt::CaseInsensitive) == 0)
        return std::make_unique<TImportTargetPublishers>(database);
    return nullptr;
}

QString ImportSummaryText(const TImportCounts& counts)
{
    return QStringLiteral("导入完成，以下为导入结果统计：\n成功：%1\n重复：%2\n错误：%3\n")
        .arg(counts.Success)
        .arg(counts.Duplicate)
        .arg(counts.Error);
}

QString ImportSummaryLine(const TImportCounts& counts)
{
    return QStringLiteral("成功：%1 重复：%2 错误：%3").arg(counts.Success).arg(counts.Duplicate).arg(counts.Error);
}

// ---- the run ------------------------------------------------------------------------------

TImportRun::TImportRun(Database& database, TImportTarget& target)
    : m_database(database)
    , m_target(target)
{ }

// irsNormal is counted nowhere.
void TImportCounts::Add(TImportRecordState state)
{
    switch (state) {
    case irsSuccess:
        ++Success;
        break;
    case irsDuplicate:
        ++Duplicate;
        break;
    case irsError:
        ++Error;
        break;
    case irsNormal:
        break;
    }
}

// Counts and reports each outcome in order, then empties the list so no outcome is reported twice.
void TImportRun::publish(QList<TImportRowOutcome>& outcomes, TImportCounts& counts)
{
    for (const TImportRowOutcome& outcome : outcomes) {
        counts.Add(outcome.State);
        if (RowFinished)
            RowFinished(outcome);
    }
    outcomes.clear();
}

// Outcomes wait in `pending` until their batch commits. For example, 1200 quick rows with
// BatchRows 500 commit after rows 500 and 1000 and then once at the end. A dry run never commits
// in the loop: it keeps one transaction, rolls it back at the end and only then publishes. Errors
// from ImportRecord are caught there, so an exception reaching this point comes from a commit, a
// callback or a non-AppError failure.
TImportCounts TImportRun::Run(const QList<TImportRunRow>& rows)
{
    TImportCounts counts;
    QList<TImportRowOutcome> pending;
    QElapsedTimer sinceCommit;
    bool open = false;
    try {
        for (qsizetype i = 0; i < rows.size(); ++i) {
            // Checked before every row, including the first; breaking out still commits the open
            // batch below.
            if (ShouldStop && ShouldStop()) {
                counts.Stopped = true;
                break;
            }
            if (!open) {
                m_database.beginTransaction();
                open = true;
                sinceCommit.start();
            }
            const TImportRecordState state = m_target.ImportRecord(rows[i].Record);
            pending.append({rows[i].Row, state, m_target.LastImportMsgs});
            if (AfterRow)
                AfterRow(int(i + 1));
            // Elapsed time is tested only after a row, so a batch can exceed BatchMilliseconds by
            // one row's duration.
            if (!DryRun && (pending.size() >= BatchRows || sinceCommit.elapsed() >= BatchMilliseconds)) {
                open = false;
                m_database.commit();
                publish(pending, counts);
            }
        }
        if (open) {
            // Cleared before committing, so that a commit which throws is not also rolled back by
            // the handler.
            open = false;
            if (DryRun)
                m_database.rollback();
            else
                m_database.commit();
        }
        // Also publishes the rows of a stopped run and, in a dry run, the rows just rolled back.
        publish(pending, counts);
    } catch (...) {
        if (open)
            m_database.rollback();
        throw;
    }
    return counts;
}
