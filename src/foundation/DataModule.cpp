/*
 * Holds the program's database state: the current database description, whether the card store
 * exists, and the global DM1 that points at the live data module. TDM1 owns the main connection
 * and two lazily opened secondary ones. It binds every data set to a connection through a callback
 * that is resolved at each use, and sets each table's defaults and save checks. ConnDB or
 * UseConnection must succeed before any data set is opened. Every data set is closed before any
 * connection is replaced.
 */
#include "foundation/DataModule.h"

#include "foundation/CardStoreCheck.h"

#include "foundation/Errors.h"
#include "foundation/Messages.h"
#include "foundation/UserInfo.h"
#include "foundation/UtilsDB.h"

#include <QFile>

// Filled by ConnDB from Config.ini and updated by UseConnection from the connection it is given.
TCurrentDBInfo CurrentDB;
// Refreshed on connecting and again before each reader save, because another workstation may
// create or drop the store.
bool CardStoreEnabled = false;
// Set by the program's startup code for as long as its TDM1 lives, and null otherwise.
TDM1* DM1 = nullptr;

TDM1& DataModule()
{
    // Callers get an error, not a null reference, when no module is active.
    if (!DM1)
        throw DatabaseError(QStringLiteral("数据库尚未连接。"));
    return *DM1;
}

Database& SharedConnection()
{
    return DataModule().CodexaConn();
}

namespace {

void setIfPresent(DataSet& dataSet, const QString& field, const QVariant& value)
{
    // A data set without the field is left unchanged, so the shared stamping works for tables
    // lacking RegDate or Operator.
    const DataField f = dataSet.findField(field);
    if (f.isValid())
        DataField(f).setValue(value);
}

void stampNewRecord(DataSet& dataSet)
{
    // The server's date is used, not the workstation's, so records made on different machines
    // agree.
    setIfPresent(dataSet, QStringLiteral("RegDate"), ServerNow().date());
    setIfPresent(dataSet, QStringLiteral("Operator"), CurrentUser.UserCode);
}

} // namespace

bool CardStoreExists(Database& database)
{
    // SQLite is asked through sqlite_master, ignoring case. PostgreSQL is asked through
    // to_regclass, which returns NULL when no table of that name exists.
    const QString sql = database.isFileDatabase()
        ? QStringLiteral(
              "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'CardStore' COLLATE NOCASE")
        : QStringLiteral("SELECT CASE WHEN to_regclass('cardstore') IS NULL THEN 0 ELSE 1 END");
    return database.scalar(sql).toInt() != 0;
}

TDM1::TDM1()
    : UserQuery(QStringLiteral("UserQuery"))
    , PubQuery(QStringLiteral("PubQuery"))
    , FunQuery(QStringLiteral("FunQuery"))
    , ParQuery(QStringLiteral("ParQuery"))
    , ItemsQuery(QStringLiteral("ItemsQuery"))
    , UserLogQuery(QStringLiteral("UserLogQuery"))
    , AccQuery(QStringLiteral("AccQuery"))
    , ReadersQuery(QStringLiteral("ReadersQuery"))
    , BooksQuery(QStringLiteral("BooksQuery"))
    , ReaderCateQuery(QStringLiteral("ReaderCateQuery"))
    , PublishersQuery(QStringLiteral("PublishersQuery"))
    , BookCateQuery(QStringLiteral("BookCateQuery"))
    , LoanListQuery(QStringLiteral("LoanListQuery"))
    , BookLoanStatQuery(QStringLiteral("BookLoanStatQuery"))
    , ReaderLoanStatQuery(QStringLiteral("ReaderLoanStatQuery"))
    , BylawQuery(QStringLiteral("BylawQuery"))
    , CopiesQuery(QStringLiteral("CopiesQuery"))
    , TempQuery(QStringLiteral("TempQuery"))
    , BookFindQuery(QStringLiteral("BookFindQuery"))
    , PicturesQuery(QStringLiteral("PicturesQuery"))
    , BookCopyListQuery(QStringLiteral("BookCopyListQuery"))
    , ReaderSyncQuery(QStringLiteral("ReaderSyncQuery"))
    , BookInfoQuery(QStringLiteral("BookInfoQuery"))
{
    // Connections and SQL are set before the rules, and neither step touches the database yet.
    setUpDataSets();
    setUpRecordRules();
}

