#include "ftp/queue/QueueSession.h"

#include <QCoreApplication>
#include <QLabel>
#include <QObject>
#include <QProgressBar>
#include <QSet>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <deque>
#include <utility>

#include "ftp/queue/QueueFileKeeper.h"
#include "ftp/rules/ErrorReasons.h"
#include "ftp/rules/ProgressText.h"
#include "ftp/rules/QueueFile.h"
#include "state/StatusLog.h"
#include "ui/MessageBox.h"

namespace {

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Items added together whose caller waits to hear whether all arrived.
struct Batch {
  int64_t first = 0;
  int64_t next = 0;  // the first item not known to have ended
  int64_t last = 0;
  BatchArrivals whenDone;
  QVector<bool> arrived;  // by position in the batch
};

}  // namespace

struct QueueSession {
  AppState* owner = nullptr;
  QueueSetup setup;
  std::unique_ptr<QueueRunner> runner;
  QObject* context = nullptr;  // timers
  QTimer* progressTimer = nullptr;
  QTimer* refreshTimer = nullptr;
  QTimer* saveTimer = nullptr;
  std::function<void(int64_t)> watcher;
  std::vector<Batch> batches;
  std::unique_ptr<QueueFileKeeper> keeper;  // none without a queue file

  // The run: from the first item added to an idle queue until none waits or runs.
  bool running = false;
  int64_t runFirstId = 0;
  int failures = 0;
  QString firstError;
  QString firstReason;
  bool cancelledAll = false;
  QueueDirection cancelledDirection = QueueDirection::Upload;
  std::deque<std::pair<int64_t, int64_t>> samples;  // (ms, bytes done) of the last seconds, for the speed
  bool refreshWanted = false;
  bool saveFailedShown = false;

  ~QueueSession() {
    runner.reset();  // its lanes end first
    keeper.reset();  // writes what waits; may still post to context
    delete context;
  }
};

