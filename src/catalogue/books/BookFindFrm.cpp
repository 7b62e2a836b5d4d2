/*
 * Shows the stored titles that match an entered ISBN or name, and returns the BookID the user
 * picks. Choose builds the dialog over the caller's data set. Activating a row records that row's
 * BookID through ChooseCurrent and accepts the dialog. A file-wide chooser, set through
 * SetBookFindChooser, replaces the modal run so that the dialog can be driven without a user.
 */
#include "catalogue/books/BookFindFrm.h"

#include "foundation/DataSet.h"
#include "shell/GridView.h"

#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// The chooser is empty until it is set, so by default Choose runs the dialog modally.
BookFindChooser chooser;

} // namespace

void SetBookFindChooser(BookFindChooser newChooser)
{
    chooser = std::move(newChooser);
}

TBookFindForm::TBookFindForm(DataSet& found, QWidget* editor)
    : QDialog(editor)
    , m_found(found)
{
    setWindowTitle(QStringLiteral("书刊重复检查"));
    auto* hint = new QLabel(QStringLiteral("如果当前要录入的图书在以下表格中存在，则双击图书进行修改，然后添加复本；\n"
                                           "如果不存在，关闭本窗口，手动点击“网络检索”。"),
                            this);
    Grid = new TGridView(this);
    Grid->setDataSet(&found);
    StatusLabel = new QLabel(QStringLiteral("找到记录：%1 条").arg(found.recordCount()), this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(hint);
    layout->addWidget(Grid, 1);
    layout->addWidget(StatusLabel);
    connect(Grid, &TGridView::activated, this, [this] {
        if (ChooseCurrent())
            accept();
    });
    if (editor) {
        // 180 x 145 logical pixels right of and below the editor's corner.
        const qreal scale = editor->logicalDpiX() / 96.0;
        const QPoint corner = editor->mapToGlobal(QPoint(0, 0));
        move(corner + QPoint(int(180 * scale), int(145 * scale)));
        resize(int(editor->width() * 0.8), int(editor->height() * 0.6));
    }
    if (!found.isEmpty())
        Grid->setCurrentRow(0);
}

bool TBookFindForm::ChooseCurrent()
{
    // An empty set, or no current row (recNo below zero), leaves m_chosen unchanged and reports
    // false.
    if (m_found.isEmpty() || m_found.recNo() < 0)
        return false;
    m_chosen = m_found.value(QStringLiteral("BookID")).toLongLong();
    return true;
}

std::optional<qint64> TBookFindForm::Choose(DataSet& found, QWidget* editor)
{
    TBookFindForm form(found, editor);
    if (chooser) {
        // If the chooser returns false, or no row is current, the result is nothing.
        if (!chooser(form) || !form.ChooseCurrent())
            return std::nullopt;
        return form.Chosen();
    }
    if (form.exec() != QDialog::Accepted)
        return std::nullopt;
    return form.Chosen();
}
