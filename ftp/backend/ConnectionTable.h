#pragma once
// The library's open connections by number, and what each remembers between
// calls: protocol, session, current directory and the listing being read.
// Each number has a lane of its own: calls on one number run one after the
// other, calls on different numbers at the same time.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Cancel.h"
#include "DirEntry.h"

namespace tarnholm::backend {

struct FtpSession;
struct SftpSession;

enum class Protocol : int64_t { Ftp = 1, Sftp = 2, FtpsImplicit = 3, FtpsExplicit = 4 };

struct FtpSessionCloser {
  void operator()(FtpSession* s) const;
};
struct SftpSessionCloser {
  void operator()(SftpSession* s) const;
};

struct Connection {
  Protocol protocol = Protocol::Ftp;
  std::unique_ptr<FtpSession, FtpSessionCloser> ftp;     // FTP and FTPS
  std::unique_ptr<SftpSession, SftpSessionCloser> sftp;  // SFTP
  std::string directory = "/";                           // absolute, ends with "/"
  bool listing = false;                                  // between examine and finish
  std::vector<DirEntry> entries;
  std::size_t nextEntry = 0;  // entries[nextEntry - 1] is current once next was called
  ProgressFn progress;
  CancelToken* cancel = nullptr;  // the token of the connection's number
  // Temporary files of failed or cancelled sends that could not be removed
  // at once; tried again before the next call that talks to the server and
  // at the close.
  std::vector<std::string> leftovers;
};

// One connection number. Its lock is held for the whole of every call on
// the number, an open and a close included, so a connection is never freed
// while a call on it runs. Recursive: a callback that calls back on its own
// number on the same thread does not deadlock.
struct Lane {
  std::recursive_mutex lock;
  std::unique_ptr<Connection> connection;  // null while the number is not open; guarded by lock
};

// The lane of number, made by its first open and kept for the process's
// life, so a reference to it never dangles. The table's own lock is held
// only for the lookup, never across a call.
[[nodiscard]] Lane& LaneFor(int64_t number);
// The lane of a number that was opened at some time, or null: a number
// never opened gets no lane.
[[nodiscard]] Lane* FindLane(int64_t number);

// The entry made current by the last successful next, or null.
[[nodiscard]] const DirEntry* CurrentEntry(const Connection& c);

}  // namespace tarnholm::backend
