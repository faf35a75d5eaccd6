#include "ftp/queue/Lanes.h"

#include <QObject>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <utility>

#include "ftp/engine/Engine.h"
#include "ftp/engine/FileTimes.h"
#include "ftp/rules/ErrorClasses.h"
#include "ftp/rules/ErrorReasons.h"
#include "ftp/rules/TransferMessages.h"

namespace {

enum class Phase { Connecting, Ready, Busy };

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

const QString kLaneNotConnected = QStringLiteral("Es konnte keine Verbindung mit dem Server hergestellt werden.");
const QString kLaneLost = QStringLiteral("Die Verbindung zum Server wurde unterbrochen.");

}  // namespace

struct Lane {
  int number = 0;  // 1 and up; the connection number is one more
  Engine* engine = nullptr;
  QObject* context = nullptr;  // the engine's posts go here; deleted with the lane
  QTimer* idleTimer = nullptr;
  Phase phase = Phase::Connecting;
  int64_t job = 0;
  int64_t item = 0;  // the running item's id
  int64_t ticket = 0;  // names the running item's job to its reports
  // The item handed to the engine behind the running one: the worker starts
  // it as soon as the running one ends, without waiting for this thread.
  int64_t nextItem = 0;
  int64_t nextJob = 0;
  int64_t nextTicket = 0;
  int64_t tickets = 0;
  bool cancelRequested = false;
  bool dead = false;  // ended: reports still on their way are dropped
};

