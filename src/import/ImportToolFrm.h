#pragma once

#include "import/ImportGrid.h"
#include "import/ImportTool.h"

#include <QDialog>
#include <functional>
#include <memory>

class QAction;
class QLabel;
class QMenuBar;
class QTableView;
class QToolBar;
class TImportSource;

// Chooses the duplicate condition of a run from the mapped fields of the target's own table;
// false ends the run. The tool uses the registered chooser; without one the condition stays.
using TDuplicateConditionChooser = std::function<bool(TImportTarget& target, QWidget* parent)>;
void SetDuplicateConditionChooser(TDuplicateConditionChooser chooser);

// "数据导入工具": a source read into a grid, mapped to the target's fields and imported.
class TImportToolForm : public QDialog
{
    Q_OBJECT

public:
    explicit TImportToolForm(QWidget* parent = nullptr);
    ~TImportToolForm() override;

    // The target decides the caption and hides "打开 MARC 文件" unless it takes titles.
    void SetTarget(std::unique_ptr<TImportTarget> target);
    // The source opened on the window's first activation: "Excel", "Access", "MARC", "Other".
    void SetInitialSource(const QString& kind) { m_initialSource = kind; }
    // Step 5: opens a source of this kind and loads the grid; true when it was loaded.
    bool OpenSource(const QString& kind);
    void CloseSource();
    // The import run ("导入", or "试导入" with `dryRun`).
    void Import(bool dryRun = false);

    TImportTarget* Target() const { return m_target.get(); }
    TImportGridModel* Model() const { return m_model; }
    QTableView* Grid() const { return m_grid; }
    QString StatusText() const;

    QMenuBar* MenuBar;
    QToolBar* ToolBar;
    QAction* ActionOpenExcel;
    QAction* ActionOpenAccess;
    QAction* ActionOpenMARC;
    QAction* ActionOpenOther;
    QAction* ActionClose;
    QAction* ActionImport;
    QAction* ActionTryImport;
    QAction* ActionHelp;
    QAction* ActionExit;
    QLabel* StatusLabel;

    // Grid operations as the mouse and keys reach them.
    void ClickCell(int row, int column);
    void EditCell(int row, int column);
    void ShowMappingMenu(int dataColumn);
    void MapColumn(int dataColumn, int field);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setStatus(const QString& text);
    void fitColumns();
    bool m_opened = false;
    bool m_sourceOpen = false;
    QString m_initialSource;
    std::unique_ptr<TImportSource> m_source;
    std::unique_ptr<TImportTarget> m_target;
    TImportGridModel* m_model;
    QTableView* m_grid;
};
