/*
 * Before a transfer, gathers what will move and what the server already holds. SurveyUpload walks
 * each picked local folder, lists the target folder, and walks every picked folder that already
 * exists there as a directory, adding its content to the index; SurveyDownload walks each picked
 * server folder. Both stop at the first failure, copying cancelled, lost and a message into the
 * result while ok stays false. The target listing and the server walks each return the backend to
 * request.current afterwards.
 */
#include "ftp/engine/TransferSurvey.h"


#include "ftp/rules/ErrorReasons.h"
#include "ftp/engine/FtpFunctions.h"
#include "ftp/engine/LocalTree.h"
#include "ftp/engine/ServerListing.h"
#include "ftp/engine/ServerTree.h"
#include "platform/LocalFile.h"

namespace {

// With no '/', lastIndexOf gives -1 and the whole path is returned; a path ending in '/' yields an
// empty name.
QString LastComponent(const QString& path) { return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1); }

QString TooLarge(const QString& name) {
  return QStringLiteral("Das Verzeichnis ''%1'' ist zu tief verschachtelt oder hat zu viele Einträge "
                        "(mehr als %2 Ebenen oder %3 Einträge).")
      .arg(name)
      .arg(kMaxFolderDepth)
      .arg(QStringLiteral("1.000.000"));
}

// Takes what a failed server walk says into the result.
void WalkFailed(const ServerWalk& walk, const QString& name, int protocol, SurveyResult& result) {
  result.cancelled = walk.cancelled;
  result.lost = walk.lost;
  // Exceeding a bound gets its own message and no reason.
  if (walk.tooLarge) {
    result.error = TooLarge(name);
    return;
  }
  result.error = QStringLiteral("Das Verzeichnis ''%1'' auf dem Server konnte nicht gelesen werden.")
                     .arg(JoinRelative(name, walk.failedFolder));
  result.reason = ReasonForErrorClass(walk.errorClass, protocol);
}

// Lists target, which is not the current folder, into the result's index.
bool ListTarget(const JobContext& ctx, const UploadSurveyRequest& request, int protocol, SurveyResult& result) {
  // After a failed change, ReturnToFolder is still tried unless the connection is already lost,
  // and failing to get back also counts as lost.
  if (ctx.ftp.SetFTPDirectoryEx(ctx.conn, Utf16(request.target), ctx.msg) == 0) {
    const int64_t errorClass = ctx.Cancelled() ? kFtpErrorCancelled : LastErrorClass(ctx.ftp, ctx.conn);
    result.cancelled = errorClass == kFtpErrorCancelled;
    result.lost = !result.cancelled && ConnectionLost(ctx, errorClass);
    result.error = QStringLiteral("Das Verzeichnis ''%1'' auf dem Server konnte nicht gelesen werden.")
                       .arg(request.target);
    result.reason = ReasonForErrorClass(errorClass, protocol);
    if (!result.lost && !ReturnToFolder(ctx, request.current)) result.lost = true;
    return false;
  }
  const ListingResult listing = ReadServerListing(ctx);
  // The return runs before the listing is judged, so it is attempted even after a failed listing.
  const bool back = ReturnToFolder(ctx, request.current);
  if (!listing.ok || !back) {
    result.cancelled = listing.errorClass == kFtpErrorCancelled || ctx.Cancelled();
    result.lost = listing.lost || !back;
    result.error = QStringLiteral("Das Verzeichnis ''%1'' auf dem Server konnte nicht gelesen werden.")
                       .arg(request.target);
    result.reason = ReasonForErrorClass(listing.errorClass, protocol);
    return false;
  }
  // existing maps names to row kinds, as the lookup in SurveyUpload reads it.
  result.existing = IndexRows(listing.rows);
  return true;
}

}  // namespace

UploadSource LocalFileSource(const QString& path) {
  // If the status cannot be read, the record keeps its default size and date.
  UploadSource source{path, false};
  FileStatus info;
  if (StatusOfPath(path, info)) {
    source.size = info.size;
    source.date = info.modified;
  }
  return source;
}

SurveyResult SurveyUpload(const JobContext& ctx, const UploadSurveyRequest& request, int protocol,
                          const EntryCountFn& count) {
  SurveyResult result;
  for (const LocalPick& pick : request.picks) {
    // Cancel is checked once before each pick; a local walk in progress is not interrupted here.
    if (ctx.Cancelled()) {
      result.cancelled = true;
      return result;
    }
    if (!pick.folder) {
      result.uploads.append(LocalFileSource(pick.path));
      continue;
    }
    LocalWalk walk = WalkLocalFolder(pick.path);
    if (!walk.ok) {
      // A failed walk with error 0 means a bound was exceeded, and the message names only the
      // folder's last component.
      result.error = walk.error == 0 ? TooLarge(LastComponent(pick.path))
                                     : QStringLiteral("Das Verzeichnis ''%1'' konnte nicht gelesen werden.")
                                           .arg(walk.failedPath);
      result.reason = ReasonForLocalError(walk.error);
      return result;
    }
    result.uploads.append(UploadSource{pick.path, true, 0, -1, std::move(walk.tree)});
    // count receives this folder's entry count, not a running total across picks.
    if (count) count(result.uploads.last().tree.entries.size());
  }
  // Listed afresh even when it is the shown folder: a run that failed or was
  // cancelled leaves the list as it was, and a folder it made there must
  // still get its questions.
  if (!ListTarget(ctx, request, protocol, result)) return result;
  // Folders the server has already: what they hold decides the questions.
  for (const UploadSource& source : result.uploads) {
    const QString name = LastComponent(source.path);
    // value(name, 0) gives 0 for absent names, so files and folders new to the server are not
    // walked.
    if (!source.folder || result.existing.value(name, 0) != kDirectoryRow) continue;
    const ServerWalk walk = WalkServerFolder(ctx, request.target + name + QLatin1Char('/'), request.current, count);
    if (!walk.ok) {
      WalkFailed(walk, name, protocol, result);
      return result;
    }
    // The walked tree is added to the index under the folder's name.
    AddToIndex(result.existing, name, walk.tree);
  }
  result.ok = true;
  return result;
}

SurveyResult SurveyDownload(const JobContext& ctx, const QVector<ServerEntry>& picked, const QString& current,
                            int protocol, const EntryCountFn& count) {
  SurveyResult result;
  for (const ServerEntry& entry : picked) {
    // A picked file carries an empty tree.
    DownloadSource source{entry, {}};
    if (entry.kind == kDirectoryRow) {
      // No cancel check runs between picks here; each walk checks on its own, once per folder.
      ServerWalk walk = WalkServerFolder(ctx, current + entry.name + QLatin1Char('/'), current, count);
      if (!walk.ok) {
        WalkFailed(walk, entry.name, protocol, result);
        return result;
      }
      source.tree = std::move(walk.tree);
    }
    result.downloads.append(std::move(source));
  }
  result.ok = true;
  return result;
}
