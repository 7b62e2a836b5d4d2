#pragma once

#include "shell/ExportWriters.h"

#include <QFile>
#include <QTemporaryFile>

// Excel 97-2003 workbook: a BIFF8 Workbook stream inside an OLE2 compound file. Cells are
// written as they come (LABEL and NUMBER records) into a temporary file; the workbook
// globals, which must name every sheet's offset, and the compound file around them are
// written by finish(). A sheet holds at most `rowsPerSheet` rows including its header;
// further rows continue on a new sheet with the header repeated.
class Biff8Writer : public ExportWriter
{
public:
    static constexpr int MaxRowsPerSheet = 65536;
    static constexpr int MaxColumns = 256;

    explicit Biff8Writer(QString path, int rowsPerSheet = MaxRowsPerSheet);
    ~Biff8Writer() override;

    void begin(const QList<ExportColumn>& columns) override;
    void addRow(const QVariantList& values) override;
    void finish() override;

private:
    struct Sheet
    {
        qint64 offset = 0; // in the temporary file
        qint64 size = 0;
        qint64 dimensionsAt = 0; // offset of the DIMENSIONS body, patched at the end
        int rows = 0;
    };

    void startSheet();
    void endSheet();
    void writeHeader();
    void writeRecord(quint16 type, const QByteArray& body);
    void writeCell(int column, const QVariant& value, ColumnType type);
    QByteArray globals(qint64 sheetsStart) const;
    void writeCompoundFile(const QByteArray& globalsStream);

    QString m_path;
    int m_rowsPerSheet;
    QList<ExportColumn> m_columns;
    QTemporaryFile m_cells;
    QList<Sheet> m_sheets;
    int m_row = 0; // next row of the current sheet
};
