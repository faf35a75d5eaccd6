#pragma once
// The queue's lanes: each its own connection to the profile's server (numbers
// 2 and up) on its own engine worker, opened when there is work and closed
// after a while without. Runs on the owner's (GUI) thread; the items move on
// the workers. Knows no widgets and no application state: what the window
// makes of it comes through the hooks.

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "ftp/engine/EngineRequests.h"
#include "ftp/rules/TransferQueue.h"

struct FtpFunctions;
class QObject;
class QTimer;

// How a lane logs in and what its transfers need: the browsing connection's
// values, with nothing listed.
struct LaneProfile {
  ConnectRequest connect;
  TransferSettings settings;
};

struct LaneHooks {
  // Questions a lane's login raises. A lane never asks the user: these answer
  // from what the browsing connection's login decided.
  std::function<int(const TarnholmTrustQuestion&)> trust;
  std::function<std::optional<QString>(const TarnholmAskQuestion&)> login;
  std::function<void(int64_t id)> changed;  // an item changed its state
  std::function<void()> moved;              // bytes moved on some lane
  std::function<void(const QString&)> log;  // a line for the status log
};

struct Lane;

struct QueueRunner {
  const FtpFunctions* ftp = nullptr;
  LaneProfile profile;
  LaneHooks hooks;
  TransferQueue queue;
  // The settings each command's items were added with, by the first id of
  // the command: a key changed while items wait is not theirs.
  std::vector<std::pair<int64_t, TransferSettings>> batchSettings;
  int laneLimit = 2;       // the setting
  int serverLimit = 10;    // fewer once the server took no further connection
  int64_t idleCloseMs = 15000;
  int connectFailures = 0;  // in a row, while no lane was up
  std::vector<std::unique_ptr<Lane>> lanes;
  std::vector<Lane*> deadLanes;  // ended, freed once their last reports went by
  QObject* context = nullptr;  // on the owner's thread: timers
  QTimer* pauseTimer = nullptr;
  bool stopping = false;
  bool saidCannotSetTimes = false;  // each lane's connection finds it out; the log hears it once
  ~QueueRunner();
};

inline constexpr int kMostLanes = 10;

[[nodiscard]] std::unique_ptr<QueueRunner> MakeQueueRunner(const FtpFunctions& ftp, LaneProfile profile,
                                                           LaneHooks hooks, int laneLimit);

// Adds items and starts what can start. Answers the first new id.
int64_t EnqueueItems(QueueRunner& runner, QueueDirection direction, const QVector<TransferItem>& items);

// Starts waiting items on free lanes, opens lanes while there is more work
// than lanes (up to the limits).
void PumpQueue(QueueRunner& runner);

// Cancels items: waiting ones at once, running ones as soon as their lanes can.
void CancelItems(QueueRunner& runner, const QVector<int64_t>& ids);

// Items leave the queue while waiting: a lane that holds one ahead of time
// lets it go (its job is cancelled should it have started).
void GiveBackItems(QueueRunner& runner, const QVector<int64_t>& ids);

// The setting changed: more lanes open when there is work; surplus lanes
// close once their item is done.
void SetLaneLimit(QueueRunner& runner, int lanes);

// Ends every lane now: running items go back to waiting (their partial
// files stay for a resume), connections are closed. For a disconnect and the
// program's end.
void StopLanes(QueueRunner& runner);

// Lanes open or opening now, and those with an item.
[[nodiscard]] int OpenLanes(const QueueRunner& runner);
[[nodiscard]] int BusyLanes(const QueueRunner& runner);