TDM1::~TDM1()
{
    // Pending edits are dropped, not saved, when the module goes away.
    closeDataSets();
}

QList<DataSet*> TDM1::dataSets()
{
    // setUpDataSets and closeDataSets cover only the data sets listed here; a data set missing
    // from the list gets no connection and is never closed.
    return {&UserQuery,         &PubQuery,        &FunQuery,      &ParQuery,          &ItemsQuery,
            &UserLogQuery,      &AccQuery,        &ReadersQuery,  &BooksQuery,        &ReaderCateQuery,
            &PublishersQuery,   &BookCateQuery,   &LoanListQuery, &BookLoanStatQuery, &ReaderLoanStatQuery,
            &BylawQuery,        &CopiesQuery,     &TempQuery,     &BookFindQuery,     &PicturesQuery,
            &BookCopyListQuery, &ReaderSyncQuery, &BookInfoQuery};
}

void TDM1::setUpDataSets()
{
    // The callback looks the connection up at each use. Replacing m_codexaConn therefore needs no
    // rebinding, and a data set used before connecting gets CodexaConn's error.
    for (DataSet* dataSet : dataSets())
        dataSet->setConnection([this]() -> Database& { return CodexaConn(); });
    // These two overrides must come after the loop, or the loop would bind them to the main
    // connection again.
    ReaderSyncQuery.setConnection([this]() -> Database& { return ReaderSyncDBConn(); });
    BookInfoQuery.setConnection([this]() -> Database& { return BookDBServerConn(); });

    // Only the data sets an editor writes through name their table and key; the rest are
    // read-only. Those over tables that grow without bound open one keyed record or a
    // condition's rows, never the whole table.
    const auto writes = [](DataSet& dataSet, const char* table, const char* key) {
        dataSet.setUpdateTable(QString::fromLatin1(table), QString::fromLatin1(key));
    };
    writes(UserQuery, "Users_tab", "UserID");
    writes(ParQuery, "Par_tab", "ParID");
    writes(ItemsQuery, "Items_tab", "ItemID");
    writes(ReadersQuery, "Readers_tab", "ReaderID");
    writes(BooksQuery, "Books_tab", "BookID");
    writes(ReaderCateQuery, "ReaderCate_tab", "ReaderCateID");
    writes(PublishersQuery, "Publishers_tab", "PublisherID");
    writes(BookCateQuery, "BookCate_tab", "BookCateID");
    writes(BylawQuery, "Bylaw_tab", "BylawID");
    writes(CopiesQuery, "Copies_tab", "CopyID");
    writes(PicturesQuery, "Pictures_tab", "PictureID");
    writes(BookCopyListQuery, "Copies_tab", "CopyID");
    // On these sets an open must be limited to one key or a condition, not the whole table.
    for (DataSet* big : {&ReadersQuery, &BooksQuery, &CopiesQuery, &LoanListQuery, &BookFindQuery, &BookCopyListQuery,
                         &UserLogQuery, &PicturesQuery})
        big->setKeyedOpenOnly(true);

    UserQuery.setSQL(QStringLiteral("Select * from Users_tab"));
    FunQuery.setSQL(QStringLiteral("SELECT FunName,IsOpen,IsOperate,IsPrint,FunCate\r\n"
                                   "FROM UserFun_tab LEFT JOIN UserAccredit_tab\r\n"
                                   "ON UserFun_tab.FunID=UserAccredit_tab.FunID"));
    ParQuery.setSQL(QStringLiteral("SELECT * FROM Par_tab"));
    ItemsQuery.setSQL(QStringLiteral("SELECT * FROM Items_tab"));
    UserLogQuery.setSQL(QStringLiteral("SELECT * FROM UserLog_tab"));
    UserLogQuery.setReadOnly(true);
    AccQuery.setSQL(QStringLiteral("SELECT UserFun_tab.*,UserAccredit_tab.* \r\n"
                                   "FROM UserFun_tab LEFT JOIN UserAccredit_tab \r\n"
                                   "ON UserFun_tab.FunID=UserAccredit_tab.FunID"));
    // Changes are kept on the client until they are applied, so the editor can save or drop a
    // whole batch.
    AccQuery.setCachedUpdates(true);
    ReadersQuery.setSQL(QStringLiteral("SELECT * FROM Readers_view"));
    BooksQuery.setSQL(QStringLiteral("SELECT * FROM Books_view"));
    ReaderCateQuery.setSQL(QStringLiteral("SELECT * FROM ReaderCate_tab"));
    PublishersQuery.setSQL(QStringLiteral("SELECT * FROM Publishers_tab"));
    BookCateQuery.setSQL(QStringLiteral("SELECT * FROM BookCate_tab"));
    BookLoanStatQuery.setSQL(QStringLiteral("SELECT COUNT(*)AS LoanCount,BookName,BookType\r\n"
                                            "FROM LoanList_view\r\n"
                                            "GROUP BY BookID,BookName,BookType"));
    ReaderLoanStatQuery.setSQL(
        QStringLiteral("SELECT COUNT(*)AS LoanCount,ReaderCode,CardID,ReaderName,Sex,ReaderCateName,DeptName\r\n"
                       "FROM LoanList_view\r\n"
                       "GROUP BY ReaderID,ReaderCode,CardID,ReaderName,Sex,ReaderCateName,DeptName"));
    BylawQuery.setSQL(QStringLiteral("SELECT * FROM Bylaw_tab"));
    CopiesQuery.setSQL(QStringLiteral("SELECT * FROM Copies_tab"));
    CopiesQuery.setCachedUpdates(true);
    BookFindQuery.setSQL(QStringLiteral("SELECT * FROM Books_view"));
    PicturesQuery.setSQL(QStringLiteral("SELECT * FROM Pictures_tab"));
    BookCopyListQuery.setSQL(SqliteDialect().copyListSelect());
    ReaderSyncQuery.setReadOnly(true);
    BookInfoQuery.setSQL(QStringLiteral("SELECT * FROM BookInfo LIMIT 10"));
    BookInfoQuery.setReadOnly(true);
}

