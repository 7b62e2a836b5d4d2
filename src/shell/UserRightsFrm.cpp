/*
 * Edits one user's function rights in the shared FunQuery data set. The form opens the rights for
 * the user id, builds TUserRightsModel over them and filters them by the category chosen in the
 * tree. The model shows the three flag fields as check boxes and stores each change at once
 * through SetUserRight. done posts any pending edit and leaves the data set closed and unfiltered.
 * The destructor discards and closes the data set if it is still open.
 */
#include "shell/UserRightsFrm.h"

#include "foundation/DataModule.h"
#include "foundation/DataSet.h"
#include "session/UserAdmin.h"

#include <QAbstractTableModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QSplitter>
#include <QStatusBar>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>

// The rights grid: the function's name and its three flags as check boxes. A ticked or
// cleared box is stored at once, row by row.
class TUserRightsModel : public QAbstractTableModel
{
public:
    explicit TUserRightsModel(DataSet& rights, QObject* parent)
        : QAbstractTableModel(parent)
        , m_rights(rights)
    {
        // A reload or a new filter changes the whole row set, so the model is reset rather than
        // patched.
        connect(&rights, &DataSet::rowsReset, this, [this] {
            beginResetModel();
            endResetModel();
        });
        // A changed row repaints all four of its columns.
        connect(&rights, &DataSet::rowChanged, this,
                [this](int row) { emit dataChanged(index(row, 0), index(row, columnCount() - 1)); });
    }

    int rowCount(const QModelIndex& parent = {}) const override
    {
        // An inactive data set shows no rows, as after done has closed it.
        return parent.isValid() || !m_rights.isActive() ? 0 : m_rights.recordCount();
    }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 4; }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        static const QStringList labels {QStringLiteral("功能名称"), QStringLiteral("打开权限"),
                                         QStringLiteral("操作权限"), QStringLiteral("导出权限")};
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section < labels.size())
            return labels[section];
        return QAbstractTableModel::headerData(section, orientation, role);
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid())
            return {};
        // Reads by row index rather than the current record, mapping the column to its field
        // through fieldOf.
        const QVariant value = m_rights.value(index.row(), m_rights.fieldIndex(fieldOf(index.column())));
        if (index.column() == 0)
            return role == Qt::DisplayRole ? value : QVariant();
        // Any nonzero flag counts as granted, so 1 and -1 both show ticked.
        if (role == Qt::CheckStateRole)
            return value.toInt() != 0 ? Qt::Checked : Qt::Unchecked;
        return {};
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        // Only the three flag columns are checkable; the name column stays read-only.
        if (index.column() > 0)
            flags |= Qt::ItemIsUserCheckable;
        return flags;
    }

    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        // Only ticking or clearing a flag box writes anything; the function name cannot be edited.
        if (!index.isValid() || index.column() == 0 || role != Qt::CheckStateRole)
            return false;
        // The tick state becomes a bool, and SetUserRight stores it for that row straight away.
        SetUserRight(m_rights, index.row(), fieldOf(index.column()), value.toInt() == Qt::Checked);
        emit dataChanged(index, index);
        return true;
    }

    static QString fieldOf(int column)
    {
        static const QStringList fields {QStringLiteral("FunName"), QStringLiteral("IsOpen"),
                                         QStringLiteral("IsOperate"), QStringLiteral("IsPrint")};
        // QStringList::value gives an empty name for a column outside 0 to 3.
        return fields.value(column);
    }

private:
    DataSet& m_rights;
};

TUserRightsForm::TUserRightsForm(int userId, const QString& userCode, const QString& userName, QWidget* parent)
    : QDialog(parent)
    , m_rights(DataModule().FunQuery)
{
    setObjectName(QStringLiteral("UserRightsForm"));
    setWindowTitle(QStringLiteral("用户授权"));
    resize(640, 480);

    CateTree = new QTreeWidget;
    CateTree->setHeaderHidden(true);
    auto* root = new QTreeWidgetItem(CateTree, {QStringLiteral("全部功能")});
    // The root carries category 0 for all functions; the five categories below get 1 to 5 in list
    // order.
    root->setData(0, Qt::UserRole, 0);
    const QStringList cates {QStringLiteral("书刊管理"), QStringLiteral("读者管理"), QStringLiteral("借阅管理"),
                             QStringLiteral("查询统计"), QStringLiteral("系统维护")};
    for (int i = 0; i < cates.size(); ++i)
        (new QTreeWidgetItem(root, {cates[i]}))->setData(0, Qt::UserRole, i + 1);
    root->setExpanded(true);

    // The rights are opened before the model is built, so the model starts with this user's rows.
    OpenUserRights(m_rights, userId);
    m_model = new TUserRightsModel(m_rights, this);
    Grid = new QTableView;
    Grid->setModel(m_model);
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int column = 1; column < 4; ++column)
        Grid->horizontalHeader()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    Grid->verticalHeader()->hide();

    StatusBar = new QStatusBar;
    StatusBar->setSizeGripEnabled(false);
    StatusLabel = new QLabel(QStringLiteral("授权用户:") + userCode + QLatin1Char('[') + userName + QLatin1Char(']'));
    StatusBar->addWidget(StatusLabel, 1);

    auto* splitter = new QSplitter;
    splitter->addWidget(CateTree);
    splitter->addWidget(Grid);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({160, 480});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter, 1);
    layout->addWidget(StatusBar);

    connect(CateTree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (item)
            applyCategory(item->data(0, Qt::UserRole).toInt());
    });
    // This is set after the connection above, so it fires currentItemChanged and applies category
    // 0 before the dialog is shown.
    CateTree->setCurrentItem(root);
}

TUserRightsForm::~TUserRightsForm()
{
    // This covers a dialog destroyed without done; pending changes are discarded here instead of
    // posted.
    if (m_rights.isActive())
        m_rights.discardAndClose();
}

void TUserRightsForm::applyCategory(int funCate)
{
    FilterUserRights(m_rights, funCate);
    // A category with no functions leaves the grid disabled.
    Grid->setEnabled(m_rights.recordCount() > 0);
}

void TUserRightsForm::done(int result)
{
    // A flag still being edited is posted so it is not lost when the data set closes.
    if (m_rights.isEditing())
        m_rights.post();
    // The filter is cleared and the shared data set closed, so its next user starts unfiltered.
    m_rights.clearFilter();
    m_rights.close();
    QDialog::done(result);
}
