/*
 * Implements lend, return and renew as thin wrappers over runCirculation. runCirculation parses
 * the options, checks that the user exists and drives a CirculationService for one copy and one
 * reader. Argument errors give status 2. An unknown user, copy or reader, or a refusal from the
 * service, gives status 1 with the reason on err. Success gives status 0 and one summary line. An
 * AppError raised on the way, for example by the database, is reported the same way as a refusal.
 */
#include "admin/Commands.h"

#include "circulation/CirculationService.h"
#include "foundation/Database.h"
#include "foundation/Dialect.h"
#include "foundation/Errors.h"

#include <QHash>

const char* const CirculationUsage =
    "用法: velmora-admin lend|return|renew --connection \"<连接字符串>\" --copy <书刊条码> [--reader <证卡编码>] "
    "--user <登录代号> [--date YYYY-MM-DD]\n"
    "  lend 必须指定 --reader；return 和 renew 不指定读者时处理该书刊当前的借阅者。\n"
    "  成功时在标准输出写一行结果；被拒绝时在标准错误写出提示，退出状态 1；参数错误退出状态 2。\n";

namespace {

const char* const Usage = CirculationUsage;

int runCirculation(const QString& verb, const QStringList& args, QTextStream& out, QTextStream& err)
{
    // Each option may appear once and must be followed by a value; anything else is rejected with
    // status 2. Example: ["--copy","T1","--copy","T2"] fails on the second --copy.
    static const QStringList names = {"--connection", "--copy", "--reader", "--user", "--date"};
    QHash<QString, QString> options;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (!names.contains(args[i]) || i + 1 >= args.size() || options.contains(args[i])) {
            err << "velmora-admin " << verb << ": 无法识别的参数：" << args[i] << '\n' << Usage;
            return 2;
        }
        options.insert(args[i], args[i + 1]);
        ++i;
    }
    // --reader is required only for lend; return and renew may omit it.
    QStringList required = {"--connection", "--copy", "--user"};
    if (verb == QLatin1String("lend"))
        required.append("--reader");
    for (const QString& name : required) {
        // A value that is blank after trimming counts as missing.
        if (options.value(name).trimmed().isEmpty()) {
            err << "velmora-admin " << verb << ": 缺少选项 " << name << '\n' << Usage;
            return 2;
        }
    }
    // When --date is absent, date stays a null QDate and is still passed to SetTemporaryDate.
    QDate date;
    if (options.contains("--date")) {
        date = QDate::fromString(options.value("--date"), Qt::ISODate);
        if (!date.isValid()) {
            err << "velmora-admin " << verb << ": 日期应为 YYYY-MM-DD：" << options.value("--date") << '\n';
            return 2;
        }
    }
    try {
        auto database = Database::open(options.value("--connection"));
        const QString user = options.value("--user").trimmed();
        // The user must exist in Users_tab; the code is quoted through Dialect::quote before it
        // goes into the SQL text.
        if (database->scalar(QStringLiteral("SELECT COUNT(*) FROM Users_tab WHERE UserCode = ") + Dialect::quote(user))
                .toInt() == 0) {
            err << QStringLiteral("用户“%1”不存在。\n").arg(user);
            return 1;
        }
        CirculationService desk(*database, user);
        desk.SetTemporaryDate(date);
        const QString barCode = options.value("--copy").trimmed();
        const std::optional<TDeskCopy> copy = desk.FindCopyByBarCode(barCode);
        if (!copy) {
            err << QStringLiteral("找不到条码为“%1”的书刊。\n").arg(barCode);
            return 1;
        }
        // An explicit --reader must be found. Without one, the copy's current borrower is used;
        // BorrowerOf returning 0 leaves reader empty.
        std::optional<TDeskReader> reader;
        if (options.contains("--reader")) {
            const QString card = options.value("--reader").trimmed();
            reader = desk.FindReaderByCardID(card);
            if (!reader) {
                err << QStringLiteral("找不到证卡编码为“%1”的读者。\n").arg(card);
                return 1;
            }
        } else if (const qint64 borrower = desk.BorrowerOf(copy->CopyID)) {
            reader = desk.FindReader(borrower);
        }
        // With no reader, the result only carries NotBorrowedWarning and no service call is made.
        TCirculationResult result;
        if (!reader)
            result.Warning = CirculationService::NotBorrowedWarning;
        else if (verb == QLatin1String("lend"))
            result = desk.Lend(copy->CopyID, reader->ReaderID);
        else if (verb == QLatin1String("return"))
            result = desk.Return(copy->CopyID, reader->ReaderID);
        else
            result = desk.Renew(copy->CopyID, reader->ReaderID);
        // A false result prints its warning on err and returns status 1.
        if (!result) {
            err << result.Warning << '\n';
            return 1;
        }
        // One arg() call per text: a title or name holding "%1" must not be substituted into.
        const QString subject = QStringLiteral("%1《%2》").arg(copy->BookBarCode, copy->BookName);
        const QString who = QStringLiteral("%1（%2）").arg(reader->ReaderName, reader->CardID);
        // The due date is printed as YYYY-MM-DD; the return message leaves it out.
        const QString due = result.ShouldReturnDate.toString(Qt::ISODate);
        const QString loan = QString::number(result.LoanListID);
        if (verb == QLatin1String("lend"))
            out << QStringLiteral("已借出 %1 给 %2，应还日期 %3，借阅序号 %4\n").arg(subject, who, due, loan);
        else if (verb == QLatin1String("return"))
            out << QStringLiteral("已归还 %1，借阅者 %2，借阅序号 %3\n").arg(subject, who, loan);
        else
            out << QStringLiteral("已续借 %1，借阅者 %2，应还日期 %3，借阅序号 %4\n").arg(subject, who, due, loan);
        return 0;
    } catch (const AppError& error) {
        // Errors are prefixed with the verb so they show which of the three commands failed.
        err << "velmora-admin " << verb << ": " << error.message() << '\n';
        return 1;
    }
}

} // namespace

int runLend(const QStringList& args, QTextStream& out, QTextStream& err)
{
    // The verb string chooses the required options, the service call and the wording of the result
    // line.
    return runCirculation(QStringLiteral("lend"), args, out, err);
}

int runReturn(const QStringList& args, QTextStream& out, QTextStream& err)
{
    return runCirculation(QStringLiteral("return"), args, out, err);
}

int runRenew(const QStringList& args, QTextStream& out, QTextStream& err)
{
    return runCirculation(QStringLiteral("renew"), args, out, err);
}
