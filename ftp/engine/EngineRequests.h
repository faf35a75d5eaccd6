#pragma once
// What an engine can do, in one place: a request record per kind of job, and
// the reports that come back to the owner's thread while it runs and when it
// ends. The window builds a request, hands it to SubmitRequest and reads the
// reports; the code that runs on the worker lives behind this header alone.

#include <QString>
#include <QStringList>
#include <QVector>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "crypto/StreamCipher.h"  // KeyMaterial, as the cipher takes it
#include "ftp/backend/TarnholmFtp.h"
#include "ftp/engine/Engine.h"
#include "ftp/rules/FolderTree.h"
#include "ftp/rules/JobResults.h"
#include "ftp/rules/ProgressText.h"
#include "ftp/rules/ServerEntry.h"
#include "ftp/rules/TransferItem.h"

// ---- Requests ------------------------------------------------------------

// Logs in, makes the profile's folder current and lists it. Answers a FolderResult.
struct ConnectRequest {
  int protocol = 1;
  QString host;
  int port = 21;
  QString user;
  QString password;
  QString hostFolder;  // the profile's folder; SFTP with "/" opens the login folder
  QString keyTypes;    // host-key types remembered for this host, offered first
  QString keyFile;     // SFTP: absolute path of the profile's key file; empty: none
  bool list = true;    // false: log in only (a lane needs no folder and no listing)
  // Asks about identities the backend cannot verify. SubmitRequest sets these
  // to ask the owner through a QuestionReport.
  TarnholmTrustFn trust = nullptr;
  void* trustUser = nullptr;
  // Asks a key's passphrase and the server's prompts. SubmitRequest sets
  // these to ask the owner through a LoginQuestionReport.
  TarnholmAskFn ask = nullptr;
  void* askUser = nullptr;
};

// Closes the connection; never fails. Answers a CommandResult.
struct DisconnectRequest {};

// Lists `current` again. Answers a FolderResult.
struct ListRequest {
  QString current;
};

// path: ".." or an absolute folder ending in "/". Answers a FolderResult.
struct ChangeFolderRequest {
  QString path;
  QString current;
};

// The following answer a CommandResult, with the folder listed again after a
// success (and after a file delete whatever its outcome).
struct CreateFolderRequest {
  QString path;  // absolute
};
struct RenameRequest {
  QString from;  // absolute
  QString to;
};
struct DeleteRequest {
  QStringList names;  // files in the current folder, deleted in order until one is refused
};

// Walks a server folder whole (for the question before a tree delete).
// Answers a ServerWalk; `current` is the backend's folder again afterwards.
struct TreeWalkRequest {
  QString folder;   // absolute, ending in "/"
  QString current;
  std::function<void()> alsoOnWorker;  // after a walk that went well, before the answer: more of the job's reading
};

// Deletes `folder` (a name in `current`) with what the walk found below it.
// Answers a TreeDeleteResult.
struct TreeDeleteRequest {
  QString current;
  QString folder;
  FolderTree tree;
};

// A local file or folder picked for an upload.
struct LocalPick {
  QString path;  // absolute, without a trailing "/"
  bool folder = false;
};

// What the server holds where picks go, and what the picked local folders
// hold. Answers a SurveyResult.
struct UploadSurveyRequest {
  QVector<LocalPick> picks;
  QString target;         // the server folder the picks go into (absolute, ending in "/")
  QString current;        // the backend's current folder, set back afterwards
  int protocol = 1;       // for the wording of reasons
};

// What the picked server folders hold. Answers a SurveyResult.
struct DownloadSurveyRequest {
  QVector<ServerEntry> picked;  // entries of `current`; folders are walked
  QString current;
  int protocol = 1;
};

struct TransferSettings {
  KeyMaterial key{};
  int protocol = 1;       // for the wording of reasons
  QString server;         // protocol, host, port and user: the resume records' key
  QString stagingFolder;  // ends with "/": where a backend without streams needs an encrypted file's copy
  bool listAfter = true;  // uploads: list the current folder again after a complete run
  bool keepTimes = true;  // transferred files keep their original's modification time
};

// Planned items, in order. Answer a TransferOutcome.
struct UploadRequest {
  QVector<TransferItem> items;
  TransferSettings settings;
};
struct DownloadRequest {
  QVector<TransferItem> items;
  TransferSettings settings;
};

using EngineRequest =
    std::variant<ConnectRequest, DisconnectRequest, ListRequest, ChangeFolderRequest, CreateFolderRequest,
                 RenameRequest, DeleteRequest, TreeWalkRequest, TreeDeleteRequest, UploadSurveyRequest,
                 DownloadSurveyRequest, UploadRequest, DownloadRequest>;

// ---- Reports ---------------------------------------------------------------

// Now and then while a job runs; at most one is on its way at a time, so a
// fast job costs the owner one update per pass of its loop.
struct ProgressReport {
  enum class Kind {
    Listing,   // count: entries of the folder read so far
    Walking,   // count: entries of the folders below read so far
    Deleting,  // count of total entries deleted
    Transfer,  // lines for the log, and the file under way
  };
  Kind kind = Kind::Listing;
  int64_t count = 0;
  int64_t total = 0;
  QStringList lines;       // Transfer: a line for each file that started, and notes
  bool hasFile = false;    // Transfer: `file` holds the file under way
  ProgressSnapshot file;
};

// The backend cannot verify the server's identity: the owner decides (1 go
// on, 0 refuse) and calls answer once; the worker waits meanwhile. The
// question's texts belong to the report.
struct QuestionReport {
  TarnholmTrustQuestion question{};
  std::shared_ptr<const std::vector<std::u16string>> texts;
  std::function<void(int)> answer;
};

// The login needs a text from the user: a key's passphrase (kind 1) or a
// prompt of the server (kind 2). The owner asks and calls answer once, with
// the text typed or with nothing for a cancel (the key is then skipped, the
// prompts end); the worker waits meanwhile. The question's texts belong to
// the report; the answer is wiped once the backend has it.
struct LoginQuestionReport {
  TarnholmAskQuestion question{};
  std::shared_ptr<const std::vector<std::u16string>> texts;
  std::function<void(std::optional<QString>)> answer;
};

// The job's end: the record of its kind and what every kind shares.
using JobResult =
    std::variant<FolderResult, CommandResult, ServerWalk, TreeDeleteResult, SurveyResult, TransferOutcome>;
struct ResultReport {
  JobOutcome outcome;
  JobResult result;
};

using EngineReport = std::variant<ProgressReport, QuestionReport, LoginQuestionReport, ResultReport>;

// Runs on the owner's thread, for each report of one job in order; the
// ResultReport comes last.
using ReportSink = std::function<void(EngineReport&)>;

// Queues the request; answers the job's id (for CancelJob). Reports go to
// sink through the engine's post function; none arrive after the engine
// stopped.
[[nodiscard]] int64_t SubmitRequest(Engine& engine, EngineRequest request, ReportSink sink);
