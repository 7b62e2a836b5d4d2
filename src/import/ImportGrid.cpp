/*
 * Implements the import grid model. Load copies a TImportData into rows and a column-to-field
 * mapping. The view reads them through data and headerData, and edits go through SetCell,
 * SetChecked and SetMapping. RowsToImport turns the checked rows into records for the import run,
 * whose results come back through SetOutcome. Clear, Load and both removal paths keep at least one
 * row, so an empty grid is one blank row, which HasData reports as no data. m_mapping holds one
 * entry per data column, either -1 or an index into the target's AllFields, and Load and
 * SetMapping never let two columns hold the same field.
 */
#include "import/ImportGrid.h"

#include <QFont>

namespace {

// Header text of a data column that is mapped to no field, or of any data column while there is no
// target.
const QString NotImported = QStringLiteral("<不导入>");

} // namespace

TImportGridModel::TImportGridModel(QObject* parent)
    : QAbstractTableModel(parent)
{
    Clear();
}

void TImportGridModel::Clear()
{
    beginResetModel();
    // Keeps a single data column with one -1 mapping entry, so the column count and the mapping
    // size match before any source is loaded.
    m_columnCount = 1;
    m_fieldNames.clear();
    m_mapping = {-1};
    m_rows = {Row()};
    endResetModel();
}

void TImportGridModel::Load(const TImportData& data, const TImportTarget* target)
{
    beginResetModel();
    m_target = target;
    // A source with zero columns still gets one data column, so the view has a column to show and
    // the mapping has an entry.
    m_columnCount = qMax(1, data.ColumnCount);
    m_fieldNames = data.FieldNames;
    m_mapping = QList<int>(m_columnCount, -1);
    // Preset field names become field indexes. A name that is empty, unknown to the target, or
    // already taken by an earlier column leaves its column at -1. For example, presets ["A", "A"]
    // map column 0 and leave column 1 unmapped. Without a target, nothing is mapped.
    for (int column = 0; target && column < data.PresetMapping.size() && column < m_columnCount; ++column) {
        const int field = target->FieldIndex(data.PresetMapping[column]);
        if (!data.PresetMapping[column].isEmpty() && field >= 0 && !m_mapping.contains(field))
            m_mapping[column] = field;
    }
    m_rows.clear();
    m_rows.reserve(data.Rows.size());
    for (qsizetype i = 0; i < data.Rows.size(); ++i) {
        Row row;
        row.Cells = data.Rows[i];
        // A missing error entry reads as an empty string. A row with a reason arrives as an error,
        // unchecked, with the reason as its messages.
        const QString error = data.RowErrors.value(i);
        if (!error.isEmpty()) {
            row.State = irsError;
            row.Checked = false;
            row.Messages = error;
        }
        m_rows.append(std::move(row));
    }
    // Keeps the one-row rule when the source has no rows.
    if (m_rows.isEmpty())
        m_rows.append(Row());
    // The title row is unchecked only when it has content. RowIsEmpty already sees the loaded rows
    // here.
    if (data.FirstRowIsTitles && !data.Rows.isEmpty() && !RowIsEmpty(0))
        m_rows[0].Checked = false;
    endResetModel();
}

bool TImportGridModel::HasData() const
{
    // No rows, or a single blank row, counts as nothing to import.
    return !(m_rows.isEmpty() || (m_rows.size() == 1 && RowIsEmpty(0)));
}

bool TImportGridModel::RowIsEmpty(int row) const
{
    if (m_rows[row].State == irsError && !m_rows[row].Messages.isEmpty())
        return false; // a record the source could not read stays a row of its own
    // Cells holding only whitespace count as empty.
    for (const QString& cell : m_rows[row].Cells) {
        if (!cell.trimmed().isEmpty())
            return false;
    }
    return true;
}

QString TImportGridModel::Cell(int row, int dataColumn) const
{
    return m_rows[row].Cells.value(dataColumn);
}

void TImportGridModel::SetCell(int row, int dataColumn, const QString& text)
{
    QStringList& cells = m_rows[row].Cells;
    // Short rows are padded first. A row with 2 cells written at data column 4 gains three empty
    // cells, then the fifth is set.
    while (cells.size() <= dataColumn)
        cells.append(QString());
    cells[dataColumn] = text;
    // Data column n is model column FixedColumns + n.
    const QModelIndex at = index(row, FixedColumns + dataColumn);
    emit dataChanged(at, at);
}

void TImportGridModel::SetChecked(int row, bool checked)
{
    m_rows[row].Checked = checked;
    const QModelIndex at = index(row, CheckColumn);
    emit dataChanged(at, at);
}

void TImportGridModel::SetOutcome(int row, TImportRecordState state, const QString& messages)
{
    m_rows[row].State = state;
    // Success clears the messages, so the state column's tooltip disappears.
    m_rows[row].Messages = state == irsSuccess ? QString() : messages;
    const QModelIndex at = index(row, StateColumn);
    emit dataChanged(at, at);
}

void TImportGridModel::SetMapping(int dataColumn, int field)
{
    // Taking a field frees it from whichever column held it, keeping each field on one column.
    // Setting -1 only clears this column.
    if (field >= 0) {
        for (int& other : m_mapping) {
            if (other == field)
                other = -1;
        }
    }
    m_mapping[dataColumn] = field;
    // The whole header range is signalled, because the column that lost the field changes its
    // header too.
    emit headerDataChanged(Qt::Horizontal, FixedColumns, FixedColumns + m_columnCount - 1);
}

