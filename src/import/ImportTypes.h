#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

// The state of a grid row, and the result of importing one record.
enum TImportRecordState : int { irsNormal = 0, irsSuccess = 1, irsDuplicate = 2, irsError = 3 };

QString ImportRecordStateText(TImportRecordState state);
QColor ImportRecordStateColor(TImportRecordState state);

// The file kinds a source reads; iffText (.csv/.txt) is read through the Excel source.
enum TImportFileFormat : int {
    iffNone = 0,
    iffExcel2003,
    iffExcel2007,
    iffAccess2003,
    iffAccess2007,
    iffCNMARC,
    iffText,
};

struct TImportFileFormatInfo
{
    QString Name;
    QString Pattern; // one or more patterns separated by spaces
};
TImportFileFormatInfo ImportFileFormatInfo(TImportFileFormat format);
// The format a file name's extension suggests; iffNone when none fits.
TImportFileFormat ImportFileFormatOf(const QString& fileName);

// What a source hands to the grid: rows of cell texts, column by column.
struct TImportData
{
    // The source's column names (database sources other than Excel); empty otherwise.
    QStringList FieldNames;
    int ColumnCount = 0;
    QList<QStringList> Rows;
    // Per row: a reason why the row could not be read (it arrives as "错误"); empty for none.
    QStringList RowErrors;
    // Per column: the target field the column is mapped to from the start; empty for none.
    QStringList PresetMapping;
    // The first row normally holds column titles (spreadsheets and text files).
    bool FirstRowIsTitles = false;

    void appendRow(QStringList cells, const QString& error = {});
};
