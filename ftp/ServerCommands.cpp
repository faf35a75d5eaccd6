/*
 * Carries out the server list's context-menu commands (rename, create a directory, delete,
 * download link) and the upload and offering of the share page. Each command first checks on this
 * side: a busy engine, a selected row past "..", and queued transfers that touch the path. It then
 * asks the user and hands a request to the engine through RunRequest, and a callback later
 * receives the result, writes the status log and shows the listing the job brought back. A folder
 * delete takes two jobs in order: a walk that counts the content for the question, then the delete
 * of exactly that walked tree. Share links depend on what a completed share-page upload records:
 * the page's folder and the download prefix it was made for.
 */
#include "ftp/ServerCommands.h"

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QMenu>
#include <QProgressBar>
#include <QTemporaryFile>
#include <QTreeWidget>
#include <algorithm>
#include <memory>

#include "ftp/rules/ErrorReasons.h"
#include "ftp/EngineSession.h"
#include "ftp/ServerList.h"
#include "ftp/queue/QueueSession.h"
#include "ftp/Transfers.h"
#include "ftp/rules/FolderTree.h"
#include "ftp/rules/ServerNames.h"
#include "ftp/rules/ShareLink.h"
#include "ftp/rules/TransferMessages.h"
#include "share/SharePageFile.h"
#include "state/StatusLog.h"
#include "ui/DeleteQuestion.h"
#include "ui/MessageBox.h"

