/*
 * Runs the state machine of a transfer queue: items go from Waiting to Running and then to Done,
 * Failed or Cancelled, or back to Waiting. Every change goes through SetState, which keeps two
 * derived values in step. openFolders counts the unfinished folder items by direction and trimmed
 * target, and startHint is an index no later than the first Waiting item. NextStartable uses both
 * to pick an item whose parent folders are already made, and failing or cancelling a folder drags
 * its waiting items along. Items are found by id with a binary search, so ids must grow with
 * position: new ones come from nextId, and removal keeps the order.
 */
#include "ftp/rules/TransferQueue.h"

#include <algorithm>

namespace {

QString FolderKey(QueueDirection direction, const QString& path) {
  QString key = path;
  while (key.size() > 1 && key.endsWith(QLatin1Char('/'))) key.chop(1);
  return (direction == QueueDirection::Upload ? QStringLiteral("u") : QStringLiteral("d")) + key;
}

bool Unfinished(QueueState state) { return state == QueueState::Waiting || state == QueueState::Running; }

// Moves an item to a new state, keeping the index of open folders and the
// start hint right.
void SetState(TransferQueue& queue, QueueItem& item, QueueState state) {
  // Counts change only when a folder crosses between unfinished and finished, so going from
  // Waiting to Running leaves them alone. A count reaching zero removes its key, which keeps the
  // isEmpty check in WaitsForFolder a quick exit.
  if (item.item.folder && Unfinished(item.state) != Unfinished(state)) {
    const QString key = FolderKey(item.direction, item.item.target);
    if (Unfinished(state)) {
      ++queue.openFolders[key];
    } else if (--queue.openFolders[key] <= 0) {
      queue.openFolders.remove(key);
    }
  }
  item.state = state;
  if (state == QueueState::Waiting) {
    // The index is the item's offset in the items array, so `item` must be an element of
    // queue.items.
    const auto index = static_cast<int64_t>(&item - queue.items.data());
    queue.startHint = std::min(queue.startHint, index);
  }
  // Leaving Running clears the lane, and any change of state drops a hold.
  if (state != QueueState::Running) item.lane = 0;
  item.heldBy = 0;
}

// True when a folder above the item's target is still to be made.
bool WaitsForFolder(const TransferQueue& queue, const QueueItem& item) {
  if (queue.openFolders.isEmpty()) return false;
  QString path = item.item.target;
  // Walks up the target's parents: "/a/b/c.txt" checks "/a/b" and then "/a". The loop ends at the
  // slash at position 0, so "/" itself is never checked.
  for (qsizetype slash = path.lastIndexOf(QLatin1Char('/')); slash > 0; slash = path.lastIndexOf(QLatin1Char('/'))) {
    path.truncate(slash);
    if (queue.openFolders.contains(FolderKey(item.direction, path))) return true;
  }
  return false;
}

bool Below(const QString& path, const QString& folder) {
  QString prefix = folder;
  // The added slash keeps "/a/bc" from counting as below "/a/b".
  if (!prefix.endsWith(QLatin1Char('/'))) prefix += QLatin1Char('/');
  return path.startsWith(prefix);
}

// Waiting items below a folder that will not be made follow it.
QVector<int64_t> FollowFolder(TransferQueue& queue, const QueueItem& folder, QueueState state) {
  QVector<int64_t> followed;
  if (!folder.item.folder) return followed;
  for (QueueItem& item : queue.items) {
    // Only waiting items of the same direction follow, taking the folder's error and reason;
    // running and finished items are left as they are.
    if (item.state != QueueState::Waiting || item.direction != folder.direction) continue;
    if (!Below(item.item.target, folder.item.target)) continue;
    item.error = folder.error;
    item.reason = folder.reason;
    SetState(queue, item, state);
    followed.append(item.id);
  }
  return followed;
}

}  // namespace

int64_t AddToQueue(TransferQueue& queue, QueueDirection direction, const QVector<TransferItem>& items) {
  // The new items get consecutive ids starting at the returned one.
  const int64_t first = queue.nextId;
  queue.items.reserve(queue.items.size() + static_cast<size_t>(items.size()));
  for (const TransferItem& planned : items) {
    QueueItem item;
    item.id = queue.nextId++;
    item.direction = direction;
    item.item = planned;
    item.state = QueueState::Cancelled;  // SetState counts it as a new open folder
    queue.items.push_back(std::move(item));
    SetState(queue, queue.items.back(), QueueState::Waiting);
  }
  return first;
}

QueueItem* FindQueueItem(TransferQueue& queue, int64_t id) {
  // Ids grow with the position, so a binary search finds them.
  auto it = std::lower_bound(queue.items.begin(), queue.items.end(), id,
                             [](const QueueItem& item, int64_t value) { return item.id < value; });
  return it != queue.items.end() && it->id == id ? &*it : nullptr;
}

