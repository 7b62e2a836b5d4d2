/*
 * Holds the fixed template table and the per-utility names the printing window looks up, turns a
 * prefix, start, step and suffix into the text of one counted record, and locates template files
 * in a reports folder. TemplatesFor filters the static table by utility and by whether the source
 * is typed or generated. The path helpers prefer a customised .ptfc over the delivered .ptf, and
 * PrepareCustomTemplate and RestoreDefaultTemplate create and delete that .ptfc. The reports
 * folder is one process-wide value that SetReportsFolder can override, and every path helper reads
 * it at call time.
 */
#include "printing/PrintingUtility.h"

#include "foundation/UtilsApp.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

const QList<TPrintingTemplate>& PrintingTemplates()
{
    // Built once on first call and never changed, so the pointers FindPrintingTemplate returns
    // into it stay valid for the program's life.
    static const QList<TPrintingTemplate> templates = {
        {QStringLiteral("BookBarCode"), QStringLiteral("条码"), puBookBarCode, false},
        {QStringLiteral("BookBarCodeCDS"), QStringLiteral("条码"), puBookBarCode, true},
        {QStringLiteral("BookLabel"), QStringLiteral("索书号"), puBookLabel, false},
        {QStringLiteral("BookLabelCard"), QStringLiteral("书标卡片"), puBookLabel, false},
        {QStringLiteral("BookLabelCDS"), QStringLiteral("索书号"), puBookLabel, true},
        {QStringLiteral("ReaderCard"), QStringLiteral("借书证"), puReaderCard, false},
        {QStringLiteral("ReaderBarCodeCDS"), QStringLiteral("条码"), puReaderCard, true},
    };
    return templates;
}

QList<TPrintingTemplate> TemplatesFor(TPrintingUtility utility, TPrintingDataSource source)
{
    // Text and Custom both use the IsCustomDataSource rows, and the three record sources use the
    // others; e.g. puBookLabel with pdsCustom yields only BookLabelCDS, while with pdsSelected it
    // yields BookLabel and BookLabelCard.
    const bool custom = source == pdsText || source == pdsCustom;
    QList<TPrintingTemplate> rows;
    for (const TPrintingTemplate& row : PrintingTemplates()) {
        if (row.Utility == utility && row.IsCustomDataSource == custom)
            rows.append(row);
    }
    return rows;
}

const TPrintingTemplate* FindPrintingTemplate(const QString& fileName)
{
    for (const TPrintingTemplate& row : PrintingTemplates()) {
        // Case-insensitive, so "booklabel" finds BookLabel; the first match in table order wins,
        // and null means no row has that name.
        if (row.FileName.compare(fileName, Qt::CaseInsensitive) == 0)
            return &row;
    }
    return nullptr;
}

QString UtilityCaption(TPrintingUtility utility)
{
    // Indexed by the enum value, so the order must follow puBookBarCode, puBookLabel,
    // puReaderCard, and utility must be one of those three.
    static const QString captions[] = {QStringLiteral("书刊条码打印"), QStringLiteral("书刊书标打印"),
                                       QStringLiteral("读者证卡打印")};
    return captions[utility];
}

QString UtilityDataSetName(TPrintingUtility utility)
{
    return utility == puReaderCard ? QStringLiteral("Readers") : QStringLiteral("Books");
}

QString UtilityCustomField(TPrintingUtility utility)
{
    // Same indexing rule as the captions: one field per enum value, in enum order.
    static const QString fields[] = {QStringLiteral("BookBarCode"), QStringLiteral("BookCode"),
                                     QStringLiteral("ReaderBarCode")};
    return fields[utility];
}

QString UtilityPictureCate(TPrintingUtility utility)
{
    return utility == puReaderCard ? QStringLiteral("Reader") : QStringLiteral("Book");
}

QString UtilityPictureJoinField(TPrintingUtility utility)
{
    return utility == puReaderCard ? QStringLiteral("ReaderID") : QStringLiteral("Copies_tab.BookID");
}

QString UtilityListKey(TPrintingUtility utility)
{
    return utility == puReaderCard ? QStringLiteral("ReaderID") : QStringLiteral("CopyID");
}

QStringList DataSourceCaptions()
{
    return {QStringLiteral("当前记录"), QStringLiteral("当前查询的全部记录"), QStringLiteral("选中的记录"),
            QStringLiteral("文本"), QStringLiteral("自定义")};
}

QString DataSourceCaptionWithCount(TPrintingDataSource source, qint64 count)
{
    // value() gives an empty caption for an index past the five captions instead of failing.
    const QString caption = DataSourceCaptions().value(source);
    // Text and Custom, the last two enum values, have no record count and show the bare caption;
    // e.g. pdsSelected with 3 gives "选中的记录 (3)".
    if (source > pdsSelected)
        return caption;
    return QStringLiteral("%1 (%2)").arg(caption).arg(count);
}

