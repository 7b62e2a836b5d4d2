#pragma once

#include "foundation/Errors.h"
#include "import/ImportTypes.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

// A file that cannot be read as what it claims to be; the message says why, in Chinese.
class ImportFileError : public AppError
{
public:
    using AppError::AppError;
};

// Bounds on what is read from a file: a damaged or hostile file must not exhaust memory.
inline constexpr qint64 MaxImportFileBytes = qint64(512) << 20;
inline constexpr qint64 MaxXlsxPartBytes = qint64(1024) << 20;
inline constexpr int MaxImportColumns = 16384;

// A workbook of Excel 2007 and later (.xlsx): sheets read as their cells show them.
class TXlsxWorkbook
{
public:
    // Throws ImportFileError for a damaged, encrypted or foreign file.
    explicit TXlsxWorkbook(const QString& fileName);
    const QStringList& SheetNames() const { return m_sheetNames; }
    TImportData ReadSheet(int index) const;

private:
    QByteArray part(const QString& name, bool required) const;
    void readSharedStrings();
    void readStyles();
    QString cellText(const QString& type, int style, const QString& value) const;

    QString m_fileName;
    QStringList m_sheetNames;
    QStringList m_sheetParts;
    QStringList m_sharedStrings;
    QList<bool> m_styleIsDate; // per cell format (xf) index
    bool m_date1904 = false;
};

// A workbook of Excel 97-2003 (.xls).
class TXlsWorkbook
{
public:
    explicit TXlsWorkbook(const QString& fileName);
    ~TXlsWorkbook();
    TXlsWorkbook(const TXlsWorkbook&) = delete;
    TXlsWorkbook& operator=(const TXlsWorkbook&) = delete;
    const QStringList& SheetNames() const { return m_sheetNames; }
    TImportData ReadSheet(int index) const;

private:
    const void* m_handle = nullptr;
    QStringList m_sheetNames;
};

// A text file of values separated by commas or tabs (whichever the first line has more
// of), in UTF-8 or else GBK; double quotes enclose values holding separators or breaks.
TImportData ReadDelimitedText(const QString& fileName);
TImportData ParseDelimitedText(const QByteArray& bytes);
// UTF-8 when the bytes are valid UTF-8 (a BOM is dropped), else GBK.
QString DecodeUtf8OrGbk(const QByteArray& bytes);
QString DecodeGbk(const QByteArray& bytes);

// 0 for "A", 25 for "Z", 26 for "AA"; -1 when `letters` is no column name.
int ColumnIndexOfLetters(QStringView letters);
QString ColumnLetters(int index);
