#pragma once

#include "import/BatchGenerator.h"

#include <QDialog>
#include <functional>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QWidget;

// "批量生成": the generator's caption and instructions and the choice between
// regenerating every record and filling only the empty ones.
class TBatchGeneratorForm : public QDialog
{
    Q_OBJECT

public:
    explicit TBatchGeneratorForm(const TBatchGenerator& generator, QWidget* parent = nullptr);

    QLabel* CaptionLabel;
    QPlainTextEdit* DescriptionMemo;
    QRadioButton* ReGenAllRadio;
    QRadioButton* OnlyEmptyRadio;
    QPushButton* OkButton;
    QPushButton* CancelButton;
};

// The dialog, then the run over `window` (disabled, busy cursor) with the progress window
// and its stop, `refresh` (the list the generator changes), and the closing message. A
// database error ends the run with its message; finished batches stay. True when the
// user confirmed the dialog.
bool ExecuteBatchGenerator(TBatchGenerator& generator, QWidget* window, const std::function<void()>& refresh = {});

// Creates the generator on the shared connection and runs ExecuteBatchGenerator.
template <class TGenerator>
bool ShowBatchGenerator(QWidget* window, const std::function<void()>& refresh = {});

// Binds the generator entries of the title, reader and publisher lists (by caption).
void RegisterBatchGenerators();

// Tests: the chooser gets the built dialog instead of the user and returns whether it was
// confirmed. An empty function restores the dialog.
using BatchGeneratorChooser = std::function<bool(TBatchGeneratorForm& form)>;
void SetBatchGeneratorChooser(BatchGeneratorChooser chooser);
