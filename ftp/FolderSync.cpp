/*
 * Brings a local folder tree and a server folder tree to the same files. SynchronizeFolders checks
 * the preconditions, asks for the direction, and starts one worker request that walks the server
 * tree and, through readHere, the local tree and the saved baseline. PlanAndPreview turns both
 * trees into comparison entries, builds a SyncPlan and shows a preview. PlanTransfers then turns
 * the confirmed actions into upload items, download items and server deletes. One shared SyncRun
 * carries the state along a fixed chain: uploads, downloads, local deletes, server deletes one by
 * one, then Finish, which writes the status line and saves the new baseline. Each step starts the
 * next from its completion callback.
 */
#include "ftp/FolderSync.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <memory>

#include "ftp/EngineSession.h"
#include "ftp/ServerList.h"
#include "ftp/SyncDialogs.h"
#include "ftp/Transfers.h"
#include "ftp/engine/LocalTree.h"
#include "ftp/rules/ErrorReasons.h"
#include "ftp/rules/ServerNames.h"
#include "ftp/rules/SyncPlan.h"
#include "ftp/rules/SyncRecords.h"
#include "ftp/rules/TransferPlan.h"
#include "local/LocalList.h"
#include "state/DateFormat.h"
#include "state/StatusLog.h"
#include "ui/MessageBox.h"

namespace {

const QString kTitle = QStringLiteral("Synchronisieren");

// A local file's time as a date value: its wall-clock fields here, as the
// server's listing gives its own.
int64_t LocalDateValue(int64_t seconds) {
  // The argument is in seconds here, unlike the milliseconds in the comparison code; zero or below
  // gives -1.
  if (seconds <= 0) return -1;
  const QDateTime local = QDateTime::fromSecsSinceEpoch(seconds).toLocalTime();
  const QDate d = local.date();
  const QTime t = local.time();
  return MakeDateValue(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second());
}

// The tree's paths are relative to the walked root, so both sides are compared by relative path.
QVector<CompareEntry> LocalSide(const FolderTree& tree) {
  QVector<CompareEntry> entries;
  entries.reserve(tree.entries.size());
  for (const TreeEntry& e : tree.entries) {
    entries.append({e.path, e.folder, e.folder ? 0 : e.size, e.folder ? -1 : LocalDateValue(e.date),
                    DatePrecision::Seconds});
  }
  return entries;
}

QVector<SyncServerEntry> ServerSide(const FolderTree& tree) {
  QVector<SyncServerEntry> entries;
  entries.reserve(tree.entries.size());
  for (const TreeEntry& e : tree.entries) {
    // Only files are checked for an encrypted name, and only by the last path segment.
    const bool encrypted = !e.folder && IsEncryptedFileName(e.path.section(QLatin1Char('/'), -1));
    entries.append({{e.path, e.folder, e.folder ? 0 : e.size, e.folder ? -1 : e.date, ListedDatePrecision(e.date)},
                    encrypted});
  }
  return entries;
}

// "a/b/c" gives "a/b/", "c" gives "".
QString FolderPart(const QString& path) {
  const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
  // Keeping the slash lets the result be appended straight to a root that ends in "/".
  return slash < 0 ? QString() : path.left(slash + 1);
}
// With no slash, lastIndexOf gives -1 and mid(0) returns the whole path, so "c" gives "c".
QString NamePart(const QString& path) { return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1); }

// What the engine's worker reads for a synchronisation besides the server's tree.
struct SyncInputs {
  // Filled by readHere on the worker and read by the request's result callback, so it is shared
  // through a shared_ptr.
  LocalWalk local;
  SyncBaseline last;
};

// The record file is resolved against the current working directory at the time of the call.
QString SyncRecordFile() { return QDir::current().filePath(QString::fromLatin1(kSyncRecordsName)); }

