/*
 * Copies a record found online into a book's DataSet, resolves its class name, and chooses which
 * search source serves a lookup. ApplyLookupResult runs FillBookFromResource first, then reads the
 * stored CateCode back to build the BookCate_tab query through CateNameLookupSql and QueryScalar.
 * TBookOnlineLookup holds two replaceable std::function sources, and Search routes each call by
 * UsesGate. The automatic-lookup setting is read and written under a single config key.
 */
#include "netcat/BookLookup.h"

#include "netcat/CatalogBrowser.h"
#include "netcat/OrrinGate.h"

#include "foundation/Configs.h"
#include "foundation/DataSet.h"
#include "foundation/Database.h"
#include "foundation/Schema.h"
#include "foundation/UtilsDB.h"

namespace {

// Looks up the column width in the Books_tab schema on every call. When the table or column is
// unknown, or the width is zero or less, the text is stored whole. For example, with a width of
// 10, a 14-character title keeps its first 10 characters.
void SetText(DataSet& book, const QString& column, const QString& text)
{
    DataField field = book.fieldByName(column);
    const TableDef* table = Schema::instance().table(QStringLiteral("Books_tab"));
    const ColumnDef* def = table ? table->column(column) : nullptr;
    field.setValue(def && def->width > 0 ? text.left(def->width) : text);
}

} // namespace

void FillBookFromResource(DataSet& book, const TResource& resource)
{
    SetText(book, QStringLiteral("BookName"), resource.Title);
    SetText(book, QStringLiteral("Author"), resource.Responsibility);
    SetText(book, QStringLiteral("Publisher"), resource.Publisher);
    SetText(book, QStringLiteral("PublishDate"), resource.PublicationDate);
    SetText(book, QStringLiteral("PublishPlace"), resource.PublicationPlace);
    // A non-empty ISBN already in the record is left as it is, whatever the resource holds.
    if (book.fieldByName(QStringLiteral("ISBNISSN")).asString().isEmpty())
        SetText(book, QStringLiteral("ISBNISSN"), resource.StandardNumber);
    SetText(book, QStringLiteral("BookType"), resource.ResourceType);
    DataField price = book.fieldByName(QStringLiteral("BookPrice"));
    // A price not above a default-constructed TAmount clears the field rather than storing that
    // value.
    if (resource.Price > TAmount())
        price.setValue(resource.Price.toDouble());
    else
        price.clear();
    SetText(book, QStringLiteral("EditionTime"), resource.Edition);
    SetText(book, QStringLiteral("SeriesName"), resource.Series);
    SetText(book, QStringLiteral("BookFaceInfo"), resource.Physical);
    SetText(book, QStringLiteral("BookAddons"), resource.Accompanying);
    SetText(book, QStringLiteral("BookLanguage"), resource.Language);
    SetText(book, QStringLiteral("CateCode"), resource.ClassNumber);
    SetText(book, QStringLiteral("ContentIntro"), resource.Summary);
    SetText(book, QStringLiteral("Keywords"), resource.Subjects);
}

QString CateNameLookupSql(const QString& classNumber)
{
    // "TP311.13" cuts at index 5, giving prefix "TP311" and first character "T". "I247-5" has no
    // ".", so it cuts at the "-" and gives "I247". Descending order puts "TP311.13" before "TP311"
    // before "T", since a longer code sharing a prefix sorts after it.
    qsizetype cut = classNumber.lastIndexOf(u'.');
    if (cut < 0)
        cut = classNumber.lastIndexOf(u'-');
    const QString prefix = cut < 0 ? QString() : classNumber.left(cut);
    return QStringLiteral("SELECT BookCateName FROM BookCate_tab WHERE (BookCateCode = %1) or (BookCateCode = %2) or "
                          "(BookCateCode = %3) ORDER BY BookCateCode DESC")
        .arg(Dialect::quote(classNumber), Dialect::quote(prefix), Dialect::quote(classNumber.left(1)));
}

QString LookupCateName(Database& database, const QString& classNumber)
{
    return QueryScalar(database, CateNameLookupSql(classNumber));
}

void ApplyLookupResult(DataSet& book, Database& database, const TResource& resource)
{
    FillBookFromResource(book, resource);
    // The class number is read back from the record, not from resource.ClassNumber, so the query
    // uses the width-cut value actually stored.
    const QString classNumber = book.fieldByName(QStringLiteral("CateCode")).asString();
    if (!classNumber.isEmpty())
        SetText(book, QStringLiteral("CateName"), LookupCateName(database, classNumber));
}

// The default gate source builds a new OrrinGate for each search. The browser source calls a
// static function.
TBookOnlineLookup::TBookOnlineLookup()
    : GateSearch([](TSearchField field, const QString& value, TResource& resource) {
        return OrrinGate().Search(field, value, resource);
    })
    , BrowserSearch([](TSearchField field, const QString& value, TResource& resource) {
        return TCatalogBrowser::Search(field, value, resource);
    })
{ }

bool TBookOnlineLookup::Search(TSearchField field, const QString& value, TResource& resource)
{
    return UsesGate(field) ? GateSearch(field, value, resource) : BrowserSearch(field, value, resource);
}

bool ReadAutoLookup(TConfigManager& config)
{
    return config.ReadBoolean(QStringLiteral("UI"), QStringLiteral("IsBookDataServer"), true);
}

void WriteAutoLookup(TConfigManager& config, bool on)
{
    config.WriteBoolean(QStringLiteral("UI"), QStringLiteral("IsBookDataServer"), on);
}
