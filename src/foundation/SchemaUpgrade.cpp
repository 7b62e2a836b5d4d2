#include "foundation/SchemaUpgrade.h"

#include "foundation/Database.h"
#include "foundation/Errors.h"
#include "foundation/Schema.h"
#include "foundation/SubstringIndex.h"

namespace {

// Serialises upgrades of one server database (an arbitrary number of this program's own).
constexpr qint64 SchemaUpgradeLockKey = 7750028;

// The steps below are history: each states what it adds as it was added, so that a later
// change of the schema's definitions cannot alter what an old step does.

QString searchIndexSql(Database& database, const QString& table, const QStringList& columns)
{
    QStringList indexColumns;
    for (const QString& column : columns)
        indexColumns.append(database.dialect().indexColumn(column));
    return QStringLiteral("CREATE INDEX IF NOT EXISTS IX_%1_%2 ON %1 (%3)")
        .arg(table, columns.join('_'), indexColumns.join(QStringLiteral(", ")));
}

void createSearchIndex(Database& database, const QString& table, const QStringList& columns)
{
    database.exec(searchIndexSql(database, table, columns));
}

void dropIndex(Database& database, const QString& name)
{
    database.exec(QStringLiteral("DROP INDEX IF EXISTS ") + name);
}

// A value held by more than one row, which a unique index would refuse.
struct DuplicateCheck
{
    QString table;
    QString key; // the rows are named by this column
    QString column; // the values that must be unique
    QString condition; // only rows meeting it count
    QString what; // the value's caption in the message
};

// Throws AppError listing the rows that share a value, so that they can be mended before
// the unique index is created again.
void requireNoDuplicates(Database& database, const QString& indexName, const DuplicateCheck& check)
{
    const int shownValues = 20;
    const int shownRows = 10;
    QSqlQuery values = database.exec(QStringLiteral("SELECT %1 FROM %2 WHERE %1 IS NOT NULL AND %3 GROUP BY %1 "
                                                    "HAVING COUNT(*) > 1 ORDER BY %1")
                                         .arg(check.column, check.table, check.condition));
    QStringList lines;
    int found = 0;
    while (values.next()) {
        if (++found > shownValues)
            continue;
        const QVariant value = values.value(0);
        QSqlQuery rows = database.execBound(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ? AND %4 ORDER BY %1")
                                                .arg(check.key, check.table, check.column, check.condition),
                                            {value});
        QStringList keys;
        int rowCount = 0;
        while (rows.next()) {
            if (++rowCount <= shownRows)
                keys.append(rows.value(0).toString());
        }
        if (rowCount > shownRows)
            keys.append(QStringLiteral("…（共 %1 条）").arg(rowCount));
        lines.append(
            QStringLiteral("%1“%2”：%3 中 %4 为 %5 的记录")
                .arg(check.what, value.toString().left(100), check.table, check.key, keys.join(QStringLiteral("、"))));
    }
    if (found == 0)
        return;
    if (found > shownValues)
        lines.append(QStringLiteral("……另有 %1 个重复的值").arg(found - shownValues));
    throw AppError(QStringLiteral("无法升级数据库：%1有重复，不能建立唯一索引 %2。请先修改以下记录，再重新升级"
                                  "（数据库未作任何改动）：\n%3")
                       .arg(check.what, indexName, lines.join('\n')));
}

struct UniqueColumn
{
    QString table;
    QString key;
    QString column;
    bool emptyAllowed;
};

// The unique columns of the second step; their values compare ignoring ASCII case.
const QList<UniqueColumn>& caseInsensitiveUniques()
{
    static const QList<UniqueColumn> columns = {
        {QStringLiteral("Users_tab"), QStringLiteral("UserID"), QStringLiteral("UserCode"), false},
        {QStringLiteral("BookCate_tab"), QStringLiteral("BookCateID"), QStringLiteral("BookCateCode"), false},
        {QStringLiteral("Publishers_tab"), QStringLiteral("PublisherID"), QStringLiteral("PublisherName"), false},
        {QStringLiteral("Copies_tab"), QStringLiteral("CopyID"), QStringLiteral("BookBarCode"), true},
        {QStringLiteral("ReaderCate_tab"), QStringLiteral("ReaderCateID"), QStringLiteral("ReaderCateName"), false},
        {QStringLiteral("Readers_tab"), QStringLiteral("ReaderID"), QStringLiteral("ReaderCode"), true},
        {QStringLiteral("Readers_tab"), QStringLiteral("ReaderID"), QStringLiteral("CardID"), true},
        {QStringLiteral("Bylaw_tab"), QStringLiteral("BylawID"), QStringLiteral("BylawTitle"), false},
    };
    return columns;
}

void createCaseInsensitiveUniques(Database& database)
{
    // These search indexes became the unique indexes of the same columns.
    for (const QString& replaced :
         {QStringLiteral("IX_Users_tab_UserCode"), QStringLiteral("IX_BookCate_tab_BookCateCode"),
          QStringLiteral("IX_Publishers_tab_PublisherName")})
        dropIndex(database, replaced);
    for (const UniqueColumn& unique : caseInsensitiveUniques()) {
        const QString name = QStringLiteral("UX_%1_%2").arg(unique.table, unique.column);
        const QString label = Schema::instance().label(unique.table, unique.column);
        const QString nonEmpty = unique.emptyAllowed ? QStringLiteral("%1 <> ''").arg(unique.column)
                                                     : QStringLiteral("1 = 1");
        requireNoDuplicates(database, name, {unique.table, unique.key, unique.column, nonEmpty, label});
        QString statement =
            QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS %1 ON %2 (%3)").arg(name, unique.table, unique.column);
        if (unique.emptyAllowed)
            statement += QStringLiteral(" WHERE %1 <> ''").arg(unique.column);
        database.exec(statement);
    }
}

// The tables of the first version; a step that touches every table names only these.
const QStringList& firstVersionTables()
{
    static const QStringList tables = {
        QStringLiteral("Users_tab"),    QStringLiteral("UserFun_tab"),    QStringLiteral("UserAccredit_tab"),
        QStringLiteral("UserLog_tab"),  QStringLiteral("Par_tab"),        QStringLiteral("Items_tab"),
        QStringLiteral("BookCate_tab"), QStringLiteral("Publishers_tab"), QStringLiteral("Books_tab"),
        QStringLiteral("Copies_tab"),   QStringLiteral("ReaderCate_tab"), QStringLiteral("Readers_tab"),
        QStringLiteral("LoanList_tab"), QStringLiteral("Bylaw_tab"),      QStringLiteral("Pictures_tab"),
    };
    return tables;
}

// Step 2 on the server: the text columns take the "C" collation, so that LIKE and ordering
// follow code points as on the file database, before the unique indexes are built on them.
void postgresCaseInsensitiveUniques(Database& database)
{
    QStringList tables;
    for (const QString& table : firstVersionTables())
        tables.append(Dialect::quote(table.toLower()));
    QSqlQuery columns = database.exec(
        QStringLiteral(
            "SELECT table_name, column_name FROM information_schema.columns WHERE table_schema = current_schema() "
            "AND table_name IN (%1) AND udt_name = 'citext' AND collation_name IS DISTINCT FROM 'C' "
            "ORDER BY table_name, ordinal_position")
            .arg(tables.join(QStringLiteral(", "))));
    QList<QPair<QString, QString>> pending;
    while (columns.next())
        pending.append({columns.value(0).toString(), columns.value(1).toString()});
    for (const auto& [table, column] : pending)
        database.exec(QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2 TYPE citext COLLATE \"C\"").arg(table, column));
    createCaseInsensitiveUniques(database);
}