// One synchronisation from "Starten" to its status line.
struct SyncRun {
  // Both roots end in "/", so a relative path is joined by plain concatenation.
  QString localRoot;   // ends with "/"
  QString serverRoot;  // ends with "/"
  FolderTree serverTree;
  QVector<SyncAction> actions;
  QVector<TransferItem> uploads;
  QVector<TransferItem> downloads;
  // Parallel to uploads: uploadActions[i] belongs to uploads[i], and NoteArrivals relies on that
  // pairing.
  QVector<int> uploadActions;    // per upload item, its action; -1 for a folder
  QVector<int> downloadActions;  // the same for the downloads
  QVector<SyncAction> serverDeletes;
  int deleted = 0;
  // Any failed item, refused download, failed delete or skipped step sets this to false; nothing
  // sets it back.
  bool complete = true;
  // For the record of what the run left alike.
  SyncPair pair;
  QVector<CompareEntry> here;
  QVector<SyncServerEntry> there;
  SyncBaseline last;
  bool encrypting = false;
  bool keepTimes = true;
  // Handed to NextSyncBaseline so that only actions whose items arrived count as done.
  QVector<SyncAction> arrived;
};

// Keeps what the run left alike for the next one's conflicts.
void SaveBaseline(AppState& state, const SyncPair& pair, const SyncBaseline& baseline) {
  // A failed save only warns; the run's result stands.
  if (!SaveSyncBaseline(SyncRecordFile(), pair, baseline)) {
    AppendStatusMessage(state, QStringLiteral("Der Stand der Synchronisation konnte nicht gespeichert werden; "
                                              "beim nächsten Mal sind Konflikte nur nach Datum und Größe erkennbar."));
  }
}

void PlanTransfers(AppState& state, SyncRun& run, const SyncPlan& plan) {
  const bool encrypt = state.useCipher != 0;
  QHash<QString, int64_t> serverDates;  // every server path, with its file's date
  serverDates.reserve(run.serverTree.entries.size());
  for (const TreeEntry& e : run.serverTree.entries) serverDates.insert(e.path, e.date);
  // The server folders still to be created come first in the upload list, ahead of the file items.
  for (const QString& folder : plan.serverFolders) {
    TransferItem item{run.localRoot + folder, run.serverRoot + folder, folder};
    item.folder = true;
    run.uploads.append(item);
    run.uploadActions.append(-1);
  }
  // The same for local folders at the head of the download list.
  for (const QString& folder : plan.localFolders) {
    TransferItem item{run.serverRoot + folder, run.localRoot + folder, folder};
    item.folder = true;
    run.downloads.append(item);
    run.downloadActions.append(-1);
  }
  for (int a = 0; a < run.actions.size(); ++a) {
    const SyncAction& action = run.actions[a];
    if (action.kind == SyncKind::Upload) {
      const QFileInfo info(run.localRoot + action.path);
      ServerIndex existing;
      // The index holds at most this one name, so PlanUpload sees an existing target exactly when
      // the server walk found that path.
      if (serverDates.contains(action.serverPath)) existing.insert(NamePart(action.serverPath), kFileRow);
      // Size and time are read from disk now, not taken from the walk.
      const UploadSource source{info.absoluteFilePath(), false, info.size(),
                                info.lastModified().toSecsSinceEpoch()};
      // The preview was the question: a sync replaces older targets without asking.
      TransferPlan one = PlanUpload({source}, run.serverRoot + FolderPart(action.serverPath), existing, encrypt, true);
      // Each item planned for the action is tagged with the relative path and with action index a.
      for (TransferItem& item : one.items) {
        item.name = action.path;
        run.uploads.append(item);
        run.uploadActions.append(a);
      }
    } else if (action.kind == SyncKind::Download) {
      const QString name = NamePart(action.serverPath);
      // If the walk has no such path, the date is -1.
      const ServerEntry entry{name, action.size, serverDates.value(action.serverPath, -1),
                              IsEncryptedFileName(name) ? kEncryptedFileRow : kFileRow};
      TransferPlan one = PlanDownload({DownloadSource{entry}}, run.serverRoot + FolderPart(action.serverPath),
                                      run.localRoot + FolderPart(action.path), encrypt, true, LocalFileExists);
      // A refused download skips only this action, after its reason goes to the status log.
      if (!one.refusal.isEmpty()) {
        AppendStatusMessage(state, one.refusal);
        run.complete = false;
        continue;
      }
      for (TransferItem& item : one.items) {
        item.name = action.path;
        run.downloads.append(item);
        run.downloadActions.append(a);
      }
    } else if (action.kind == SyncKind::DeleteServer) {
      run.serverDeletes.append(action);
    }
  }
}