namespace {

QueueSession* SessionOf(const AppState& state) { return state.queueSession.get(); }

bool Idle(QueueRunner& runner) {
  const int64_t now = NowMs();
  return BusyLanes(runner) == 0 && NextStartable(runner.queue, now) < 0 && NextPauseEnd(runner.queue, now) == 0;
}

QString ParentFolder(const QString& path) { return path.left(path.lastIndexOf(QLatin1Char('/')) + 1); }

void ShowCancelControl(AppState& state, bool visible) {
  if (state.main.cancelButton == nullptr) return;
  state.main.cancelButton->setVisible(visible);
  state.main.cancelButton->setEnabled(visible);
}

// The line under the lists: the whole run over all lanes.
void ShowRunProgress(QueueSession& session) {
  AppState& state = *session.owner;
  const QueueTotals totals = TotalsOf(session.runner->queue, session.runFirstId);
  const int64_t now = NowMs();
  session.samples.emplace_back(now, totals.bytesDone);
  while (session.samples.size() > 2 && session.samples.front().first < now - 3000) session.samples.pop_front();
  const auto& [firstMs, firstBytes] = session.samples.front();
  QString text = QStringLiteral("Übertragungen: %1 von %2 Dateien, %3 von %4")
                     .arg(totals.filesDone)
                     .arg(totals.files - totals.cancelled)
                     .arg(ByteText(totals.bytesDone), ByteText(totals.bytes));
  if (now - firstMs >= 500) {
    const double perSecond = double(totals.bytesDone - firstBytes) * 1000.0 / double(now - firstMs);
    text += QStringLiteral(", %1/s").arg(ByteText(static_cast<int64_t>(perSecond)));
    if (perSecond > 0 && totals.bytes > totals.bytesDone) {
      text += QStringLiteral(", noch %1")
                  .arg(DurationText(static_cast<int64_t>(double(totals.bytes - totals.bytesDone) / perSecond) + 1));
    }
  }
  if (totals.failed > 0) text += QStringLiteral(", %1 fehlgeschlagen").arg(totals.failed);
  if (state.main.progressText != nullptr) state.main.progressText->setText(text);
  if (state.main.progressBar != nullptr && totals.bytes > 0) {
    state.main.progressBar->setValue(static_cast<int>(totals.bytesDone * 1000 / totals.bytes));
  }
  ShowCancelControl(state, true);
}

// Callers waiting for a batch hear of it once each of its items ended.
void FinishBatches(QueueSession& session) {
  for (size_t i = 0; i < session.batches.size();) {
    Batch& batch = session.batches[i];
    // Items end mostly in order: the cursor passes each item once.
    for (; batch.next <= batch.last; ++batch.next) {
      const QueueItem* item = FindQueueItem(session.runner->queue, batch.next);
      if (item == nullptr) continue;  // removed
      if (item->state == QueueState::Waiting || item->state == QueueState::Running) break;
      batch.arrived[batch.next - batch.first] = item->state == QueueState::Done;
    }
    if (batch.next <= batch.last) {
      ++i;
      continue;
    }
    auto whenDone = std::move(batch.whenDone);
    const QVector<bool> arrived = std::move(batch.arrived);
    session.batches.erase(session.batches.begin() + static_cast<std::ptrdiff_t>(i));
    if (whenDone) whenDone(arrived);
  }
}

// What waits or failed goes into the queue file: now, or with the next
// periodic save (a run of many small files would write it for each file
// otherwise; a file done since is then only sent again after a crash).
void SaveQueue(QueueSession& session) {
  session.saveTimer->stop();
  if (session.keeper) session.keeper->Save(session.runner->queue);
}

void ShowSaveFailure(QueueSession& session) {
  if (std::exchange(session.saveFailedShown, true)) return;
  AppendStatusMessage(*session.owner, QStringLiteral("Die Warteschlange kann nicht gespeichert werden (%1); "
                                                     "nach einem Absturz wäre sie verloren.")
                                          .arg(session.setup.queueFile));
}

void SaveSoon(QueueSession& session) {
  if (!session.saveTimer->isActive()) session.saveTimer->start();
}

void RunEnded(QueueSession& session) {
  AppState& state = *session.owner;
  // What is left of the run, on disk before anyone hears of its end.
  SaveQueue(session);
  if (session.keeper) session.keeper->Flush();
  ShowRunProgress(session);  // the run's last figures, before the line goes
  session.running = false;
  session.progressTimer->stop();
  session.samples.clear();
  if (state.main.progressText != nullptr) state.main.progressText->clear();
  if (state.main.progressBar != nullptr) state.main.progressBar->setValue(0);
  ShowCancelControl(state, false);
  // A cancel that came after the last file had arrived cancelled nothing.
  if (session.cancelledAll && TotalsOf(session.runner->queue, session.runFirstId).cancelled > 0) {
    AppendStatusMessage(state, session.cancelledDirection == QueueDirection::Upload
                                   ? QStringLiteral("Der Upload wurde abgebrochen.")
                                   : QStringLiteral("Der Download wurde abgebrochen."));
  }
  const int failures = std::exchange(session.failures, 0);
  session.cancelledAll = false;
  if (failures > 0) {
    QString text = WithReason(session.firstError, session.firstReason);
    if (failures > 1) {
      text += QStringLiteral("\n\n%1 Dateien wurden nicht übertragen (siehe Warteschlange).").arg(failures);
    }
    ShowInfo(state.main.window, QStringLiteral("Fehler:"), text);
  }
}

void ItemChanged(QueueSession& session, int64_t id) {
  AppState& state = *session.owner;
  SaveSoon(session);
  if (const QueueItem* item = FindQueueItem(session.runner->queue, id)) {
    if (item->state == QueueState::Failed && session.running) {
      if (session.failures++ == 0) {
        session.firstError = item->error;
        session.firstReason = item->reason;
      }
      AppendStatusMessage(state, QStringLiteral("Nicht übertragen: ''%1'': %2")
                                     .arg(item->item.name, WithReason(item->error, item->reason).simplified()));
    }
    if (item->state == QueueState::Done && item->direction == QueueDirection::Upload &&
        ParentFolder(item->item.target) == state.hostFolder && state.connection != 0) {
      session.refreshWanted = true;
      if (!session.refreshTimer->isActive()) session.refreshTimer->start();
    }
  }
  if (session.watcher) session.watcher(id);
  if (!session.batches.empty()) FinishBatches(session);
  if (session.running && Idle(*session.runner)) RunEnded(session);
}

// What an earlier run of this profile left: offered once at the connect.
void OfferKeptTransfers(AppState& state, QueueSession& session) {
  if (session.setup.queueFile.isEmpty()) return;
  static QSet<QString> connectedThisRun;
  const bool firstConnect = !connectedThisRun.contains(session.setup.profileName);
  connectedThisRun.insert(session.setup.profileName);
  session.keeper->Flush();
  KeptQueue kept = ReadQueueFile(session.setup.queueFile, session.setup.profileName, session.setup.serverIdentity);
  if (kept.items.isEmpty()) return;
  // Failed items were shown as such in this run; they are offered again at
  // the program's next start, or with items a disconnect stopped.
  const bool stopped = std::any_of(kept.items.begin(), kept.items.end(),
                                   [](const QueueItem& item) { return item.state == QueueState::Waiting; });
  if (!firstConnect && !stopped) return;
  const QString question =
      QStringLiteral("Beim letzten Mal sind %1 Übertragungen nicht fertig geworden (wartend oder fehlgeschlagen).\n\n"
                     "Sollen sie jetzt fortgesetzt werden?")
          .arg(kept.items.size());
  if (!AskYesNo(state.main.window, QStringLiteral("Frage:"), question)) {
    session.keeper->Flush();
    (void)DropQueueFileEntry(session.setup.queueFile, session.setup.profileName);
    return;
  }
  // In the order kept, each command's items together, going on where the
  // resume files allow.
  for (qsizetype i = 0; i < kept.items.size();) {
    const QueueDirection direction = kept.items[i].direction;
    QVector<TransferItem> items;
    for (; i < kept.items.size() && kept.items[i].direction == direction; ++i) {
      TransferItem item = kept.items[i].item;
      if (item.resume == ResumeStep::Fresh) item.resume = ResumeStep::Continue;
      items.append(item);
    }
    (void)EnqueueTransfers(state, direction, items);
  }
}

void StartRun(QueueSession& session) {
  if (session.running) return;
  session.running = true;
  session.runFirstId = session.runner->queue.nextId;
  session.samples.clear();
  session.progressTimer->start();
}

}  // namespace