const QueueItem* FindQueueItem(const TransferQueue& queue, int64_t id) {
  // The const overload reuses the non-const search and changes nothing through it.
  return FindQueueItem(const_cast<TransferQueue&>(queue), id);
}

int64_t NextStartable(TransferQueue& queue, int64_t nowMs) {
  const auto count = static_cast<int64_t>(queue.items.size());
  bool waitingSeen = false;
  // Moves startHint past the leading items that are not Waiting, so later calls skip finished
  // ones. It stops moving at the first Waiting item, even when that item cannot start yet.
  for (int64_t i = queue.startHint; i < count; ++i) {
    const QueueItem& item = queue.items[static_cast<size_t>(i)];
    if (item.state != QueueState::Waiting) {
      if (!waitingSeen) queue.startHint = i + 1;
      continue;
    }
    waitingSeen = true;
    // A waiting item is passed over while its retry pause runs, while a lane holds it, or while a
    // folder above it is unfinished; -1 means nothing can start now.
    if (item.notBeforeMs > nowMs || item.heldBy != 0 || WaitsForFolder(queue, item)) continue;
    return i;
  }
  return -1;
}

int64_t NextPauseEnd(const TransferQueue& queue, int64_t nowMs) {
  int64_t earliest = 0;
  // RetryAfterLoss raises lastPauseEnd to every pause it sets, so when lastPauseEnd lies in the
  // past, no pause it set is still running; 0 means none.
  if (queue.lastPauseEnd <= nowMs) return 0;  // the common case, without a look at the items
  for (size_t i = static_cast<size_t>(queue.startHint); i < queue.items.size(); ++i) {
    const QueueItem& item = queue.items[i];
    if (item.state == QueueState::Waiting && item.notBeforeMs > nowMs && (earliest == 0 || item.notBeforeMs < earliest)) {
      earliest = item.notBeforeMs;
    }
  }
  return earliest;
}

void HoldForLane(TransferQueue& queue, int64_t id, int lane) {
  QueueItem* item = FindQueueItem(queue, id);
  // Only a waiting item can be held, and a held item is not offered by NextStartable.
  if (item != nullptr && item->state == QueueState::Waiting) item->heldBy = lane;
}

void ReleaseHold(TransferQueue& queue, int64_t id) {
  if (QueueItem* item = FindQueueItem(queue, id)) item->heldBy = 0;
}

void MarkRunning(TransferQueue& queue, int64_t id, int lane) {
  QueueItem* item = FindQueueItem(queue, id);
  if (item == nullptr) return;
  // SetState drops the hold; the lane is set afterwards, and progress restarts at zero.
  SetState(queue, *item, QueueState::Running);
  item->lane = lane;
  item->moved = 0;
}

void MarkDone(TransferQueue& queue, int64_t id) {
  QueueItem* item = FindQueueItem(queue, id);
  if (item == nullptr) return;
  // A done item counts as fully moved, at its planned size.
  item->moved = item->item.size;
  item->error.clear();
  item->reason.clear();
  SetState(queue, *item, QueueState::Done);
}

void MarkWaiting(TransferQueue& queue, int64_t id) {
  QueueItem* item = FindQueueItem(queue, id);
  // Only a running item goes back, and its progress restarts from zero.
  if (item == nullptr || item->state != QueueState::Running) return;
  item->moved = 0;
  SetState(queue, *item, QueueState::Waiting);
}

bool RetryAfterLoss(TransferQueue& queue, int64_t id, int64_t nowMs, const QString& error, const QString& reason,
                    QVector<int64_t>* followed) {
  QueueItem* item = FindQueueItem(queue, id);
  if (item == nullptr) return false;
  // attempts counts losses. With queue.attempts at 3, the first two losses wait and retry, and the
  // third fails the item and any waiting items below a folder.
  if (++item->attempts >= queue.attempts) {
    const QVector<int64_t> below = FailQueueItem(queue, id, error, reason);
    if (followed != nullptr) *followed = below;
    return false;
  }
  item->moved = 0;
  // The item is not offered again until kQueueRetryPauseMs has passed; raising lastPauseEnd makes
  // NextPauseEnd look at the items.
  item->notBeforeMs = nowMs + kQueueRetryPauseMs;
  queue.lastPauseEnd = std::max(queue.lastPauseEnd, item->notBeforeMs);
  SetState(queue, *item, QueueState::Waiting);
  return true;
}

QVector<int64_t> FailQueueItem(TransferQueue& queue, int64_t id, const QString& error, const QString& reason) {
  QueueItem* item = FindQueueItem(queue, id);
  if (item == nullptr) return {};
  item->error = error;
  item->reason = reason;
  item->moved = 0;
  SetState(queue, *item, QueueState::Failed);
  // A failed folder fails the waiting items below it with the same error and reason.
  return FollowFolder(queue, *item, QueueState::Failed);
}