namespace {

// Used by TreeDeleteFailure when the entry that stopped a tree delete is a folder; unlike the file
// case, no server reason is appended to it.
const QString kFolderNotDeleted =
    QStringLiteral("Konnte das Verzeichnis nicht löschen.\nDas Verzeichnis ist vermutlich nicht leer.");

// The data value of the server menu's share-page action; ShowSharePageItem finds the action by
// comparing each action's data with it.
constexpr int kSharePageItem = 5;

// Plain and encrypted files both count as files; every other kind, directory or parent, does not.
bool IsFileRow(int kind) { return kind == kFileRow || kind == kEncryptedFileRow; }

QString KindWord(int kind) { return IsFileRow(kind) ? QStringLiteral("Datei") : QStringLiteral("Verzeichnis"); }

// The record of the current row, when it is one that commands act on (never the parent entry).
const ServerEntry* ActionableRow(const AppState& state) {
  const int row = CurrentServerRow(state);
  // CurrentServerRow gives -1 for no selection and 0 for the ".." row, so row < 1 rules out both;
  // ServerRowAt adds null for a row the widget has not been filled with yet.
  return row < 1 ? nullptr : ServerRowAt(state, row);
}

// A refusal by the server: one status line saying what failed, with its reason.
void ReportRefusal(AppState& state, const CommandResult& r, const QString& what) {
  // A lost connection outranks the other cases: ShowConnectionLost resets the connected state, and
  // nothing more is said about the command itself.
  if (r.lost) {
    ShowConnectionLost(state);
    return;
  }
  if (r.cancelled) {
    AppendStatusMessage(state, what + QStringLiteral(" wurde abgebrochen."));
    return;
  }
  AppendStatusMessage(state, WithReason(what + QStringLiteral(" hat der Server abgelehnt."),
                                        ReasonForErrorClass(r.errorClass, state.protocol)));
}

void RunCommand(AppState& state, const QString& label, EngineRequest request,
                std::function<void(AppState&, CommandResult&)> done) {
  // Without the FTP library the command ends silently; RunRequest's return value is discarded
  // here.
  if (!FtpLibraryAvailable(state)) return;
  (void)RunRequest(state, label, std::move(request), OnResult<CommandResult>(std::move(done)));
}

// Every selected file from the current (first selected) row on.
void DeleteFiles(AppState& state) {
  // Directories in the selection are left out, since this path deletes files only; the names come
  // in row order because SelectedServerRows sorts them.
  QStringList names;
  for (const ServerEntry& entry : SelectedServerRows(state)) {
    if (IsFileRow(entry.kind)) names << entry.name;
  }
  if (!AskYesNo(state.main.window, QStringLiteral("Frage:"), FileDeleteQuestion(names), BoxIcon::Question)) return;
  RunCommand(state, QStringLiteral("Löschen"), DeleteRequest{names},
             [names](AppState& s, CommandResult& r) {
               // r.done counts the names deleted from the start of the list: with three names and
               // done == 1, the first is logged as deleted and names[1] is the one reported as
               // refused.
               for (int i = 0; i < r.done; ++i) {
                 AppendStatusMessage(s, QStringLiteral("Datei ''") + names[i] + QStringLiteral("'' gelöscht"));
               }
               // The bound check keeps names[r.done] in range when the job failed after deleting
               // them all; the listing is shown whatever the outcome, since the job lists again
               // after any file delete.
               if (!r.ok && r.done < names.size()) {
                 ReportRefusal(s, r, QStringLiteral("Das Löschen von ''%1''").arg(names[r.done]));
               }
               if (r.listed) ShowServerListing(s, r.listing);
             });
}

// The counts the question names: "12 Datei(en) und 3 Unterverzeichnis(se)".
QString CountsText(int files, int folders) {
  return QStringLiteral("%1 Datei(en) und %2 Unterverzeichnis(se)").arg(files).arg(folders);
}

// What a delete that stopped says: which entry, why, and what is still there.
QString TreeDeleteFailure(const QString& name, const TreeDeleteResult& r, int protocol) {
  QString text;
  if (r.failedIsFolder) {
    text = kFolderNotDeleted;
    // The path is appended only when it differs from the top folder's name.
    if (r.failedPath != name) text += QStringLiteral("\n(''%1'')").arg(r.failedPath);
  } else {
    text = WithReason(QStringLiteral("Die Datei ''%1'' konnte nicht gelöscht werden.").arg(r.failedPath),
                      ReasonForErrorClass(r.errorClass, protocol));
  }
  // The remainder line appears only when something is still left; with 2 files and 1 folder left
  // it ends in "mit 2 Datei(en) und 1 Unterverzeichnis(se).".
  if (r.filesLeft + r.foldersLeft > 0) {
    text += QStringLiteral("\n\nNoch vorhanden: ''%1'' mit %2.").arg(name, CountsText(r.filesLeft, r.foldersLeft));
  }
  return text;
}

void DeleteTree(AppState& state, const QString& name, const FolderTree& tree) {
  // The counts come from the tree the walk produced, the same tree the delete job gets, so the
  // question names what will be deleted; an empty folder gets the bare question.
  const TreeCounts counts = CountTree(tree);
  QString question = DirectoryDeleteQuestion(name);
  if (counts.files + counts.folders > 0) {
    question += QStringLiteral("\r\n\r\nMit ihm werden ") + CountsText(counts.files, counts.folders) +
                QStringLiteral(" gelöscht.");
  }
  if (!AskYesNo(state.main.window, QStringLiteral("Frage:"), question)) return;
  (void)RunRequest(
      state, QStringLiteral("Löschen"), TreeDeleteRequest{state.hostFolder, name, tree},
      OnResult<TreeDeleteResult>([name](AppState& s, TreeDeleteResult& r) {
        // The progress bar goes back to 0 first, whatever the outcome.
        if (s.main.progressBar != nullptr) s.main.progressBar->setValue(0);
        if (r.ok) {
          AppendStatusMessage(s, QStringLiteral("Verzeichnis ''") + name + QStringLiteral("'' gelöscht"));
        } else if (r.lost) {
          ShowConnectionLost(s);
          return;
        } else if (r.cancelled) {
          AppendStatusMessage(s, QStringLiteral("Das Löschen wurde abgebrochen."));
        } else {
          ShowInfo(s.main.window, QStringLiteral("Fehler:"), TreeDeleteFailure(name, r, s.protocol));
        }
        if (r.listed) ShowServerListing(s, r.listing);
      }));
}

// One question that names what goes, after a walk that finds it out.
void DeleteDirectory(AppState& state, const QString& name) {
  if (!FtpLibraryAvailable(state)) return;
  // The walk starts at the folder's absolute path, e.g. "/pub/" + "old" + "/" gives "/pub/old/";
  // the error text uses the protocol read here, while DeleteTree later builds its request from the
  // folder current at that time.
  const QString current = state.hostFolder;
  const int protocol = state.protocol;
  (void)RunRequest(
      state, QStringLiteral("Löschen"), TreeWalkRequest{current + name + QLatin1Char('/'), current, {}},
      OnResult<ServerWalk>([name, protocol](AppState& s, ServerWalk& walk) {
        // Every failure of the walk ends the command here; only a complete walk leads on to the
        // question and the second job.
        if (walk.lost) {
          ShowConnectionLost(s);
        } else if (walk.cancelled) {
          AppendStatusMessage(s, QStringLiteral("Das Löschen wurde abgebrochen."));
        } else if (walk.tooLarge) {
          ShowInfo(s.main.window, QStringLiteral("Fehler:"),
                   QStringLiteral("Das Verzeichnis ''%1'' ist zu tief verschachtelt oder hat zu viele Einträge "
                                  "(mehr als %2 Ebenen oder 1.000.000 Einträge).")
                       .arg(name)
                       .arg(kMaxFolderDepth));
        } else if (!walk.ok) {
          ShowInfo(s.main.window, QStringLiteral("Fehler:"),
                   WithReason(QStringLiteral("Das Verzeichnis ''%1'' auf dem Server konnte nicht gelesen werden.")
                                  .arg(JoinRelative(name, walk.failedFolder)),
                              ReasonForErrorClass(walk.errorClass, protocol)));
        } else {
          DeleteTree(s, name, walk.tree);
        }
      }));
}

// A key counts only when ciphering is on and its text is not marked invalid.
bool HasUsableKey(const AppState& state) { return state.useCipher != 0 && !state.keyTextInvalid; }

}  // namespace