namespace {

void CloseLane(QueueRunner& runner, Lane* lane);

// Frees lanes that ended; their reports still on their way were posted
// before this sweep and have found them dead.
void SweepDeadLanes(QueueRunner& runner) {
  for (Lane* lane : std::exchange(runner.deadLanes, {})) {
    delete lane->context;
    delete lane;
  }
}

// Ends the lane's engine (after a close of its connection) and frees it: at
// once (runner null), or, since the lane's own reports may be running now,
// with the next sweep.
void DestroyLane(Lane* lane, bool disconnect, QueueRunner* runner) {
  if (lane->job != 0) CancelJob(*lane->engine, lane->job);
  if (disconnect) (void)SubmitRequest(*lane->engine, DisconnectRequest{}, {});
  StopEngine(lane->engine);
  lane->engine = nullptr;
  lane->dead = true;
  lane->idleTimer->stop();
  if (runner == nullptr) {
    delete lane->context;
    delete lane;
    return;
  }
  runner->deadLanes.push_back(lane);
  QMetaObject::invokeMethod(runner->context, [runner] { SweepDeadLanes(*runner); }, Qt::QueuedConnection);
}

void RemoveLane(QueueRunner& runner, Lane* lane, bool disconnect) {
  auto it = std::find_if(runner.lanes.begin(), runner.lanes.end(),
                         [lane](const std::unique_ptr<Lane>& l) { return l.get() == lane; });
  if (it == runner.lanes.end()) return;
  (void)it->release();
  runner.lanes.erase(it);
  DestroyLane(lane, disconnect, &runner);
}

int LiveLanes(const QueueRunner& runner, const Lane* except) {
  return static_cast<int>(std::count_if(runner.lanes.begin(), runner.lanes.end(), [except](const auto& l) {
    return l.get() != except && l->phase != Phase::Connecting;
  }));
}

// The reports of one lane's job, on the owner's thread. ticket: the item's
// job, whose file progress counts only while it is the lane's running one
// (0 for a connect).
ReportSink LaneSink(QueueRunner& runner, Lane* lane, int64_t ticket, std::function<void(ResultReport&)> done) {
  return [&runner, lane, ticket, done = std::move(done)](EngineReport& report) {
    if (lane->dead) {
      if (auto* question = std::get_if<QuestionReport>(&report)) question->answer(0);
      if (auto* login = std::get_if<LoginQuestionReport>(&report)) login->answer(std::nullopt);
      return;
    }
    if (auto* progress = std::get_if<ProgressReport>(&report)) {
      if (progress->hasFile && lane->item != 0 && ticket == lane->ticket) {
        if (QueueItem* item = FindQueueItem(runner.queue, lane->item)) item->moved = progress->file.done;
        if (runner.hooks.moved) runner.hooks.moved();
      }
      if (runner.hooks.log) {
        for (const QString& line : progress->lines) {
          if (line == kServerCannotSetTimes && std::exchange(runner.saidCannotSetTimes, true)) continue;
          runner.hooks.log(line);
        }
      }
    } else if (auto* question = std::get_if<QuestionReport>(&report)) {
      question->answer(runner.hooks.trust ? runner.hooks.trust(question->question) : 0);
    } else if (auto* login = std::get_if<LoginQuestionReport>(&report)) {
      login->answer(runner.hooks.login ? runner.hooks.login(login->question) : std::nullopt);
    } else {
      done(std::get<ResultReport>(report));
    }
  };
}

void Changed(QueueRunner& runner, int64_t id) {
  if (runner.hooks.changed) runner.hooks.changed(id);
}

void Changed(QueueRunner& runner, const QVector<int64_t>& ids) {
  for (int64_t id : ids) Changed(runner, id);
}

void Connect(QueueRunner& runner, Lane* lane);

// The connect of a lane ended.
void Connected(QueueRunner& runner, Lane* lane, const ResultReport& report) {
  lane->job = 0;
  if (report.outcome.ok) {
    lane->phase = Phase::Ready;
    runner.connectFailures = 0;
    PumpQueue(runner);
    return;
  }
  if (runner.stopping || report.outcome.cancelled) {
    RemoveLane(runner, lane, false);
    return;
  }
  const int others = LiveLanes(runner, lane);
  if (others > 0) {
    // The server holds the others but takes no further one: fewer lanes it is.
    runner.serverLimit = others;
    if (runner.hooks.log) {
      runner.hooks.log(QStringLiteral("Der Server nimmt keine weitere Verbindung an; es laufen %1 Übertragungen "
                                      "gleichzeitig.")
                           .arg(others));
    }
    RemoveLane(runner, lane, false);
    return;
  }
  // Lanes opened together: a server that takes fewer refuses some before the
  // first is logged in. That one's outcome says whether it can be reached.
  if (std::any_of(runner.lanes.begin(), runner.lanes.end(),
                  [lane](const auto& l) { return l.get() != lane && l->phase == Phase::Connecting; })) {
    RemoveLane(runner, lane, false);
    return;
  }
  // No lane is up: the server cannot be reached for now. A few tries, then
  // what waits fails with the reason.
  const QString reason = ReasonForErrorClass(report.outcome.errorClass, runner.profile.connect.protocol);
  if (++runner.connectFailures < kQueueAttempts) {
    if (runner.hooks.log) runner.hooks.log(WithReason(kLaneNotConnected, reason));
    QTimer::singleShot(kQueueRetryPauseMs, lane->context, [&runner, lane] {
      if (!lane->dead && !runner.stopping) Connect(runner, lane);
    });
    return;
  }
  runner.connectFailures = 0;
  for (int64_t id : QueueIdsIn(runner.queue, QueueState::Waiting)) {
    if (FindQueueItem(runner.queue, id)->state != QueueState::Waiting) continue;  // followed its folder
    const QVector<int64_t> followed = FailQueueItem(runner.queue, id, kLaneNotConnected, reason);
    Changed(runner, followed);
    Changed(runner, id);
  }
  RemoveLane(runner, lane, false);
}

void Connect(QueueRunner& runner, Lane* lane) {
  lane->phase = Phase::Connecting;
  lane->job = SubmitRequest(*lane->engine, runner.profile.connect,
                            LaneSink(runner, lane, 0, [&runner, lane](ResultReport& r) { Connected(runner, lane, r); }));
}

Lane* OpenLane(QueueRunner& runner) {
  int number = 1;
  while (std::any_of(runner.lanes.begin(), runner.lanes.end(), [number](const auto& l) { return l->number == number; }))
    ++number;
  auto lane = std::make_unique<Lane>();
  lane->number = number;
  lane->context = new QObject;
  QObject* context = lane->context;
  lane->engine = StartEngine(
      *runner.ftp, number + 1,
      [context](std::function<void()> fn) { QMetaObject::invokeMethod(context, std::move(fn), Qt::QueuedConnection); },
      EnginePriority::Background);
  lane->idleTimer = new QTimer(lane->context);
  lane->idleTimer->setSingleShot(true);
  Lane* raw = lane.get();
  QObject::connect(lane->idleTimer, &QTimer::timeout, lane->context, [&runner, raw] {
    if (raw->phase == Phase::Ready) CloseLane(runner, raw);
  });
  runner.lanes.push_back(std::move(lane));
  Connect(runner, raw);
  return raw;
}

void CloseLane(QueueRunner& runner, Lane* lane) { RemoveLane(runner, lane, true); }

// The item handed ahead goes back to waiting: its job is cancelled (it may
// have started already) and its report will find its ticket gone.
void GiveBackNext(QueueRunner& runner, Lane* lane) {
  if (lane->nextItem == 0) return;
  CancelJob(*lane->engine, lane->nextJob);
  ReleaseHold(runner.queue, lane->nextItem);
  lane->nextItem = lane->nextJob = lane->nextTicket = 0;
}

// The item handed ahead is the lane's running one now.
void PromoteNext(QueueRunner& runner, Lane* lane) {
  if (lane->nextItem == 0) return;
  lane->item = std::exchange(lane->nextItem, 0);
  lane->job = std::exchange(lane->nextJob, 0);
  lane->ticket = std::exchange(lane->nextTicket, 0);
  lane->phase = Phase::Busy;
  MarkRunning(runner.queue, lane->item, lane->number);
}

// The item's run on the lane ended.
void ItemEnded(QueueRunner& runner, Lane* lane, int64_t ticket, ResultReport& report) {
  if (ticket != lane->ticket) return;  // an item given back before it ran
  lane->ticket = 0;
  const int64_t id = std::exchange(lane->item, 0);
  const bool cancelRequested = std::exchange(lane->cancelRequested, false);
  lane->job = 0;
  lane->phase = Phase::Ready;
  const auto& outcome = std::get<TransferOutcome>(report.result);
  QueueItem* item = FindQueueItem(runner.queue, id);
  if (item == nullptr) {
    PromoteNext(runner, lane);
    if (lane->item != 0) Changed(runner, lane->item);
    return PumpQueue(runner);
  }
  bool reconnect = false;
  QVector<int64_t> followed;  // items below a folder that will not be made
  if (!outcome.unreadable.isEmpty()) {
    followed = FailQueueItem(runner.queue, id, kSourceUnreadable, outcome.unreadable.join(QStringLiteral(", ")));
  } else if (report.outcome.ok) {
    MarkDone(runner.queue, id);
  } else if (outcome.cancelled) {
    if (cancelRequested) {
      followed = MarkCancelled(runner.queue, id);
    } else {
      MarkWaiting(runner.queue, id);
    }
  } else if (outcome.lost) {
    reconnect = true;
    const QString error = outcome.error.isEmpty() ? kLaneLost : outcome.error;
    const QString reason =
        outcome.reason.isEmpty() ? ReasonForErrorClass(kFtpErrorConnectionLost, runner.profile.connect.protocol)
                                 : outcome.reason;
    // A large file goes on from its resume file where that still fits.
    if (item->item.resume == ResumeStep::Fresh) item->item.resume = ResumeStep::Continue;
    if (RetryAfterLoss(runner.queue, id, NowMs(), error, reason, &followed) && runner.hooks.log) {
      runner.hooks.log(QStringLiteral("Verbindung verloren bei ''%1''; neuer Versuch …").arg(item->item.name));
    }
  } else {
    followed = FailQueueItem(runner.queue, id, outcome.error, outcome.reason);
  }
  // The lane is on to its next item, or reconnecting, before anyone hears of
  // this one: what they do may start or end work, and must not find the
  // lane free meanwhile.
  if (reconnect) {
    GiveBackNext(runner, lane);  // it would fail on the lost connection too
    if (!runner.stopping) {
      (void)SubmitRequest(*lane->engine, DisconnectRequest{}, {});
      Connect(runner, lane);
    }
  } else {
    PromoteNext(runner, lane);
  }
  const int64_t promoted = lane->item;
  // What followed first: the run may end with the item itself.
  Changed(runner, followed);
  Changed(runner, id);
  if (promoted != 0) Changed(runner, promoted);
  PumpQueue(runner);
}

// The settings the item was added with: a key changed later is for later items.
const TransferSettings& SettingsOf(const QueueRunner& runner, int64_t id) {
  for (auto it = runner.batchSettings.rbegin(); it != runner.batchSettings.rend(); ++it) {
    if (it->first <= id) return it->second;
  }
  return runner.profile.settings;
}

// Hands the item to the lane's engine; answers the job and its ticket.
std::pair<int64_t, int64_t> SubmitItem(QueueRunner& runner, Lane* lane, const QueueItem& item) {
  const QVector<TransferItem> items{item.item};
  const TransferSettings& settings = SettingsOf(runner, item.id);
  EngineRequest request = item.direction == QueueDirection::Upload ? EngineRequest(UploadRequest{items, settings})
                                                                   : EngineRequest(DownloadRequest{items, settings});
  const int64_t ticket = ++lane->tickets;
  const int64_t job = SubmitRequest(
      *lane->engine, std::move(request),
      LaneSink(runner, lane, ticket, [&runner, lane, ticket](ResultReport& r) { ItemEnded(runner, lane, ticket, r); }));
  return {job, ticket};
}

void StartItem(QueueRunner& runner, Lane* lane, QueueItem& item) {
  lane->idleTimer->stop();
  lane->phase = Phase::Busy;
  lane->item = item.id;
  MarkRunning(runner.queue, item.id, lane->number);
  const int64_t id = item.id;
  std::tie(lane->job, lane->ticket) = SubmitItem(runner, lane, item);
  Changed(runner, id);
}

// Small items are bound by round trips: a busy lane gets its next one ahead,
// which its worker starts the moment the running one ends. Behind a large
// file an item would wait long while another lane might be free for it.
constexpr int64_t kHandAheadBehindAtMost = 4 * 1024 * 1024;

void HandAhead(QueueRunner& runner, Lane* lane, int64_t now) {
  if (lane->phase != Phase::Busy || lane->nextItem != 0 || lane->cancelRequested) return;
  const QueueItem* running = FindQueueItem(runner.queue, lane->item);
  if (running == nullptr || running->item.size > kHandAheadBehindAtMost) return;
  const int64_t next = NextStartable(runner.queue, now);
  if (next < 0) return;
  QueueItem& item = runner.queue.items[static_cast<size_t>(next)];
  HoldForLane(runner.queue, item.id, lane->number);
  lane->nextItem = item.id;
  std::tie(lane->nextJob, lane->nextTicket) = SubmitItem(runner, lane, item);
}

// Waiting items that may start now, counted up to `most`.
int StartableCount(TransferQueue& queue, int64_t now, int most) {
  const int64_t first = NextStartable(queue, now);
  if (first < 0) return 0;
  int count = 0;
  for (size_t i = static_cast<size_t>(first); i < queue.items.size() && count < most; ++i) {
    const QueueItem& item = queue.items[i];
    if (item.state == QueueState::Waiting && item.notBeforeMs <= now && item.heldBy == 0) ++count;
  }
  return count;
}

}  // namespace

