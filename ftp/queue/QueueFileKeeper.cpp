/*
 * Saves the queue file on a worker thread. Save replaces any copy still waiting and wakes the
 * worker, Flush blocks until nothing waits or is being written, and the destructor joins only
 * after the last waiting copy is written.
 */
#include "ftp/queue/QueueFileKeeper.h"

#include "ftp/rules/QueueFile.h"

// thread_ is declared last, so every member Work reads is set before the thread starts.
QueueFileKeeper::QueueFileKeeper(QString path, QString profileName, QString serverIdentity,
                                 std::function<void()> failed)
    : path_(std::move(path)),
      profileName_(std::move(profileName)),
      serverIdentity_(std::move(serverIdentity)),
      failed_(std::move(failed)),
      thread_([this] { Work(); }) {}

QueueFileKeeper::~QueueFileKeeper() {
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void QueueFileKeeper::Save(TransferQueue queue) {
  {
    std::lock_guard lock(mutex_);
    waiting_ = std::move(queue);
  }
  wake_.notify_one();
}

void QueueFileKeeper::Flush() {
  std::unique_lock lock(mutex_);
  settled_.wait(lock, [this] { return !waiting_ && !writing_; });
}

void QueueFileKeeper::Work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return waiting_ || ending_; });
    if (!waiting_) return;  // ending, with nothing left to write
    const TransferQueue queue = std::move(*waiting_);
    waiting_.reset();
    writing_ = true;
    // Without the lock during the write, Save can hand over a newer copy. writing_ holds Flush
    // until the write ends.
    lock.unlock();
    const bool written = WriteQueueFile(path_, profileName_, serverIdentity_, queue);
    if (!written && failed_) failed_();
    lock.lock();
    writing_ = false;
    settled_.notify_all();
  }
}
