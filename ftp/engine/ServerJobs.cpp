/*
 * Runs the connect, change-folder, list and command jobs on one backend connection through the
 * context's function table, each returning a result record. Every failure path records an error
 * class and then derives cancelled from both the cancel flag and that class, and lost only when
 * not cancelled, so a cancel is never reported as a lost connection. A successful folder change
 * asks the server which folder is now current and then reads the listing through
 * FinishWithListing.
 */
#include "ftp/engine/ServerJobs.h"

#include "ftp/engine/FileTimes.h"
#include "ftp/engine/FtpFunctions.h"

namespace {

// Either source counts: the job's own cancel flag or the backend's cancelled error class.
bool Cancelled(const JobContext& ctx, int64_t errorClass) {
  return ctx.Cancelled() || errorClass == kFtpErrorCancelled;
}

void FinishWithListing(const JobContext& ctx, FolderResult& result, const CountFn& count) {
  result.listing = ReadServerListing(ctx, count);
  // Marks the result cancelled only when the listing itself failed and the failure traces to a
  // cancel; a listing that succeeded is never marked cancelled.
  result.cancelled = !result.listing.ok && Cancelled(ctx, result.listing.errorClass);
}

}  // namespace

FolderResult ConnectAndList(const JobContext& ctx, const ConnectRequest& r, const CountFn& count) {
  const FtpFunctions& ftp = ctx.ftp;
  FolderResult result;
  // Each optional setter is called only when the function table has it, and its result is ignored;
  // all of them run before OpenFTPEx.
  if (ftp.SetFTPTrustCallbackEx != nullptr) (void)ftp.SetFTPTrustCallbackEx(ctx.conn, r.trust, r.trustUser);
  // An empty key type list is passed as null rather than as an empty string.
  if (ftp.SetFTPHostKeyPreferenceEx != nullptr) {
    (void)ftp.SetFTPHostKeyPreferenceEx(ctx.conn, r.keyTypes.isEmpty() ? nullptr : Utf16(r.keyTypes));
  }
  // Likewise an empty key file is passed as null.
  if (ftp.SetFTPKeyFileEx != nullptr) {
    (void)ftp.SetFTPKeyFileEx(ctx.conn, r.keyFile.isEmpty() ? nullptr : Utf16(r.keyFile));
  }
  if (ftp.SetFTPAskCallbackEx != nullptr) (void)ftp.SetFTPAskCallbackEx(ctx.conn, r.ask, r.askUser);
  // The cancel check comes first, so a cancelled job never starts to open; after a failure the
  // error class is read from the backend unless the job was cancelled.
  if (ctx.Cancelled() || ftp.OpenFTPEx(ctx.conn, r.protocol, Utf16(r.host), r.port, Utf16(r.user), Utf16(r.password),
                                       2, ctx.msg) == 0) {
    result.errorClass = ctx.Cancelled() ? kFtpErrorCancelled : LastErrorClass(ftp, ctx.conn);
    result.cancelled = Cancelled(ctx, result.errorClass);
    return result;
  }
  result.opened = true;
  ForgetFileTimeRefusal(ctx.conn);
  // With no listing wanted, the result counts as listed successfully, with no rows and the default
  // folder.
  if (!r.list) {
    result.listing.ok = true;
    return result;
  }
  const QString wanted = NormalizeServerFolder(r.hostFolder);
  // For protocol 2 at the root no directory change is sent; ConfirmedFolder takes whatever folder
  // the server reports as current, falling back to "/".
  if (r.protocol == 2 && wanted == QLatin1String("/")) {
    // SFTP servers show their whole file system: "/" is where nobody can write.
    result.folder = ConfirmedFolder(ctx, wanted);
  } else if (ftp.SetFTPDirectoryEx(ctx.conn, Utf16(wanted), ctx.msg) != 0) {
    result.folder = ConfirmedFolder(ctx, wanted);
  } else {
    // The profile's folder is gone: the login folder it is.
    result.folder = ConfirmedFolder(ctx, QStringLiteral("/"));
  }
  // The listing is read in every branch above, including the fallback to the login folder.
  FinishWithListing(ctx, result, count);
  return result;
}

FolderResult ChangeFolderAndList(const JobContext& ctx, const QString& path, const QString& current,
                                 const CountFn& count) {
  FolderResult result;
  result.folder = current;
  // On a failed change the folder stays at current, and the listing record carries the same error
  // class and lost flag because no listing was read.
  if (ctx.Cancelled() || ctx.ftp.SetFTPDirectoryEx(ctx.conn, Utf16(path), ctx.msg) == 0) {
    result.errorClass = ctx.Cancelled() ? kFtpErrorCancelled : LastErrorClass(ctx.ftp, ctx.conn);
    result.cancelled = Cancelled(ctx, result.errorClass);
    result.listing.errorClass = result.errorClass;
    result.listing.lost = !result.cancelled && ConnectionLost(ctx, result.errorClass);
    return result;
  }
  result.changed = true;
  // ".." is turned into the parent of current only for the fallback; the server's own answer wins
  // when it gives one.
  result.folder = ConfirmedFolder(ctx, path == QLatin1String("..") ? ParentServerFolder(current) : path);
  FinishWithListing(ctx, result, count);
  return result;
}

FolderResult ListFolder(const JobContext& ctx, const QString& current, const CountFn& count) {
  FolderResult result;
  result.folder = current;
  FinishWithListing(ctx, result, count);
  return result;
}

CommandResult RunServerCommand(const JobContext& ctx, ServerCommand command, const QStringList& names) {
  const FtpFunctions& ftp = ctx.ftp;
  CommandResult result;
  switch (command) {
    case ServerCommand::Rename:
      // names.value returns an empty string for a missing index, so a short list sends an empty
      // name instead of failing here.
      result.ok = ftp.RenameFTPFileEx(ctx.conn, Utf16(names.value(0)), Utf16(names.value(1)), ctx.msg) != 0;
      break;
    case ServerCommand::CreateDirectory:
      result.ok = ftp.CreateFTPDirectoryEx(ctx.conn, Utf16(names.value(0)), ctx.msg) != 0;
      break;
    case ServerCommand::DeleteFiles:
      result.ok = true;
      // Deleting stops at the first failure or cancel; done counts only the names deleted before
      // it.
      for (const QString& name : names) {
        if (ctx.Cancelled() || ftp.DeleteFTPFileEx(ctx.conn, Utf16(name), ctx.msg) == 0) {
          result.ok = false;
          break;
        }
        ++result.done;
      }
      break;
  }
  if (!result.ok) {
    result.errorClass = ctx.Cancelled() ? kFtpErrorCancelled : LastErrorClass(ftp, ctx.conn);
    result.cancelled = Cancelled(ctx, result.errorClass);
    // The connection is only probed when a handle exists.
    result.lost = !result.cancelled && ctx.conn != 0 && ConnectionLost(ctx, result.errorClass);
  }
  // A delete run is listed again even after a failure, since earlier names may already be gone;
  // nothing is listed after a cancel, a lost connection or with no handle.
  if ((result.ok || command == ServerCommand::DeleteFiles) && !result.cancelled && !result.lost && ctx.conn != 0) {
    result.listing = ReadServerListing(ctx);
    result.listed = true;
  }
  return result;
}

// The close result is ignored.
void CloseOnServer(const JobContext& ctx) { (void)ctx.ftp.CloseFTPEx(ctx.conn, ctx.msg); }
