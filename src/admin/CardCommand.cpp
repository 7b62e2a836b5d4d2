/*
 * Runs the card command: one read from this workstation's ID-card or IC-card reader, using the
 * Config.ini found through AdminConfigFolder(). runCard checks the arguments, then readIDCard or
 * readICCard starts the read on TCardReads through waitForRead. waitForRead runs a local event
 * loop until the read's callback delivers a result. An ID card prints tab-separated label and
 * value lines and can copy its photo to a file; an IC card prints its card number.
 */
#include "admin/AdminCommand.h"
#include "admin/Commands.h"

#include "foundation/Configs.h"
#include "readers/cards/CardReadRunner.h"
#include "readers/cards/CardReads.h"

#include <QEventLoop>
#include <QFile>

const char* const CardUsage =
    "用法: velmora-admin card read --kind id|ic [--photo <文件>]\n"
    "  用本工作站 Config.ini 的读卡器设置（[IDCardReader]、[ICCardReader]）和设备库读一次卡，\n"
    "  检查设备是否可用。\n"
    "  --kind id  身份证：每行输出一项（项目名和内容以制表符分隔）；--photo 把照片存为该文件\n"
    "  --kind ic  IC 卡：一行输出卡号\n"
    "  读卡失败时在标准错误输出窗口中显示的错误文字，退出状态为 1。\n";

namespace {

// Usage errors return status 2 and are followed by the full card usage.
int usageError(QTextStream& err, const QString& message)
{
    err << "velmora-admin card: " << message << '\n' << CardUsage;
    return 2;
}

// Runs one read as the windows do (worker thread, time-out) and waits for its outcome.
template <class Result>
Result waitForRead(const std::function<void(TCardReads&, std::function<void(const Result&)>)>& start,
                   const TConfigManager& config)
{
    QEventLoop loop;
    TCardReads reads(config, nullptr);
    Result outcome;
    // The callback stores the result in outcome and quits the loop, so loop.exec() returns only
    // after a result has arrived.
    start(reads, [&](const Result& result) {
        outcome = result;
        loop.quit();
    });
    loop.exec();
    return outcome;
}

int readIDCard(const TConfigManager& config, const QString& photo, QTextStream& out, QTextStream& err)
{
    // The lambda only connects ReadIDCard to the start signature that waitForRead expects.
    const TIDCardRead read = waitForRead<TIDCardRead>(
        [](TCardReads& reads, std::function<void(const TIDCardRead&)> done) { reads.ReadIDCard(done); }, config);
    // A failed read prints the reader's error text for LastError and returns status 1 without
    // printing any fields.
    if (!read.Ok) {
        err << IDCardReaderErrorText(read.LastError) << '\n';
        return 1;
    }
    const IDCardInfo& card = read.Info;
    // The labels are printed in this fixed order, one per line, with a tab between label and
    // value.
    const QList<QPair<const char*, QString>> fields = {
        {"姓名", card.Name},           {"性别", card.Sex},           {"民族", card.Nation},
        {"出生日期", card.Birthday},   {"住址", card.Address},       {"身份证号", card.IDCode},
        {"签发机关", card.Department}, {"有效期起", card.StartDate}, {"有效期止", card.EndDate}};
    for (const auto& [label, value] : fields)
        out << label << '\t' << value << '\n';
    int status = 0;
    if (!photo.isEmpty()) {
        // QFile::copy does not overwrite an existing file, so any old file at the target is
        // removed first.
        QFile::remove(photo);
        // If the photo cannot be saved, status becomes 1, but the fields printed above stay on
        // standard output.
        if (card.PhotoFile.isEmpty() || !QFile::copy(card.PhotoFile, photo)) {
            err << "照片无法保存到 " << photo << '\n';
            status = 1;
        }
    }
    read.Discard();
    return status;
}

int readICCard(const TConfigManager& config, QTextStream& out, QTextStream& err)
{
    const TICCardRead read = waitForRead<TICCardRead>(
        [](TCardReads& reads, std::function<void(const TICCardRead&)> done) { reads.ReadICCard(done); }, config);
    if (!read.Ok()) {
        err << ICCardReaderErrorText(read.LastError) << '\n';
        return 1;
    }
    out << read.CardNo << '\n';
    return 0;
}

} // namespace

int runCard(const QStringList& args, QTextStream& out, QTextStream& err)
{
    if (args.isEmpty() || args.first() != QLatin1String("read"))
        return usageError(err, QStringLiteral("只支持 read。"));
    QString kind;
    QString photo;
    // Starts after "read". Each option must have a value after it, and a repeated option
    // overwrites the earlier value.
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& option = args[i];
        if ((option == QLatin1String("--kind") || option == QLatin1String("--photo")) && i + 1 < args.size())
            (option == QLatin1String("--kind") ? kind : photo) = args[++i];
        else
            return usageError(err, QStringLiteral("无法识别的参数 %1。").arg(option));
    }
    if (kind != QLatin1String("id") && kind != QLatin1String("ic"))
        return usageError(err, QStringLiteral("--kind 应为 id 或 ic。"));
    // --photo is rejected together with --kind ic, since only the ID-card path saves a photo.
    if (kind == QLatin1String("ic") && !photo.isEmpty())
        return usageError(err, QStringLiteral("--photo 只用于身份证。"));
    const TConfigManager config(AdminConfigFolder());
    // Anything already written to out is flushed before the read starts waiting.
    out.flush();
    return kind == QLatin1String("id") ? readIDCard(config, photo, out, err) : readICCard(config, out, err);
}