// What the walk found below `folder`, relative to it.
FolderTree SubTree(const FolderTree& tree, const QString& folder) {
  FolderTree below;
  // The trailing slash keeps "a" from matching "ab/y"; "a/x" becomes "x".
  const QString prefix = folder + QLatin1Char('/');
  for (const TreeEntry& e : tree.entries) {
    if (!e.path.startsWith(prefix)) continue;
    TreeEntry entry = e;
    entry.path = e.path.mid(prefix.size());
    below.entries.append(entry);
  }
  return below;
}

void Finish(AppState& state, const std::shared_ptr<SyncRun>& run) {
  QVector<SyncAction> moved;
  for (const SyncAction& action : run->actions) {
    // Conflicts are left out, so a run with only conflicts reports "nichts zu tun".
    if (action.kind != SyncKind::Conflict) moved.append(action);
  }
  const QString line = moved.isEmpty() ? QStringLiteral("Synchronisieren: nichts zu tun.")
                                       : QStringLiteral("Synchronisieren %1: %2")
                                             .arg(run->complete ? QStringLiteral("beendet")
                                                                : QStringLiteral("unvollständig"),
                                                  SyncSummaryText(moved));
  AppendStatusMessage(state, line);
  // The baseline is saved even for an incomplete run, since NextSyncBaseline receives only the
  // arrived actions.
  SaveBaseline(state, run->pair,
               NextSyncBaseline(run->here, run->there, run->encrypting, run->last, run->arrived, run->keepTimes));
}

// Notes the actions whose items arrived.
void NoteArrivals(SyncRun& run, const QVector<int>& actions, const QVector<bool>& arrived) {
  // Both sizes bound the loop. A failed item clears complete, and folder items (-1) add no
  // arrival.
  for (int i = 0; i < actions.size() && i < arrived.size(); ++i) {
    if (!arrived[i]) run.complete = false;
    else if (actions[i] >= 0) run.arrived.append(run.actions[actions[i]]);
  }
}

// Server deletes one job after the other, on the browsing connection.
void DeleteOnServer(AppState& state, std::shared_ptr<SyncRun> run, int next) {
  // This ends the chain: with no deletes, or after the last one, Finish runs.
  if (next >= run->serverDeletes.size()) {
    Finish(state, run);
    return;
  }
  // serverRoot was the host folder when the sync started; any change since then means the relative
  // delete paths would hit another folder.
  if (state.hostFolder != run->serverRoot) {
    // The deletes name paths below the synchronised folder, which is no longer the current one.
    AppendStatusMessage(state, QStringLiteral("Das Löschen auf dem Server entfällt: der Ordner wurde gewechselt."));
    run->complete = false;
    Finish(state, run);
    return;
  }
  const SyncAction& action = run->serverDeletes[next];
  // go_on holds `run` by shared_ptr, which keeps the run alive across the asynchronous requests.
  auto go_on = [run, next](AppState& s, bool ok, bool listed, const ListingResult& listing) {
    if (!ok) run->complete = false;
    // Only the last delete's listing is shown, so the list is not redrawn after every delete.
    if (listed && next + 1 >= run->serverDeletes.size()) ShowServerListing(s, listing);
    DeleteOnServer(s, run, next + 1);
  };
  bool started = false;
  // A folder delete carries the walked subtree below it, made relative by SubTree.
  if (action.folder) {
    started = RunRequest(state, kTitle, TreeDeleteRequest{run->serverRoot, action.serverPath,
                                                          SubTree(run->serverTree, action.serverPath)},
                         OnResult<TreeDeleteResult>([go_on](AppState& s, TreeDeleteResult& r) {
                           go_on(s, r.ok, r.listed, r.listing);
                         }));
  } else {
    started = RunRequest(state, kTitle, DeleteRequest{{action.serverPath}},
                         OnResult<CommandResult>([go_on](AppState& s, CommandResult& r) {
                           go_on(s, r.ok, r.listed, r.listing);
                         }));
  }
  // When the request did not start, no callback will come, so the run is finished here.
  if (!started) {
    run->complete = false;
    Finish(state, run);
  }
}

