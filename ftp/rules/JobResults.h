#pragma once
// What a job on the engine answers: plain records that the window shows.
// Each kind carries its own figures; JobOutcome is what they share, as the
// window's one finisher reads it. Pure: no widgets, no application state.

#include <QString>
#include <QStringList>
#include <QVector>
#include <cstdint>

#include "ftp/rules/FolderTree.h"
#include "ftp/rules/ServerEntry.h"
#include "ftp/rules/TransferPlan.h"

// How any job ended.
struct JobOutcome {
  bool ok = false;
  int64_t errorClass = 0;  // FtpErrorClass of the failure; 0 when none is known
  QString error;           // the failure's message, when the job knows one
  QString reason;          // its German reason, when one is known
  bool cancelled = false;
  bool lost = false;       // the connection is gone
};

// A folder as listed: the server list's rows.
struct ListingResult {
  bool ok = false;
  int64_t errorClass = 0;  // FtpErrorClass of a failure
  bool lost = false;       // the connection is gone
  // The server list's rows, ordered here on the worker: "..", the directories,
  // the files, each group as listed; ".", ".." and unusable names left out.
  // Only ".." after a failure.
  QVector<ServerEntry> rows = ServerRows({});
  // Files and folders left out for their names (see IsListableName, and names
  // the backend had to cut), as VisibleServerName shows them.
  QStringList leftOut;
};

// Connect, change of directory, listing again.
struct FolderResult {
  bool opened = false;   // connect: the login succeeded
  bool changed = false;  // change of directory: the server confirmed it
  int64_t errorClass = 0;
  bool cancelled = false;
  QString folder;        // the folder the server confirms as current
  ListingResult listing;
};

// Rename, create directory, delete files.
struct CommandResult {
  bool ok = false;
  int done = 0;          // deletes: names deleted, from the first on
  int64_t errorClass = 0;
  bool cancelled = false;
  bool lost = false;
  bool listed = false;
  ListingResult listing;
};

// A server folder walked whole, before a tree delete or a download.
struct ServerWalk {
  bool ok = false;
  bool failed = false;    // a folder could not be made current or listed
  FolderTree tree;
  int64_t errorClass = 0;
  bool cancelled = false;
  bool lost = false;      // the connection is gone (or its folder could not be set back)
  bool tooLarge = false;  // deeper than kMaxFolderDepth, or more than kMaxTreeEntries
  QString failedFolder;   // relative path of the folder that could not be read ("" the chosen one)
};

// A server folder deleted with its content.
struct TreeDeleteResult {
  bool ok = false;
  QString failedPath;     // relative to the folder's parent ("Fotos/a.jpg"); empty when none failed
  bool failedIsFolder = false;
  int64_t errorClass = 0;
  bool cancelled = false;
  bool lost = false;
  int filesLeft = 0;      // what is still there below the folder
  int foldersLeft = 0;
  bool listed = false;    // the shown folder was listed again (also after a refusal)
  ListingResult listing;
};

// What is known before a transfer with folders is planned.
struct SurveyResult {
  bool ok = false;
  QVector<UploadSource> uploads;
  QVector<DownloadSource> downloads;
  ServerIndex existing;   // uploads: what the target holds, below the picked folders too
  QString error;          // what failed, for the message
  QString reason;
  bool cancelled = false;
  bool lost = false;
};

// An upload or download run.
struct TransferOutcome {
  int finished = 0;       // items transferred completely
  QString error;          // the failure's message; empty when none
  QString reason;         // its German reason, when one is known
  bool cancelled = false;
  bool lost = false;      // the connection is gone
  bool listed = false;    // uploads: every item went up and the folder was listed again
  ListingResult listing;
  QStringList unreadable;  // uploads: files left out because they could not be read, with why
};

// The shared part of each kind, for the window's finisher.
[[nodiscard]] JobOutcome OutcomeOf(const FolderResult& r);
[[nodiscard]] JobOutcome OutcomeOf(const CommandResult& r);
[[nodiscard]] JobOutcome OutcomeOf(const ServerWalk& r);
[[nodiscard]] JobOutcome OutcomeOf(const TreeDeleteResult& r);
[[nodiscard]] JobOutcome OutcomeOf(const SurveyResult& r);
[[nodiscard]] JobOutcome OutcomeOf(const TransferOutcome& r);
