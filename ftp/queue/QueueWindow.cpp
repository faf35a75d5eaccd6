/*
 * Keeps a tree widget in step with the transfer queue that TransferQueueRunner returns.
 * ShowWholeQueue builds every row at once and installs a queue watcher that calls FollowItem with
 * the id of each changed item. That watcher holds a shared token; when the watcher is dropped, the
 * token's deleter posts FollowQueue, which rebuilds for whatever queue there is then. A 250 ms
 * timer also calls FollowQueue, which refreshes only the rows in the running set. The button and
 * key actions filter the selected ids by state and pass them to the queue; bulk removals take
 * their rows out first.
 */
#include "ftp/queue/QueueWindow.h"

#include <QItemSelectionModel>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <initializer_list>

#include "ftp/queue/QueueSession.h"
#include "ui/Images.h"

namespace {

// Four times a second is enough for a per cent to look alive.
constexpr int kFollowIntervalMs = 250;
// The item id is kept on the direction column under this role; SelectedQueueIds and RemoveRows
// read it back from there.
constexpr int kIdRole = Qt::UserRole;
// Fewer rows than this go one by one; more are taken out in one pass, since
// each single removal costs the list a walk over its rows.
constexpr qsizetype kRowsRemovedOneByOne = 64;

QString PercentText(const QueueItem& item) {
  const int64_t size = item.item.size;
  // A size of 0 gives 0 instead of dividing by zero, and the clamp keeps the value between 0 and
  // 100. For example, moved 512 of size 2048 gives 25.
  const int64_t percent = size > 0 ? std::clamp<int64_t>(item.moved * 100 / size, 0, 100) : 0;
  return QStringLiteral("läuft %1 %").arg(percent);
}

void FillRow(QTreeWidgetItem* row, const QueueItem& item) {
  const bool upload = item.direction == QueueDirection::Upload;
  const TransferItem& t = item.item;
  row->setText(kQueueDirection, upload ? QStringLiteral("Hochladen") : QStringLiteral("Herunterladen"));
  // An upload goes from local to server, so the local column shows the source for uploads and the
  // target for downloads; the server column gets the other.
  row->setText(kQueueLocal, upload ? t.source : t.target);
  row->setText(kQueueServer, upload ? t.target : t.source);
  row->setText(kQueueSize, t.folder ? QString() : QString::number(t.size));
  row->setText(kQueueState, QueueStateText(item));
  // The lane number appears only while the item runs and is blanked as soon as its state changes.
  row->setText(kQueueLane, item.state == QueueState::Running ? QString::number(item.lane) : QString());
}

QTreeWidgetItem* NewRow(const QueueItem& item) {
  auto* row = new QTreeWidgetItem;
  row->setData(kQueueDirection, kIdRole, QVariant::fromValue<qlonglong>(item.id));
  row->setTextAlignment(kQueueSize, Qt::AlignRight | Qt::AlignVCenter);
  const ProgramImages& images = LoadProgramImages();
  row->setIcon(kQueueLocal, item.item.folder ? images.folder : images.file);
  FillRow(row, item);
  return row;
}

QueueRunner* ShownRunner(AppState& state) {
  // The rows are of the shown queue only while its watcher is still ours.
  QueueWindow& w = *state.queueWindow;
  // A runner at the same address is not enough: the rows count as current only while the token
  // held by the installed watcher is still alive.
  if (w.shown == nullptr || w.following.expired()) return nullptr;
  QueueRunner* runner = TransferQueueRunner(state);
  return runner == w.shown ? runner : nullptr;
}

void ShowNote(QueueWindow& w) {
  QLabel* note = w.widgets.note;
  if (w.shown == nullptr) {
    note->setText(QStringLiteral("Nicht verbunden: ohne Verbindung zum Server gibt es keine Warteschlange."));
  } else if (w.rows.isEmpty()) {
    note->setText(QStringLiteral("Die Warteschlange ist leer."));
  }
  // The note is hidden once there is a queue with rows; its text is then left as it was.
  note->setVisible(w.shown == nullptr || w.rows.isEmpty());
}

// Handles one changed id in one of three ways. If the item has left the queue, its row is deleted.
// If the row exists, it is refilled. Otherwise a new row is appended. The running set is kept in
// step so that the timer refreshes only running rows.
void FollowItem(AppState& state, int64_t id) {
  if (state.queueWindow == nullptr) return;
  QueueWindow& w = *state.queueWindow;
  QueueRunner* runner = ShownRunner(state);
  if (runner == nullptr) return;
  const QueueItem* item = FindQueueItem(runner->queue, id);
  const auto found = w.rows.find(id);
  if (item == nullptr) {
    if (found != w.rows.end()) {
      // Deleting a QTreeWidgetItem also takes it out of its tree, so only the hash entry remains
      // to be erased.
      delete found.value();
      w.rows.erase(found);
    }
    w.running.remove(id);
    ShowNote(w);
    return;
  }
  if (found != w.rows.end()) {
    FillRow(found.value(), *item);
  } else {
    // New items join the queue at its end.
    QTreeWidgetItem* row = NewRow(*item);
    w.rows.insert(id, row);
    w.widgets.list->addTopLevelItem(row);
  }
  if (item->state == QueueState::Running) {
    w.running.insert(id);
  } else {
    w.running.remove(id);
  }
  ShowNote(w);
}

// Builds every row of the queue there is now, and follows it from here on.
void ShowWholeQueue(AppState& state) {
  // The caller must have created the window already; queueWindow is dereferenced without a check.
  QueueWindow& w = *state.queueWindow;
  w.widgets.list->clear();
  w.rows.clear();
  w.running.clear();
  QueueRunner* runner = TransferQueueRunner(state);
  w.shown = runner;
  w.following.reset();
  // Every action button works only on a shown queue, so each is enabled exactly when one exists.
  for (QPushButton* button : {w.widgets.cancelButton, w.widgets.removeButton, w.widgets.retryButton,
                              w.widgets.retryAllButton, w.widgets.removeDoneButton}) {
    button->setEnabled(runner != nullptr);
  }
  if (runner != nullptr) {
    // The watcher goes with the queue; so does this token, and when it goes
    // the window shows at once that the queue is gone.
    QPointer<QWidget> window = w.widgets.window;
    AppState* owner = &state;
    // After this function returns, the watcher's captured copies are the only owners of the token,
    // so it dies with the watcher. The zero-delay timer runs FollowQueue later from the event
    // loop, not during the watcher's teardown. Using the window as context drops the call if the
    // window is gone by then.
    std::shared_ptr<void> token(new char(0), [window, owner](char* p) {
      delete p;
      if (window) QTimer::singleShot(0, window.data(), [owner] { FollowQueue(*owner); });
    });
    w.following = token;
    SetQueueWatcher(state, [owner, token](int64_t id) { FollowItem(*owner, id); });
    // Rows are collected first and added with one addTopLevelItems call, which is cheaper than
    // adding thousands of rows one at a time.
    QList<QTreeWidgetItem*> rows;
    rows.reserve(static_cast<qsizetype>(runner->queue.items.size()));
    w.rows.reserve(static_cast<qsizetype>(runner->queue.items.size()));
    for (const QueueItem& item : runner->queue.items) {
      QTreeWidgetItem* row = NewRow(item);
      rows << row;
      w.rows.insert(item.id, row);
      if (item.state == QueueState::Running) w.running.insert(item.id);
    }
    w.widgets.list->addTopLevelItems(rows);
  }
  ShowNote(w);
}

// Takes out the rows of many items at once (before the queue removes the
// items, whose changes then find no row), keeping the selection, the current
// row and the scroll position of the rest.
void RemoveRows(QueueWindow& w, const QVector<int64_t>& ids) {
  // Below 64 ids nothing happens here; each removal's change reaches FollowItem, which deletes
  // that row. At 64 ids or more, all rows go in this single pass.
  if (ids.size() < kRowsRemovedOneByOne) return;  // the changes do it
  QTreeWidget* list = w.widgets.list;
  const QSet<int64_t> gone(ids.begin(), ids.end());
  const QList<QTreeWidgetItem*> selectedRows = list->selectedItems();
  const QSet<QTreeWidgetItem*> selected(selectedRows.begin(), selectedRows.end());
  QTreeWidgetItem* current = list->currentItem();
  const int scrolled = list->verticalScrollBar()->value();
  QTreeWidgetItem* root = list->invisibleRootItem();
  // Taking all the children detaches every row, which loses the selection and the current row;
  // this is why both were saved above.
  const QList<QTreeWidgetItem*> rows = root->takeChildren();
  QList<QTreeWidgetItem*> kept;
  kept.reserve(rows.size());
  for (QTreeWidgetItem* row : rows) {
    const int64_t id = row->data(kQueueDirection, kIdRole).toLongLong();
    if (!gone.contains(id)) {
      kept << row;
      continue;
    }
    // Clearing current here keeps a deleted row from being made current again below.
    if (row == current) current = nullptr;
    // Once the id is out of the hash, the later change for that removed item finds no row, and
    // FollowItem only updates the note.
    w.rows.remove(id);
    w.running.remove(id);
    delete row;
  }
  root->addChildren(kept);
  QItemSelection selection;
  // Runs of adjacent selected rows become one range each, spanning all columns. For example, kept
  // rows 0 to 5 with rows 1, 2, 3 and 5 selected give the ranges 1–3 and 5–5.
  for (qsizetype i = 0; i < kept.size();) {
    if (!selected.contains(kept[i])) {
      ++i;
      continue;
    }
    const qsizetype first = i;
    while (i < kept.size() && selected.contains(kept[i])) ++i;
    selection.select(list->model()->index(int(first), 0), list->model()->index(int(i - 1), kQueueColumns - 1));
  }
  // NoUpdate restores the current row without touching the selection that the next line sets.
  if (current != nullptr) list->setCurrentItem(current, 0, QItemSelectionModel::NoUpdate);
  list->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
  // The scroll bar clamps the old value to its new, possibly shorter range.
  list->verticalScrollBar()->setValue(scrolled);
  ShowNote(w);
}

// The queue removes the items; their rows go first when they are many.
void RemoveItems(AppState& state, const QVector<int64_t>& ids) {
  if (ids.isEmpty()) return;
  // The rows must go before RemoveTransfers, because the queue's removal is what sends the
  // per-item changes.
  RemoveRows(*state.queueWindow, ids);
  RemoveTransfers(state, ids);
}

// The selected ids whose items are in one of the states.
QVector<int64_t> SelectedIn(AppState& state, std::initializer_list<QueueState> states) {
  if (state.queueWindow == nullptr) return {};
  QueueRunner* runner = ShownRunner(state);
  if (runner == nullptr) return {};
  QVector<int64_t> ids;
  // Ids whose items are no longer in the queue are skipped, as are items in any state not listed.
  for (int64_t id : SelectedQueueIds(state)) {
    const QueueItem* item = FindQueueItem(runner->queue, id);
    if (item != nullptr && std::find(states.begin(), states.end(), item->state) != states.end()) ids << id;
  }
  return ids;
}

}  // namespace

