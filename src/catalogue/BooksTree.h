#pragma once

#include <QString>
#include <QVariant>

class QTreeWidget;
class QTreeWidgetItem;

// The catalogue tree of the title and copy lists: the classes under "全部类别", loaded a
// level ahead as nodes expand, and dictionary branches whose values filter by column.
//
// Each node carries a tag (a class's BookCateID; 0 for the root; -1 for a dictionary value)
// and a filter payload (a class's number; "Column = 'value'" for a dictionary value; none
// for the root and branch nodes).
inline constexpr int CateTagRole = Qt::UserRole;
inline constexpr int CatePayloadRole = Qt::UserRole + 1;
inline const QString AllCatesText = QStringLiteral("全部类别");

int CateNodeTag(const QTreeWidgetItem* node);
QVariant CateNodePayload(const QTreeWidgetItem* node);

// The class root and, at top level, the branch of the collection types.
void BuildCatalogueTree(QTreeWidget* tree);
// Adds "全部类别" with the top-level classes (their subclasses loaded), expanded.
QTreeWidgetItem* AddCateRoot(QTreeWidget* tree);
// The subclasses of `node`'s class, unless it has children already.
void LoadCateChildren(QTreeWidgetItem* node);
// LoadCateChildren for every child of a class node, so that each shows whether it has
// subclasses; call it when the node expands.
void LoadCateGrandchildren(QTreeWidgetItem* node);
// A branch titled with the column's category under `parent` (top level when null), one
// child per value LoadDictItems offers, expanded.
QTreeWidgetItem* AddDictBranch(QTreeWidget* tree, QTreeWidgetItem* parent, const QString& column);
// The condition a list applies for `node`: the books of the class and its subclasses,
// the dictionary value's condition, or empty.
QString CateNodeFilter(const QTreeWidgetItem* node);

// A class node's text, tag and payload.
void SetCateNode(QTreeWidgetItem* node, qint64 id, const QString& code, const QString& name);
QTreeWidgetItem* AddCateNode(QTreeWidgetItem* parent, qint64 id, const QString& code, const QString& name);
// The node with `tag` in tree order, or null.
QTreeWidgetItem* FindCateNode(QTreeWidget* tree, qint64 tag);

// The class lookup of the title editor: classes whose number or name contains `text`.
QString BookCateLookupSql(const QString& text);
