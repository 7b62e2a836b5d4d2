/*
 * Builds the kiosk's SQL and column lists and drives its two background lists. Search turns a
 * field and typed text into a condition on the titles view and resets both lists, with the first
 * title wanted at once. followWantedTitle runs on the titles list's opened and pageLoaded signals
 * and turns a wanted row into a copies query once that row is read. SelectTitle is the one place
 * that starts a copies query. m_currentTitle and m_wantedTitle together record whether the copies
 * are listed, pending or empty.
 */
#include "finder/FinderService.h"

#include "foundation/DataModule.h"
#include "foundation/Database.h"
#include "foundation/Dialect.h"
#include "foundation/Errors.h"
#include "foundation/PagedQueryModel.h"
#include "foundation/SQLBuilder.h"
#include "foundation/SubstringIndex.h"

namespace {

const QString TitlesSelect = QStringLiteral("SELECT * FROM Books_view");

// Call numbers and barcodes belong to the copies, not to the title.
bool isCopyField(const QString& fieldName)
{
    // Only these two names are searched through the copies table; every other field is searched on
    // the titles table.
    return fieldName == QLatin1String("BookCode") || fieldName == QLatin1String("BookBarCode");
}

// The typed text anywhere in the field; '%' and '_' stay wildcards as the reader types them.
QString likePattern(const QString& text)
{
    // For "abc" this gives "%abc%". No character of the text is escaped here.
    return QStringLiteral("%") + text + QStringLiteral("%");
}

} // namespace

const QList<FinderSearchField>& FinderSearchFields()
{
    return TitleSearchFields();
}

const QList<FinderColumn>& FinderTitleColumns()
{
    // Built once on the first call and shared by reference. The order here is the grid's column
    // order.
    static const QList<FinderColumn> columns = {
        {QStringLiteral("ISBNISSN"), QStringLiteral("ISBN\\ISSN"), 16},
        {QStringLiteral("BookName"), QStringLiteral("书刊名称"), 30},
        {QStringLiteral("BookInputCode"), QStringLiteral("输入码"), 12},
        {QStringLiteral("Author"), QStringLiteral("著者"), 20},
        {QStringLiteral("BookType"), QStringLiteral("馆藏类型"), 9},
        {QStringLiteral("CateCode"), QStringLiteral("分类号"), 16},
        {QStringLiteral("CateName"), QStringLiteral("分类名称"), 20},
        {QStringLiteral("Publisher"), QStringLiteral("出版单位"), 20},
        {QStringLiteral("PublishPlace"), QStringLiteral("出版地"), 7},
        {QStringLiteral("PublishDate"), QStringLiteral("出版日期"), 10},
        {QStringLiteral("BookPrice"), QStringLiteral("书刊定价"), 10},
        {QStringLiteral("TotalCount"), QStringLiteral("总册数"), 10},
        {QStringLiteral("LoanCount"), QStringLiteral("借出册数"), 10},
        {QStringLiteral("RemainCount"), QStringLiteral("剩余册数"), 10},
        {QStringLiteral("Keywords"), QStringLiteral("主题词"), 20},
        {QStringLiteral("SeriesName"), QStringLiteral("丛编名"), 20},
        {QStringLiteral("EditionTime"), QStringLiteral("书刊版次"), 9},
        {QStringLiteral("BookLanguage"), QStringLiteral("书刊语言"), 9},
        {QStringLiteral("BookFaceInfo"), QStringLiteral("载体形态"), 9},
        {QStringLiteral("BookAddons"), QStringLiteral("附件"), 8},
        {QStringLiteral("CN"), QStringLiteral("CN 刊号"), 15},
        {QStringLiteral("PublishPeriods"), QStringLiteral("出版周期"), 9},
        {QStringLiteral("UpDept"), QStringLiteral("主办单位"), 10},
        {QStringLiteral("Memo"), QStringLiteral("备注"), 10},
        {QStringLiteral("RegDate"), QStringLiteral("登记日期"), 10},
        {QStringLiteral("Operator"), QStringLiteral("操作员"), 10},
    };
    return columns;
}

const QList<FinderColumn>& FinderCopyColumns()
{
    static const QList<FinderColumn> columns = {
        {QStringLiteral("BookBarCode"), QStringLiteral("书刊条码 (自编号)"), 17},
        {QStringLiteral("BookState"), QStringLiteral("状态"), 5},
        {QStringLiteral("BookCode"), QStringLiteral("索书号"), 15},
        {QStringLiteral("BookRoom"), QStringLiteral("所在书室"), 10},
        {QStringLiteral("BookPos"), QStringLiteral("书刊架位"), 12},
        {QStringLiteral("VolumeInfo"), QStringLiteral("卷册期信息"), 12},
        {QStringLiteral("Price"), QStringLiteral("卷册期价格"), 12},
        {QStringLiteral("RegDate"), QStringLiteral("登记日期"), 10},
        {QStringLiteral("Operator"), QStringLiteral("操作员"), 8},
    };
    return columns;
}