QString QueueStateText(const QueueItem& item) {
  switch (item.state) {
    case QueueState::Waiting: return QStringLiteral("wartet");
    // A folder has no byte count to measure, so it shows no per cent.
    case QueueState::Running: return item.item.folder ? QStringLiteral("läuft") : PercentText(item);
    case QueueState::Done: return QStringLiteral("fertig");
    case QueueState::Failed:
      // simplified() collapses the joining space and any line breaks, and trims the trailing space
      // when the reason is empty.
      return QStringLiteral("fehlgeschlagen: %1").arg((item.error + QLatin1Char(' ') + item.reason).simplified());
    case QueueState::Cancelled: return QStringLiteral("abgebrochen");
  }
  // Reached only for a state value outside the listed cases.
  return QString();
}

// On the first open, the widgets, the timer and the rows are built, and the timer starts only
// after ShowWholeQueue. A later open merely brings the rows up to date before raising the window.
void OpenQueueWindow(AppState& state, const EventSink& sink) {
  if (state.queueWindow == nullptr) {
    auto* w = new QueueWindow;
    CreateQueueWindowWidgets(w->widgets, state.main.window, sink);
    state.queueWindow = w;
    // Parented to the window, so the timer is destroyed along with the widgets.
    w->timer = new QTimer(w->widgets.window);
    w->timer->setInterval(kFollowIntervalMs);
    AppState* owner = &state;
    QObject::connect(w->timer, &QTimer::timeout, w->widgets.window, [owner] { FollowQueue(*owner); });
    ShowWholeQueue(state);
    w->timer->start();
  } else {
    FollowQueue(state);
  }
  QWidget* window = state.queueWindow->widgets.window;
  window->show();
  window->raise();
  window->activateWindow();
}

