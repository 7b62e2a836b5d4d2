/*
 * Dialog that writes random returned loans over a date range and deletes them again, both through
 * TLoanListGenerator on one Database. Generate reads the six inputs into Options, sizes the
 * progress bar with DayCount and advances it by one in the step callback that the generator calls
 * after each day. DeleteGenerated asks first and then removes the generated loans in one call.
 * Results and errors reach the user through ShowInfo and ShowError.
 */
#include "circulation/LoanListGeneratorFrm.h"

#include "circulation/LoanListGenerator.h"
#include "foundation/DataModule.h"
#include "foundation/Database.h"
#include "foundation/Errors.h"
#include "foundation/Messages.h"
#include "foundation/Pictures.h"
#include "foundation/UtilsDB.h"

#include <QApplication>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

namespace {

QLineEdit* numberEdit(QWidget* parent, const char* name, int value)
{
    auto* edit = new QLineEdit(QString::number(value), parent);
    edit->setObjectName(QString::fromLatin1(name));
    // The validator keeps the text to digits within 0 to 100000, but an edit can still be left
    // empty, and Generate then reads it as 0 because toInt of an empty string gives 0.
    edit->setValidator(new QIntValidator(0, 100000, edit)); // numbers only
    edit->setMaximumWidth(70);
    return edit;
}

QDateEdit* dateEdit(QWidget* parent, const char* name, const QDate& date)
{
    auto* edit = new QDateEdit(date, parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setCalendarPopup(true);
    edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    return edit;
}

} // namespace

TLoanListGeneratorForm::TLoanListGeneratorForm(QWidget* parent, Database* database)
    : QDialog(parent)
    , m_database(database ? *database : SharedConnection())
{
    setWindowTitle(QStringLiteral("借阅记录生成器"));
    setObjectName(QStringLiteral("LoanListGeneratorForm"));
    // Both dates start at the server's today, so an unchanged form covers a single day.
    const QDate today = ServerNow().date();

    NoteLabel = new QLabel(QStringLiteral("使用前建议先备份数据库。"), this);
    FromDate = dateEdit(this, "FromDate", today);
    ToDate = dateEdit(this, "ToDate", today);
    ReadersFrom = numberEdit(this, "ReadersFrom", 20);
    ReadersTo = numberEdit(this, "ReadersTo", 30);
    CopiesFrom = numberEdit(this, "CopiesFrom", 2);
    CopiesTo = numberEdit(this, "CopiesTo", 5);
    GenerateButton = new QPushButton(QStringLiteral("生成(&G)"), this);
    GenerateButton->setObjectName(QStringLiteral("GenerateButton"));
    Progress = new QProgressBar(this);
    Progress->setObjectName(QStringLiteral("Progress"));
    Progress->setValue(0);
    DeleteButton = new QPushButton(QStringLiteral("删除(&D)"), this);
    DeleteButton->setObjectName(QStringLiteral("DeleteButton"));

    auto* grid = new QGridLayout(this);
    grid->addWidget(NoteLabel, 0, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("日期："), this), 1, 0);
    auto* dates = new QHBoxLayout;
    dates->addWidget(FromDate);
    dates->addWidget(new QLabel(QStringLiteral("-"), this));
    dates->addWidget(ToDate);
    dates->addStretch();
    grid->addLayout(dates, 1, 1);
    // Lays out one "随机 from - to" row: a caption in column 0 and the two edits with labels in
    // column 1.
    const auto randomRow = [this, grid](int row, const QString& caption, QLineEdit* from, QLineEdit* to) {
        grid->addWidget(new QLabel(caption, this), row, 0);
        auto* line = new QHBoxLayout;
        line->addWidget(new QLabel(QStringLiteral("随机"), this));
        line->addWidget(from);
        line->addWidget(new QLabel(QStringLiteral("-"), this));
        line->addWidget(to);
        line->addStretch();
        grid->addLayout(line, row, 1);
    };
    randomRow(2, QStringLiteral("每日借阅人数："), ReadersFrom, ReadersTo);
    randomRow(3, QStringLiteral("每人借阅册数："), CopiesFrom, CopiesTo);
    auto* generate = new QHBoxLayout;
    generate->addStretch();
    generate->addWidget(GenerateButton);
    grid->addLayout(generate, 4, 1);
    grid->addWidget(new QLabel(QStringLiteral("进度："), this), 5, 0);
    grid->addWidget(Progress, 5, 1);
    auto* remove = new QHBoxLayout;
    remove->addWidget(new QLabel(QStringLiteral("删除生成器生成的全部借阅记录。"), this));
    remove->addStretch();
    remove->addWidget(DeleteButton);
    grid->addLayout(remove, 6, 0, 1, 2);

    connect(GenerateButton, &QPushButton::clicked, this, &TLoanListGeneratorForm::Generate);
    connect(DeleteButton, &QPushButton::clicked, this, &TLoanListGeneratorForm::DeleteGenerated);
}

void TLoanListGeneratorForm::Generate()
{
    TLoanListGenerator::Options options;
    options.from = FromDate->date();
    options.to = ToDate->date();
    // Each pair may be entered in either order; a text that does not parse also gives 0.
    options.readersFrom = ReadersFrom->text().toInt();
    options.readersTo = ReadersTo->text().toInt();
    options.copiesFrom = CopiesFrom->text().toInt();
    options.copiesTo = CopiesTo->text().toInt();

    // processEvents runs inside the loop, so a second click would re-enter Generate while a run is
    // still going; the disabled button prevents that.
    GenerateButton->setEnabled(false);
    TLoanListGenerator::Result result;
    {
        BusyCursor busy;
        // DayCount counts both ends, and the step runs once per day, so the bar ends full. A
        // to-date before the from-date still gives the right length.
        Progress->setRange(0, TLoanListGenerator::DayCount(options));
        Progress->setValue(0);
        TLoanListGenerator generator(m_database);
        result = generator.Generate(options, [this] {
            Progress->setValue(Progress->value() + 1);
            // Lets the bar repaint and the window respond between days while the run blocks the
            // event loop.
            QApplication::processEvents();
            // Always answers true, so this form never stops a run early and result.stopped stays
            // false.
            return true;
        });
    }
    GenerateButton->setEnabled(true);
    // On an error the loans of the days committed before it remain, and only the message is shown.
    if (!result.error.isEmpty())
        ShowError(result.error);
    else
        ShowInfo(QStringLiteral("任务完成！"));
}

void TLoanListGeneratorForm::DeleteGenerated()
{
    // Cancel is the default answer, so pressing Enter at the prompt deletes nothing.
    if (!Confirm(QStringLiteral("确定要删除吗？"), DefaultAnswer::Cancel))
        return;
    {
        BusyCursor busy;
        // The count of deleted loans is not shown; the message is the same whatever was removed.
        TLoanListGenerator(m_database).DeleteGenerated();
    }
    ShowInfo(QStringLiteral("删除完成！"));
}