// The search indexes of step 3, as they stand after it.
const QList<QPair<QString, QStringList>>& searchIndexes()
{
    static const QList<QPair<QString, QStringList>> indexes = {
        {QStringLiteral("UserAccredit_tab"), {QStringLiteral("UserID")}},
        {QStringLiteral("UserLog_tab"), {QStringLiteral("LogDate")}},
        {QStringLiteral("Items_tab"), {QStringLiteral("ItemCate")}},
        {QStringLiteral("BookCate_tab"), {QStringLiteral("BookCateParentID")}},
        {QStringLiteral("Books_tab"), {QStringLiteral("ISBNISSN")}},
        {QStringLiteral("Books_tab"), {QStringLiteral("BookName")}},
        {QStringLiteral("Books_tab"), {QStringLiteral("CateCode")}},
        {QStringLiteral("Books_tab"), {QStringLiteral("BookType")}},
        {QStringLiteral("Copies_tab"), {QStringLiteral("BookID")}},
        {QStringLiteral("Copies_tab"), {QStringLiteral("BookBarCode")}},
        {QStringLiteral("Copies_tab"), {QStringLiteral("BookCode")}},
        {QStringLiteral("Readers_tab"), {QStringLiteral("ReaderCode")}},
        {QStringLiteral("Readers_tab"), {QStringLiteral("CardID")}},
        {QStringLiteral("Readers_tab"), {QStringLiteral("ReaderName")}},
        {QStringLiteral("Readers_tab"), {QStringLiteral("ReaderInputCode")}},
        {QStringLiteral("LoanList_tab"), {QStringLiteral("CopyID")}},
        {QStringLiteral("LoanList_tab"), {QStringLiteral("BookID")}},
        {QStringLiteral("LoanList_tab"), {QStringLiteral("ReaderID"), QStringLiteral("IsReturn")}},
        {QStringLiteral("LoanList_tab"), {QStringLiteral("IsReturn")}},
        {QStringLiteral("LoanList_tab"), {QStringLiteral("LoanDate")}},
        {QStringLiteral("Pictures_tab"), {QStringLiteral("PictureCate"), QStringLiteral("JoinID")}},
    };
    return indexes;
}