void CloseQueueWindow(AppState& state) {
  // Taking the pointer out first means that a FollowQueue reached during the teardown sees no
  // window and returns.
  QueueWindow* w = std::exchange(state.queueWindow, nullptr);
  if (w == nullptr) return;
  w->timer->stop();
  // The queue's watcher is ours only while the shown queue is still there.
  if (!w->following.expired() && TransferQueueRunner(state) == w->shown) SetQueueWatcher(state, {});
  DestroyQueueWindowWidgets(w->widgets);
  delete w;
}

void FollowQueue(AppState& state) {
  if (state.queueWindow == nullptr) return;
  QueueWindow& w = *state.queueWindow;
  QueueRunner* runner = ShownRunner(state);
  if (runner == nullptr) {
    // The whole list is rebuilt when the shown queue went away or a queue appeared; with no queue
    // before and none now, there is nothing to do.
    if (w.shown != nullptr || TransferQueueRunner(state) != nullptr) ShowWholeQueue(state);
    return;
  }
  // std::as_const keeps the implicitly shared set from detaching. Rows or items that have vanished
  // are skipped.
  for (int64_t id : std::as_const(w.running)) {
    const QueueItem* item = FindQueueItem(runner->queue, id);
    QTreeWidgetItem* row = w.rows.value(id);
    if (item != nullptr && row != nullptr) FillRow(row, *item);
  }
}

