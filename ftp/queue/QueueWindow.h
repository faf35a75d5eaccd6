#pragma once
// The queue window: every item of the transfer queue with its direction,
// paths, size and state, following the queue while it is open, and what its
// buttons and keys do to the selected items. It lists nothing without a
// queue (not connected) and says so; it picks the queue up when one opens.
// The rows are built once when the window opens; after that only the row
// of an item that changed is touched, so that a queue of many thousand
// items stays quick.

#include <QHash>
#include <QSet>
#include <QString>
#include <QVector>
#include <cstdint>
#include <memory>

#include "ftp/rules/TransferQueue.h"
#include "state/AppState.h"
#include "ui/Event.h"
#include "ui/QueueWindowWidgets.h"

class QTimer;
class QTreeWidgetItem;
struct QueueRunner;

struct QueueWindow {
  QueueWindowWidgets widgets;
  QHash<int64_t, QTreeWidgetItem*> rows;  // by item id
  QSet<int64_t> running;                  // ids whose per cent the timer updates
  const QueueRunner* shown = nullptr;     // the queue the rows are of; null: none
  std::weak_ptr<void> following;          // expires when the shown queue (and its watcher) goes
  QTimer* timer = nullptr;
};

// What the state column says: "wartet", "läuft 42 %", "fertig",
// "fehlgeschlagen: <error> <reason>", "abgebrochen".
[[nodiscard]] QString QueueStateText(const QueueItem& item);

// Opens the window, or raises it when it is open.
void OpenQueueWindow(AppState& state, const EventSink& sink);
// Only the window goes; the queue goes on.
void CloseQueueWindow(AppState& state);

// Shows the queue as it is now when another queue (or none) took the place
// of the shown one, and the per cent of running items. The window's timer
// calls it; a disconnect makes it come at once.
void FollowQueue(AppState& state);

// The ids of the selected rows, in the queue's order.
[[nodiscard]] QVector<int64_t> SelectedQueueIds(const AppState& state);

// The buttons: cancel the selected items that wait or run, remove the
// selected ones that do not run, retry the selected failed or cancelled
// ones, retry every failed one, remove every done one.
void CancelSelectedTransfers(AppState& state);
void RemoveSelectedTransfers(AppState& state);
void RetrySelectedTransfers(AppState& state);
void RetryFailedTransfers(AppState& state);
void RemoveDoneTransfers(AppState& state);

// Delete: cancels what of the selection waits or runs, then removes what no
// longer runs (an item running now stays until its lane has ended it).
void DeleteSelectedTransfers(AppState& state);

// Escape: cancels the selected items; closes the window when none is selected.
void EscapeInQueueWindow(AppState& state);
