#pragma once

#include <QString>
#include <memory>

class QDialog;
class QWidget;

// The tool window with a source of `sourceKind` ("Excel", "Access", "MARC", "Other") and a
// target of `targetKind` ("books", "readers", "publishers"), opened on the shared connection.
std::unique_ptr<QDialog> NewImportTool(const QString& sourceKind, const QString& targetKind);
// Shows it modally; the window is freed when closed.
void ShowImportTool(const QString& sourceKind, const QString& targetKind, QWidget* parent = nullptr);

// The import entries of the title, reader and publisher lists, taken over by their captions.
void RegisterImportWindows();
