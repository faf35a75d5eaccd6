#pragma once
// Keeps the queue file on a thread of its own. With many items, reading,
// merging and replacing the file takes long enough to stall the window; here
// the caller only hands over a copy of the queue (its items share their
// texts, so the copy is cheap) and goes on. Of the copies that wait, only the
// latest is written: it holds everything the earlier ones did.

#include <QString>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "ftp/rules/TransferQueue.h"

class QueueFileKeeper {
 public:
  // failed is called on the keeper's thread when a write fails.
  QueueFileKeeper(QString path, QString profileName, QString serverIdentity, std::function<void()> failed);
  ~QueueFileKeeper();  // what was handed over is written first
  QueueFileKeeper(const QueueFileKeeper&) = delete;
  QueueFileKeeper& operator=(const QueueFileKeeper&) = delete;

  void Save(TransferQueue queue);
  // Waits until everything handed over is on disk (or failed): before the
  // file is read or changed elsewhere.
  void Flush();

 private:
  void Work();

  const QString path_;
  const QString profileName_;
  const QString serverIdentity_;
  const std::function<void()> failed_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable settled_;
  std::optional<TransferQueue> waiting_;
  bool writing_ = false;
  bool ending_ = false;
  std::thread thread_;
};
