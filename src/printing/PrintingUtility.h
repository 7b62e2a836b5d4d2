#pragma once

#include <QList>
#include <QString>

// What the printing utility prints, where its records come from, and its templates.
enum TPrintingUtility { puBookBarCode, puBookLabel, puReaderCard };
enum TPrintingDataSource { pdsCurrentRec, pdsCurrentQuery, pdsSelected, pdsText, pdsCustom };

struct TPrintingTemplate
{
    QString FileName; // base name in Reports/, without extension
    QString Caption;
    TPrintingUtility Utility = puBookBarCode;
    bool IsCustomDataSource = false; // for generated or typed values rather than records
};

// The seven templates, in the order the template list offers them.
const QList<TPrintingTemplate>& PrintingTemplates();
// The rows of `utility` that fit `source`, in table order.
QList<TPrintingTemplate> TemplatesFor(TPrintingUtility utility, TPrintingDataSource source);
const TPrintingTemplate* FindPrintingTemplate(const QString& fileName);

QString UtilityCaption(TPrintingUtility utility);
// Name of the report dataset for records and generated values alike ("Books", "Readers").
QString UtilityDataSetName(TPrintingUtility utility);
// The one field of the generated and typed values.
QString UtilityCustomField(TPrintingUtility utility);
QString UtilityPictureCate(TPrintingUtility utility);
// Field of the list that holds the picture's JoinID.
QString UtilityPictureJoinField(TPrintingUtility utility);
// Key column of the list the utility prints from.
QString UtilityListKey(TPrintingUtility utility);

QStringList DataSourceCaptions();
// "%s (%d)" for the first three sources.
QString DataSourceCaptionWithCount(TPrintingDataSource source, qint64 count);
// The source the window opens with, given how many rows of the list are selected.
TPrintingDataSource DefaultDataSource(TPrintingUtility utility, int selectedRows);

// Prefix, suffix, start and step of a counted value.
struct TNumberedText
{
    QString Prefix;
    QString Suffix;
    QString Start;
    QString Step;
};

// Record `record` (from 0) of a counted value: prefix + suffix when the start is empty,
// otherwise prefix + (start + record × step) padded with zeros to the start's length + suffix.
// A start or step that is not a number counts as 1.
QString NumberedText(const TNumberedText& text, qint64 record);
// Row one, "/", row two, both counted with the same record number.
QString NumberedSpineLabel(const TNumberedText& rowOne, const TNumberedText& rowTwo, qint64 record);
// A count typed as text: 0 when not a number or negative.
qint64 CountFromText(const QString& text);

// The library name as the report variable "CorpName" holds it: every single quote replaced
// by a double quote.
QString CorpNameValue(const QString& corpName);

// Template files beside the program: Reports/<name>.ptf delivered, <name>.ptfc customised.
QString ReportsFolder();
void SetReportsFolder(const QString& folder); // tests and tools
QString DefaultTemplatePath(const QString& fileName);
QString CustomTemplatePath(const QString& fileName);
// The customised file when it exists, else the delivered one.
QString EffectiveTemplatePath(const QString& fileName);

// "模板设计(&D)": the customised file, made from the delivered one only when it does not
// exist yet (earlier edits are never overwritten). False with a reason when it cannot be made.
bool PrepareCustomTemplate(const QString& fileName, QString& error);
// "恢复默认(&E)": deletes the customised file.
bool RestoreDefaultTemplate(const QString& fileName, QString& error);