QueueRunner::~QueueRunner() {
  StopLanes(*this);
  SweepDeadLanes(*this);
  delete context;
}

std::unique_ptr<QueueRunner> MakeQueueRunner(const FtpFunctions& ftp, LaneProfile profile, LaneHooks hooks,
                                             int laneLimit) {
  auto runner = std::make_unique<QueueRunner>();
  runner->ftp = &ftp;
  runner->profile = std::move(profile);
  runner->profile.connect.list = false;
  runner->profile.settings.listAfter = false;
  runner->hooks = std::move(hooks);
  runner->laneLimit = std::clamp(laneLimit, 1, kMostLanes);
  runner->context = new QObject;
  runner->pauseTimer = new QTimer(runner->context);
  runner->pauseTimer->setSingleShot(true);
  QueueRunner* raw = runner.get();
  QObject::connect(runner->pauseTimer, &QTimer::timeout, runner->context, [raw] { PumpQueue(*raw); });
  return runner;
}

int64_t EnqueueItems(QueueRunner& runner, QueueDirection direction, const QVector<TransferItem>& items) {
  const int64_t first = AddToQueue(runner.queue, direction, items);
  // Settings of commands whose items have all left the queue go.
  const int64_t oldest = runner.queue.items.empty() ? first : runner.queue.items.front().id;
  auto& batches = runner.batchSettings;
  while (batches.size() >= 2 && batches[1].first <= oldest) batches.erase(batches.begin());
  batches.emplace_back(first, runner.profile.settings);
  runner.stopping = false;
  PumpQueue(runner);
  return first;
}

