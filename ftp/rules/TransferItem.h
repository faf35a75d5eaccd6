#pragma once
// One file or folder of an upload or download, as planned before the run
// starts and as the engine's worker runs it.

#include <QString>
#include <cstdint>

// How a large file moves: through a file of a fixed name beside its target
// (its resume file) that stays when the transfer is cut, so that it can go on
// from there. See ResumePlan.h.
enum class ResumeStep {
  None,      // small files, and backends that cannot resume: as ever
  Fresh,     // through the resume file, from the first byte (what it held before is replaced)
  Continue,  // on from what the resume file holds, once its last bytes agree with the source
};

// One file (or folder) of an upload or download, planned before the run starts.
struct TransferItem {
  QString source;         // upload: local path; download: server path
  QString target;         // upload: server path (with ".aes" when encrypted); download: local path
  QString name;           // what the log names: the file's path below the shown folder
  int64_t size = 0;       // upload: the local size; download: the size the listing gave
  bool encrypted = false;
  bool replaces = false;  // upload: the server already has the target
  bool folder = false;    // a folder to create at target (it holds the items after it)
  int64_t date = -1;      // download: the listing's date value; upload: the local time in seconds
  ResumeStep resume = ResumeStep::None;
  QString partial{};      // the resume file: download: a local path; upload: a server path
  QString leftover{};     // upload: a resume file an earlier transfer left, removed before this one
};