void OpenTransferQueue(AppState& state, QueueSetup setup) {
  CloseTransferQueue(state);
  if (setup.ftp == nullptr) return;
  auto session = std::make_shared<QueueSession>();
  session->owner = &state;
  session->setup = std::move(setup);
  session->context = new QObject;
  QueueSession* raw = session.get();
  session->progressTimer = new QTimer(session->context);
  session->progressTimer->setInterval(250);
  QObject::connect(session->progressTimer, &QTimer::timeout, session->context, [raw] { ShowRunProgress(*raw); });
  session->refreshTimer = new QTimer(session->context);
  session->refreshTimer->setSingleShot(true);
  session->refreshTimer->setInterval(200);
  QObject::connect(session->refreshTimer, &QTimer::timeout, session->context, [raw] {
    // The browsing connection may be busy; then it is tried again shortly.
    if (!raw->refreshWanted) return;
    if (raw->setup.refreshShownFolder && raw->setup.refreshShownFolder()) {
      raw->refreshWanted = false;
    } else {
      raw->refreshTimer->start();
    }
  });
  session->saveTimer = new QTimer(session->context);
  session->saveTimer->setSingleShot(true);
  // The file is read and written whole (other profiles' entries stay): during
  // a run it is kept now and then; what was added, what failed at the run's
  // end, and what is left at a disconnect are kept at once.
  session->saveTimer->setInterval(15000);
  QObject::connect(session->saveTimer, &QTimer::timeout, session->context, [raw] { SaveQueue(*raw); });
  if (!session->setup.queueFile.isEmpty()) {
    QObject* context = session->context;
    session->keeper = std::make_unique<QueueFileKeeper>(
        session->setup.queueFile, session->setup.profileName, session->setup.serverIdentity, [context, raw] {
          QMetaObject::invokeMethod(context, [raw] { ShowSaveFailure(*raw); }, Qt::QueuedConnection);
        });
  }
  LaneHooks hooks;
  hooks.trust = session->setup.trust;
  hooks.login = session->setup.login;
  hooks.changed = [raw](int64_t id) { ItemChanged(*raw, id); };
  hooks.log = [raw](const QString& line) { AppendStatusMessage(*raw->owner, line); };
  session->runner = MakeQueueRunner(*session->setup.ftp, session->setup.profile,
                                    std::move(hooks), session->setup.lanes);
  state.queueSession = std::move(session);
  OfferKeptTransfers(state, *raw);
}

void CloseTransferQueue(AppState& state) {
  QueueSession* session = SessionOf(state);
  if (session == nullptr) return;
  StopLanes(*session->runner);
  SaveQueue(*session);
  auto batches = std::move(session->batches);
  // Dropped first: what the callers do next sees no queue.
  auto keep = std::move(state.queueSession);
  for (Batch& batch : batches) {
    // What ended before the cursor reached it counts too.
    for (int64_t id = batch.next; id <= batch.last; ++id) {
      const QueueItem* item = FindQueueItem(keep->runner->queue, id);
      if (item != nullptr) batch.arrived[id - batch.first] = item->state == QueueState::Done;
    }
    if (batch.whenDone) batch.whenDone(batch.arrived);
  }
  if (keep->running) {
    if (state.main.progressText != nullptr) state.main.progressText->clear();
    if (state.main.progressBar != nullptr) state.main.progressBar->setValue(0);
    ShowCancelControl(state, false);
  }
}

