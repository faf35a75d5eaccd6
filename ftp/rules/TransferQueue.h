#pragma once
// The transfer queue as plain records: every upload and download the user
// started, in the order added, with its state, and the decisions over them
// (which item may start next, what a cancel, a retry or a lost connection
// does, which server paths are in use). The window's lanes run the items;
// this knows nothing of connections or widgets.

#include <QHash>
#include <QString>
#include <QVector>
#include <cstdint>
#include <vector>

#include "ftp/rules/TransferItem.h"

enum class QueueDirection { Upload, Download };

enum class QueueState {
  Waiting,    // not started yet, or started again after a lost connection
  Running,    // on a lane now
  Done,
  Failed,     // error and reason say why
  Cancelled,  // by the user
};

struct QueueItem {
  int64_t id = 0;  // unique within the queue, never 0
  QueueDirection direction = QueueDirection::Upload;
  TransferItem item;
  QueueState state = QueueState::Waiting;
  int64_t moved = 0;        // running: bytes of this attempt so far
  int attempts = 0;         // attempts that lost their connection
  int64_t notBeforeMs = 0;  // waiting after a lost connection: not before this clock reading
  QString error;            // failed: the message
  QString reason;           // failed: its German reason, when known
  int lane = 0;             // running: the lane it runs on (1 and up)
  int heldBy = 0;           // waiting: handed ahead to this lane, to start there after its running item
};

// Tries per item: an item whose connection is lost this often fails.
inline constexpr int kQueueAttempts = 3;
// The pause before a lost item is tried again.
inline constexpr int64_t kQueueRetryPauseMs = 2000;

struct TransferQueue {
  std::vector<QueueItem> items;  // in the order added
  int64_t nextId = 1;
  int64_t startHint = 0;         // no waiting item before this index
  QHash<QString, int> openFolders;  // folder items not done yet, by direction and target
  int attempts = kQueueAttempts;    // tries per item before a lost connection fails it
  int64_t lastPauseEnd = 0;         // no pause ends later: after it, none is looked for
};

// Every change of an item's state goes through the functions below, which
// keep the queue's indexes right.

// Adds the planned items of one command, waiting, in their order (a folder
// before what it holds). Answers the id of the first (the rest follow on).
int64_t AddToQueue(TransferQueue& queue, QueueDirection direction, const QVector<TransferItem>& items);

// The item with this id, or null.
[[nodiscard]] QueueItem* FindQueueItem(TransferQueue& queue, int64_t id);
[[nodiscard]] const QueueItem* FindQueueItem(const TransferQueue& queue, int64_t id);

// The index of the next item a lane may start at clock reading nowMs: the
// first waiting one past its pause, held by no lane, whose folders (items of
// the same direction that create a folder above its target) are done. -1
// when none may start now.
[[nodiscard]] int64_t NextStartable(TransferQueue& queue, int64_t nowMs);

// The earliest clock reading after nowMs at which a waiting item's pause
// ends; 0 when none waits for its pause then.
[[nodiscard]] int64_t NextPauseEnd(const TransferQueue& queue, int64_t nowMs);

// A lane takes a waiting item ahead of time, so that it starts there without
// a pause once the lane's running item ends; no other lane starts it. It stays
// waiting until it runs; any change of its state lets it go.
void HoldForLane(TransferQueue& queue, int64_t id, int lane);
void ReleaseHold(TransferQueue& queue, int64_t id);

// An item starts on a lane, and ends complete.
void MarkRunning(TransferQueue& queue, int64_t id, int lane);
void MarkDone(TransferQueue& queue, int64_t id);

// A running item goes back to waiting without an attempt spent (its lane was
// stopped, or the server took no further connection).
void MarkWaiting(TransferQueue& queue, int64_t id);

// A running item's connection was lost: it waits to be tried again after a
// pause, or, after the queue's attempts, fails with error and reason. True when it
// is tried again.
bool RetryAfterLoss(TransferQueue& queue, int64_t id, int64_t nowMs, const QString& error, const QString& reason,
                    QVector<int64_t>* followed = nullptr);

// The item failed for good; waiting items below a folder that could not be
// made fail with it. Answers the ids of those that followed.
QVector<int64_t> FailQueueItem(TransferQueue& queue, int64_t id, const QString& error, const QString& reason);

// The user cancels items. Waiting and failed ones are cancelled at once
// (with what waits below a cancelled folder); the ids of running ones are
// answered: their lanes must end them, then CancelledWhileRunning marks them.
// changed, when given, gets every item cancelled now (also those that followed).
[[nodiscard]] QVector<int64_t> CancelQueueItems(TransferQueue& queue, const QVector<int64_t>& ids,
                                                QVector<int64_t>* changed = nullptr);
QVector<int64_t> MarkCancelled(TransferQueue& queue, int64_t id);  // answers the ids that followed

// Removes items that do not run (any state but Running); answers how many went.
int RemoveQueueItems(TransferQueue& queue, const QVector<int64_t>& ids);

// Failed and cancelled items wait again, with fresh attempts. Answers how many.
int RetryQueueItems(TransferQueue& queue, const QVector<int64_t>& ids);

// The ids of every item in one state.
[[nodiscard]] QVector<int64_t> QueueIdsIn(const TransferQueue& queue, QueueState state);

// The server path an item reads or writes (upload: its target; download:
// its source), and its resume file on the server, if any.
[[nodiscard]] QString ServerPathOf(const QueueItem& item);

// True when a waiting or running item uses serverPath or (a folder path)
// something below it: a rename or delete of it must wait.
[[nodiscard]] bool ServerPathInUse(const TransferQueue& queue, const QString& serverPath);

// What the progress line and the quit question show.
struct QueueTotals {
  int files = 0;       // file items (folders are not counted)
  int filesDone = 0;
  int failed = 0;
  int cancelled = 0;
  int running = 0;
  int waiting = 0;     // items of any kind not started yet
  int64_t bytes = 0;   // of every file item that is not cancelled
  int64_t bytesDone = 0;  // of done items, plus what running ones moved
};
// Counts the items from sinceId on, and every earlier one still waiting or running.
[[nodiscard]] QueueTotals TotalsOf(const TransferQueue& queue, int64_t sinceId = 0);

// True while an item waits or runs.
[[nodiscard]] bool QueueBusy(const TransferQueue& queue);
