/*
 * Reads the backend's current directory in one Examine, Next, Finish pass, turning each file or
 * directory entry into a ServerEntry and collecting names that cannot be listed, then builds rows
 * from the entries. It also decides whether a failed call means the connection is gone, and which
 * folder the server confirms as current. Names pass through a fixed UTF-16 buffer whose last unit
 * is always forced to a terminator.
 */
#include "ftp/engine/ServerListing.h"

#include <QElapsedTimer>

#include "ftp/engine/FtpFunctions.h"

namespace {

// Buffer size in UTF-16 units, terminator included.
constexpr int kNameBuffer = 260;
// The count callback fires at most once per 100 ms of listing.
constexpr int64_t kCountIntervalMs = 100;
constexpr int64_t kLinkAttribute = 0x400;
// The name is longer than the buffer: the one given is cut and names no entry.
constexpr int64_t kNameCutAttribute = 0x100000;

QString EntryName(const JobContext& ctx, char16_t* buffer) {
  // Cleared first so that a call which writes nothing yields an empty name.
  buffer[0] = u'\0';
  (void)ctx.ftp.FTPDirectoryEntryNameEx(ctx.conn, buffer, ctx.msg);
  buffer[kNameBuffer - 1] = u'\0';  // whatever the library wrote, the name ends inside the buffer
  return QString::fromUtf16(buffer);
}

}  // namespace

bool ConnectionLost(const JobContext& ctx, int64_t errorClass) {
  if (errorClass == kFtpErrorConnectionLost) return true;
  // Only the unknown class needs a live probe; any other known class is taken as not lost.
  if (errorClass != kFtpErrorUnknown) return false;
  return ctx.ftp.CheckFTPConnectionEx(ctx.conn, ctx.msg) == 0;
}

QString ConfirmedFolder(const JobContext& ctx, const QString& fallback) {
  char16_t buffer[kNameBuffer];
  buffer[0] = u'\0';
  // When the server cannot report its folder, the normalised fallback is used.
  if (ctx.ftp.GetFTPDirectoryEx(ctx.conn, buffer, ctx.msg) == 0) return NormalizeServerFolder(fallback);
  buffer[kNameBuffer - 1] = u'\0';
  const QString folder = QString::fromUtf16(buffer);
  // An empty reply also falls back.
  return NormalizeServerFolder(folder.isEmpty() ? fallback : folder);
}

ListingResult ReadServerListing(const JobContext& ctx, const std::function<void(int64_t)>& count) {
  ListingResult result;
  const FtpFunctions& ftp = ctx.ftp;
  if (ftp.ExamineFTPDirectoryEx(ctx.conn, ctx.msg) == 0) {
    result.errorClass = LastErrorClass(ftp, ctx.conn);
    // A failure caused by a cancel is never reported as lost.
    result.lost = result.errorClass != kFtpErrorCancelled && !ctx.Cancelled() && ConnectionLost(ctx, result.errorClass);
    return result;
  }
  char16_t buffer[kNameBuffer];
  QVector<ServerEntry> listed;
  QElapsedTimer sinceCount;
  sinceCount.start();
  int64_t seen = 0;
  while (ftp.NextFTPDirectoryEntryEx(ctx.conn, ctx.msg) != 0) {
    // Cancel is checked only on every 1024th entry (1024, 2048, ...); a break there leads to the
    // cancelled result below.
    if ((++seen & 1023) == 0 && ctx.Cancelled()) break;
    const QString name = EntryName(ctx, buffer);
    const int64_t type = ftp.FTPDirectoryEntryTypeEx(ctx.conn, ctx.msg);
    // Only type 1 (file, given size and date below) and type 2 (directory) are kept; every other
    // type is dropped without a note.
    if (type != 1 && type != 2) continue;
    // Links are told apart where the backend knows them (an older one says 0).
    const int64_t attributes = ftp.FTPDirectoryEntryAttributesEx(ctx.conn, ctx.msg);
    const bool cut = (attributes & kNameCutAttribute) != 0;
    if (cut || !IsListableName(name)) {
      // "." and ".." are dropped silently; every other cut or unlistable name is reported in
      // leftOut, with an ellipsis added when it was cut.
      if (name != QLatin1String(".") && name != QLatin1String("..")) {
        result.leftOut << VisibleServerName(name) + (cut ? QStringLiteral("…") : QString());
      }
      continue;
    }
    // Starts as a directory with size 0 and date -1; the file fields are filled only for type 1.
    ServerEntry entry{name, 0, -1, kDirectoryRow};
    entry.link = (attributes & kLinkAttribute) != 0;
    if (type == 1) {
      entry.size = ftp.FTPDirectoryEntrySizeEx(ctx.conn, ctx.msg);
      entry.date = ftp.FTPDirectoryEntryDateEx(ctx.conn, ctx.msg);
      entry.kind = IsEncryptedFileName(name) ? kEncryptedFileRow : kFileRow;
    }
    listed.append(std::move(entry));
    if (count && sinceCount.elapsed() >= kCountIntervalMs) {
      count(listed.size());
      sinceCount.restart();
    }
  }
  (void)ftp.FinishFTPDirectoryEx(ctx.conn, ctx.msg);
  // A cancel during the pass discards every entry read so far.
  if (ctx.Cancelled()) {
    result.errorClass = kFtpErrorCancelled;
    return result;
  }
  result.rows = ServerRows(listed);
  result.ok = true;
  return result;
}