bool EnqueueTransfers(AppState& state, QueueDirection direction, const QVector<TransferItem>& items,
                      BatchArrivals whenDone) {
  QueueSession* session = SessionOf(state);
  if (session == nullptr) return false;
  if (items.isEmpty()) {
    // An upload of nothing still shows the folder as it is now.
    if (direction == QueueDirection::Upload) {
      session->refreshWanted = true;
      session->refreshTimer->start();
    }
    if (whenDone) whenDone({});
    return true;
  }
  StartRun(*session);
  const int64_t first = session->runner->queue.nextId;
  if (whenDone) {
    session->batches.push_back(
        {first, first, first + items.size() - 1, std::move(whenDone), QVector<bool>(items.size(), false)});
  }
  (void)EnqueueItems(*session->runner, direction, items);
  SaveQueue(*session);
  for (int64_t id = first; id < first + items.size(); ++id) {
    if (session->watcher) session->watcher(id);
  }
  ShowRunProgress(*session);
  return true;
}

bool TransfersPending(const AppState& state) {
  const QueueSession* session = SessionOf(state);
  return session != nullptr && QueueBusy(session->runner->queue);
}

int PendingTransferCount(const AppState& state) {
  const QueueSession* session = SessionOf(state);
  if (session == nullptr) return 0;
  const QueueTotals totals = TotalsOf(session->runner->queue, session->runner->queue.nextId);
  return totals.waiting + totals.running;
}

bool RefuseWhileTransferring(AppState& state, const QString& serverPath) {
  const QueueSession* session = SessionOf(state);
  if (session == nullptr || !ServerPathInUse(session->runner->queue, serverPath)) return false;
  AppendStatusMessage(state, QStringLiteral("''%1'' wird gerade übertragen oder wartet darauf; bitte warten, bis die "
                                            "Übertragung fertig ist, oder sie in der Warteschlange abbrechen.")
                                 .arg(serverPath));
  return true;
}

void CancelAllTransfers(AppState& state) {
  QueueSession* session = SessionOf(state);
  if (session == nullptr) return;
  QVector<int64_t> ids = QueueIdsIn(session->runner->queue, QueueState::Running);
  ids += QueueIdsIn(session->runner->queue, QueueState::Waiting);
  if (ids.isEmpty()) return;
  session->cancelledAll = true;
  if (const QueueItem* item = FindQueueItem(session->runner->queue, ids.front())) {
    session->cancelledDirection = item->direction;
  }
  if (state.main.progressText != nullptr) state.main.progressText->setText(QStringLiteral("Übertragungen werden abgebrochen …"));
  CancelItems(*session->runner, ids);
}

QueueRunner* TransferQueueRunner(AppState& state) {
  QueueSession* session = SessionOf(state);
  return session != nullptr ? session->runner.get() : nullptr;
}

void CancelTransfers(AppState& state, const QVector<int64_t>& ids) {
  if (QueueSession* session = SessionOf(state)) CancelItems(*session->runner, ids);
}

void RemoveTransfers(AppState& state, const QVector<int64_t>& ids) {
  QueueSession* session = SessionOf(state);
  if (session == nullptr) return;
  GiveBackItems(*session->runner, ids);
  (void)RemoveQueueItems(session->runner->queue, ids);
  for (int64_t id : ids) {
    if (session->watcher) session->watcher(id);
  }
  if (!session->batches.empty()) FinishBatches(*session);
}

void RetryTransfers(AppState& state, const QVector<int64_t>& ids) {
  QueueSession* session = SessionOf(state);
  if (session == nullptr) return;
  const bool wasRunning = session->running;
  StartRun(*session);
  if (!wasRunning) {
    // A retried item counts in the new run.
    for (int64_t id : ids) session->runFirstId = std::min(session->runFirstId, id);
  }
  if (RetryQueueItems(session->runner->queue, ids) == 0) {
    if (!wasRunning) RunEnded(*session);
    return;
  }
  for (int64_t id : ids) {
    if (session->watcher) session->watcher(id);
  }
  PumpQueue(*session->runner);
}

void ApplyLaneSetting(AppState& state, int lanes) {
  if (QueueSession* session = SessionOf(state)) SetLaneLimit(*session->runner, lanes);
}

void WaitForTransfers(AppState& state) {
  while (QueueSession* session = SessionOf(state)) {
    if (!session->running && !session->refreshWanted) break;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::ExcludeUserInputEvents);
  }
}

void SetQueueWatcher(AppState& state, std::function<void(int64_t)> watcher) {
  if (QueueSession* session = SessionOf(state)) session->watcher = std::move(watcher);
}
