#pragma once

#include "shell/ExportWriters.h"

#include <QSaveFile>
#include <memory>

// An .xlsx workbook written as it goes: each sheet's XML is deflated (at a fast level)
// straight into its zip entry, strings inline, so memory stays flat however many rows
// come. Past the sheet's row limit a new sheet starts with the header again. Entries carry
// zip64 sizes, so a sheet may pass 4 GiB.
class XlsxStreamWriter : public ExportWriter
{
public:
    static constexpr int MaxRowsPerSheet = 1048576;
    static constexpr int MaxTextLength = 32767;

    // `rowsPerSheet` lower than the limit only to try the change of sheet on few rows.
    explicit XlsxStreamWriter(const QString& path, int rowsPerSheet = MaxRowsPerSheet);
    ~XlsxStreamWriter() override;

    void begin(const QList<ExportColumn>& columns) override;
    void addRow(const QVariantList& values) override;
    void finish() override;

    // The text as it goes into a cell: cut at the cell's limit, characters XML cannot hold
    // as blanks, then XML-escaped, in UTF-8.
    static QByteArray cellText(const QString& text);

private:
    class Zip;

    void startSheet();
    void endSheet();
    void writeCell(qsizetype column, const QVariant& value, ColumnType type);
    void putText(qsizetype column, const QString& text, const char* style);
    void putNumber(qsizetype column, double number, const char* style);
    void putCellStart(qsizetype column, const char* style, const char* type);
    void flushIfFull();

    QString m_path;
    std::unique_ptr<Zip> m_zip;
    QList<ExportColumn> m_columns;
    QList<QByteArray> m_columnNames; // "A", "B", …
    QByteArray m_xml; // sheet XML waiting to be deflated
    QByteArray m_rowNumber;
    int m_row = 0; // rows written to the current sheet, header included
    int m_sheets = 0;
    int m_rowsPerSheet = MaxRowsPerSheet;
    bool m_inSheet = false;
};
