// Downloads on the worker: the bytes go straight from the backend into a
// partial file beside the target, decrypted on the way when the file is
// encrypted; the partial file replaces the target only once complete.

#include <QFile>
#include <cerrno>
#include <cstring>
#include <vector>

#include "crypto/CipherStream.h"
#include "crypto/FileCipher.h"
#include "crypto/StreamCipher.h"
#include "ftp/engine/FileTimes.h"
#include "ftp/rules/ErrorReasons.h"
#include "ftp/engine/FtpFunctions.h"
#include "ftp/engine/LocalPartial.h"
#include "ftp/engine/ResumeTransfer.h"
#include "ftp/rules/ServerNames.h"
#include "ftp/engine/TransferJob.h"
#include "platform/LocalFile.h"
#include "platform/PathChanges.h"

namespace {

// Shared between ReceiveByStream and the OnWrite callback for one file: the target descriptor, the
// byte counts, the decryption state, and the flags that later tell why the stream was stopped. The
// context and events are held by reference, so a Sink must not outlive them.
struct Sink {
  const JobContext& ctx;
  const TransferEvents& events;
  int index = 0;
  int fd = -1;
  int64_t total = 0;
  int64_t done = 0;
  int writeError = 0;  // errno of a failed write
  bool cipherFailed = false;
  bool encrypted = false;
  StreamCipher cipher;
  // New bytes are copied in after the cipher.heldCount bytes at its front. The buffer only grows
  // and is reused for every chunk.
  std::vector<uint8_t> plain;  // decrypted bytes on their way to the file
  ProgressThrottle throttle;
  Sink(const JobContext& c, const TransferEvents& e) : ctx(c), events(e) {}
};

// Keeps errno so the caller can tell a local write failure from a failure of the server or
// connection.
bool WriteAll(Sink& s, const uint8_t* data, int64_t n) {
  if (WriteToFile(s.fd, data, n)) return true;
  s.writeError = errno;
  return false;
}

// Returns length when the chunk is handled. It returns -1 on cancellation, a negative length, a
// decryption failure or a write failure, and it sets cipherFailed or writeError for the last two.
int64_t OnWrite(void* user, const char* data, int64_t length) {
  auto& s = *static_cast<Sink*>(user);
  if (s.ctx.Cancelled() || length < 0) return -1;
  const auto* bytes = reinterpret_cast<const uint8_t*>(data);
  if (s.encrypted) {
    // Example: with 5 bytes held and a chunk of 4096, `plain` must hold at least 4101 bytes.
    const auto needed = static_cast<size_t>(s.cipher.heldCount + length);
    if (s.plain.size() < needed) s.plain.resize(needed);
    std::memcpy(s.plain.data() + s.cipher.heldCount, bytes, static_cast<size_t>(length));
    // `ready` is how many decrypted bytes at the front of `plain` can be written now. The rest
    // stay in the cipher for the next chunk or for FinishStreamCipher.
    const int64_t ready = UpdateStreamCipher(s.cipher, s.plain.data(), length);
    if (ready < 0) {
      s.cipherFailed = true;
      return -1;
    }
    if (!WriteAll(s, s.plain.data(), ready)) return -1;
  } else if (!WriteAll(s, bytes, length)) {
    return -1;
  }
  // Counts bytes as received from the server, ciphertext for an encrypted file, so that it can be
  // compared with item.size.
  s.done += length;
  // The final byte is always reported; other chunks are reported only when the throttle says an
  // update is due.
  if (s.events.progress && (s.done == s.total || s.throttle.Due(MonotonicMs()))) {
    s.events.progress(s.index, s.done, s.total);
  }
  return length;
}

using Failure = FileFailure;

// What a failed write into the target's folder is called.
QString TargetFailure(const TransferItem& item) { return item.encrypted ? kTargetUnwritable : kCopyFailed; }

// Returns true only when the whole file arrived and was written. On false, failure and errorClass
// say why.
bool ReceiveByStream(const JobContext& ctx, const TransferItem& item, const TransferSettings& settings,
                     const TransferEvents& events, int index, PartialFile& partial, Failure& failure,
                     int64_t& errorClass) {
  Sink sink(ctx, events);
  sink.index = index;
  sink.fd = partial.fd;
  sink.total = item.size;
  sink.encrypted = item.encrypted;
  if (item.encrypted && !StartStreamCipher(sink.cipher, false, settings.key)) {
    failure = {kDecryptFailed, QString()};
    return false;
  }
  if (ctx.ftp.ReceiveFTPStreamEx(ctx.conn, Utf16(item.source), 0, &OnWrite, &sink, ctx.msg) == 0) {
    errorClass = LastErrorClass(ctx.ftp, ctx.conn);
    // A -1 from OnWrite surfaces as a backend failure, so the callback's own flags are checked
    // first to name the real cause.
    if (sink.cipherFailed) {
      failure = {kDecryptFailed, QString()};
    } else if (sink.writeError != 0) {
      failure = {TargetFailure(item), ReasonForLocalError(sink.writeError)};
    } else {
      failure = {kReceiveFailed, ReasonForErrorClass(errorClass, settings.protocol), true};
    }
    return false;
  }
  // Flushes the bytes the cipher still held. They fit in kStreamCipherHeldMax.
  if (item.encrypted) {
    uint8_t tail[kStreamCipherHeldMax];
    const int64_t n = FinishStreamCipher(sink.cipher, tail);
    if (n < 0) {
      failure = {kDecryptFailed, QString()};
      return false;
    }
    if (!WriteAll(sink, tail, n)) {
      failure = {TargetFailure(item), ReasonForLocalError(sink.writeError)};
      return false;
    }
  }
  // A server that ends early is no complete file: the old one stays.
  if (sink.done < item.size) {
    // The backend reported success, so the short file is not put down to a protocol error.
    errorClass = kFtpErrorNone;
    failure = {kReceiveFailed, ShortDeliveryReason(sink.done, item.size), true};
    return false;
  }
  return true;
}

// A backend without streams receives into a file: the partial file itself,
// or for an encrypted file a staged copy that is then decrypted into it.
bool ReceiveByFile(const JobContext& ctx, const TransferItem& item, const TransferSettings& settings,
                   const TransferEvents& events, int index, PartialFile& partial, Failure& failure,
                   int64_t& errorClass) {
  PartialFile staged;
  QString into = partial.path;
  if (item.encrypted) {
    int error = 0;
    if (!CreateStagingFile(settings.stagingFolder, staged, error)) {
      failure = {kStagingUnwritable, ReasonForLocalError(error)};
      return false;
    }
    into = staged.path;
  }
  {
    // Scoped so the hook ends with the receive, before any decryption starts.
    FileHook hook(ctx, events, index);
    if (ctx.ftp.ReceiveFTPFileEx(ctx.conn, Utf16(item.source), Utf16(into), ctx.msg) == 0) {
      errorClass = LastErrorClass(ctx.ftp, ctx.conn);
      failure = {kReceiveFailed, ReasonForErrorClass(errorClass, settings.protocol), true};
      return false;
    }
  }
  // Without encryption the backend wrote straight to partial.path, so nothing is left to do but
  // drop the old descriptor.
  if (!item.encrypted) {
    // The backend put a new file at that name; the descriptor names the old one.
    CloseFile(partial.fd);
    partial.fd = -1;
    return true;
  }
  QFile in(staged.path), out;
  if (!in.open(QIODevice::ReadOnly)) {
    failure = {QStringLiteral("Die temporäre Datei konnte nicht geöffnet werden."), QString()};
    return false;
  }
  // Writes through partial.fd without taking it over (DontCloseHandle), so `partial` still owns
  // and closes it.
  if (!out.open(partial.fd, QIODevice::WriteOnly, QFileDevice::DontCloseHandle)) {
    failure = {kTargetUnwritable, QString()};
    return false;
  }
  // The callback returns false once the job is cancelled, which ends decryption with Cancelled.
  // That case sets no failure text.
  switch (DecryptStream(in, out, settings.key, [&ctx](int64_t, int64_t) { return !ctx.Cancelled(); })) {
    case CipherStreamResult::Done: return true;
    case CipherStreamResult::Cancelled: return false;
    case CipherStreamResult::WriteFailed: failure = {kTargetUnwritable, QString()}; return false;
    default: failure = {kDecryptFailed, QString()}; return false;
  }
}

// A folder of the download: made here before what it holds; one that is
// there already is taken as it is.
bool CreateLocalFolder(const TransferItem& item, TransferOutcome& outcome) {
  FileStatus info;
  // An EEXIST failure counts as success only if the existing path is a folder.
  if (MakeFolder(item.target) || (errno == EEXIST && StatusOfPath(item.target, info) && info.folder)) {
    return true;
  }
  // errno is read once here, before the calls below can change it. EEXIST at this point means a
  // non-folder already has that name.
  const int error = errno == EEXIST ? EEXIST : errno;
  outcome.error = FolderNotCreated(item.name, false);
  outcome.reason = error == EEXIST ? QStringLiteral("Dort liegt eine Datei dieses Namens.") : ReasonForLocalError(error);
  return false;
}

}  // namespace