void DeleteHere(SyncRun& run) {
  for (const SyncAction& action : run.actions) {
    if (action.kind != SyncKind::DeleteHere) continue;
    const QString path = run.localRoot + action.path;
    // These deletes run synchronously on the calling thread; a folder is removed with everything
    // in it.
    const bool ok = action.folder ? QDir(path).removeRecursively() : QFile::remove(path);
    if (ok) ++run.deleted;
    else run.complete = false;
  }
}

void AfterTransfers(AppState& state, const std::shared_ptr<SyncRun>& run) {
  // Local deletes come before the server deletes.
  DeleteHere(*run);
  DeleteOnServer(state, run, 0);
}

void StartDownloads(AppState& state, const std::shared_ptr<SyncRun>& run) {
  if (run->downloads.isEmpty()) {
    AfterTransfers(state, run);
    return;
  }
  // The callback notes arrivals against downloadActions, then moves on to the deletes.
  StartTransferEach(state, TransferDirection::Download, run->downloads, [&state, run](const QVector<bool>& arrived) {
    NoteArrivals(*run, run->downloadActions, arrived);
    AfterTransfers(state, run);
  });
}

void StartRun(AppState& state, const std::shared_ptr<SyncRun>& run) {
  if (run->uploads.isEmpty()) {
    StartDownloads(state, run);
    return;
  }
  // Uploads run first; their callback starts the downloads, even when some uploads failed.
  StartTransferEach(state, TransferDirection::Upload, run->uploads, [&state, run](const QVector<bool>& arrived) {
    NoteArrivals(*run, run->uploadActions, arrived);
    StartDownloads(state, run);
  });
}

void PlanAndPreview(AppState& state, const SyncChoice& choice, const SyncPair& pair, FolderTree serverTree,
                    SyncInputs& inputs) {
  // The local walk ran on the worker, so its failure is reported only now.
  if (!inputs.local.ok) {
    ShowInfo(state.main.window, QStringLiteral("Fehler:"),
             QStringLiteral("Das lokale Verzeichnis ''%1'' konnte nicht gelesen werden.").arg(inputs.local.failedPath));
    return;
  }
  auto run = std::make_shared<SyncRun>();
  run->pair = pair;
  run->here = LocalSide(inputs.local.tree);
  run->there = ServerSide(serverTree);
  run->last = std::move(inputs.last);
  run->encrypting = choice.encrypting;
  run->keepTimes = state.keepTimes != 0;
  const SyncPlan plan = BuildSyncPlan(run->here, run->there, choice, run->last);
  // With nothing to do, the baseline is still saved, with no arrivals, so that the current equal
  // state is recorded.
  if (plan.actions.isEmpty() && plan.serverFolders.isEmpty() && plan.localFolders.isEmpty()) {
    SaveBaseline(state, pair, NextSyncBaseline(run->here, run->there, run->encrypting, run->last, {}, run->keepTimes));
    AppendStatusMessage(state, SyncSummaryText({}));
    ShowInfo(state.main.window, kTitle, SyncSummaryText({}));
    return;
  }
  // The preview returns the actions to run, which may differ from plan.actions, or nothing when
  // cancelled.
  const std::optional<QVector<SyncAction>> started = ShowSyncPreview(
      state.main.window, plan.actions, static_cast<int>(plan.serverFolders.size() + plan.localFolders.size()));
  if (!started) {
    AppendStatusMessage(state, QStringLiteral("Synchronisieren abgebrochen."));
    return;
  }
  // The roots and the tree are stored only after "Starten", because the transfer planning needs
  // them.
  run->localRoot = pair.localRoot;
  run->serverRoot = pair.serverRoot;
  run->serverTree = std::move(serverTree);
  // These action indices are the ones uploadActions and downloadActions refer to.
  run->actions = *started;
  PlanTransfers(state, *run, plan);
  StartRun(state, run);
}

}  // namespace

