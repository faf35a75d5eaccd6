/*
 * Holds pieces shared by the upload and download runs: a steady-clock millisecond time, a throttle
 * that allows one progress event per 100 ms, the mapping from one file's failure to the run's
 * outcome, and FileHook, which installs OnFileProgress as the backend's progress callback for its
 * lifetime.
 */
#include "ftp/engine/TransferJob.h"

#include <chrono>

#include "ftp/engine/FtpFunctions.h"

namespace {

constexpr int64_t kProgressIntervalMs = 100;

int OnFileProgress(void* user, int64_t done, int64_t total) {
  auto* hook = static_cast<FileHook*>(user);
  // Returning 1 on cancel is how the hook stops the backend's transfer; the final count (done
  // equal to total) is always reported, bypassing the throttle.
  if (hook->ctx.Cancelled()) return 1;
  if (hook->events.progress && (done == total || hook->throttle.Due(MonotonicMs()))) {
    hook->events.progress(hook->index, done, total);
  }
  return 0;
}

}  // namespace

int64_t MonotonicMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

QString FolderNotCreated(const QString& name, bool onServer) {
  return (onServer ? QStringLiteral("Das Verzeichnis ''%1'' konnte auf dem Server nicht erstellt werden.")
                   : QStringLiteral("Das Verzeichnis ''%1'' konnte nicht erstellt werden."))
      .arg(name);
}

void TakeFailure(const JobContext& ctx, const FileFailure& failure, int64_t errorClass, TransferOutcome& outcome) {
  // An empty error message is also treated as a cancel, so no message is shown.
  outcome.cancelled = ctx.Cancelled() || errorClass == kFtpErrorCancelled || failure.error.isEmpty();
  // Only failures of the backend's own call lead to a connection probe.
  outcome.lost = !outcome.cancelled && failure.remote && ConnectionLost(ctx, errorClass);
  if (!outcome.cancelled) {
    outcome.error = failure.error;
    outcome.reason = failure.reason;
  }
}

bool ProgressThrottle::Due(int64_t nowMs) {
  // lastMs starts at -1000, so the first call is due: at now 0, 0 - (-1000) = 1000, which is at
  // least 100.
  if (nowMs - lastMs < kProgressIntervalMs) return false;
  lastMs = nowMs;
  return true;
}

FileHook::FileHook(const JobContext& c, const TransferEvents& e, int i) : ctx(c), events(e), index(i) {
  if (ctx.ftp.SetFTPProgressCallbackEx != nullptr) (void)ctx.ftp.SetFTPProgressCallbackEx(ctx.conn, &OnFileProgress, this);
}

FileHook::~FileHook() {
  // The hook must not outlive this record.
  if (ctx.ftp.SetFTPProgressCallbackEx != nullptr) (void)ctx.ftp.SetFTPProgressCallbackEx(ctx.conn, nullptr, nullptr);
}