QString BuildFinderCondition(const QString& fieldName, const QString& text, const Dialect& dialect)
{
    // Either one empty yields no condition at all, rather than a pattern that matches everything.
    if (text.isEmpty() || fieldName.isEmpty())
        return {};
    // One ESCAPE clause on both engines: a typed backslash means itself everywhere. The
    // substring indexes narrow the rows where the typed text allows; the LIKE decides.
    const QString table = isCopyField(fieldName) ? QStringLiteral("Copies_tab") : QStringLiteral("Books_tab");
    const QString condition = IndexedPatternCondition(dialect, table, fieldName, likePattern(text));
    // A copy field finds titles through their copies: a title matches when any one of its copies
    // matches.
    if (isCopyField(fieldName))
        return QStringLiteral("BookID IN(SELECT BookID FROM Copies_tab WHERE ") + condition + QStringLiteral(")");
    return condition;
}

QString FinderTitlesSql(const QString& condition)
{
    return TSQLBuilder::SQL(TitlesSelect, condition);
}

QString FinderCopiesSql(qint64 bookId)
{
    // The id is a number taken from the titles list and printed as digits, so no typed text
    // reaches this statement.
    return QStringLiteral("SELECT * FROM Copies_tab WHERE BookID = ") + QString::number(bookId);
}

QString FinderStatusText(qint64 titleCount)
{
    return QStringLiteral("找到书刊信息：%1 条").arg(titleCount);
}

TFinderService::TFinderService(Database* database, QObject* parent)
    : QObject(parent)
    , m_database(database)
    , m_books(new PagedQueryModel(this))
    , m_copies(new PagedQueryModel(this))
{
    // Both lists share one connection. The pointer is passed as given, even when null, while
    // database() itself falls back to the shared connection.
    m_books->setConnection(database);
    m_copies->setConnection(database);
    connect(m_books, &PagedQueryModel::countReady, this, &TFinderService::titleCountKnown);
    // A title chosen before its row was read gets its copies once the row arrives.
    connect(m_books, &PagedQueryModel::opened, this, &TFinderService::followWantedTitle);
    connect(m_books, &PagedQueryModel::pageLoaded, this, &TFinderService::followWantedTitle);
}

TFinderService::~TFinderService() = default;

Database& TFinderService::database() const
{
    if (m_database)
        return *m_database;
    return SharedConnection();
}

void TFinderService::Search(const QString& fieldName, const QString& text)
{
    const QString condition = BuildFinderCondition(fieldName, text, database().dialect());
    m_statement = FinderTitlesSql(condition);
    m_currentTitle = -1;
    m_wantedTitle = 0; // the copies follow the first title
    // Emptied at once, so the copies of the previous search never stand beside the new titles.
    m_copies->clear();
    m_books->setQuery(m_statement, QStringLiteral("BookID"));
}

void TFinderService::SelectTitle(qint64 row)
{
    // Selecting the listed row again does nothing. A row still being read has m_currentTitle at
    // -1, so it falls through and asks again.
    if (row == m_currentTitle && row >= 0)
        return;
    // Cleared first, so a call from followWantedTitle cannot repeat itself. Only the unread-row
    // branch below sets it again.
    m_wantedTitle = -1;
    m_currentTitle = -1;
    if (row < 0 || row >= m_books->rowCount()) {
        m_copies->clear();
        return;
    }
    if (!m_books->isRowLoaded(row)) {
        m_wantedTitle = row;
        m_copies->clear();
        // The value is discarded; followWantedTitle finishes the job when the page arrives.
        m_books->value(row, 0); // asks for its page
        return;
    }
    const QVariant bookId = m_books->value(row, m_books->fieldIndex(QStringLiteral("BookID")));
    if (bookId.isNull()) {
        m_copies->clear();
        return;
    }
    m_copies->setQuery(FinderCopiesSql(bookId.toLongLong()), QStringLiteral("CopyID"));
    // Set only after the copies query is issued, so -1 also covers a title whose BookID is null.
    m_currentTitle = row;
}

void TFinderService::followWantedTitle()
{
    if (m_wantedTitle < 0)
        return;
    // Once the count is known, a wanted row past the end clears the copies; for example, row 0 of
    // a search that found nothing. Before the count is known, the row may still arrive.
    if (m_wantedTitle >= m_books->rowCount() && m_books->countKnown()) {
        SelectTitle(-1);
        return;
    }
    // An open but empty list hands the row to SelectTitle, whose range check then empties the
    // copies.
    if (m_books->isRowLoaded(m_wantedTitle) || (m_books->isOpen() && m_books->rowCount() == 0))
        SelectTitle(m_wantedTitle);
}

qint64 TFinderService::TitleCount() const
{
    return m_books->countKnown() ? m_books->exactCount() : -1;
}