TPrintingDataSource DefaultDataSource(TPrintingUtility utility, int selectedRows)
{
    // Two or more selected rows open on the selection; with zero or one, reader cards open on the
    // current record and book utilities on the whole query.
    if (selectedRows >= 2)
        return pdsSelected;
    return utility == puReaderCard ? pdsCurrentRec : pdsCurrentQuery;
}

namespace {

// Blank or non-numeric text falls back to 1; surrounding spaces are ignored, and "0" stays 0.
qint64 numberOrOne(const QString& text)
{
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    return ok ? value : 1;
}

} // namespace

QString NumberedText(const TNumberedText& text, qint64 record)
{
    // Without a start there is no number, so every record gets the same text.
    if (text.Start.isEmpty())
        return text.Prefix + text.Suffix;
    // Worked: start "0098", step "2", record 3 gives 98 + 3 × 2 = 104, padded to four digits as
    // "0104".
    const qint64 number = numberOrOne(text.Start) + record * numberOrOne(text.Step);
    // The width is the start's character count and only pads, never cuts: start "9", step 1,
    // record 1 gives "10".
    QString digits = QString::number(qAbs(number)).rightJustified(text.Start.size(), QLatin1Char('0'));
    // The sign goes in front after padding, so start "000", step "-5", record 1 gives "-005".
    if (number < 0)
        digits.prepend(QLatin1Char('-'));
    return text.Prefix + digits + text.Suffix;
}

QString NumberedSpineLabel(const TNumberedText& rowOne, const TNumberedText& rowTwo, qint64 record)
{
    // Both rows use the same record index with their own start and step; e.g. row one prefix "A",
    // start "1" and row two start "10", step "10" at record 2 give "A3/30".
    return NumberedText(rowOne, record) + QLatin1Char('/') + NumberedText(rowTwo, record);
}

qint64 CountFromText(const QString& text)
{
    bool ok = false;
    const qint64 count = text.trimmed().toLongLong(&ok);
    // Negative, zero and unparsable input all give 0, so 0 covers every unusable entry.
    return ok && count > 0 ? count : 0;
}

QString CorpNameValue(const QString& corpName)
{
    QString value = corpName;
    // Works on a copy, because replace() changes the string in place and returns it.
    return value.replace(QLatin1Char('\''), QLatin1Char('"'));
}

namespace {

QString& reportsFolderOverride()
{
    // Empty means no override; a value set through SetReportsFolder already ends in '/'.
    static QString folder;
    return folder;
}

} // namespace

QString ReportsFolder()
{
    if (!reportsFolderOverride().isEmpty())
        return reportsFolderOverride();
    // The default is <program folder>/Reports/, with a trailing slash so the path helpers can
    // append file names directly.
    return QDir(ProgramFolder()).filePath(QStringLiteral("Reports")) + QLatin1Char('/');
}

void SetReportsFolder(const QString& folder)
{
    // Appends '/' when missing so the helpers can concatenate; an empty folder clears the override
    // and brings back the default.
    reportsFolderOverride() = folder.isEmpty() || folder.endsWith(QLatin1Char('/')) ? folder
                                                                                    : folder + QLatin1Char('/');
}

QString DefaultTemplatePath(const QString& fileName)
{
    return ReportsFolder() + fileName + QStringLiteral(".ptf");
}

// Same base name with another extension: the customised copy sits beside the delivered file.
QString CustomTemplatePath(const QString& fileName)
{
    return ReportsFolder() + fileName + QStringLiteral(".ptfc");
}

QString EffectiveTemplatePath(const QString& fileName)
{
    const QString custom = CustomTemplatePath(fileName);
    // Checked on every call, so a customised file created or deleted meanwhile is picked up at
    // once.
    return QFileInfo::exists(custom) ? custom : DefaultTemplatePath(fileName);
}

bool PrepareCustomTemplate(const QString& fileName, QString& error)
{
    const QString custom = CustomTemplatePath(fileName);
    // An existing customised file is kept as it is, so earlier edits survive.
    if (QFileInfo::exists(custom))
        return true;
    const QString delivered = DefaultTemplatePath(fileName);
    // Fails when the delivered file is missing or the target cannot be written; QFile::copy does
    // not overwrite, and the check above has already ruled that case out.
    if (!QFile::copy(delivered, custom)) {
        error = QStringLiteral("无法复制打印模板：%1").arg(delivered);
        return false;
    }
    // The delivered file may be read-only; the customised copy is the user's to edit.
    QFile::setPermissions(custom, QFile::permissions(custom) | QFileDevice::WriteOwner | QFileDevice::WriteUser);
    return true;
}

bool RestoreDefaultTemplate(const QString& fileName, QString& error)
{
    const QString custom = CustomTemplatePath(fileName);
    // A customised file that is already absent counts as restored; only a failed removal reports
    // an error.
    if (QFileInfo::exists(custom) && !QFile::remove(custom)) {
        error = QStringLiteral("无法删除自定义模板：%1").arg(custom);
        return false;
    }
    return true;
}