void TDM1::setUpRecordRules()
{
    // New users start unlocked.
    UserQuery.onNewRecord = [](DataSet& q) { q.fieldByName(QStringLiteral("IsLock")).setValue(0); };
    UserQuery.beforePost = [](DataSet& q) {
        CheckRequired(q.fieldByName(QStringLiteral("UserCode")));
        CheckUnique(q.fieldByName(QStringLiteral("UserCode")), QStringLiteral("Users_tab"));
        CheckRequired(q.fieldByName(QStringLiteral("UserName")));
    };

    ItemsQuery.beforePost = [](DataSet& q) { CheckRequired(q.fieldByName(QStringLiteral("ItemName"))); };

    ReaderCateQuery.beforePost = [](DataSet& q) {
        CheckRequired(q.fieldByName(QStringLiteral("ReaderCateName")));
        CheckUnique(q.fieldByName(QStringLiteral("ReaderCateName")), QStringLiteral("ReaderCate_tab"));
    };

    ReadersQuery.onNewRecord = [](DataSet& q) {
        q.fieldByName(QStringLiteral("Sex")).setValue(1);
        stampNewRecord(q);
        // With a book room set for the current user, its value goes into HomePhone of a new
        // reader.
        if (HasBookRoom())
            q.fieldByName(QStringLiteral("HomePhone")).setValue(CurrentUser.BookRoom);
    };
    ReadersQuery.beforePost = [](DataSet& q) {
        CheckRequired(q.fieldByName(QStringLiteral("ReaderName")));
        CheckUnique(q.fieldByName(QStringLiteral("ReaderCode")), QStringLiteral("Readers_tab"));
        const DataField cardId = q.fieldByName(QStringLiteral("CardID"));
        // Asked at every save: another workstation may have switched the store since.
        CardStoreEnabled = CardStoreExists(q.connection());
        if (CardStoreEnabled) {
            CheckRequired(cardId);
            // The card code is trimmed before the lookup, so stray spaces do not make a valid card
            // look unknown.
            if (!RecordExists(cardId.asString().trimmed(), QStringLiteral("CardID"), QStringLiteral("CardStore"))) {
                ShowInfo(QStringLiteral("无效的证卡编码。"));
                // The message is already shown; HandleException ignores SilentAbort, so no second
                // box appears and the save stops.
                throw SilentAbort(cardId.name());
            }
        }
        // Card IDs must be unique whether the store is on or off.
        CheckUnique(cardId, QStringLiteral("Readers_tab"));
        CheckRequired(q.fieldByName(QStringLiteral("ReaderCateID")), QStringLiteral("读者类别"));
        CheckRequired(q.fieldByName(QStringLiteral("Sex")));
    };

    PublishersQuery.beforePost = [](DataSet& q) {
        CheckRequired(q.fieldByName(QStringLiteral("PublisherName")));
        CheckUnique(q.fieldByName(QStringLiteral("PublisherName")), QStringLiteral("Publishers_tab"));
    };

    BookCateQuery.beforePost = [](DataSet& q) {
        CheckRequired(q.fieldByName(QStringLiteral("BookCateCode")));
        CheckUnique(q.fieldByName(QStringLiteral("BookCateCode")), QStringLiteral("BookCate_tab"));
        CheckRequired(q.fieldByName(QStringLiteral("BookCateName")));
    };

    BooksQuery.onNewRecord = [](DataSet& q) {
        q.fieldByName(QStringLiteral("LoanCount")).setValue(0);
        stampNewRecord(q);
    };
    BooksQuery.beforePost = [](DataSet& q) {
        CheckRequired(q.fieldByName(QStringLiteral("BookName")));
        CheckRequired(q.fieldByName(QStringLiteral("Author")));
        CheckRequired(q.fieldByName(QStringLiteral("BookType")));
    };

    BylawQuery.onNewRecord = [](DataSet& q) { stampNewRecord(q); };
    BylawQuery.beforePost = [](DataSet& q) {
        CheckRequired(q.fieldByName(QStringLiteral("BylawTitle")));
        CheckUnique(q.fieldByName(QStringLiteral("BylawTitle")), QStringLiteral("Bylaw_tab"));
        CheckRequired(q.fieldByName(QStringLiteral("BylawContent")));
    };

    CopiesQuery.onNewRecord = [this](DataSet& q) {
        // A title still being inserted has no key yet; its copies get it when it is saved.
        QVariant bookId = 0;
        // BookID stays 0 when the title set is closed, empty or still inserting; for a title being
        // inserted there is no key to copy yet.
        if (BooksQuery.isActive() && BooksQuery.state() != DataSetState::Insert && !BooksQuery.isEmpty())
            bookId = BooksQuery.value(QStringLiteral("BookID"));
        q.fieldByName(QStringLiteral("BookID")).setValue(bookId);
        // New copies start as available to lend.
        q.fieldByName(QStringLiteral("BookState")).setValue(QStringLiteral("可借"));
        stampNewRecord(q);
        if (HasBookRoom())
            q.fieldByName(QStringLiteral("BookRoom")).setValue(CurrentUser.BookRoom);
    };
}

