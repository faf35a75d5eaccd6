/*
 * Starts uploads and downloads from the window's commands. Each command first refuses while busy,
 * unconnected or without the FTP library. Where the shown folder's rows already say what exists
 * (plain files up into the shown folder, or plain files down), the transfer is planned at once.
 * Otherwise a survey request runs on the engine first, and its result callback does the planning.
 * Every plan then goes through ConfirmTransferPlan and, if confirmed, to StartTransfer, which gets
 * the confirmed items and, for downloads, the caller's whenDone.
 */
#include "ftp/Transfers.h"

#include "ftp/EngineSession.h"
#include "ftp/ServerList.h"
#include "ftp/engine/TransferSurvey.h"
#include "local/LocalList.h"
#include "state/StatusLog.h"
#include "ui/MessageBox.h"

namespace {

// Turns the local list's selection into picks. In the volume view the folder is empty, so no picks
// are made. Only file and directory rows become picks, and each path is the folder string with the
// row's name appended directly.
QVector<LocalPick> SelectedLocalPicks(const AppState& state) {
  QVector<LocalPick> picks;
  const QString folder = LocalListDirectory(state);
  if (folder.isEmpty()) return picks;
  for (const LocalEntry& entry : SelectedLocalEntries(state)) {
    if (entry.kind == LocalRowKind::File || entry.kind == LocalRowKind::Directory) {
      picks.append(LocalPick{folder + entry.name, entry.kind == LocalRowKind::Directory});
    }
  }
  return picks;
}

// The existing index tells the plan which targets are already on the server. The cipher and
// overwrite settings are passed on as booleans. A No or a refusal during confirmation ends the
// command before anything is queued, and only the items the plan still holds afterwards are
// started.
void PlanUploadRun(AppState& state, const QVector<UploadSource>& sources, const QString& target, const ServerIndex& existing) {
  TransferPlan plan = PlanUpload(sources, target, existing, state.useCipher != 0, state.overwrite != 0);
  if (!ConfirmTransferPlan(state, plan, TransferDirection::Upload)) return;
  StartTransfer(state, TransferDirection::Upload, plan.items);
}

using DoneFn = std::function<void(bool)>;

// Lets every exit path report its outcome without first checking whether a callback was given.
void Tell(const DoneFn& whenDone, bool complete) {
  if (whenDone) whenDone(complete);
}

// LocalFileExists is passed in so that the plan can tell which local targets would be overwritten.
void PlanDownloadRun(AppState& state, const QVector<DownloadSource>& sources, const QString& localFolder, const DoneFn& whenDone) {
  TransferPlan plan = PlanDownload(sources, state.hostFolder, localFolder, state.useCipher != 0, state.overwrite != 0,
                                   &LocalFileExists);
  const bool encryptedItems =
      std::any_of(plan.items.begin(), plan.items.end(), [](const TransferItem& i) { return i.encrypted; });
  // The key is checked here only when some item is encrypted, because a plain download needs no
  // key. When the plan carries a refusal, this check is skipped so that ConfirmTransferPlan shows
  // the refusal instead.
  if (plan.refusal.isEmpty() && encryptedItems && state.keyTextInvalid) {
    ShowInfo(state.main.window, QStringLiteral("Fehler:"), kKeyInvalid);
    Tell(whenDone, false);
    return;
  }
  if (!ConfirmTransferPlan(state, plan, TransferDirection::Download)) {
    Tell(whenDone, false);
    return;
  }
  StartTransfer(state, TransferDirection::Download, plan.items, whenDone);
}

}  // namespace

void UploadSelected(AppState& state) {
  if (RefuseWhileBusy(state) || state.connection == 0 || !FtpLibraryAvailable(state)) return;
  UploadLocalPicks(state, SelectedLocalPicks(state), state.hostFolder);
}

void UploadLocalPicks(AppState& state, const QVector<LocalPick>& picks, const QString& targetFolder) {
  if (RefuseWhileBusy(state) || state.connection == 0 || !FtpLibraryAvailable(state)) return;
  // Encryption is checked before anything else because, while it is on, every uploaded file is
  // encrypted and so needs a valid key.
  if (state.useCipher != 0 && state.keyTextInvalid) {
    ShowInfo(state.main.window, QStringLiteral("Fehler:"), kKeyInvalid);
    return;
  }
  // No survey is needed here: the shown folder's rows already tell which names exist. Folders, or
  // a different target folder, need the engine to look at the server first.
  const bool intoShown = targetFolder == state.hostFolder;
  const bool folders = std::any_of(picks.begin(), picks.end(), [](const LocalPick& p) { return p.folder; });
  if (intoShown && !folders) {
    // Files into the shown folder: its rows say what is there.
    QVector<UploadSource> sources;
    for (const LocalPick& pick : picks) sources.append(LocalFileSource(pick.path));
    PlanUploadRun(state, sources, targetFolder, IndexRows(ServerRowRecords(state)));
    return;
  }
  // The survey runs on the engine. targetFolder is captured by value because the result callback
  // runs after this function has returned.
  UploadSurveyRequest request;
  request.picks = picks;
  request.target = targetFolder;
  request.current = state.hostFolder;
  request.protocol = state.protocol;
  (void)RunRequest(
      state, QStringLiteral("Upload"), request, OnResult<SurveyResult>([targetFolder](AppState& s, SurveyResult& r) {
        if (!r.ok) {
          ShowSurveyFailure(s, r, TransferDirection::Upload);
          return;
        }
        PlanUploadRun(s, r.uploads, targetFolder, r.existing);
      }));
}

// Downloads into the local list's folder, with no callback waiting for the outcome.
void DownloadSelected(AppState& state) { DownloadServerEntries(state, SelectedServerRows(state), state.localFolder); }

void DownloadServerEntries(AppState& state, const QVector<ServerEntry>& entries, const QString& localFolder,
                           std::function<void(bool)> whenDone) {
  if (RefuseWhileBusy(state) || state.connection == 0 || !FtpLibraryAvailable(state)) {
    Tell(whenDone, false);
    return;
  }
  // In the volume view there is no directory: a bare name would land in the
  // program's working directory.
  if (localFolder.isEmpty()) {
    AppendStatusMessage(state, QStringLiteral("Bitte links zuerst ein Verzeichnis öffnen, in das heruntergeladen "
                                              "werden soll (jetzt sind die Laufwerke zu sehen)."));
    Tell(whenDone, false);
    return;
  }
  // Any folder entry sends the command through a survey of its tree. Plain files become sources
  // directly, each with a default-constructed second member.
  const bool folders =
      std::any_of(entries.begin(), entries.end(), [](const ServerEntry& e) { return e.kind == kDirectoryRow; });
  if (!folders) {
    QVector<DownloadSource> sources;
    for (const ServerEntry& entry : entries) sources.append({entry, {}});
    PlanDownloadRun(state, sources, localFolder, whenDone);
    return;
  }
  // The survey result callback reports its failures itself. When the request does not start, the
  // callback never runs, so the caller is told false below.
  const bool started = RunRequest(
      state, QStringLiteral("Download"), DownloadSurveyRequest{entries, state.hostFolder, state.protocol},
      OnResult<SurveyResult>([localFolder, whenDone](AppState& s, SurveyResult& r) {
        if (!r.ok) {
          ShowSurveyFailure(s, r, TransferDirection::Download);
          Tell(whenDone, false);
          return;
        }
        PlanDownloadRun(s, r.downloads, localFolder, whenDone);
      }));
  if (!started) Tell(whenDone, false);
}
