/*
 * Runs submitted jobs one at a time on a single worker thread that holds the connection. SubmitJob
 * appends under the mutex and wakes the worker. Work pops the front job, records its id in
 * running, sets cancelled if the id was cancelled while queued, and runs the job unlocked.
 * CancelJob flags either the running job or a queued id. StopEngine lets the queue drain, joins
 * the worker, then deletes the engine.
 */
#include "ftp/engine/Engine.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

#include "ftp/engine/FtpFunctions.h"
#include "platform/ThisProcess.h"

struct Engine {
  const FtpFunctions& ftp;
  int64_t conn;
  EnginePost post;
  std::u16string message = std::u16string(1025, u' ');

  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::pair<int64_t, EngineJob>> queue;
  std::set<int64_t> cancelledBeforeStart;
  int64_t nextId = 1;
  int64_t running = 0;  // id of the job on the worker, 0 between jobs
  std::atomic<bool> cancelled{false};
  std::atomic<bool> stopping{false};
  std::thread worker;

  Engine(const FtpFunctions& f, int64_t c, EnginePost p) : ftp(f), conn(c), post(std::move(p)) {}
};

namespace {

void Work(Engine& e) {
  for (;;) {
    std::unique_lock lock(e.mutex);
    e.wake.wait(lock, [&e] { return e.stopping.load() || !e.queue.empty(); });
    // This happens only once stopping is set and the queue is drained, so jobs queued before
    // StopEngine still run.
    if (e.queue.empty()) return;
    auto [id, job] = std::move(e.queue.front());
    e.queue.pop_front();
    e.running = id;
    // True when CancelJob marked this id while it was queued; erasing keeps the set to ids still
    // waiting.
    const bool early = e.cancelledBeforeStart.erase(id) > 0;
    e.cancelled = early;
    // The backend's cancel is sticky: one meant for an earlier job ends here.
    if (e.ftp.CancelFTPEx != nullptr) (void)e.ftp.CancelFTPEx(e.conn, early ? 1 : 0);
    lock.unlock();

    // A job that shuts down must still end; the engine outlives nothing it calls.
    const std::atomic<bool>& stopFlag = e.stopping;
    JobContext context{e.ftp, e.conn, e.message.data(), e.cancelled, stopFlag, e.post};
    job(context);

    lock.lock();
    // Reset under the lock, so a late CancelJob for this id finds it neither running nor queued;
    // ids start at 1, so 0 matches none.
    e.running = 0;
  }
}

}  // namespace

Engine* StartEngine(const FtpFunctions& ftp, int64_t conn, EnginePost post, EnginePriority priority) {
  auto* engine = new Engine(ftp, conn, std::move(post));
  engine->worker = std::thread([engine, priority] {
    if (priority == EnginePriority::Background) LowerThisThreadPriority();
    Work(*engine);
  });
  return engine;
}

void StopEngine(Engine* engine) {
  if (engine == nullptr) return;
  {
    std::lock_guard lock(engine->mutex);
    engine->stopping = true;
  }
  engine->wake.notify_all();
  engine->worker.join();
  delete engine;
}

int64_t SubmitJob(Engine& engine, EngineJob job) {
  int64_t id = 0;
  {
    std::lock_guard lock(engine.mutex);
    id = engine.nextId++;
    engine.queue.emplace_back(id, std::move(job));
  }
  engine.wake.notify_all();
  return id;
}

void CancelJob(Engine& engine, int64_t id) {
  std::lock_guard lock(engine.mutex);
  if (engine.running == id) {
    engine.cancelled = true;
    if (engine.ftp.CancelFTPEx != nullptr) (void)engine.ftp.CancelFTPEx(engine.conn, 1);
    return;
  }
  // An id that is neither running nor queued is ignored.
  for (const auto& queued : engine.queue) {
    if (queued.first == id) engine.cancelledBeforeStart.insert(id);
  }
}
