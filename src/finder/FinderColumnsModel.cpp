/*
 * Shows a paged query model through a fixed list of named columns, in the list's order and with
 * the list's captions, whatever order the query returns its fields in. Each shown column is
 * matched to a source column by field name, and the matches are rebuilt whenever the source's
 * generation moves on; mapToSource, mapFromSource and the forwarding of changes all go through
 * sourceColumn. Items are selectable but not editable, and this model creates its own flat
 * indexes.
 */
#include "finder/FinderColumnsModel.h"

#include "foundation/PagedQueryModel.h"

TFinderColumnsModel::TFinderColumnsModel(PagedQueryModel* source, QList<FinderColumn> columns, QObject* parent)
    : QIdentityProxyModel(parent)
    , m_source(source)
    , m_columns(std::move(columns))
{
    setSourceModel(source);
    // A page read in the background changes whole rows of the source, whose corner
    // columns may be hidden here: pass them on as whole rows of this model.
    disconnect(source, &QAbstractItemModel::dataChanged, this, nullptr);
    connect(source, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) {
                // Source rows 5 to 7 changing in any columns, with four shown columns, become rows
                // 5 to 7 across columns 0 to 3. An empty column list emits nothing.
                if (topLeft.isValid() && bottomRight.isValid() && !m_columns.isEmpty())
                    emit dataChanged(index(topLeft.row(), 0), index(bottomRight.row(), int(m_columns.size()) - 1),
                                     roles);
            });
}

int TFinderColumnsModel::columnOf(const QString& field) const
{
    for (int i = 0; i < m_columns.size(); ++i) {
        // The match ignores case. With a field listed twice the first position wins, and an
        // unlisted field gives -1.
        if (m_columns[i].field.compare(field, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

int TFinderColumnsModel::sourceColumn(int column) const
{
    if (column < 0 || column >= m_columns.size())
        return -1;
    // Every new query of the source may bring its fields in another order.
    if (m_sourceColumns.isEmpty() || m_mappedGeneration != m_source->generation()) {
        m_sourceColumns.clear();
        for (const FinderColumn& shown : m_columns)
            m_sourceColumns.append(m_source->fieldIndex(shown.field));
        m_mappedGeneration = m_source->generation();
    }
    return m_sourceColumns[column];
}

int TFinderColumnsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QModelIndex TFinderColumnsModel::index(int row, int column, const QModelIndex& parent) const
{
    // hasIndex checks against rowCount and columnCount, so a column past the list gives an invalid
    // index.
    return hasIndex(row, column, parent) ? createIndex(row, column) : QModelIndex();
}

QModelIndex TFinderColumnsModel::sibling(int row, int column, const QModelIndex& index) const
{
    return this->index(row, column, index.parent());
}

QModelIndex TFinderColumnsModel::mapToSource(const QModelIndex& proxyIndex) const
{
    if (!proxyIndex.isValid() || proxyIndex.model() != this)
        return {};
    const int column = sourceColumn(proxyIndex.column());
    return column < 0 ? QModelIndex() : m_source->index(proxyIndex.row(), column);
}

QModelIndex TFinderColumnsModel::mapFromSource(const QModelIndex& sourceIndex) const
{
    if (!sourceIndex.isValid())
        return {};
    for (int column = 0; column < m_columns.size(); ++column) {
        if (sourceColumn(column) == sourceIndex.column())
            return createIndex(sourceIndex.row(), column);
    }
    return {};
}

QVariant TFinderColumnsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal) {
        if (role == Qt::DisplayRole && section >= 0 && section < m_columns.size())
            return m_columns[section].caption;
        return {};
    }
    return QIdentityProxyModel::headerData(section, orientation, role);
}

Qt::ItemFlags TFinderColumnsModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}
