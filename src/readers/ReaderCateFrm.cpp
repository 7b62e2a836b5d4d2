/*
 * Lists the reader categories from the data module's shared ReaderCateQuery, with add, modify and
 * delete actions. Add and modify put the dataset into append or edit mode and open
 * TReaderCateEditForm modally. An edit left unsaved is cancelled afterwards, and again in the
 * destructor, since the dataset outlives the form. updateActions enables modify and delete only
 * while rows exist, and it follows every reset, insert and removal.
 */
#include "readers/ReaderCateFrm.h"

#include "foundation/DataModule.h"
#include "foundation/DataSet.h"
#include "readers/ReaderCateEditFrm.h"
#include "readers/Readers.h"
#include "session/FunctionWindow.h"
#include "shell/GridView.h"

#include <QAction>
#include <QToolBar>

TReaderCateForm::TReaderCateForm(QWidget* parent)
    : TFatherForm(parent)
{
    setObjectName(QStringLiteral("ReaderCateForm"));
    setWindowTitle(QStringLiteral("读者类别设置"));
    DataSet& cates = DataModule().ReaderCateQuery;

    const RecordActions record = NewRecordActions("ReaderCate", "Mod");
    ReaderCateAdd = record.add;
    ReaderCateMod = record.modify;
    ReaderCateDel = record.remove;
    PlaceToolBar({ReaderCateAdd, ReaderCateMod, ReaderCateDel}, ToolBarTail::WithReload);

    // Any pending change on the shared dataset is discarded before it is reopened with the list
    // SQL.
    cates.discardAndClose();
    cates.setSQL(ReaderCateListSql());
    cates.open();
    SetDataSet(&cates, true);
    // The key stays in the dataset but is hidden from the grid.
    FGrid->setColumnShown(QStringLiteral("ReaderCateID"), false);

    connect(ReaderCateAdd, &QAction::triggered, this, [this, &cates] {
        cates.append();
        openEditor();
    });
    connect(ReaderCateMod, &QAction::triggered, this, [this, &cates] {
        // Modify does nothing on an empty list.
        if (cates.isEmpty())
            return;
        cates.edit();
        openEditor();
    });
    connect(ReaderCateDel, &QAction::triggered, this, [this, &cates] {
        DeleteReaderCate(cates);
        updateActions();
    });
    connect(&cates, &DataSet::rowsReset, this, &TReaderCateForm::updateActions);
    connect(&cates, &DataSet::rowRemoved, this, &TReaderCateForm::updateActions);
    connect(&cates, &DataSet::rowInserted, this, &TReaderCateForm::updateActions);
    updateActions();
}

TReaderCateForm::~TReaderCateForm()
{
    DataSet& cates = DataModule().ReaderCateQuery;
    if (cates.isEditing())
        cates.cancel();
}

void TReaderCateForm::openEditor()
{
    DataSet& cates = DataModule().ReaderCateQuery;
    {
        // The editor lives in its own scope, so it is destroyed before the leftover edit is
        // checked.
        TReaderCateEditForm editor(cates, this);
        editor.exec();
    }
    // What the editor did not save is given up.
    if (cates.isEditing())
        cates.cancel();
    updateActions();
}

void TReaderCateForm::updateActions()
{
    const DataSet& cates = DataModule().ReaderCateQuery;
    const bool rows = cates.isActive() && !cates.isEmpty();
    for (QAction* action : {ReaderCateMod, ReaderCateDel}) {
        // Actions hidden by rights keep whatever state they have.
        if (!IsHiddenByRights(action))
            action->setEnabled(rows);
    }
}