void SynchronizeFolders(AppState& state) {
  if (state.connection == 0) {
    AppendStatusMessage(state, QStringLiteral("Synchronisieren geht nur mit einer Verbindung zum Server."));
    return;
  }
  QString localRoot = LocalListDirectory(state);
  if (localRoot.isEmpty()) {
    AppendStatusMessage(state, QStringLiteral("Synchronisieren geht nur, wenn links ein Verzeichnis geöffnet ist."));
    return;
  }
  if (RefuseWhileBusy(state) || !FtpLibraryAvailable(state)) return;
  // An invalid key text stops the run before any walking when encryption is on.
  if (state.useCipher != 0 && state.keyTextInvalid) {
    ShowInfo(state.main.window, QStringLiteral("Fehler:"), kKeyInvalid);
    return;
  }
  // The trailing slash keeps the joining in PlanTransfers right.
  if (!localRoot.endsWith(QLatin1Char('/'))) localRoot += QLatin1Char('/');
  const std::optional<SyncChoice> choice = AskSyncChoice(state.main.window, state.useCipher != 0);
  if (!choice) return;
  // The server root is fixed now; DeleteOnServer later compares it with the current host folder.
  const QString serverRoot = state.hostFolder;
  const int protocol = state.protocol;
  const SyncPair pair{ServerIdentity(state), localRoot, serverRoot};
  // The local tree and the record are read on the worker too, so that a large tree never stops the window.
  auto inputs = std::make_shared<SyncInputs>();
  auto readHere = [inputs, pair, records = SyncRecordFile()] {
    inputs->local = WalkLocalFolder(pair.localRoot);
    // The baseline is loaded only when the local walk succeeded.
    if (inputs->local.ok) inputs->last = LoadSyncBaseline(records, pair);
  };
  (void)RunRequest(state, kTitle, TreeWalkRequest{serverRoot, serverRoot, readHere},
                   OnResult<ServerWalk>([choice = *choice, pair, inputs, serverRoot, protocol](AppState& s, ServerWalk& walk) {
                     // A lost connection is checked first, then cancellation, then size limits,
                     // then any other failure; only a clean walk goes on to planning.
                     if (walk.lost) {
                       ShowConnectionLost(s);
                     } else if (walk.cancelled) {
                       AppendStatusMessage(s, QStringLiteral("Synchronisieren abgebrochen."));
                     } else if (walk.tooLarge) {
                       ShowInfo(s.main.window, QStringLiteral("Fehler:"),
                                QStringLiteral("Das Verzeichnis auf dem Server ist zu tief verschachtelt oder hat zu "
                                               "viele Einträge (mehr als %1 Ebenen oder 1.000.000 Einträge).")
                                    .arg(kMaxFolderDepth));
                     } else if (!walk.ok) {
                       ShowInfo(s.main.window, QStringLiteral("Fehler:"),
                                WithReason(QStringLiteral("Das Verzeichnis ''%1'' auf dem Server konnte nicht "
                                                          "gelesen werden.")
                                               .arg(serverRoot + walk.failedFolder),
                                           ReasonForErrorClass(walk.errorClass, protocol)));
                     } else {
                       PlanAndPreview(s, choice, pair, std::move(walk.tree), *inputs);
                     }
                   }));
}