void PumpQueue(QueueRunner& runner) {
  if (runner.stopping) return;
  const int64_t now = NowMs();
  const int limit = std::min(runner.laneLimit, runner.serverLimit);
  // Lanes beyond the limit close once free.
  for (size_t i = runner.lanes.size(); i-- > 0 && static_cast<int>(runner.lanes.size()) > limit;) {
    if (runner.lanes[i]->phase == Phase::Ready) CloseLane(runner, runner.lanes[i].get());
  }
  for (size_t i = 0; i < runner.lanes.size(); ++i) {
    Lane* lane = runner.lanes[i].get();
    if (lane->phase != Phase::Ready) continue;
    const int64_t next = NextStartable(runner.queue, now);
    if (next < 0) break;
    StartItem(runner, lane, runner.queue.items[static_cast<size_t>(next)]);
  }
  // Once every lane runs an item, those with room behind it get the next,
  // so that items still start in their order. Lanes beyond the limit get
  // nothing more: they close once free.
  const bool allBusy = std::all_of(runner.lanes.begin(), runner.lanes.end(),
                                   [](const auto& l) { return l->phase == Phase::Busy; });
  if (allBusy && static_cast<int>(runner.lanes.size()) >= limit) {
    for (int i = 0; i < limit; ++i) HandAhead(runner, runner.lanes[static_cast<size_t>(i)].get(), now);
  }
  const int connecting = static_cast<int>(std::count_if(runner.lanes.begin(), runner.lanes.end(),
                                                         [](const auto& l) { return l->phase == Phase::Connecting; }));
  const int room = limit - static_cast<int>(runner.lanes.size());
  const int toOpen = std::min(room, StartableCount(runner.queue, now, limit) - connecting);
  for (int i = 0; i < toOpen; ++i) (void)OpenLane(runner);
  // Free lanes wait a while for work, then close.
  for (const auto& lane : runner.lanes) {
    if (lane->phase == Phase::Ready && !lane->idleTimer->isActive()) lane->idleTimer->start(int(runner.idleCloseMs));
  }
  const int64_t pauseEnd = NextPauseEnd(runner.queue, now);
  if (pauseEnd > now) runner.pauseTimer->start(static_cast<int>(pauseEnd - now) + 1);
}

