#pragma once

#include "import/ImportTool.h"
#include "import/ImportTypes.h"

#include <QAbstractTableModel>
#include <QList>
#include <QStringList>

// The tool window's grid: three fixed columns ("序号", "状态", "是否导入") and one column per
// source column, whose header is the mapping ("<不导入>" or the mapped field's label, with the
// source column's name under it for database sources). Each data row keeps its state, its
// check mark and the messages of its last import.
class TImportGridModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    static constexpr int FixedColumns = 3;
    enum FixedColumn { NumberColumn = 0, StateColumn = 1, CheckColumn = 2 };

    explicit TImportGridModel(QObject* parent = nullptr);

    // Replaces everything with `data` (one empty row when it has none). The first row of a
    // spreadsheet arrives unchecked: it normally holds the column titles. Rows the source
    // could not read arrive as "错误", unchecked, with the reason.
    void Load(const TImportData& data, const TImportTarget* target);
    void Clear();

    int DataColumnCount() const { return m_columnCount; }
    int DataRowCount() const { return int(m_rows.size()); }
    // One empty row left (or none): there is nothing to import.
    bool HasData() const;
    bool RowIsEmpty(int row) const;
    QString Cell(int row, int dataColumn) const;
    void SetCell(int row, int dataColumn, const QString& text);
    TImportRecordState State(int row) const { return m_rows[row].State; }
    QString Messages(int row) const { return m_rows[row].Messages; }
    bool Checked(int row) const { return m_rows[row].Checked; }
    void SetChecked(int row, bool checked);
    void SetOutcome(int row, TImportRecordState state, const QString& messages);

    // The field each data column is mapped to (-1 for none).
    int Mapping(int dataColumn) const { return m_mapping.value(dataColumn, -1); }
    void SetMapping(int dataColumn, int field);
    // The fields no other column is mapped to, for the mapping menu of `dataColumn`.
    QList<int> FreeFields(int dataColumn) const;
    // Mapped fields, left to right.
    QList<int> MappedFields() const;
    // The rows to import, from the last to the first, unchecked ones left out. Row numbers
    // are the grid's row indexes.
    QList<TImportRunRow> RowsToImport() const;

    // Adds an empty row at the end when the last row is not empty; true when added.
    bool AppendEmptyRow();
    // Inserts an empty row before `row` when that row is not empty; true when inserted.
    bool InsertEmptyRow(int row);
    void RemoveDataRow(int row);
    // Removes the given rows (imported ones), keeping the rest in order.
    void RemoveDataRows(QList<int> rows);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    struct Row
    {
        QStringList Cells;
        TImportRecordState State = irsNormal;
        bool Checked = true;
        QString Messages;
    };

    const TImportTarget* m_target = nullptr;
    int m_columnCount = 1;
    QStringList m_fieldNames;
    QList<int> m_mapping;
    QList<Row> m_rows;
};
