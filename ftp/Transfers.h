#pragma once
// Uploads and downloads as the window starts them: the arrows, drag and
// drop, and what they share (the overwrite and resume questions, the run on
// the engine with the progress of the whole run under the lists).

#include <QMimeData>
#include <QVector>
#include <functional>

#include "ftp/engine/EngineRequests.h"
#include "ftp/rules/ServerEntry.h"
#include "ftp/rules/TransferPlan.h"
#include "state/AppState.h"
#include "ui/Event.h"

// The upload button and drops on the server list: local files and folders go
// into a server folder, encrypted as name + ".aes" while encryption is on.

// Uploads the selected local files and folders into the current server folder.
void UploadSelected(AppState& state);

// Uploads picks (in order) into targetFolder (absolute, ending in "/"; the
// current server folder or one below it). A folder goes up with everything
// below it, its tree made on the server (folder names stay as they are, also
// encrypted); what the server has already is found out first, on the engine.
// Then the overwrite questions (No ends the command before anything is
// sent), the resume questions, and the run on the engine: each file streams
// from disk, encrypted on the way when encryption is on; one that replaces a
// server file goes to a temporary name and replaces it only once complete.
// The first error ends the run with its message; after a complete run the
// server list is listed again. Nothing while not connected or while a job
// runs; refused while encryption is on without a valid key.
void UploadLocalPicks(AppState& state, const QVector<LocalPick>& picks, const QString& targetFolder);

// The download button and drops on the local list: server files and folders
// come into a local folder; ".aes" files are decrypted and lose the suffix.

// Downloads the selected server files and folders into the current local folder.
void DownloadSelected(AppState& state);

// Downloads entries (records of the current server folder, in row order)
// into localFolder (ending in "/"). A folder comes with everything below it,
// found out first on the engine, its tree made here. An encrypted file while
// encryption is off, or a No to an overwrite question, ends the command
// before anything is received. Each file streams into a partial file beside
// its target (owner-only, decrypted on the way) that replaces the target only
// once complete; the first error ends the run with its message and leaves the
// target as it was. Nothing while not connected or while a job runs; while
// the local list shows the volumes a status line says where to go first.
// whenDone, when given, hears once whether everything arrived.
void DownloadServerEntries(AppState& state, const QVector<ServerEntry>& entries, const QString& localFolder,
                           std::function<void(bool complete)> whenDone = {});

// Drag and drop between the two lists and with the desktop's file manager:
// what is dropped on the server list goes up, what is dropped on the local
// list comes down, with the same questions as the arrows; server entries
// dragged out to another program are downloaded for it when it asks.

// Local files and folders dropped on the server list: into the shown folder,
// or into the folder whose row they were dropped on. Refused while a job runs.
void UploadDropped(AppState& state, const DropData& drop);

// Server entries dropped on the local list: into the shown folder, or the
// folder whose row they were dropped on. Refused while a job runs.
void DownloadDropped(AppState& state, const DropData& drop);

// The drag of the selected server rows (none while a job runs or without a
// connection). This program's local list takes the entries; another program
// that asks for file URLs gets the entries downloaded for it first, into a
// fresh owner-only folder in the system's temporary folder, while the window
// runs on; that folder stays until the next such drag or the program's end.
[[nodiscard]] QMimeData* ServerListDrag(AppState& state);

// Makes ServerListDrag the server list's drag source.
void SetUpServerListDrag(AppState& state);

// What the upload and download commands share on the GUI thread: the
// overwrite and resume questions, running the planned items on the engine
// with the progress of the whole run under the lists, and the end of a run.

enum class TransferDirection { Upload, Download };

// Names what was left out below the chosen folders; asks the plan's
// overwrite questions in order ("Ja, alle" and "Nein, keine" beside "Ja" and
// "Nein" when the plan holds several files: "Nein, keine" leaves this and
// every later file that exists as it is); then asks whether to go on with
// interrupted transfers. False when the command ends here (a No, or the
// plan's refusal, which is shown). The plan keeps the items that go.
[[nodiscard]] bool ConfirmTransferPlan(AppState& state, TransferPlan& plan, TransferDirection direction);

// Adds the items to the transfer queue, whose lanes move them while the
// browsing connection stays free. Each file is named in the status log as it
// starts; a failed file is named with its German reason, and the run's end
// says in a box what failed; an upload into the shown folder shows there.
// whenDone, when given, hears once all of them ended whether everything went.
void StartTransfer(AppState& state, TransferDirection direction, const QVector<TransferItem>& items,
                   std::function<void(bool complete)> whenDone = {});

// The same, whenDone hearing which of the items arrived, in their order.
void StartTransferEach(AppState& state, TransferDirection direction, const QVector<TransferItem>& items,
                       std::function<void(const QVector<bool>& arrived)> whenDone);

// A survey before the plan that failed: the message, or the cancel, or the
// lost connection.
void ShowSurveyFailure(AppState& state, const SurveyResult& result, TransferDirection direction);

// Where an encrypted file's copy goes with a backend that cannot stream: the
// program's working directory, or the system's temporary one (ends with "/").
[[nodiscard]] QString StagingFolder(bool appPathForTemp);

// What the transfers of the current profile need: the key, the staging folder,
// whose server it is.
[[nodiscard]] TransferSettings TransferSettingsFor(const AppState& state);

// Protocol, host, port and user: whose server a resume record is about.
[[nodiscard]] QString ServerIdentity(const AppState& state);

// The overwrite question's text, as the upload and download ask it.
[[nodiscard]] QString OverwriteQuestion(const QString& name);

inline const QString kKeyInvalid = QStringLiteral(
    "Die AES-256-Verschlüsselung ist eingeschaltet, aber der Schlüssel ist ungültig.\n"
    "Bitte in den Einstellungen einen gültigen Schlüssel eintragen.");
