/*
 * Builds the import tool window for a source kind and a target kind, and registers one list action
 * per pair. Each action opens the tool modally over the list window and then refreshes that list.
 * The target is created on the shared connection before the window is shown. The source is only
 * recorded here and is opened later by the window itself.
 */
#include "import/ImportWindows.h"

#include "foundation/DataModule.h"
#include "import/ImportToolFrm.h"
#include "shell/FatherFrm.h"
#include "shell/ListActions.h"

std::unique_ptr<QDialog> NewImportTool(const QString& sourceKind, const QString& targetKind)
{
    auto tool = std::make_unique<TImportToolForm>();
    // Both the target and the initial source are set before the window is first shown, because the
    // window uses them on its first activation.
    tool->SetTarget(NewImportTarget(targetKind, SharedConnection()));
    tool->SetInitialSource(sourceKind);
    return tool;
}

void ShowImportTool(const QString& sourceKind, const QString& targetKind, QWidget* parent)
{
    std::unique_ptr<QDialog> tool = NewImportTool(sourceKind, targetKind);
    // The window's own flags are passed back in so that reparenting keeps it a separate dialog
    // window instead of embedding it in the parent.
    tool->setParent(parent, tool->windowFlags());
    // exec blocks until the dialog closes. The unique_ptr then deletes the window when this
    // function returns.
    tool->exec();
}

void RegisterImportWindows()
{
    const struct
    {
        const char* target;
        QString name; // as the list's captions name it
        QStringList sources;
    } lists[] = {
        {"books", QStringLiteral("书刊信息"), {"Excel", "Access", "MARC", "Other"}},
        {"readers", QStringLiteral("读者信息"), {"Excel", "Access", "Other"}},
        {"publishers", QStringLiteral("出版单位"), {"Excel", "Access", "Other"}},
    };
    // Ten actions are registered: four for books and three each for readers and publishers. An
    // example caption is "从 Excel 导入书刊信息...".
    for (const auto& list : lists) {
        for (const QString& source : list.sources) {
            const QString from = source == QLatin1String("Other") ? QStringLiteral("从其它数据源导入")
                                                                  : QStringLiteral("从 %1 导入").arg(source);
            const QString target = QString::fromLatin1(list.target);
            // The lambda captures source and target by value, because the loop variables are gone
            // by the time the action runs.
            RegisterListAction(from + list.name + QStringLiteral("..."), [source, target](TFatherForm& window) {
                ShowImportTool(source, target, &window);
                // The refresh runs after the modal tool closes, whether or not anything was
                // imported.
                window.ActionRefresh();
            });
        }
    }
}
