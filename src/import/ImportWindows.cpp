#include "import/ImportWindows.h"

#include "foundation/DataModule.h"
#include "import/ImportToolFrm.h"
#include "shell/FunctionRegistry.h"

std::unique_ptr<QDialog> NewImportTool(const QString& sourceKind, const QString& targetKind)
{
    auto tool = std::make_unique<TImportToolForm>();
    tool->SetTarget(NewImportTarget(targetKind, SharedConnection()));
    tool->SetInitialSource(sourceKind);
    return tool;
}

void ShowImportTool(const QString& sourceKind, const QString& targetKind, QWidget* parent)
{
    std::unique_ptr<QDialog> tool = NewImportTool(sourceKind, targetKind);
    tool->setParent(parent, tool->windowFlags());
    tool->exec();
}

void RegisterImportWindows()
{
    const struct
    {
        int funKey;
        const char* target;
        QStringList sources;
    } lists[] = {
        {11, "books", {"Excel", "Access", "MARC", "Other"}},
        {21, "readers", {"Excel", "Access", "Other"}},
        {12, "publishers", {"Excel", "Access", "Other"}},
    };
    for (const auto& list : lists) {
        for (const QString& source : list.sources) {
            const QString target = QString::fromLatin1(list.target);
            RegisterFunctionWindow(list.funKey, [source, target] { return NewImportTool(source, target); },
                                   QStringLiteral("Import") + source);
        }
    }
}