TransferOutcome RunDownloads(const JobContext& ctx, const QVector<TransferItem>& items, const TransferSettings& settings,
                             const TransferEvents& events) {
  TransferOutcome outcome;
  for (int i = 0; i < items.size(); ++i) {
    if (ctx.Cancelled()) {
      outcome.cancelled = true;
      return outcome;
    }
    const TransferItem& item = items[i];
    if (item.folder) {
      if (events.started) events.started(i);
      if (!CreateLocalFolder(item, outcome)) return outcome;
      ++outcome.finished;
      continue;
    }
    // An encrypted file shorter than this cannot be valid. It is rejected before the started event
    // and before any local file is made.
    if (item.encrypted && item.size < kSmallestCipherFile) {
      outcome.error = kDownloadTooShort;
      return outcome;
    }
    if (events.started) events.started(i);
    // The resume path is taken only when the item asks for it and the backend supports it;
    // otherwise a fresh partial file is used.
    if (item.resume != ResumeStep::None && ctx.ftp.Resumes()) {
      Failure failure;
      int64_t errorClass = kFtpErrorUnknown;
      if (ReceiveThroughResumeFile(ctx, item, settings, events, i, failure, errorClass)) {
        if (settings.keepTimes) KeepLocalFileTime(ctx, item);
        ++outcome.finished;
        continue;
      }
      TakeFailure(ctx, failure, errorClass, outcome);
      return outcome;
    }
    PartialFile partial;
    int error = 0;
    if (!CreatePartialFile(item.target, partial, error)) {
      outcome.error = TargetFailure(item);
      outcome.reason = ReasonForLocalError(error);
      return outcome;
    }
    Failure failure;
    int64_t errorClass = kFtpErrorUnknown;
    const bool received = ctx.ftp.Streams()
                              ? ReceiveByStream(ctx, item, settings, events, i, partial, failure, errorClass)
                              : ReceiveByFile(ctx, item, settings, events, i, partial, failure, errorClass);
    // A cancellation that comes after a successful receive still drops the partial file. Only a
    // commit failure gets its own failure text.
    if (received && !ctx.Cancelled() && !CommitPartialFile(partial, item.target, error)) {
      failure = {TargetFailure(item), ReasonForLocalError(error)};
    } else if (received && !ctx.Cancelled()) {
      if (settings.keepTimes) KeepLocalFileTime(ctx, item);
      ++outcome.finished;
      continue;
    }
    // The partial file goes with `partial`; the target stays as it was.
    TakeFailure(ctx, failure, errorClass, outcome);
    return outcome;
  }
  return outcome;
}
