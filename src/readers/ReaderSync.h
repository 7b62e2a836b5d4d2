#pragma once

#include "session/Rights.h"

#include <QString>
#include <functional>
#include <optional>

class Database;

// Mirrors another system's register of people into the library: the source database offers
// the views ReaderSync_view (one row per reader, columns named as in Readers_tab) and
// ReaderCateSync_view (ReaderCateID, ReaderCateName). The register and the categories are
// replaced in one transaction, so a failure anywhere leaves the library as it was.

struct TReaderSyncResult
{
    qint64 readers = 0;
    qint64 categories = 0;
};

// Called as the copy goes on: `done` of `total` steps (one per reader and two more).
using TReaderSyncProgress = std::function<void(qint64 done, qint64 total)>;

// Throws AppError with a message for the user when the source cannot be read or would
// leave the library in a broken state (readers with open loans it lacks, categories its
// readers lack, duplicate keys or codes, values that do not fit); nothing is changed then.
// `userCode` followed by "[同步]" becomes the operator of readers the view gives none.
TReaderSyncResult SynchronizeReaders(Database& target, Database& source, const QString& userCode,
                                     const TReaderSyncProgress& progress = {});

// The operator written on synchronised readers, cut to fit the column.
QString ReaderSyncOperator(const QString& userCode);

// Who may synchronise: a user whose rights table has a row for the reader list (21); the
// administrator then needs nothing more, anyone else both the open and the operate right.
bool ReaderSyncAllowed(const std::optional<TFunctionRights>& rights, const QString& userCode);

inline const QString ReaderSyncDoneMessage = QStringLiteral("同步成功！");
inline const QString ReaderSyncNoSourceMessage = QStringLiteral("请指定源数据库。");
inline const QString ReaderSyncUnchangedNote = QStringLiteral("同步未执行，读者信息未作任何修改。");
