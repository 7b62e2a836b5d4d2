#pragma once

#include "shell/GridExport.h"

#include <QDateTime>
#include <QVariantList>
#include <memory>

// A streaming export: begin() with the columns, one addRow() per row (values in column
// order, as NormaliseValue presents them; NULL as an invalid or null QVariant), finish()
// to complete the file. Memory does not grow with the number of rows. Errors throw AppError
// naming the file; a writer that was not finished leaves no complete file behind.
class ExportWriter
{
public:
    virtual ~ExportWriter() = default;
    virtual void begin(const QList<ExportColumn>& columns) = 0;
    virtual void addRow(const QVariantList& values) = 0;
    // Writers of plain text also take a row as each cell's DisplayText in UTF-8, which a
    // reader can often copy from the engine's bytes.
    virtual bool takesDisplayText() const { return false; }
    virtual void addDisplayRow(const QList<QByteArrayView>& cells) { Q_UNUSED(cells) }
    virtual void finish() = 0;
};

std::unique_ptr<ExportWriter> CreateExportWriter(ExportFormat format, const QString& path);
// The .xlsx writer of the libxlsxwriter library that the streaming one replaced, kept as the
// reference its output is compared with.
std::unique_ptr<ExportWriter> CreateLibxlsxwriterExport(const QString& path);

// How a spreadsheet cell keeps a value: nothing for NULL; numbers (money apart, for its
// format) and date-times as such; anything else as the text the grid shows.
struct SheetCell
{
    enum Kind { Empty, Number, Money, Date, DateTime, Text };
    Kind kind = Empty;
    double number = 0;
    QDateTime when;
    QString text; // for Text
};
SheetCell SheetCellOf(const QVariant& value, ColumnType type);

// The message of a file that cannot be written.
QString ExportWriteError(const QString& path);
// Throws AppError(ExportWriteError) unless `path` can be created or replaced, so that a
// writer that only writes its file at the end refuses an unwritable place at once.
void RequireWritableFile(const QString& path);
