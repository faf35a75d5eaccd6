#pragma once
// The transfer queue as the window owns it: one per connected profile. The
// arrows, drops and the queue window add to it; its lanes move the files
// while the browsing connection stays free. The line under the lists shows
// the whole run; a failed file is named in the log with its German reason,
// and the end of a run with failures says so in a box. Waiting and failed
// items are kept in the queue file beside ftp.ini and offered again at the
// next connect of the same profile.

#include <QString>
#include <QVector>
#include <functional>

#include "ftp/queue/Lanes.h"
#include "state/AppState.h"

// What the connect hands the queue: the lanes' login and settings, and what
// only the window's top knows.
struct QueueSetup {
  const FtpFunctions* ftp = nullptr;  // the loaded library; outlives the queue
  LaneProfile profile;
  std::function<int(const TarnholmTrustQuestion&)> trust;
  std::function<std::optional<QString>(const TarnholmAskQuestion&)> login;
  std::function<bool()> refreshShownFolder;  // lists the shown server folder again; false while it cannot now
  QString profileName;
  QString serverIdentity;  // protocol|host|port|user
  QString queueFile;       // full path; empty keeps nothing
  int lanes = 2;
};

struct QueueSession;

// After a connect: the queue for this profile. Offers what the queue file
// kept of an earlier run of the same profile ("Fortsetzen?"), and continues
// it, or forgets it.
void OpenTransferQueue(AppState& state, QueueSetup setup);

// At disconnect, a change of profile and the program's end: stops the lanes
// (running items wait again, partial files stay for a resume) and keeps what
// is left in the queue file.
void CloseTransferQueue(AppState& state);

// Which of a batch's items arrived, in the order they were added.
using BatchArrivals = std::function<void(const QVector<bool>& arrived)>;

// Adds planned items; whenDone, when given, hears once all of them ended
// which arrived (none more once the queue closes). False (nothing added)
// without an open queue.
bool EnqueueTransfers(AppState& state, QueueDirection direction, const QVector<TransferItem>& items,
                      BatchArrivals whenDone = {});

// An item waits or runs.
[[nodiscard]] bool TransfersPending(const AppState& state);

// Waiting and running items, for the quit and disconnect questions.
[[nodiscard]] int PendingTransferCount(const AppState& state);

// True when a waiting or running item uses the server path (or something
// below it); then says so in a status line. For renames and deletes.
[[nodiscard]] bool RefuseWhileTransferring(AppState& state, const QString& serverPath);

// The cancel control and Escape while no browsing job runs: every waiting
// and running item is cancelled.
void CancelAllTransfers(AppState& state);

// The queue's records, for the window and tests; null without an open queue.
[[nodiscard]] QueueRunner* TransferQueueRunner(AppState& state);

// Cancels, removes or retries items of the queue (by id).
void CancelTransfers(AppState& state, const QVector<int64_t>& ids);
void RemoveTransfers(AppState& state, const QVector<int64_t>& ids);
void RetryTransfers(AppState& state, const QVector<int64_t>& ids);

// The lane setting changed.
void ApplyLaneSetting(AppState& state, int lanes);

// Waits (on the GUI thread, without handling input) until nothing waits or
// runs. For shutdown and tests.
void WaitForTransfers(AppState& state);

// Called when an item changed its state: the queue window follows (set by
// the window while it is open).
void SetQueueWatcher(AppState& state, std::function<void(int64_t id)> watcher);
