#include "ftp/engine/FileTimes.h"

#include <mutex>
#include <set>

#include "ftp/engine/FtpFunctions.h"
#include "platform/FileTime.h"
#include "platform/LocalFile.h"

namespace {

// The connections whose server was found unable to set times and said so.
struct Refusals {
  std::mutex mutex;
  std::set<int64_t> said;
};

Refusals& TheRefusals() {
  static Refusals refusals;
  return refusals;
}

// True the first time for conn since it was opened.
bool FirstRefusal(int64_t conn) {
  Refusals& r = TheRefusals();
  std::lock_guard lock(r.mutex);
  return r.said.insert(conn).second;
}

}  // namespace

void ForgetFileTimeRefusal(int64_t conn) {
  Refusals& r = TheRefusals();
  std::lock_guard lock(r.mutex);
  r.said.erase(conn);
}

void KeepServerFileTime(const JobContext& ctx, const TransferItem& item, const TransferEvents& events, int index) {
  FileStatus info;
  // A backend from before this function leaves the time as it was, as ever.
  if (ctx.ftp.SetFTPFileTimeEx == nullptr || ctx.Cancelled() || !StatusOfPath(item.source, info)) return;
  if (ctx.ftp.SetFTPFileTimeEx(ctx.conn, Utf16(item.target), info.modified, ctx.msg) != 0) return;
  const int64_t errorClass = LastErrorClass(ctx.ftp, ctx.conn);
  if (errorClass == kFtpErrorUnsupported) {
    if (events.note && FirstRefusal(ctx.conn)) events.note(index, kServerCannotSetTimes);
  } else if (errorClass != kFtpErrorCancelled && errorClass != kFtpErrorConnectionLost && events.note) {
    events.note(index, QStringLiteral("''%1'': Die Änderungszeit der Datei auf dem Server konnte nicht gesetzt "
                                      "werden; sie trägt die Zeit der Übertragung.")
                           .arg(item.name));
  }
}

void KeepLocalFileTime(const JobContext& ctx, const TransferItem& item) {
  int64_t seconds = -1;
  if (!ctx.Cancelled() && ctx.ftp.FTPFileTimeEx != nullptr) {
    seconds = ctx.ftp.FTPFileTimeEx(ctx.conn, Utf16(item.source), ctx.msg);
  }
  if (seconds < 0) seconds = LocalFieldsToUtc(item.date);
  if (seconds >= 0) (void)SetFileModifiedTime(item.target, seconds);
}
