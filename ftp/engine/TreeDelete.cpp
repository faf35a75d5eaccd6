/*
 * Deletes a walked server folder tree on the worker and reports how far it got. DeleteServerTree
 * deletes the skipped entries and files, then the folders in reverse walk order, then the folder
 * itself. The first failed or cancelled call stops everything and records that path, and unless
 * the connection was lost the server listing is read again.
 */
#include "ftp/engine/TreeDelete.h"

#include <QElapsedTimer>

#include "ftp/engine/FtpFunctions.h"


TreeDeleteResult DeleteServerTree(const JobContext& ctx, const QString& current, const QString& folder,
                                  const FolderTree& tree, const std::function<void(int, int)>& progress) {
  TreeDeleteResult result;
  const TreeCounts counts = CountTree(tree);
  result.filesLeft = counts.files;
  result.foldersLeft = counts.folders;
  // Files (and links) first, in the walk's order; then the folders, each after what it held.
  QStringList files = tree.skipped;
  QStringList folders;
  for (const TreeEntry& entry : tree.entries) (entry.folder ? folders : files) << entry.path;
  // The +1 is the top folder itself: 3 files and 2 folders give a total of 6.
  const int total = counts.files + counts.folders + 1;
  int done = 0;
  QElapsedTimer sinceProgress;
  sinceProgress.start();
  const auto step = [&](const QString& path, bool isFolder) {
    const QString absolute = current + folder + QLatin1Char('/') + path;
    // A cancel short-circuits, so no server call is made once the job is cancelled.
    const bool deleted = !ctx.Cancelled() && (isFolder ? ctx.ftp.DeleteFTPDirectoryEx(ctx.conn, Utf16(absolute), ctx.msg)
                                                       : ctx.ftp.DeleteFTPFileEx(ctx.conn, Utf16(absolute), ctx.msg)) != 0;
    if (!deleted) {
      result.failedPath = JoinRelative(folder, path);
      result.failedIsFolder = isFolder;
      return false;
    }
    (isFolder ? result.foldersLeft : result.filesLeft)--;
    ++done;
    // Reports come at most every 100 ms, so the last steps may never be reported.
    if (progress && sinceProgress.elapsed() >= 100) {
      progress(done, total);
      sinceProgress.restart();
    }
    return true;
  };
  bool ok = true;
  for (const QString& path : files) {
    if (!(ok = step(path, false))) break;
  }
  for (auto it = folders.crbegin(); ok && it != folders.crend(); ++it) ok = step(*it, true);
  if (ok) {
    // The folder itself by its bare name, as a single folder is deleted.
    ok = !ctx.Cancelled() && ctx.ftp.DeleteFTPDirectoryEx(ctx.conn, Utf16(folder), ctx.msg) != 0;
    if (!ok) {
      result.failedPath = folder;
      result.failedIsFolder = true;
    }
  }
  if (!ok) {
    // The class is taken before the listing call, which could change the backend's last error.
    result.errorClass = ctx.Cancelled() ? kFtpErrorCancelled : LastErrorClass(ctx.ftp, ctx.conn);
    result.cancelled = result.errorClass == kFtpErrorCancelled;
    result.lost = !result.cancelled && ConnectionLost(ctx, result.errorClass);
  }
  result.ok = ok;
  if (!result.lost) {
    // What is left shows in the list; a cancel must not keep the listing from it.
    if (result.cancelled && ctx.ftp.CancelFTPEx != nullptr) (void)ctx.ftp.CancelFTPEx(ctx.conn, 0);
    result.listing = ReadServerListing(ctx);
    result.listed = true;
  }
  return result;
}
