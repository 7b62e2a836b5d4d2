/*
 * Maps the import enums to the captions, colours and file patterns the grid and file dialogs show,
 * and guesses a file's format from its extension. TImportData rows are collected here so that the
 * column count always matches the widest row.
 */
#include "import/ImportTypes.h"

#include <QFileInfo>

// Each of the four states has its own caption. A value outside the enum falls through the switch
// and gets an empty string.
QString ImportRecordStateText(TImportRecordState state)
{
    switch (state) {
    case irsNormal:
        return QStringLiteral("正常");
    case irsSuccess:
        return QStringLiteral("成功");
    case irsDuplicate:
        return QStringLiteral("重复");
    case irsError:
        return QStringLiteral("错误");
    }
    return {};
}

// irsNormal and any unknown value get a default-constructed QColor, which Qt treats as invalid.
// The caller can take that as "keep the normal colour".
QColor ImportRecordStateColor(TImportRecordState state)
{
    switch (state) {
    case irsSuccess:
        return QColor(Qt::darkGreen);
    case irsDuplicate:
        return QColor(Qt::blue);
    case irsError:
        return QColor(Qt::red);
    case irsNormal:
        break;
    }
    return {};
}

// iffNone, or any value not listed, yields an empty name and pattern.
TImportFileFormatInfo ImportFileFormatInfo(TImportFileFormat format)
{
    switch (format) {
    case iffExcel2003:
        return {QStringLiteral("Microsoft Excel 97-2003"), QStringLiteral("*.xls")};
    case iffExcel2007:
        return {QStringLiteral("Microsoft Excel 2007 及以上"), QStringLiteral("*.xlsx")};
    case iffAccess2003:
        return {QStringLiteral("Microsoft Access 2000-2003"), QStringLiteral("*.mdb")};
    case iffAccess2007:
        return {QStringLiteral("Microsoft Access 2007 及以上"), QStringLiteral("*.accdb")};
    case iffCNMARC:
        return {QStringLiteral("CNMARC"), QStringLiteral("*.iso")};
    case iffText:
        return {QStringLiteral("文本文件"), QStringLiteral("*.csv *.txt")};
    case iffNone:
        break;
    }
    return {};
}

TImportFileFormat ImportFileFormatOf(const QString& fileName)
{
    // QFileInfo::suffix takes only the text after the last dot, and the comparison ignores case.
    // So "list.BAK.XLSX" gives "xlsx" and maps to iffExcel2007.
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix == QLatin1String("xls"))
        return iffExcel2003;
    if (suffix == QLatin1String("xlsx"))
        return iffExcel2007;
    if (suffix == QLatin1String("mdb"))
        return iffAccess2003;
    if (suffix == QLatin1String("accdb"))
        return iffAccess2007;
    // Three extensions lead to CNMARC, although the pattern shown for it in ImportFileFormatInfo
    // lists only *.iso.
    if (suffix == QLatin1String("iso") || suffix == QLatin1String("mrc") || suffix == QLatin1String("marc"))
        return iffCNMARC;
    if (suffix == QLatin1String("csv") || suffix == QLatin1String("txt"))
        return iffText;
    return iffNone;
}

void TImportData::appendRow(QStringList cells, const QString& error)
{
    // The column count only grows. Rows shorter than the widest one are not padded, so readers of
    // Rows must allow for short lists.
    ColumnCount = qMax(ColumnCount, int(cells.size()));
    Rows.append(std::move(cells));
    // An error is appended for every row, even an empty one, so RowErrors[i] always belongs to
    // Rows[i].
    RowErrors.append(error);
}