void CancelItems(QueueRunner& runner, const QVector<int64_t>& ids) {
  QVector<int64_t> changed;
  const QVector<int64_t> running = CancelQueueItems(runner.queue, ids, &changed);
  GiveBackItems(runner, changed);
  Changed(runner, changed);
  for (const auto& lane : runner.lanes) {
    if (lane->item != 0 && running.contains(lane->item)) {
      lane->cancelRequested = true;
      CancelJob(*lane->engine, lane->job);
    }
  }
}

void SetLaneLimit(QueueRunner& runner, int lanes) {
  runner.laneLimit = std::clamp(lanes, 1, kMostLanes);
  PumpQueue(runner);
}

void StopLanes(QueueRunner& runner) {
  runner.stopping = true;
  runner.pauseTimer->stop();
  // Every running job is told first, so that they end side by side.
  for (const auto& lane : runner.lanes) {
    if (lane->job != 0) CancelJob(*lane->engine, lane->job);
  }
  while (!runner.lanes.empty()) {
    Lane* lane = runner.lanes.back().get();
    GiveBackNext(runner, lane);
    const int64_t id = lane->item;
    const bool connected = lane->phase != Phase::Connecting;
    (void)runner.lanes.back().release();
    runner.lanes.pop_back();
    DestroyLane(lane, connected, nullptr);
    if (id != 0) {
      MarkWaiting(runner.queue, id);
      Changed(runner, id);
    }
  }
  runner.serverLimit = kMostLanes;
}

void GiveBackItems(QueueRunner& runner, const QVector<int64_t>& ids) {
  for (const auto& lane : runner.lanes) {
    if (lane->nextItem != 0 && ids.contains(lane->nextItem)) GiveBackNext(runner, lane.get());
  }
}

int OpenLanes(const QueueRunner& runner) { return static_cast<int>(runner.lanes.size()); }

int BusyLanes(const QueueRunner& runner) {
  return static_cast<int>(
      std::count_if(runner.lanes.begin(), runner.lanes.end(), [](const auto& l) { return l->phase == Phase::Busy; }));
}