// Leaving the connection ends every edit: what was not saved by now is given up on purpose.
void TDM1::closeDataSets()
{
    // Called before any main connection is dropped or replaced, so no data set keeps using a
    // closed connection.
    for (DataSet* dataSet : dataSets())
        dataSet->discardAndClose();
}

void MoveLegacyDatabaseFile(const QString& folder)
{
    const QString current = folder + DefaultDatabaseFileName;
    const QString legacy = folder + LegacyDatabaseFileName;
    // The rename happens only when the current file is missing and the legacy file exists, so an
    // existing database is never overwritten.
    if (!QFile::exists(current) && QFile::exists(legacy))
        QFile::rename(legacy, current); // a failure shows up as the missing file when connecting
}

bool TDM1::ConnDB(TConfigManager& config, SchemaUse use)
{
    // The configuration is read before the legacy file is moved, so the move uses the folder this
    // manager reads from.
    CurrentDB = config.ReadCurrentDBInfo();
    if (CurrentDB.CurrentDBIsFile)
        MoveLegacyDatabaseFile(config.folder());

    bool connected = false;
    // Data sets are closed before the old connection is released, so none is left over a
    // connection that is gone.
    closeDataSets();
    m_codexaConn.reset();
    try {
        m_codexaConn = Database::open(CurrentDB.ConnectionString);
        RequireAsciiCaseFolding(*m_codexaConn);
        m_schemaVersion = DatabaseSchemaVersion(*m_codexaConn);
        // The connection is kept only when the schema version suits this use; otherwise the
        // refusal text becomes the error.
        if (const QString refusal = SchemaRefusal(m_schemaVersion, use); !refusal.isEmpty())
            throw AppError(refusal);
        CardStoreEnabled = m_codexaConn->hasTable(QStringLiteral("CardStore"));
        // The loan-list SQL depends on the dialect, so it is set here, once the database kind is
        // known.
        LoanListQuery.setSQL(m_codexaConn->dialect().loanListSelect());
        connected = true;
    } catch (const AppError& error) {
        m_codexaConn.reset();
        ShowError(ConnectionFailedMessage.arg(error.message()));
    }

    QString catalogue = CurrentDB.ConnectionString;
    const qsizetype at = catalogue.indexOf(DefaultServerDatabaseName);
    // The first occurrence of the default server database name is replaced with "tempdbs"; a
    // string without it is used unchanged. This runs even when the main connection failed.
    if (at >= 0)
        catalogue.replace(at, DefaultServerDatabaseName.size(), QStringLiteral("tempdbs"));
    m_bookDBServerConnString = catalogue;
    // The old catalogue connection is dropped; BookDBServerConn opens the new one on first use.
    m_bookDBServerConn.reset();
    return connected;
}