QVector<int64_t> SelectedQueueIds(const AppState& state) {
  QVector<int64_t> ids;
  if (state.queueWindow == nullptr) return ids;
  for (const QTreeWidgetItem* row : state.queueWindow->widgets.list->selectedItems()) {
    ids << row->data(kQueueDirection, kIdRole).toLongLong();
  }
  // Sorted by id ascending, whatever order the selection came in.
  std::sort(ids.begin(), ids.end());
  return ids;
}

void CancelSelectedTransfers(AppState& state) {
  const QVector<int64_t> ids = SelectedIn(state, {QueueState::Waiting, QueueState::Running});
  if (!ids.isEmpty()) CancelTransfers(state, ids);
}

void RemoveSelectedTransfers(AppState& state) {
  // Running items are left out; a running item cannot be removed from here.
  RemoveItems(state,
              SelectedIn(state, {QueueState::Waiting, QueueState::Done, QueueState::Failed, QueueState::Cancelled}));
}

void RetrySelectedTransfers(AppState& state) {
  const QVector<int64_t> ids = SelectedIn(state, {QueueState::Failed, QueueState::Cancelled});
  if (!ids.isEmpty()) RetryTransfers(state, ids);
}

void RetryFailedTransfers(AppState& state) {
  if (state.queueWindow == nullptr) return;
  if (QueueRunner* runner = ShownRunner(state)) {
    // Every failed item of the shown queue is retried, not just the selected ones.
    const QVector<int64_t> ids = QueueIdsIn(runner->queue, QueueState::Failed);
    if (!ids.isEmpty()) RetryTransfers(state, ids);
  }
}

void RemoveDoneTransfers(AppState& state) {
  if (state.queueWindow == nullptr) return;
  if (QueueRunner* runner = ShownRunner(state)) {
    RemoveItems(state, QueueIdsIn(runner->queue, QueueState::Done));
  }
}

void DeleteSelectedTransfers(AppState& state) {
  // The cancel comes first, so the removal filters the selection by the states that hold after it.
  CancelSelectedTransfers(state);
  RemoveSelectedTransfers(state);
}

void EscapeInQueueWindow(AppState& state) {
  if (state.queueWindow == nullptr) return;
  // With nothing selected, Escape closes the window; with a selection, it cancels instead.
  if (state.queueWindow->widgets.list->selectedItems().isEmpty()) {
    CloseQueueWindow(state);
  } else {
    CancelSelectedTransfers(state);
  }
}
