/*
 * The fixed list of title-search columns, each paired with its caption, in the order the search
 * boxes offer them.
 */
#include "foundation/SearchFields.h"

const QList<SearchField>& TitleSearchFields()
{
    // Built once, on the first call, and handed out by reference, so every caller shares this one
    // list; `name` is the column searched and `caption` the text shown.
    static const QList<SearchField> fields = {
        {QStringLiteral("BookName"), QStringLiteral("书刊名称")},
        {QStringLiteral("BookInputCode"), QStringLiteral("输入码")},
        {QStringLiteral("Keywords"), QStringLiteral("主题词")},
        {QStringLiteral("BookCode"), QStringLiteral("索书号")},
        {QStringLiteral("SeriesName"), QStringLiteral("丛编名")},
        {QStringLiteral("BookBarCode"), QStringLiteral("书刊条码")},
        {QStringLiteral("ISBNISSN"), QStringLiteral("ISBN\\ISSN")},
        {QStringLiteral("Author"), QStringLiteral("著者")},
        {QStringLiteral("CateCode"), QStringLiteral("书刊类别")},
        {QStringLiteral("BookType"), QStringLiteral("馆藏类型")},
        {QStringLiteral("Publisher"), QStringLiteral("出版单位")},
    };
    return fields;
}