void sqliteSearchIndexes(Database& database)
{
    createSearchIndex(database, QStringLiteral("Books_tab"), {QStringLiteral("BookType")});
    createSearchIndex(database, QStringLiteral("Readers_tab"), {QStringLiteral("ReaderInputCode")});
}

// On the server every search index is built again holding NULLs first, as the lists sort.
void postgresSearchIndexes(Database& database)
{
    for (const auto& [table, columns] : searchIndexes()) {
        dropIndex(database, QStringLiteral("IX_%1_%2").arg(table, columns.join('_')));
        createSearchIndex(database, table, columns);
    }
}

void openLoanPerCopy(Database& database)
{
    requireNoDuplicates(database, QStringLiteral("UX_LoanList_tab_OpenCopy"),
                        {QStringLiteral("LoanList_tab"), QStringLiteral("LoanListID"), QStringLiteral("CopyID"),
                         QStringLiteral("IsReturn = 0"), QStringLiteral("同时借出的复本（CopyID）")});
    database.exec(QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS UX_LoanList_tab_OpenCopy ON LoanList_tab (CopyID) "
                                 "WHERE IsReturn = 0"));
}

void loanDateIndexes(Database& database)
{
    // Replaced by the two date indexes: it led the file engine's overdue count astray.
    dropIndex(database, QStringLiteral("IX_LoanList_tab_IsReturn_ShouldReturnDate"));
    createSearchIndex(database, QStringLiteral("LoanList_tab"), {QStringLiteral("FactReturnDate")});
    createSearchIndex(database, QStringLiteral("LoanList_tab"), {QStringLiteral("ReLoanDate")});
}

void nothingOnThisEngine(Database&) { }

void postgresBarcodeTrigrams(Database& database)
{
    database.exec(QStringLiteral("CREATE EXTENSION IF NOT EXISTS pg_trgm"));
    database.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS IX_Copies_tab_BookBarCode_trgm ON Copies_tab "
                                 "USING gin (CAST(BookBarCode AS text) gin_trgm_ops)"));
}

// The rankings and the summary of a period group a range of loan dates by title or reader
// and filter by copy: all read from this one index, never from the rows.
void loanStatisticsIndex(Database& database)
{
    database.exec(LoanStatisticsIndexSql());
}

// A database made before SchemaVersion_tab shows each step by the index (or, on the file
// engine, trigger) it created last on its engine (none: the step changed nothing there). Databases of every build since
// version 1 hold a leading run of these.
struct StepMark
{
    int version;
    QString sqlite;
    QString postgres;
};

const QList<StepMark>& unversionedMarks()
{
    static const QList<StepMark> marks = {
        {2, QStringLiteral("UX_Users_tab_UserCode"), QStringLiteral("UX_Users_tab_UserCode")},
        {3, QStringLiteral("IX_Readers_tab_ReaderInputCode"), QStringLiteral("IX_Readers_tab_ReaderInputCode")},
        {4, QStringLiteral("UX_LoanList_tab_OpenCopy"), QStringLiteral("UX_LoanList_tab_OpenCopy")},
        {5, QStringLiteral("IX_LoanList_tab_FactReturnDate"), QStringLiteral("IX_LoanList_tab_FactReturnDate")},
        {6, QString(), QStringLiteral("IX_Copies_tab_BookBarCode_trgm")},
        {7, QStringLiteral("TR_Books_tab_substrings_insert"), QStringLiteral("IX_Books_tab_BookName_pairs")},
        {8, QStringLiteral("IX_LoanList_tab_LoanDate_BookID_ReaderID_CopyID"),
         QStringLiteral("IX_LoanList_tab_LoanDate_BookID_ReaderID_CopyID")},
    };
    return marks;
}

