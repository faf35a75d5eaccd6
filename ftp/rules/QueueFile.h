#pragma once
// The waiting and failed items of the transfer queue, kept on disk per
// profile so that quitting, a crash or a kill loses none of them: the next
// start of the same profile offers them again. One owner-only JSON file holds
// the entries of every profile; each write replaces the file whole, so a
// reader never sees half of one.

#include <QString>
#include <QVector>
#include <cstdint>

#include "ftp/rules/TransferQueue.h"

// Beside ftp.ini in the working directory; callers pass the full path.
inline constexpr const char* kQueueFileName = "ftp-queue.json";

// A larger file is no file this program wrote: it is not read.
inline constexpr int64_t kQueueFileMaxBytes = int64_t(64) * 1024 * 1024;

// What is kept for one profile.
struct KeptQueue {
  QString profileName;
  QString serverIdentity;   // protocol|host|port|user, as the caller forms it
  QVector<QueueItem> items;  // Waiting or Failed, in the queue's order; ids are 0
};

// Replaces this profile's entry with its waiting, running (kept as waiting)
// and failed items; the entries of other profiles stay as they are. Without
// such items the entry goes, and the file with its last entry. False when the
// file could not be written (the old one then stays as it was).
[[nodiscard]] bool WriteQueueFile(const QString& path, const QString& profileName, const QString& serverIdentity,
                                  const TransferQueue& queue);

// The items kept for this profile; none when there is no entry, when the
// entry was kept for another server, or when the file cannot be read or is
// not one of ours. Items that are malformed or name unsafe paths are skipped.
[[nodiscard]] KeptQueue ReadQueueFile(const QString& path, const QString& profileName,
                                      const QString& serverIdentity);

// The user does not want the kept items: the profile's entry goes. False when
// the file could not be written.
[[nodiscard]] bool DropQueueFileEntry(const QString& path, const QString& profileName);