void RenameServerEntry(AppState& state) {
  if (RefuseWhileBusy(state)) return;
  const ServerEntry* entry = ActionableRow(state);
  if (entry == nullptr) return;
  const QString oldName = entry->name;
  // The old path is checked against queued transfers before the question, so an entry a transfer
  // still needs is never offered for renaming.
  if (RefuseWhileTransferring(state, state.hostFolder + oldName)) return;
  const QString kind = KindWord(entry->kind);
  const QString newName = ShowInputBox({kind + QStringLiteral(" umbenennen"),
                                        QStringLiteral("Neuer ") + kind + QStringLiteral("name:"), oldName});
  // An empty answer ends the command; both paths are formed in the current folder, e.g. "/pub/" +
  // "a.txt".
  if (newName.isEmpty()) return;
  RunCommand(state, QStringLiteral("Umbenennen"), RenameRequest{state.hostFolder + oldName, state.hostFolder + newName},
             [kind, oldName, newName](AppState& s, CommandResult& r) {
               // On a refusal the list stays as it was; only a success shows the fresh listing.
               if (!r.ok) {
                 ReportRefusal(s, r,
                               QStringLiteral("Das Umbenennen von ''%1'' in ''%2''").arg(oldName, newName));
                 return;
               }
               AppendStatusMessage(s, kind + QStringLiteral(" umbenannt"));
               if (r.listed) ShowServerListing(s, r.listing);
             });
}

void CreateServerDirectory(AppState& state) {
  if (RefuseWhileBusy(state)) return;
  // The box is shown before the connection is checked, so without a connection the name typed in
  // is dropped silently.
  const QString name = ShowInputBox({QStringLiteral("Verzeichnis erstellen"),
                                     QStringLiteral("Bitte geben Sie den Verzeichnisnamen ein:"), QString()});
  // Without a connection there is nothing to create it on; that stays silent.
  if (name.isEmpty() || !FtpLibraryAvailable(state) || state.connection == 0) return;
  RunCommand(state, QStringLiteral("Verzeichnis erstellen"), CreateFolderRequest{state.hostFolder + name},
             [name](AppState& s, CommandResult& r) {
               if (!r.ok) {
                 ReportRefusal(s, r, QStringLiteral("Das Erstellen des Verzeichnisses ''%1''").arg(name));
                 return;
               }
               AppendStatusMessage(s, QStringLiteral("Verzeichnis ''") + name + QStringLiteral("'' erstellt"));
               if (r.listed) ShowServerListing(s, r.listing);
             });
}

void DeleteServerEntries(AppState& state) {
  if (RefuseWhileBusy(state)) return;
  const ServerEntry* entry = ActionableRow(state);
  if (entry == nullptr) return;
  // Nothing goes while a transfer of the queue still needs it.
  for (const ServerEntry& row : SelectedServerRows(state)) {
    if (RefuseWhileTransferring(state, state.hostFolder + row.name)) return;
  }
  if (RefuseWhileTransferring(state, state.hostFolder + entry->name)) return;
  // The current row's kind picks the command: a file there deletes every selected file, a
  // directory there deletes that directory alone with its content, and selected rows of the other
  // kind are left untouched.
  if (IsFileRow(entry->kind)) {
    DeleteFiles(state);
  } else if (entry->kind == kDirectoryRow) {
    DeleteDirectory(state, entry->name);
  }
}

void CopyDownloadLink(AppState& state) {
  const ServerEntry* entry = ActionableRow(state);
  if (entry == nullptr) return;
  if (entry->kind == kDirectoryRow) {
    ShowInfo(state.main.window, QStringLiteral("Fehler:"),
             QStringLiteral("Es können nur Dateien heruntergeladen werden, keine Verzeichnisse."));
    return;
  }
  // OfferShareLink may replace the plain link with a share link for an encrypted file; the box
  // shows the result editable, and only a non-empty answer reaches the clipboard.
  const QString offered =
      OfferShareLink(state, entry->name, DownloadLink(state.dnLdFolder, state.hostFolder, entry->name));
  const QString link =
      ShowInputBox({QStringLiteral("Download-Link"), QStringLiteral("In die Zwischenablage kopieren:"), offered});
  if (!link.isEmpty()) QGuiApplication::clipboard()->setText(link);
}