QVector<int64_t> CancelQueueItems(TransferQueue& queue, const QVector<int64_t>& ids, QVector<int64_t>* changed) {
  QVector<int64_t> running;
  for (int64_t id : ids) {
    QueueItem* item = FindQueueItem(queue, id);
    if (item == nullptr) continue;
    // Running items are not cancelled here; their ids are returned for the caller to stop.
    // `changed` collects each cancelled id together with those that followed it, and done items
    // are left alone.
    if (item->state == QueueState::Running) {
      running.append(id);
    } else if (item->state == QueueState::Waiting || item->state == QueueState::Failed) {
      const QVector<int64_t> followed = MarkCancelled(queue, id);
      if (changed != nullptr) *changed << id << followed;
    }
  }
  return running;
}

QVector<int64_t> MarkCancelled(TransferQueue& queue, int64_t id) {
  QueueItem* item = FindQueueItem(queue, id);
  if (item == nullptr) return {};
  item->moved = 0;
  SetState(queue, *item, QueueState::Cancelled);
  return FollowFolder(queue, *item, QueueState::Cancelled);
}

int RemoveQueueItems(TransferQueue& queue, const QVector<int64_t>& ids) {
  std::vector<QueueItem*> going;
  for (int64_t id : ids) {
    QueueItem* item = FindQueueItem(queue, id);
    if (item != nullptr && item->state != QueueState::Running) going.push_back(item);
  }
  int removed = 0;
  for (QueueItem* item : going) {
    // An id named twice gives the same pointer twice, and the negated id marks it as already
    // handled.
    if (item->id < 0) continue;  // named twice
    SetState(queue, *item, QueueState::Cancelled);  // leaves the open folders
    item->id = -item->id;                           // marked for the sweep below
    ++removed;
  }
  if (removed == 0) return 0;
  // erase_if keeps the order of the rest, so ids still grow with position; the hint resets because
  // indices have moved.
  std::erase_if(queue.items, [](const QueueItem& item) { return item.id < 0; });
  queue.startHint = 0;
  return removed;
}

int RetryQueueItems(TransferQueue& queue, const QVector<int64_t>& ids) {
  int retried = 0;
  for (int64_t id : ids) {
    QueueItem* item = FindQueueItem(queue, id);
    // Only failed or cancelled items return, and their attempts and pause start over.
    if (item == nullptr || (item->state != QueueState::Failed && item->state != QueueState::Cancelled)) continue;
    item->attempts = 0;
    item->notBeforeMs = 0;
    item->error.clear();
    item->reason.clear();
    SetState(queue, *item, QueueState::Waiting);
    ++retried;
  }
  return retried;
}

QVector<int64_t> QueueIdsIn(const TransferQueue& queue, QueueState state) {
  QVector<int64_t> ids;
  for (const QueueItem& item : queue.items) {
    if (item.state == state) ids.append(item.id);
  }
  return ids;
}

QString ServerPathOf(const QueueItem& item) {
  // The path on the server side: an upload's target or a download's source.
  return item.direction == QueueDirection::Upload ? item.item.target : item.item.source;
}

bool ServerPathInUse(const TransferQueue& queue, const QString& serverPath) {
  for (const QueueItem& item : queue.items) {
    if (!Unfinished(item.state)) continue;
    const QString path = ServerPathOf(item);
    // True for an unfinished transfer at or below the path, and also for an upload whose resume
    // file lies there.
    if (path == serverPath || Below(path, serverPath)) return true;
    if (item.direction == QueueDirection::Upload && !item.item.partial.isEmpty() &&
        (item.item.partial == serverPath || Below(item.item.partial, serverPath))) {
      return true;
    }
  }
  return false;
}

QueueTotals TotalsOf(const TransferQueue& queue, int64_t sinceId) {
  QueueTotals totals;
  for (const QueueItem& item : queue.items) {
    // Finished items older than sinceId are left out, while unfinished ones count whatever their
    // id.
    if (item.id < sinceId && !Unfinished(item.state)) continue;
    if (item.state == QueueState::Waiting) ++totals.waiting;
    if (item.state == QueueState::Running) ++totals.running;
    // The waiting and running counts include folders; the file and byte counts do not.
    if (item.item.folder) continue;
    ++totals.files;
    switch (item.state) {
      case QueueState::Done:
        ++totals.filesDone;
        totals.bytesDone += item.item.size;
        break;
      // A running file adds the bytes moved so far.
      case QueueState::Running: totals.bytesDone += item.moved; break;
      case QueueState::Failed: ++totals.failed; break;
      case QueueState::Cancelled: ++totals.cancelled; break;
      case QueueState::Waiting: break;
    }
    // Cancelled files are left out of the byte total; failed ones stay in it.
    if (item.state != QueueState::Cancelled) totals.bytes += item.item.size;
  }
  return totals;
}

bool QueueBusy(const TransferQueue& queue) {
  return std::any_of(queue.items.begin(), queue.items.end(),
                     [](const QueueItem& item) { return Unfinished(item.state); });
}