QList<int> TImportGridModel::FreeFields(int dataColumn) const
{
    QList<int> fields;
    for (int field = 0; m_target && field < m_target->AllFields.size(); ++field) {
        const qsizetype at = m_mapping.indexOf(field);
        // A field already mapped to this same column stays in the list, so its menu still offers
        // the current choice.
        if (at < 0 || at == dataColumn)
            fields.append(field);
    }
    return fields;
}

QList<int> TImportGridModel::MappedFields() const
{
    QList<int> fields;
    for (int field : m_mapping) {
        if (field >= 0)
            fields.append(field);
    }
    return fields;
}

QList<TImportRunRow> TImportGridModel::RowsToImport() const
{
    QList<TImportRunRow> rows;
    // Walks from the last row to the first. Only mapped columns contribute a value, trimmed, and a
    // missing cell gives an empty string.
    for (int row = int(m_rows.size()) - 1; row >= 0; --row) {
        if (!m_rows[row].Checked)
            continue;
        TImportRunRow runRow;
        runRow.Row = row;
        for (int column = 0; column < m_columnCount; ++column) {
            if (m_mapping[column] >= 0)
                runRow.Record.append({m_rows[row].Cells.value(column).trimmed(), m_mapping[column]});
        }
        rows.append(std::move(runRow));
    }
    return rows;
}

bool TImportGridModel::AppendEmptyRow()
{
    // Refuses when the last row is already blank, so repeated calls add at most one trailing empty
    // row.
    if (!m_rows.isEmpty() && RowIsEmpty(int(m_rows.size()) - 1))
        return false;
    beginInsertRows({}, int(m_rows.size()), int(m_rows.size()));
    m_rows.append(Row());
    endInsertRows();
    return true;
}

bool TImportGridModel::InsertEmptyRow(int row)
{
    if (row < 0 || row >= m_rows.size() || RowIsEmpty(row))
        return false;
    beginInsertRows({}, row, row);
    m_rows.insert(row, Row());
    endInsertRows();
    // Row numbers are index + 1, so every row from the inserted one down shows a new number.
    emit dataChanged(index(row, NumberColumn), index(int(m_rows.size()) - 1, NumberColumn));
    return true;
}

void TImportGridModel::RemoveDataRow(int row)
{
    // The only row is blanked instead of removed, keeping the one-row rule.
    if (m_rows.size() == 1) {
        m_rows[0] = Row();
        emit dataChanged(index(0, 0), index(0, columnCount() - 1));
        return;
    }
    beginRemoveRows({}, row, row);
    m_rows.removeAt(row);
    endRemoveRows();
    // Rows after the removed one move up, so their shown numbers change.
    emit dataChanged(index(0, NumberColumn), index(int(m_rows.size()) - 1, NumberColumn));
}

void TImportGridModel::RemoveDataRows(QList<int> rows)
{
    if (rows.isEmpty())
        return;
    // Sorting lets one forward pass over the grid walk the list with `next`.
    std::sort(rows.begin(), rows.end());
    beginResetModel();
    QList<Row> kept;
    kept.reserve(m_rows.size() - rows.size());
    qsizetype next = 0;
    for (int row = 0; row < m_rows.size(); ++row) {
        if (next < rows.size() && rows[next] == row) {
            ++next;
            continue;
        }
        kept.append(std::move(m_rows[row]));
    }
    m_rows = std::move(kept);
    // Removing every row leaves one blank row.
    if (m_rows.isEmpty())
        m_rows.append(Row());
    endResetModel();
}

int TImportGridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int TImportGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : FixedColumns + m_columnCount;
}

QVariant TImportGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const Row& row = m_rows[index.row()];
    switch (index.column()) {
    case NumberColumn:
        if (role == Qt::DisplayRole)
            return index.row() + 1;
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignCenter);
        return {};
    case StateColumn:
        if (role == Qt::DisplayRole)
            return ImportRecordStateText(row.State);
        // Only states other than normal get a colour.
        if (role == Qt::ForegroundRole && row.State != irsNormal)
            return ImportRecordStateColor(row.State);
        if (role == Qt::ToolTipRole && !row.Messages.isEmpty())
            return row.Messages;
        return {};
    case CheckColumn:
        if (role == Qt::DisplayRole)
            return row.Checked ? QStringLiteral("是") : QStringLiteral("否");
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignCenter);
        return {};
    default:
        // Cells beyond the end of a short row show as empty.
        if (role == Qt::DisplayRole || role == Qt::EditRole)
            return row.Cells.value(index.column() - FixedColumns);
        return {};
    }
}

QVariant TImportGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    if (section < FixedColumns) {
        if (role == Qt::DisplayRole)
            return QStringList {QStringLiteral("序号"), QStringLiteral("状态"), QStringLiteral("是否导入")}[section];
        return {};
    }
    const int column = section - FixedColumns;
    const int field = m_mapping.value(column, -1);
    if (role == Qt::DisplayRole) {
        // The first header line is the mapped field's label or "<不导入>". The source column's name
        // follows on a second line when field names were loaded.
        QString text = field >= 0 && m_target ? m_target->AllFields[field].Label : NotImported;
        if (column < m_fieldNames.size())
            text += u'\n' + m_fieldNames[column];
        return text;
    }
    if (role == Qt::FontRole && field >= 0) {
        QFont font;
        font.setBold(true);
        return font;
    }
    if (role == Qt::ToolTipRole)
        return QStringLiteral("单击设置此列导入到哪个字段");
    return {};
}

Qt::ItemFlags TImportGridModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // No ItemIsEditable flag, so the view opens no editors; cell changes go through SetCell.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}
