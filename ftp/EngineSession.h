#pragma once
// The FTP backend library and the transfer engine as the window owns them.
// The library is loaded at start-up by its bare name; only the engine's
// worker calls it. One job at a time runs on the engine's worker; while it
// runs, the commands that would start another are disabled or refused with a
// status line (never queued for later), the cancel control and Escape end it,
// and its progress shows under the lists. The window hands the engine request
// records (ftp/engine/EngineRequests.h) and handles its reports here, on the
// GUI thread.

#include <QLibrary>
#include <QString>
#include <functional>

#include "ftp/engine/EngineRequests.h"
#include "ftp/engine/FtpFunctions.h"
#include "state/AppState.h"

class QObject;

struct EngineSession {
  AppState* owner = nullptr;
  Engine* engine = nullptr;
  QObject* context = nullptr;  // lives on the GUI thread; the engine's posts go to it
  int64_t job = 0;             // id of the running job, 0 when idle
  QString jobLabel;            // what it does ("Upload", ...), for refusals and the quit question
  bool listFilling = false;    // the server list still takes in what a job listed: busy as well
  ~EngineSession();            // cancels the running job, ends the engine, drops its pending posts
};

// The session, created with its engine on first use. Null without the library.
[[nodiscard]] EngineSession* Session(AppState& state);

// Start-up: removes what an abrupt end of the last run left of partial and
// staging files (noted in a journal in the working directory), then starts
// the engine.
void StartFtpEngine(AppState& state);

// Before a disconnect or the program's end: true when no transfer waits or
// runs, or the user agreed to stop them (they are kept for the next connect).
[[nodiscard]] bool ConfirmStopTransfers(AppState& state);

// "Beenden" or the close box: true when the program may end now; while a job
// runs or transfers wait, only once the user agreed to stop them (the
// shutdown then does).
[[nodiscard]] bool ConfirmQuitDuringJob(AppState& state);

// A job is running, or the list it produced is still being filled.
[[nodiscard]] bool ServerJobRunning(const AppState& state);

// While a job runs: tells so in a status line and answers true.
[[nodiscard]] bool RefuseWhileBusy(AppState& state);

// What the window does with a job's result, after the session is idle again
// (so it may start the next job).
using ResultHandler = std::function<void(AppState&, ResultReport&)>;

// The handler for requests that answer a Result.
template <typename Result>
[[nodiscard]] ResultHandler OnResult(std::function<void(AppState&, Result&)> done) {
  return [done = std::move(done)](AppState& state, ResultReport& report) { done(state, std::get<Result>(report.result)); };
}

// Runs the request on the engine: its progress shows under the lists, its
// questions (whom to trust, what the login needs typed) are asked here, done
// gets its result. False (and nothing runs) without the library or while a
// job runs.
bool RunRequest(AppState& state, const QString& label, EngineRequest request, ResultHandler done);

// Queues a request whose reports nobody waits for (closing what is left of
// a connection). Nothing without the engine.
void SubmitQuietly(AppState& state, EngineRequest request);

// Ends the running job as soon as it can (the cancel control and Escape);
// without one, cancels the transfers that wait or run.
void CancelServerJob(AppState& state);

// Waits (on the GUI thread, without handling input) until the running job has
// ended and its result was handled, and the transfer queue's run has ended.
// For shutdown and tests.
void WaitForServerJob(AppState& state);

// The line under the lists and the progress bar (value 0..1000, -1 keeps it).
void ShowJobProgress(AppState& state, const QString& text, int barValue = -1);

// After a list was shown: the session is idle again once it is filled.
void EndServerJob(AppState& state);

// ---- The backend library

struct FtpLibrary : FtpFunctions {
  QLibrary library;
};

inline constexpr const char* kFtpLibraryName = "tarnholm-ftp";

// Loads the library and looks up its functions. When it cannot be loaded (or
// lacks one of the 20 functions) shows "Error" / "Die DLL wurde nicht
// gefunden." and leaves state.ftp null; the program runs on without FTP.
[[nodiscard]] bool LoadFtpLibrary(AppState& state, const QString& name = QString::fromLatin1(kFtpLibraryName));

// Ends the transfer engine (which alone calls the library), then unloads it.
void UnloadFtpLibrary(AppState& state);

// True when the library is there. Otherwise tells the user that this command
// cannot run and answers false; every FTP command asks this first.
[[nodiscard]] bool FtpLibraryAvailable(AppState& state);