bool hasIndex(Database& database, const QString& name)
{
    if (database.isFileDatabase())
        return database
            .execBound(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type IN ('index', 'trigger') AND name = ? "
                                      "COLLATE NOCASE"),
                       {name})
            .next();
    return database
        .execBound(QStringLiteral("SELECT 1 FROM pg_indexes WHERE schemaname = current_schema() AND indexname = ?"),
                   {name.toLower()})
        .next();
}

int recogniseUnversioned(Database& database)
{
    int version = 1;
    for (const StepMark& mark : unversionedMarks()) {
        const QString& index = database.isFileDatabase() ? mark.sqlite : mark.postgres;
        if (!index.isEmpty() && !hasIndex(database, index))
            break;
        version = mark.version;
    }
    return version;
}

void dropViews(Database& database)
{
    const QList<ViewDef>& views = Schema::instance().views();
    // Later views read earlier ones.
    for (auto view = views.crbegin(); view != views.crend(); ++view)
        database.exec(QStringLiteral("DROP VIEW IF EXISTS ") + view->name);
}

void createViews(Database& database)
{
    for (const ViewDef& view : Schema::instance().views())
        database.exec(QStringLiteral("CREATE VIEW %1 AS %2").arg(view.name, view.sql(database.dialect())));
}

void recordVersion(Database& database, int version)
{
    if (database.hasTable(SchemaVersionTable)) {
        database.exec(QStringLiteral("DELETE FROM ") + SchemaVersionTable);
    } else {
        database.exec(CreateSchemaVersionTableSql());
    }
    database.exec(InsertSchemaVersionSql(version));
}

} // namespace

const QList<SchemaUpgradeStep>& SchemaUpgradeSteps()
{
    // A new step goes at the end: its version, what it does, and one function per engine.
    static const QList<SchemaUpgradeStep> steps = {
        {2, QStringLiteral("为应唯一的列建立不区分大小写的唯一索引"), &createCaseInsensitiveUniques,
         &postgresCaseInsensitiveUniques},
        {3, QStringLiteral("检索索引：书刊类型、读者输入码（服务器上按列表顺序存放空值）"), &sqliteSearchIndexes,
         &postgresSearchIndexes},
        {4, QStringLiteral("一个复本只能有一条未还的借阅记录"), &openLoanPerCopy, &openLoanPerCopy},
        {5, QStringLiteral("借阅记录的归还日期和续借日期索引"), &loanDateIndexes, &loanDateIndexes},
        {6, QStringLiteral("按条码任意部分查找的三元组索引（仅服务器）"), &nothingOnThisEngine,
         &postgresBarcodeTrigrams},
        {7, QStringLiteral("按书名、著者、ISBN、出版单位、输入码、条码和读者姓名、编码任意部分查找的索引"),
         &CreateSubstringIndexes, &CreateSubstringIndexes},
        {8, QStringLiteral("借阅统计和排行的借出日期索引"), &loanStatisticsIndex, &loanStatisticsIndex},
    };
    return steps;
}

QString LoanStatisticsIndexSql()
{
    return QStringLiteral("CREATE INDEX IF NOT EXISTS IX_LoanList_tab_LoanDate_BookID_ReaderID_CopyID ON LoanList_tab "
                          "(LoanDate, BookID, ReaderID, CopyID)");
}

int CurrentSchemaVersion()
{
    return SchemaUpgradeSteps().constLast().version;
}

QString CreateSchemaVersionTableSql()
{
    // One row at most: the key can only be 1.
    return QStringLiteral(
               "CREATE TABLE %1 (\n  OnlyRow integer PRIMARY KEY CHECK (OnlyRow = 1),\n  Version integer NOT NULL\n)")
        .arg(SchemaVersionTable);
}

QString InsertSchemaVersionSql(int version)
{
    return QStringLiteral("INSERT INTO %1 (OnlyRow, Version) VALUES (1, %2)").arg(SchemaVersionTable).arg(version);
}

