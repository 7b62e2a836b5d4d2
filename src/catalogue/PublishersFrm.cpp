/*
 * Defines the publisher and bylaw list windows and their record editors, built on TFatherForm and
 * TRecordEditForm over shared DataModule data sets. Add and edit follow the same order. A
 * Classification call appends a record or moves the shared data set to it, runEditor runs the
 * editor modally and releases the record, and the grid is refreshed with locate only if anything
 * was saved. Both editors set StartNext to call Classification::AppendRecord on the data set.
 * Delete passes the grid's current key to a Classification delete call and refreshes on success.
 */
#include "catalogue/PublishersFrm.h"

#include "catalogue/Classification.h"
#include "shell/RecordEditFrm.h"
#include "foundation/DataModule.h"
#include "foundation/FieldBinder.h"
#include "foundation/SQLBuilder.h"
#include "session/FunctionWindow.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QToolBar>
#include <QToolButton>

namespace {

// Runs an editor over the shared data set; the list then shows the record saved last.
void runEditor(TFatherForm* form, std::unique_ptr<QDialog> editor)
{
    // The static_cast relies on the editor being a TRecordEditForm, as both factories below
    // return.
    auto* edit = static_cast<TRecordEditForm*>(editor.get());
    edit->exec();
    // Released whatever the dialog returned, before the grid is refreshed.
    Classification::ReleaseRecord(edit->dataSet());
    // savedAny covers every save made while the editor was open, not only the last one.
    if (edit->savedAny())
        form->ActionRefreshWithLocate();
}

} // namespace

std::unique_ptr<QDialog> NewPublisherEditor(QWidget* parent)
{
    DataSet& q = DataModule().PublishersQuery;
    auto editor = std::make_unique<TRecordEditForm>(q, QStringLiteral("出版单位修改"), true, parent);
    editor->addField(QStringLiteral("出版单位名称"), QStringLiteral("PublisherName"), new QLineEdit);
    editor->addField(QStringLiteral("输入码"), QStringLiteral("PublisherInputCode"), new QLineEdit);
    editor->addField(QStringLiteral("出版单位ISBN"), QStringLiteral("PublisherISBN"), new QLineEdit);
    editor->addField(QStringLiteral("出版地"), QStringLiteral("PublisherPlace"), new QLineEdit);
    editor->finish();
    TRecordEditForm* raw = editor.get();
    // The editor is the connection's context, so the handler goes away with it. Field names match
    // ignoring case, and only changes made while the dialog is visible are followed.
    QObject::connect(editor->binder(), &TFieldBinder::fieldChanged, raw, [raw](const QString& field) {
        if (field.compare(QLatin1String("PublisherName"), Qt::CaseInsensitive) != 0 || !raw->isVisible())
            return;
        Classification::FollowPublisherName(raw->dataSet());
        // FollowPublisherName changes the data set, so the input-code widget is reloaded to show
        // the new value.
        raw->binder()->loadField(QStringLiteral("PublisherInputCode"));
    });
    editor->StartNext = [](DataSet& ds) { Classification::AppendRecord(ds); };
    return editor;
}

TPublishersForm::TPublishersForm(QWidget* parent)
    : TFatherForm(parent)
{
    setWindowTitle(QStringLiteral("出版单位设置"));
    const RecordActions record = NewRecordActions("Publishers", "Edit");
    PublishersAdd = record.add;
    PublishersEdit = record.modify;
    PublishersDel = record.remove;
    // The tools action carries the dropdown menu built below rather than its own triggered
    // handler.
    PublishersTools = NewRightsAction(this, rtOperate, "PublishersTools", QStringLiteral("管理工具"));

    // The import and generator tools come with their own windows; until then the entries
    // are shown but cannot be used.
    auto* menu = new QMenu(this);
    for (const QString& caption :
         {QStringLiteral("从 Excel 导入出版单位..."), QStringLiteral("从 Access 导入出版单位..."),
          QStringLiteral("从其它数据源导入出版单位..."), QStringLiteral("生成出版单位名称输入码...")}) {
        // Each entry gets the rtOperate rights tag but is disabled, with the same tooltip and
        // status text.
        QAction* entry = menu->addAction(caption);
        SetRightsTag(entry, rtOperate);
        entry->setEnabled(false);
        entry->setToolTip(QStringLiteral("尚未提供"));
        entry->setStatusTip(QStringLiteral("尚未提供"));
        ToolEntries.append(entry);
    }
    // Puts a separator before the fourth entry; the size check guards the index.
    if (ToolEntries.size() == 4)
        menu->insertSeparator(ToolEntries[3]);
    // Without this the menu would not show the tooltips set on its entries.
    menu->setToolTipsVisible(true);
    PublishersTools->setMenu(menu);

    PlaceToolBar({PublishersAdd, PublishersEdit, PublishersDel, PublishersTools}, ToolBarTail::Compact);
    // InstantPopup opens the menu as soon as the toolbar button is clicked.
    if (auto* button = qobject_cast<QToolButton*>(ToolBar->widgetForAction(PublishersTools)))
        button->setPopupMode(QToolButton::InstantPopup);

    connect(PublishersAdd, &QAction::triggered, this, &TPublishersForm::AddPublisher);
    connect(PublishersEdit, &QAction::triggered, this, &TPublishersForm::EditPublisher);
    connect(PublishersDel, &QAction::triggered, this, &TPublishersForm::DeletePublisher);

    // PublisherID is the key RequireCurrentKey returns for edit and delete.
    SetGridQuery(TSQLBuilder::SQL(QStringLiteral("SELECT * FROM Publishers_tab")), QStringLiteral("PublisherID"));
    ApplyWhere();
}