// Takes a connection that is already open in place of the one from Config.ini, and brings
// CurrentDB, the card-store flag and the loan-list SQL in line with it.
void TDM1::UseConnection(std::unique_ptr<Database> connection)
{
    closeDataSets();
    m_codexaConn = std::move(connection);
    m_schemaVersion = DatabaseSchemaVersion(*m_codexaConn);
    CurrentDB.CurrentDBIsFile = m_codexaConn->isFileDatabase();
    CurrentDB.CurrentDBType = CurrentDB.CurrentDBIsFile ? QStringLiteral("文件数据库") : QStringLiteral("PostgreSQL");
    CurrentDB.ConnectionString = m_codexaConn->connectionString();
    CardStoreEnabled = m_codexaConn->hasTable(QStringLiteral("CardStore"));
    LoanListQuery.setSQL(m_codexaConn->dialect().loanListSelect());
}

Database& TDM1::CodexaConn()
{
    if (!m_codexaConn)
        throw DatabaseError(QStringLiteral("数据库尚未连接。"));
    return *m_codexaConn;
}

void TDM1::CloseConnection()
{
    closeDataSets();
    m_codexaConn.reset();
}

Database& TDM1::BookDBServerConn()
{
    // If opening throws, the pointer stays null and the next call tries again.
    if (!m_bookDBServerConn)
        m_bookDBServerConn = Database::open(m_bookDBServerConnString);
    return *m_bookDBServerConn;
}

void TDM1::ConnectReaderSyncDB(const QString& connectionString)
{
    // The query is closed before its connection is released, and the old connection is dropped
    // before the new one opens. If the open fails, no connection is left, and ReaderSyncDBConn
    // reports that.
    ReaderSyncQuery.discardAndClose();
    m_readerSyncDBConn.reset();
    m_readerSyncDBConn = Database::open(connectionString);
}

Database& TDM1::ReaderSyncDBConn()
{
    if (!m_readerSyncDBConn)
        throw DatabaseError(QStringLiteral("读者同步数据库尚未连接。"));
    return *m_readerSyncDBConn;
}

void TDM1::CloseSecondaryConnections()
{
    // The queries are closed first, then the connections they used.
    ReaderSyncQuery.discardAndClose();
    BookInfoQuery.discardAndClose();
    m_readerSyncDBConn.reset();
    m_bookDBServerConn.reset();
}