// The share page is offered only with a usable key and a download folder to build links from.
bool SharePageOffered(const AppState& state) { return HasUsableKey(state) && !state.dnLdFolder.isEmpty(); }

void ShowSharePageItem(AppState& state) {
  if (state.menus.server == nullptr) return;
  for (QAction* action : state.menus.server->actions()) {
    // Separators are skipped; the matching action's visibility follows SharePageOffered each time
    // this runs.
    if (!action->isSeparator() && action->data().toInt() == kSharePageItem) action->setVisible(SharePageOffered(state));
  }
}

QString SharePageFolder(const AppState& state) {
  // A plain file of the share page's name among the shown rows puts the page in the current
  // folder; otherwise the folder recorded by the last upload counts only if that upload was made
  // under the same download prefix, else the root "/" is used.
  for (const ServerEntry& row : ServerRowRecords(state)) {
    if (row.kind == kFileRow && row.name == kSharePageName) return state.hostFolder;
  }
  if (!state.sharePageFolder.isEmpty() && state.sharePagePrefix == state.dnLdFolder) return state.sharePageFolder;
  return QStringLiteral("/");
}

void UploadSharePage(AppState& state) {
  if (!SharePageOffered(state) || RefuseWhileBusy(state) || state.connection == 0 || !FtpLibraryAvailable(state))
    return;
  const QString answer = ShowInputBox({QStringLiteral("Entschlüsselungsseite hochladen"),
                                       QStringLiteral("In dieses Server-Verzeichnis:"), state.hostFolder});
  // A blank answer ends the command; the trimmed folder is normalized before the page's name is
  // joined to it.
  if (answer.trimmed().isEmpty()) return;
  const QString folder = NormalizeServerFolder(answer.trimmed());

  // The page goes into a temporary file first; an empty page, or a failed open, write or flush,
  // stops before any transfer is started.
  const QByteArray page = SharePageBytes();
  // The shared pointer is also held by the completion callback, so the file stays on disk until
  // the upload has ended.
  auto file = std::make_shared<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/tarnholm-share-XXXXXX.html"));
  if (page.isEmpty() || !file->open() || file->write(page) != page.size() || !file->flush()) {
    ShowInfo(state.main.window, QStringLiteral("Fehler:"), kStagingUnwritable);
    return;
  }
  TransferItem item;
  item.source = file->fileName();
  item.target = folder + kSharePageName;
  // A page for the current folder is named bare in the queue, one for another folder by its full
  // path.
  item.name = folder == state.hostFolder ? kSharePageName : item.target;
  item.size = page.size();
  item.encrypted = false;  // the page is for browsers; it holds no secret
  item.replaces = true;    // an older copy stays until the new one is complete
  const QString prefix = state.dnLdFolder;
  AppState* owner = &state;
  // The callback reaches the state through the pointer taken above; it removes the temporary file
  // for any outcome but records folder and prefix for SharePageFolder only on a complete upload.
  StartTransfer(state, TransferDirection::Upload, {item}, [owner, file, folder, prefix](bool complete) {
    file->remove();
    if (!complete) return;
    owner->sharePagePrefix = prefix;
    owner->sharePageFolder = folder;
    AppendStatusMessage(*owner, QStringLiteral("Entschlüsselungsseite erreichbar unter ") +
                                    DownloadLink(prefix, folder, kSharePageName));
  });
}

QString OfferShareLink(AppState& state, const QString& name, const QString& plainLink) {
  // Plain files, and states without a usable key or download folder, keep the plain link.
  if (!IsEncryptedFileName(name) || !SharePageOffered(state)) return plainLink;
  // Consent is asked once per cipher code: shareKeyAgreed holds the code agreed to, so a changed
  // code asks again, and a declined question records nothing and returns the plain link.
  if (state.shareKeyAgreed.isEmpty() || state.shareKeyAgreed != state.cipherCode) {
    if (!AskYesNo(state.main.window, QStringLiteral("Frage:"), kShareLinkQuestion, BoxIcon::Question, true))
      return plainLink;
    state.shareKeyAgreed = state.cipherCode;
  }
  // The share link is built from the download folder, the share page's folder, the entry's folder
  // and name, and the key material.
  return ShareLink(state.dnLdFolder, SharePageFolder(state), state.hostFolder, name, state.keyMaterial);
}
