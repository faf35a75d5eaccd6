#pragma once
// Uploads and downloads as the engine's worker runs them: planned items in,
// an outcome out. Files stream between disk and wire; encrypted ones are
// encrypted while sent and decrypted while received. Pure: no widgets, no
// application state.

#include <QString>
#include <QVector>
#include <cstdint>
#include <functional>

#include "ftp/engine/Engine.h"
#include "ftp/engine/EngineRequests.h"
#include "ftp/engine/ServerListing.h"
#include "ftp/rules/TransferItem.h"
#include "ftp/rules/TransferMessages.h"

// Called on the worker: a file starts (before any byte moves), and its bytes
// move (at most about ten times a second, and once at its end).
struct TransferEvents {
  std::function<void(int index)> started;
  std::function<void(int index, int64_t done, int64_t total)> progress;
  std::function<void(int index, const QString& text)> note;  // a line for the status log
};



[[nodiscard]] TransferOutcome RunUploads(const JobContext& ctx, const QVector<TransferItem>& items,
                                         const TransferSettings& settings, const TransferEvents& events);
[[nodiscard]] TransferOutcome RunDownloads(const JobContext& ctx, const QVector<TransferItem>& items,
                                           const TransferSettings& settings, const TransferEvents& events);

// A folder that could not be made on the server (onServer) or here.
[[nodiscard]] QString FolderNotCreated(const QString& name, bool onServer);

// Why one file's transfer failed.
struct FileFailure {
  QString error;
  QString reason;
  bool remote = false;  // the backend's call failed on its own (not on this computer)
};

// The outcome of a run that a file's failure ends: cancelled, lost, or its message.
void TakeFailure(const JobContext& ctx, const FileFailure& failure, int64_t errorClass, TransferOutcome& outcome);

// Shared by the two runs.
struct ProgressThrottle {
  int64_t lastMs = -1000;
  [[nodiscard]] bool Due(int64_t nowMs);
};
[[nodiscard]] int64_t MonotonicMs();

// A backend without streams reports progress through its hook, which is also
// the only way to stop its transfer; installed for the duration of one call.
struct FileHook {
  const JobContext& ctx;
  const TransferEvents& events;
  int index;
  ProgressThrottle throttle;
  FileHook(const JobContext& c, const TransferEvents& e, int i);
  ~FileHook();
};