int DatabaseSchemaVersion(Database& database)
{
    if (!database.hasTable(QStringLiteral("Books_tab")))
        return 0;
    if (database.hasTable(SchemaVersionTable)) {
        bool ok = false;
        const int version = database.scalar(QStringLiteral("SELECT Version FROM ") + SchemaVersionTable).toInt(&ok);
        if (ok && version > 0)
            return version;
    }
    return recogniseUnversioned(database);
}

namespace {

bool versionRecorded(Database& database)
{
    return database.hasTable(SchemaVersionTable) &&
        database.scalar(QStringLiteral("SELECT COUNT(*) FROM ") + SchemaVersionTable).toInt() == 1;
}

} // namespace

bool SchemaUpgradeNeeded(Database& database)
{
    return DatabaseSchemaVersion(database) != CurrentSchemaVersion() || !versionRecorded(database);
}

void RequireAsciiCaseFolding(Database& database)
{
    // citext folds case by the database's character classification, whatever the column's
    // collation: only "C" folds ASCII letters alone, as the file database does.
    if (database.dialect().isFileDatabase())
        return;
    const QString ctype =
        database.scalar(QStringLiteral("SELECT datctype FROM pg_database WHERE datname = current_database()"))
            .toString();
    if (ctype != QLatin1String("C") && ctype != QLatin1String("POSIX"))
        throw AppError(
            QStringLiteral("数据库的字符分类（LC_CTYPE）是“%1”，必须是“C”，否则大小写比较与文件数据库不一致。"
                           "请用 velmora-admin init-db 创建数据库，或创建时指定 LC_CTYPE 'C'；"
                           "已有数据的图书馆按 README 中“Using PostgreSQL”一节的说明，"
                           "用 pg_dump 和 pg_restore 把数据移入这样新建的数据库。")
                .arg(ctype));
}

QString SchemaRefusal(int databaseVersion, SchemaUse use)
{
    const int program = CurrentSchemaVersion();
    if (databaseVersion == 0)
        return QStringLiteral("数据库中没有图书馆数据表，请先用 velmora-admin init-db 初始化数据库。");
    if (databaseVersion > program)
        return QStringLiteral("数据库的版本（%1）高于本程序支持的版本（%2），本程序不能使用它。"
                              "请安装与数据库相同或更新版本的程序。")
            .arg(databaseVersion)
            .arg(program);
    if (databaseVersion < program && use == SchemaUse::Kiosk)
        return QStringLiteral("数据库的版本（%1）低于本程序所需的版本（%2）。"
                              "请管理员先在图书馆管理系统中或用 velmora-admin upgrade-db 升级数据库。")
            .arg(databaseVersion)
            .arg(program);
    return {};
}

QString SchemaOutdatedMessage(int databaseVersion)
{
    return QStringLiteral(
               "数据库的版本（%1）低于本程序所需的版本（%2），需要升级后才能使用。请联系系统管理员升级数据库。")
        .arg(databaseVersion)
        .arg(CurrentSchemaVersion());
}

int UpgradeDatabaseSchema(Database& database, const std::function<void(const SchemaUpgradeStep&)>& announce,
                          bool dryRun)
{
    RequireAsciiCaseFolding(database);
    TransactionGuard transaction(database);
    // Read inside the transaction, after the lock: a second workstation upgrading at once
    // waits for the first and then finds nothing left to do (the file engine's write lock
    // is taken by the transaction's start).
    if (!database.isFileDatabase())
        database.exec(QStringLiteral("SELECT pg_advisory_xact_lock(%1)").arg(SchemaUpgradeLockKey));
    const int from = DatabaseSchemaVersion(database);
    if (const QString refusal = SchemaRefusal(from, SchemaUse::Desk); !refusal.isEmpty())
        throw AppError(refusal);
    if (from == CurrentSchemaVersion() && versionRecorded(database))
        return from;
    if (!database.isFileDatabase())
        database.exec(QStringLiteral("SET LOCAL lock_timeout = '60s'"));
    dropViews(database);
    for (const SchemaUpgradeStep& step : SchemaUpgradeSteps()) {
        if (step.version <= from)
            continue;
        if (announce)
            announce(step);
        try {
            (database.isFileDatabase() ? step.sqlite : step.postgres)(database);
        } catch (const DatabaseError& error) {
            throw AppError(QStringLiteral("无法升级数据库：第 %1 步（%2）出错，数据库未作任何改动。\n%3")
                               .arg(step.version)
                               .arg(step.description, error.message()));
        }
    }
    createViews(database);
    recordVersion(database, CurrentSchemaVersion());
    if (!dryRun)
        transaction.commit();
    return from;
}
