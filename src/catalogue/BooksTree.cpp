/*
 * Builds and reads the catalogue tree of the title and copy lists. Class nodes come from
 * BookCate_tab one level ahead of what is shown, so a node shows whether it can expand before its
 * children are seen. Dictionary branches come from LoadDictItems. Every node keeps its tag and
 * payload in item data roles, and CateNodeFilter turns a selected node's roles into a list
 * condition.
 */
#include "catalogue/BooksTree.h"

#include "catalogue/DataDict.h"
#include "foundation/DataModule.h"
#include "foundation/Database.h"
#include "foundation/Dialect.h"
#include "foundation/UtilsDB.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

int CateNodeTag(const QTreeWidgetItem* node)
{
    // A null node yields 0, the root's tag.
    return node ? node->data(0, CateTagRole).toInt() : 0;
}

QVariant CateNodePayload(const QTreeWidgetItem* node)
{
    return node ? node->data(0, CatePayloadRole) : QVariant();
}

void BuildCatalogueTree(QTreeWidget* tree)
{
    tree->setUpdatesEnabled(false);
    AddCateRoot(tree);
    AddDictBranch(tree, nullptr, QStringLiteral("BookType"));
    tree->setUpdatesEnabled(true);
}

QTreeWidgetItem* AddCateRoot(QTreeWidget* tree)
{
    auto* root = new QTreeWidgetItem(tree, QStringList {AllCatesText});
    // Tag 0 makes LoadCateChildren query BookCateParentID = 0, the top-level classes; the root
    // gets no payload, so it filters nothing.
    root->setData(0, CateTagRole, 0);
    LoadCateChildren(root);
    // What expanding a node does, done here too: a handler connected after the tree was
    // built would miss the root's expansion, and its classes would show no subclasses.
    LoadCateGrandchildren(root);
    root->setExpanded(true);
    return root;
}

void SetCateNode(QTreeWidgetItem* node, qint64 id, const QString& code, const QString& name)
{
    node->setText(0, code + QLatin1Char(' ') + name);
    node->setData(0, CateTagRole, id);
    node->setData(0, CatePayloadRole, code);
}

QTreeWidgetItem* AddCateNode(QTreeWidgetItem* parent, qint64 id, const QString& code, const QString& name)
{
    auto* node = new QTreeWidgetItem(parent);
    SetCateNode(node, id, code, name);
    return node;
}

void LoadCateChildren(QTreeWidgetItem* node)
{
    // A node that has children is not queried again, so repeated expansion neither requeries nor
    // adds duplicates.
    if (!node || node->childCount() > 0)
        return;
    // Ordered by key so that both engines list a level the same way.
    QSqlQuery q = DataModule().CodexaConn().exec(
        QStringLiteral("SELECT BookCateID, BookCateCode, BookCateName FROM BookCate_tab WHERE BookCateParentID = %1 "
                       "ORDER BY BookCateID")
            .arg(CateNodeTag(node)));
    QList<QTreeWidgetItem*> children;
    while (q.next()) {
        auto* child = new QTreeWidgetItem;
        SetCateNode(child, q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toString());
        children.append(child);
    }
    // The children are inserted with one call rather than one per row.
    node->addChildren(children);
}

void LoadCateGrandchildren(QTreeWidgetItem* node)
{
    // Dictionary nodes have tag -1 and hold values, not classes, so they are given no subclasses.
    if (!node || CateNodeTag(node) < 0)
        return;
    for (int i = 0; i < node->childCount(); ++i)
        LoadCateChildren(node->child(i));
}

QTreeWidgetItem* AddDictBranch(QTreeWidget* tree, QTreeWidgetItem* parent, const QString& column)
{
    auto* branch = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
    branch->setText(0, DictCateTitle(column));
    // The branch and its values share tag -1; only the values get a payload.
    branch->setData(0, CateTagRole, -1);
    QStringList values;
    LoadDictItems(column, values);
    for (const QString& value : values) {
        auto* item = new QTreeWidgetItem(branch, QStringList {value});
        item->setData(0, CateTagRole, -1);
        item->setData(0, CatePayloadRole, column + QStringLiteral(" = ") + Dialect::quote(value));
    }
    branch->setExpanded(true);
    return branch;
}

QString CateNodeFilter(const QTreeWidgetItem* node)
{
    const QVariant payload = CateNodePayload(node);
    if (!payload.isValid() || payload.isNull())
        return {};
    // A dictionary value carries a ready condition, used as it is.
    if (CateNodeTag(node) < 0)
        return payload.toString();
    const QString code = payload.toString();
    // A class number with a wildcard or the escape character in it is matched literally.
    if (Dialect::escapeLike(code) != code)
        return Dialect::likeCondition(QStringLiteral("CateCode"), code, LikeMatch::StartsWith);
    // Example: class "TP3" gives CateCode LIKE the quoted "TP3%", matching that class and every
    // number beginning with it.
    return QStringLiteral("CateCode LIKE ") + Dialect::quote(code + QLatin1Char('%'));
}

QTreeWidgetItem* FindCateNode(QTreeWidget* tree, qint64 tag)
{
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if (CateNodePayload(*it).isValid() && (*it)->data(0, CateTagRole).toLongLong() == tag)
            return *it;
    return nullptr;
}

QString BookCateLookupSql(const QString& text)
{
    return QStringLiteral("SELECT * FROM BookCate_tab WHERE ") +
        Dialect::likeCondition(QStringLiteral("BookCateCode"), text, LikeMatch::Contains) + QStringLiteral(" OR ") +
        Dialect::likeCondition(QStringLiteral("BookCateName"), text, LikeMatch::Contains);
}