void TPublishersForm::AddPublisher()
{
    Classification::AppendRecord(DataModule().PublishersQuery);
    runEditor(this, NewPublisherEditor(this));
}

void TPublishersForm::EditPublisher()
{
    const QVariant key = RequireCurrentKey();
    if (key.isNull())
        return;
    Classification::EditRecord(DataModule().PublishersQuery, key);
    runEditor(this, NewPublisherEditor(this));
}

void TPublishersForm::DeletePublisher()
{
    const QVariant key = RequireCurrentKey();
    // A null key skips the delete altogether, and the grid is refreshed only when the delete
    // reports success.
    if (!key.isNull() && Classification::DeletePublisher(key.toLongLong()))
        ActionRefresh();
}

std::unique_ptr<QDialog> NewBylawEditor(QWidget* parent)
{
    DataSet& q = DataModule().BylawQuery;
    auto editor = std::make_unique<TRecordEditForm>(q, QStringLiteral("规章制度修改"), true, parent);
    editor->addField(QStringLiteral("排序代码"), QStringLiteral("SortCode"), new QLineEdit);
    editor->addField(QStringLiteral("规章制度标题"), QStringLiteral("BylawTitle"), new QLineEdit);
    auto* content = new QPlainTextEdit;
    // The text box carries the EditorKeepsEnter property; Tab moves focus instead of inserting a
    // tab character.
    content->setProperty(EditorKeepsEnter, true);
    content->setTabChangesFocus(true);
    content->setMinimumHeight(180);
    editor->addField(QStringLiteral("规章制度内容"), QStringLiteral("BylawContent"), content);
    editor->addField(QStringLiteral("备注"), QStringLiteral("Memo"), new QLineEdit);
    editor->StartNext = [](DataSet& ds) { Classification::AppendRecord(ds); };
    editor->finish();
    // Resized after finish, so the 560 by 420 size is what the dialog opens with.
    editor->resize(560, 420);
    return editor;
}

TBylawForm::TBylawForm(QWidget* parent)
    : TFatherForm(parent)
{
    setWindowTitle(QStringLiteral("借阅规章制度"));
    const RecordActions record = NewRecordActions("Bylaw", "Edit");
    BylawAdd = record.add;
    BylawEdit = record.modify;
    BylawDel = record.remove;
    PlaceToolBar({BylawAdd, BylawEdit, BylawDel}, ToolBarTail::Compact);

    connect(BylawAdd, &QAction::triggered, this, &TBylawForm::AddBylaw);
    connect(BylawEdit, &QAction::triggered, this, &TBylawForm::EditBylaw);
    connect(BylawDel, &QAction::triggered, this, &TBylawForm::DeleteBylaw);

    // BylawID is the key used by edit and delete.
    SetGridQuery(TSQLBuilder::SQL(QStringLiteral("SELECT * FROM Bylaw_tab")), QStringLiteral("BylawID"));
    ApplyWhere();
}

void TBylawForm::AddBylaw()
{
    Classification::AppendRecord(DataModule().BylawQuery);
    runEditor(this, NewBylawEditor(this));
}

void TBylawForm::EditBylaw()
{
    const QVariant key = RequireCurrentKey();
    if (key.isNull())
        return;
    Classification::EditRecord(DataModule().BylawQuery, key);
    runEditor(this, NewBylawEditor(this));
}

void TBylawForm::DeleteBylaw()
{
    const QVariant key = RequireCurrentKey();
    // As with publishers, nothing is deleted without a key, and the grid refreshes only on
    // success.
    if (!key.isNull() && Classification::DeleteBylaw(key.toLongLong()))
        ActionRefresh();
}
