// The C boundary: UTF-16 in and out, connection numbers and their lanes, the
// error class of every call, and no exception ever leaves a function.

#include <algorithm>
#include <exception>
#include <map>
#include <mutex>
#include <string>

#include "Cancel.h"
#include "ConnectionTable.h"
#include "Failure.h"
#include "RemoteOps.h"
#include "ServerPath.h"
#include "TarnholmFtp.h"
#include "Utf16.h"

using namespace tarnholm::backend;

namespace {

// The message buffer is handed to CopyToBuffer with kMessageChars + 1, so a caller's msg must hold
// 1025 UTF-16 units. Name and directory buffers hold 260 units, so at most 259 characters fit.
constexpr std::size_t kMessageChars = 1024;  // plus the NUL
constexpr std::size_t kNameChars = 260;      // with the NUL

// Error classes are handed to C callers by a plain cast, so the internal and exported values must
// match.
static_assert(static_cast<int64_t>(ErrorClass::ReplaceRefused) == kTarnholmErrorReplaceRefused &&
              static_cast<int64_t>(ErrorClass::MethodUnsupported) == kTarnholmErrorMethodUnsupported &&
              static_cast<int64_t>(ErrorClass::Other) == kTarnholmErrorOther &&
              static_cast<int64_t>(ErrorClass::Cancelled) == kTarnholmErrorCancelled);

// Registrations by connection number; they live apart from the connections
// because they must be in place before OpenFTPEx creates one. Their own lock
// is held only to copy or change one, so a registration made on one thread
// never waits for a call running on another.
struct Registration {
  // All four fields are copied into the OpenRequest at open time. A change made after an open only
  // affects the number's next open.
  TrustFn trust;
  std::string preferredKeyTypes;
  std::string keyFile;
  AskFn ask;
};
struct RegistrationTable {
  std::mutex lock;
  std::map<int64_t, Registration> byNumber;
};
RegistrationTable& Registrations() {
  static RegistrationTable table;
  return table;
}

// operator[] makes an empty registration for a number not seen yet, so a setter may run before the
// first open.
template <class Change>
void ChangeRegistration(int64_t conn, Change&& change) {
  RegistrationTable& t = Registrations();
  std::lock_guard hold(t.lock);
  change(t.byNumber[conn]);
}

// Returns a copy, so the caller uses it after the lock is released. An unknown number gives empty
// callbacks and empty strings.
Registration RegistrationOf(int64_t conn) {
  RegistrationTable& t = Registrations();
  std::lock_guard hold(t.lock);
  const auto it = t.byNumber.find(conn);
  return it == t.byNumber.end() ? Registration{} : it->second;
}

// The class of the last call per number, readable from any thread. Kept per
// number, so a call on another number never overwrites the class that a
// caller reads right after its own call.
std::mutex& ClassLock() {
  // This lock is separate from the lanes, so reading a class never waits for a running call.
  static std::mutex lock;
  return lock;
}
std::map<int64_t, ErrorClass>& LastClasses() {
  static std::map<int64_t, ErrorClass> classes;
  return classes;
}

// Overwrites the number's previous class. Entries are never erased, so a number keeps its last
// class.
void RecordClass(int64_t conn, ErrorClass cls) {
  std::lock_guard hold(ClassLock());
  LastClasses()[conn] = cls;
}

TrustFn MakeTrustFn(TarnholmTrustFn fn, void* user) {
  // The UTF-16 copies live only for this call, so the pointers in c are valid only while fn runs.
  // Only a return of 1 trusts the identity; any other value refuses it.
  return [fn, user](const TrustQuestion& q) {
    const std::u16string host = Utf8ToUtf16(q.host), fingerprint = Utf8ToUtf16(q.fingerprint),
                         publicKey = Utf8ToUtf16(q.publicKey), subject = Utf8ToUtf16(q.subject),
                         issuer = Utf8ToUtf16(q.issuer), validFrom = Utf8ToUtf16(q.validFrom),
                         validUntil = Utf8ToUtf16(q.validUntil), reason = Utf8ToUtf16(q.reason);
    TarnholmTrustQuestion c{host.c_str(),        q.port,
                            static_cast<int64_t>(q.kind), fingerprint.c_str(),
                            publicKey.c_str(),   subject.c_str(),
                            issuer.c_str(),      validFrom.c_str(),
                            validUntil.c_str(),  reason.c_str(),
                            static_cast<int64_t>(q.reasonCode)};
    return fn(user, &c) == 1;
  };
}

AskFn MakeAskFn(TarnholmAskFn fn, void* user) {
  // The answer buffer is zero-filled and its last unit forced to NUL, so an unterminated answer is
  // cut at 1023 units. After conversion the buffer is zeroed again so the answer does not stay in
  // it. The result is false when fn does not return 1 or the conversion fails.
  return [fn, user](const LoginQuestion& q, std::string& answer) {
    const std::u16string keyFile = Utf8ToUtf16(q.keyFile), name = Utf8ToUtf16(q.name),
                         instruction = Utf8ToUtf16(q.instruction), prompt = Utf8ToUtf16(q.prompt);
    const TarnholmAskQuestion c{static_cast<int64_t>(q.kind), keyFile.c_str(), q.attempt,   name.c_str(),
                                instruction.c_str(),          prompt.c_str(),   q.echo ? 1 : 0};
    constexpr int64_t kAnswerChars = 1024;
    std::u16string buffer(kAnswerChars, u'\0');
    const bool answered = fn(user, &c, buffer.data(), kAnswerChars) == 1;
    buffer.back() = u'\0';
    const bool converted = answered && Utf16ToUtf8(buffer.c_str(), answer);
    std::fill(buffer.begin(), buffer.end(), u'\0');
    return converted;
  };
}

void WriteMessage(char16_t* msg, const std::string& text) {
  // A null msg is allowed; the text is then dropped.
  if (msg != nullptr) CopyToBuffer(Utf8ToUtf16(text), msg, kMessageChars + 1);
}

// Runs body; turns an escaping exception into failure.
template <class Body>
int64_t Guarded(char16_t* msg, Body&& body) {
  // Any exception makes the call return 0, with the exception's text in msg when a buffer was
  // given.
  try {
    return body();
  } catch (const std::exception& e) {
    WriteMessage(msg, std::string("internal error: ") + e.what());
  } catch (...) {
    WriteMessage(msg, "internal error");
  }
  return 0;
}

// Runs body(cls) in the lane of conn (none for a number never opened: there
// is nothing to keep in order) and records the class body leaves in cls,
// Other when it throws. The class is recorded before the lane's lock goes,
// so that the classes of one number's calls are recorded in their order.
template <class Body>
int64_t InLane(Lane* lane, int64_t conn, char16_t* msg, Body&& body) {
  // Declared after the lock, so it records while the lock is still held,
  // also when body throws.
  struct ClassRecorder {
    int64_t conn;
    // Starts as Other, so a body must set None explicitly for a result to count as success.
    ErrorClass cls = ErrorClass::Other;
    ~ClassRecorder() {
      try {
        RecordClass(conn, cls);
      } catch (...) {  // out of memory: the class stays as it was
      }
    }
  };
  return Guarded(msg, [&]() -> int64_t {
    // With no lane the lock stays empty, so calls on a number never opened take no lock at all.
    std::unique_lock<std::recursive_mutex> hold;
    if (lane != nullptr) hold = std::unique_lock(lane->lock);
    ClassRecorder record{conn};
    return body(record.cls);
  });
}

// Runs op on the open connection conn and records the class of its outcome.
// A cancel request refuses the call before it touches anything; a closed
// number gives 0 untouched. Before an op that talks to the server anyway,
// the temporary files of earlier failed sends get another try. op returns its result; 0 is a failure of class
// Other unless op names the class, or sets None for a 0 that is an answer
// (the end of a listing, a size of 0).
template <class Op>
int64_t WithConnection(int64_t conn, char16_t* msg, Op&& op, bool talksToServer = true) {
  // FindLane is used so that a call on an unopened number does not create a lane.
  Lane* lane = FindLane(conn);
  return InLane(lane, conn, msg, [&](ErrorClass& cls) -> int64_t {
    // Cancel is checked before the connection, so even a closed number reports Cancelled while a
    // cancel is requested.
    if (CancelRequested(&CancelTokenFor(conn))) {
      cls = ErrorClass::Cancelled;
      WriteMessage(msg, "cancelled");
      return 0;
    }
    Connection* c = lane != nullptr ? lane->connection.get() : nullptr;
    // A closed number returns 0 with the recorder's default class, Other, and writes no message.
    if (c == nullptr) return 0;
    // The listing accessors pass talksToServer false, so they never spend time on cleanup.
    if (talksToServer && !c->leftovers.empty()) RemoveLeftovers(*c);
    Failure error;
    error.cls = ErrorClass::Other;  // what a 0 means unless the operation says more
    const int64_t r = op(*c, error);
    // Any nonzero result counts as success whatever op left in error.cls. A 0 takes the class op
    // left, which is Other unless op set something else.
    cls = r != 0 ? ErrorClass::None : error.cls;
    if (r == 0 && !error.text.empty()) WriteMessage(msg, error.text);
    return r;
  });
}

// A UTF-16 argument naming a server entry, as an absolute path.
bool EntryArgument(const Connection& c, const char16_t* text, std::string& path, Failure& error) {
  // A relative name is resolved against the connection's current directory.
  std::string utf8;
  if (!Utf16ToUtf8(text, utf8) || !ResolveEntry(c.directory, utf8, path)) {
    return Fail(error, ErrorClass::Other, "invalid server path");
  }
  return true;
}

}  // namespace

extern "C" {

int64_t OpenFTPEx(int64_t conn, int64_t protocol, const char16_t* host, int64_t port, const char16_t* user,
                  const char16_t* password, int64_t mode, char16_t* msg) {
  (void)mode;  // always passive
  // Numbers 0 and below get no lane and no recorded class.
  if (conn <= 0) return 0;
  Lane& lane = LaneFor(conn);
  return InLane(&lane, conn, msg, [&](ErrorClass& cls) -> int64_t {
    // The old connection is dropped before the parameters are checked, so a failed reopen leaves
    // the number closed.
    lane.connection.reset();  // a reopen starts from scratch
    Failure error;
    error.cls = ErrorClass::Other;
    const bool opened = [&] {
      OpenRequest r;
      // Protocol must be one of the four Protocol values and the port must lie in 1..65535.
      if (protocol < 1 || protocol > 4 || port < 1 || port > 65535 || !Utf16ToUtf8(host, r.host) ||
          !Utf16ToUtf8(user, r.user) || !Utf16ToUtf8(password, r.password)) {
        return Fail(error, ErrorClass::Other, "invalid connection parameters");
      }
      r.protocol = static_cast<Protocol>(protocol);
      r.port = static_cast<int>(port);
      r.cancel = &CancelTokenFor(conn);
      // Checking cancel first avoids contacting the server at all once a cancel has been
      // requested.
      if (CancelRequested(r.cancel)) return Fail(error, ErrorClass::Cancelled, "cancelled");
      Registration registration = RegistrationOf(conn);
      r.trust = std::move(registration.trust);
      r.preferredKeyTypes = std::move(registration.preferredKeyTypes);
      r.keyFile = std::move(registration.keyFile);
      r.ask = std::move(registration.ask);
      auto c = RemoteOpen(r, error);
      // A connection that finishes opening while a cancel arrives is closed again and reported as
      // Cancelled.
      if (c && CancelRequested(r.cancel)) {
        c.reset();  // it came through just as the cancel request did: closed again
        return Fail(error, ErrorClass::Cancelled, "cancelled");
      }
      if (!c) return false;
      lane.connection = std::move(c);
      return true;
    }();
    cls = opened ? ErrorClass::None : error.cls;
    if (!opened) WriteMessage(msg, error.text);
    return opened ? 1 : 0;
  });
}

// Close does not go through WithConnection, so it is not refused while a cancel is requested.
// Leftover temporary files get one last try before the session goes.
int64_t CloseFTPEx(int64_t conn, char16_t* msg) {
  Lane* lane = FindLane(conn);
  return InLane(lane, conn, msg, [&](ErrorClass& cls) -> int64_t {
    // A number with no lane, or with no open connection, returns 0 with the recorder's default
    // class, Other.
    if (lane == nullptr || !lane->connection) return 0;  // class Other: nothing was open
    if (!lane->connection->leftovers.empty()) RemoveLeftovers(*lane->connection);
    lane->connection.reset();
    cls = ErrorClass::None;
    return 1;
  });
}

int64_t ExamineFTPDirectoryEx(int64_t conn, char16_t* msg) {
  return WithConnection(conn, msg, [](Connection& c, Failure& error) -> int64_t {
    // State is cleared before listing, so after a failed list the listing is closed and next fails
    // with "no listing".
    c.listing = false;
    c.entries.clear();
    c.nextEntry = 0;
    if (!RemoteList(c, c.directory, c.entries, error)) return 0;
    c.listing = true;
    return 1;
  });
}

// Examine first, then call this repeatedly: with two entries it returns 1, 1, then 0. The final 0
// carries class None, so the end of a listing is not mistaken for a failure.
int64_t NextFTPDirectoryEntryEx(int64_t conn, char16_t* msg) {
  return WithConnection(conn, msg, [](Connection& c, Failure& error) -> int64_t {
    if (!c.listing) return Fail(error, ErrorClass::Other, "no listing");
    if (c.nextEntry >= c.entries.size()) {
      error.cls = ErrorClass::None;  // the end of the listing is no failure
      return 0;
    }
    ++c.nextEntry;
    return 1;
  }, false);
}

// Returns 0 with class Other when no entry is current or no buffer was given. Names longer than
// 259 units are flagged by the attributes call.
int64_t FTPDirectoryEntryNameEx(int64_t conn, char16_t* name, char16_t* msg) {
  return WithConnection(conn, msg, [&](Connection& c, Failure&) -> int64_t {
    const DirEntry* e = CurrentEntry(c);
    if (e == nullptr || name == nullptr) return 0;
    CopyToBuffer(Utf8ToUtf16(e->name), name, kNameChars);
    return 1;
  }, false);
}

// A zero size returns 0 with class None. With no current entry the result is 0 with class Other,
// so callers tell the two apart with FTPLastErrorClassEx.
int64_t FTPDirectoryEntrySizeEx(int64_t conn, char16_t* msg) {
  return WithConnection(conn, msg, [](Connection& c, Failure& error) -> int64_t {
    const DirEntry* e = CurrentEntry(c);
    if (e != nullptr) error.cls = ErrorClass::None;  // a size of 0 is no failure
    return e == nullptr ? 0 : e->size;
  }, false);
}

// Returns -1 when no entry is current.
int64_t FTPDirectoryEntryDateEx(int64_t conn, char16_t* msg) {
  return WithConnection(conn, msg, [](Connection& c, Failure&) -> int64_t {
    const DirEntry* e = CurrentEntry(c);
    return e == nullptr ? -1 : e->date;
  }, false);
}

int64_t FTPDirectoryEntryTypeEx(int64_t conn, char16_t* msg) {
  return WithConnection(conn, msg, [](Connection& c, Failure& error) -> int64_t {
    const DirEntry* e = CurrentEntry(c);
    if (e != nullptr) error.cls = ErrorClass::None;  // type 0 ("other") is no failure
    return e == nullptr ? 0 : static_cast<int64_t>(e->type);
  }, false);
}

// A directory gives 0x10 and a file 0x80; any other type gives 0 with class None. For example, a
// linked file with a 300-unit name gives 0x80 | 0x400 | 0x100000.
int64_t FTPDirectoryEntryAttributesEx(int64_t conn, char16_t* msg) {
  return WithConnection(conn, msg, [](Connection& c, Failure& error) -> int64_t {
    const DirEntry* e = CurrentEntry(c);
    if (e == nullptr) return 0;
    error.cls = ErrorClass::None;
    const int64_t kind = e->type == EntryType::Directory ? 0x10 : e->type == EntryType::File ? 0x80 : 0;
    // The name is measured in UTF-16 units against the 259 that fit into a name buffer.
    const bool nameCut = Utf8ToUtf16(e->name).size() > kNameChars - 1;
    return kind == 0 ? 0 : kind | (e->link ? 0x400 : 0) | (nameCut ? 0x100000 : 0);
  }, false);
}

int64_t FinishFTPDirectoryEx(int64_t conn, char16_t* msg) {
  return WithConnection(conn, msg, [](Connection& c, Failure&) -> int64_t {
    const bool wasOpen = c.listing;
    c.listing = false;
    // Swapping with an empty vector frees the listing's memory, which clear alone would keep. The
    // result is 1 only when a listing was open.
    std::vector<DirEntry>().swap(c.entries);
    c.nextEntry = 0;
    return wasOpen ? 1 : 0;
  }, false);
}

// The target is checked on the server before it is adopted, so a failure leaves the current
// directory unchanged.
int64_t SetFTPDirectoryEx(int64_t conn, const char16_t* path, char16_t* msg) {
  return WithConnection(conn, msg, [&](Connection& c, Failure& error) -> int64_t {
    std::string utf8, target;
    if (!Utf16ToUtf8(path, utf8) || !ResolveDirectory(c.directory, utf8, target)) {
      return Fail(error, ErrorClass::Other, "invalid server path");
    }
    if (!RemoteIsDirectory(c, target, error)) return 0;
    c.directory = target;
    return 1;
  });
}

// Copies the current directory, which is absolute and ends in "/".
int64_t GetFTPDirectoryEx(int64_t conn, char16_t* buffer, char16_t* msg) {
  return WithConnection(conn, msg, [&](Connection& c, Failure&) -> int64_t {
    if (buffer == nullptr) return 0;
    CopyToBuffer(Utf8ToUtf16(c.directory), buffer, kNameChars);
    return 1;
  }, false);
}

int64_t CreateFTPDirectoryEx(int64_t conn, const char16_t* path, char16_t* msg) {
  return WithConnection(conn, msg, [&](Connection& c, Failure& error) -> int64_t {
    std::string target;
    // The && stops at the first failure, which has already filled error.
    return EntryArgument(c, path, target, error) && RemoteMakeDirectory(c, target, error);
  });
}

int64_t DeleteFTPDirectoryEx(int64_t conn, const char16_t* name, char16_t* msg) {
  return WithConnection(conn, msg, [&](Connection& c, Failure& error) -> int64_t {
    std::string target;
    return EntryArgument(c, name, target, error) && RemoteRemoveDirectory(c, target, error);
  });
}

int64_t DeleteFTPFileEx(int64_t conn, const char16_t* name, char16_t* msg) {
  return WithConnection(conn, msg, [&](Connection& c, Failure& error) -> int64_t {
    std::string target;
    return EntryArgument(c, name, target, error) && RemoteRemoveFile(c, target, error);
  });
}

// Both names resolve against the current directory before the server is asked.
int64_t RenameFTPFileEx(int64_t conn, const char16_t* from, const char16_t* to, char16_t* msg) {
  return WithConnection(conn, msg, [&](Connection& c, Failure& error) -> int64_t {
    std::string source, target;
    return EntryArgument(c, from, source, error) && EntryArgument(c, to, target, error) &&
           RemoteRename(c, source, target, error);
  });
}

int64_t ReplaceFTPFileEx(int64_t conn, const char16_t* from, const char16_t* to, char16_t* msg) {
  return WithConnection(conn, msg, [&](Connection& c, Failure& error) -> int64_t {
    std::string source, target;
    return EntryArgument(c, from, source, error) && EntryArgument(c, to, target, error) &&
           RemoteReplace(c, source, target, error);
  });
}

// size stays -1 unless the lookup succeeds. A file of size 0 therefore returns 0 with class None,
// not -1.
int64_t FTPFileSizeEx(int64_t conn, const char16_t* path, char16_t* msg) {
  int64_t size = -1;
  const int64_t found = WithConnection(conn, msg, [&](Connection& c, Failure& error) -> int64_t {
    std::string target;
    return EntryArgument(c, path, target, error) && RemoteFileSize(c, target, size, error);
  });
  return found != 0 ? size : -1;
}

// seconds stays -1 unless the lookup succeeds.
int64_t FTPFileTimeEx(int64_t conn, const char16_t* path, char16_t* msg) {
  int64_t seconds = -1;
  const int64_t found = WithConnection(conn, msg, [&](Connection& c, Failure& error) -> int64_t {
    std::string target;
    return EntryArgument(c, path, target, error) && RemoteFileTime(c, target, seconds, error);
  });
  return found != 0 ? seconds : -1;
}

int64_t SetFTPFileTimeEx(int64_t conn, const char16_t* path, int64_t seconds, char16_t* msg) {
  return WithConnection(conn, msg, [&](Connection& c, Failure& error) -> int64_t {
    std::string target;
    // A negative time is refused before the path is even resolved.
    if (seconds < 0) return Fail(error, ErrorClass::Other, "a time before 1970");
    return EntryArgument(c, path, target, error) && RemoteSetFileTime(c, target, seconds, error);
  });
}

int64_t ReceiveFTPFileEx(int64_t conn, const char16_t* remote, const char16_t* local, char16_t* msg) {
  return WithConnection(conn, msg, [&](Connection& c, Failure& error) -> int64_t {
    std::string source, target;
    if (!EntryArgument(c, remote, source, error)) return 0;
    // The local path is passed on as UTF-8 and must not be empty.
    if (!Utf16ToUtf8(local, target) || target.empty()) return Fail(error, ErrorClass::Other, "invalid local path");
    return RemoteDownload(c, source, target, error);
  });
}

int64_t SendFTPFileEx(int64_t conn, const char16_t* local, const char16_t* remote, char16_t* msg) {
  return WithConnection(conn, msg, [&](Connection& c, Failure& error) -> int64_t {
    std::string source, target;
    // The local path must be non-empty UTF-8; the remote path is then resolved like any server
    // entry.
    if (!Utf16ToUtf8(local, source) || source.empty()) return Fail(error, ErrorClass::Other, "invalid local path");
    return EntryArgument(c, remote, target, error) && RemoteUpload(c, source, target, error);
  });
}

int64_t SendFTPStreamEx(int64_t conn, TarnholmReadFn read, void* user, int64_t size, const char16_t* remote,
                        int64_t offset, int64_t flags, char16_t* msg) {
  return WithConnection(conn, msg, [&](Connection& c, Failure& error) -> int64_t {
    std::string target;
    if (read == nullptr) return Fail(error, ErrorClass::Other, "no read callback");
    if (!EntryArgument(c, remote, target, error)) return 0;
    // Adapts the C read callback so that RemoteSend can pull data in buffers of the capacity it
    // chooses.
    const ReadFn pull = [read, user](char* buffer, int64_t capacity) { return read(user, buffer, capacity); };
    // The two flag bits are tested separately, so both may be set. size and offset are passed
    // through unchanged.
    return RemoteSend(c, pull, size, target, offset, (flags & kTarnholmSendReplaceSafely) != 0,
                      (flags & kTarnholmSendCreateNew) != 0, error);
  });
}

int64_t ReceiveFTPStreamEx(int64_t conn, const char16_t* remote, int64_t offset, TarnholmWriteFn write, void* user,
                           char16_t* msg) {
  return WithConnection(conn, msg, [&](Connection& c, Failure& error) -> int64_t {
    std::string source;
    if (write == nullptr) return Fail(error, ErrorClass::Other, "no write callback");
    if (!EntryArgument(c, remote, source, error)) return 0;
    // A write counts only when the callback accepts the whole chunk; a short write ends the
    // receive as a failure.
    const WriteFn push = [write, user](const char* data, int64_t length) {
      return write(user, data, length) == length;
    };
    return RemoteReceive(c, source, offset, push, false, error);
  });
}

int64_t CheckFTPConnectionEx(int64_t conn, char16_t* msg) {
  return WithConnection(conn, msg, [](Connection& c, Failure& error) -> int64_t { return RemoteCheck(c, error); });
}

int64_t IsFTPEx(int64_t conn, char16_t* msg) {
  return WithConnection(conn, msg, [](Connection& c, Failure& error) -> int64_t {
    // 0 with class None means SFTP; 0 with class Other means no connection is open.
    error.cls = ErrorClass::None;  // SFTP is an answer, not a failure
    return c.protocol == Protocol::Sftp ? 0 : 1;
  }, false);
}

// Does not go through WithConnection, so no class is recorded and a cancel request does not block
// it. The number's connection must be open now.
int64_t SetFTPProgressCallbackEx(int64_t conn, TarnholmProgressFn fn, void* user) {
  Lane* lane = FindLane(conn);
  if (lane == nullptr) return 0;
  return Guarded(nullptr, [&]() -> int64_t {
    // The lane lock keeps a running transfer from reading progress while it is being replaced.
    std::lock_guard hold(lane->lock);  // a transfer on conn reads it
    Connection* c = lane->connection.get();
    if (c == nullptr) return 0;
    if (fn == nullptr) {
      c->progress = nullptr;
    } else {
      // The wrapper yields true exactly when fn returns 0.
      c->progress = [fn, user](int64_t done, int64_t total) { return fn(user, done, total) == 0; };
    }
    return 1;
  });
}

// Registrations do not need an open connection and take effect at the number's next open. A null
// fn clears the trust callback.
int64_t SetFTPTrustCallbackEx(int64_t conn, TarnholmTrustFn fn, void* user) {
  return Guarded(nullptr, [&]() -> int64_t {
    if (conn <= 0) return 0;
    TrustFn trust = fn == nullptr ? TrustFn() : MakeTrustFn(fn, user);
    ChangeRegistration(conn, [&](Registration& r) { r.trust = std::move(trust); });
    return 1;
  });
}

int64_t SetFTPHostKeyPreferenceEx(int64_t conn, const char16_t* types) {
  return Guarded(nullptr, [&]() -> int64_t {
    if (conn <= 0) return 0;
    std::string utf8;
    // A null argument clears the setting; text that fails to convert leaves the registration as it
    // was and returns 0.
    if (types != nullptr && !Utf16ToUtf8(types, utf8)) return 0;
    ChangeRegistration(conn, [&](Registration& r) { r.preferredKeyTypes = std::move(utf8); });
    return 1;
  });
}

int64_t SetFTPKeyFileEx(int64_t conn, const char16_t* path) {
  return Guarded(nullptr, [&]() -> int64_t {
    if (conn <= 0) return 0;
    std::string utf8;
    // A null path clears the key file; a path that fails to convert leaves the registration as it
    // was and returns 0.
    if (path != nullptr && !Utf16ToUtf8(path, utf8)) return 0;
    ChangeRegistration(conn, [&](Registration& r) { r.keyFile = std::move(utf8); });
    return 1;
  });
}

int64_t SetFTPAskCallbackEx(int64_t conn, TarnholmAskFn fn, void* user) {
  return Guarded(nullptr, [&]() -> int64_t {
    if (conn <= 0) return 0;
    // A null fn clears the ask callback, so later opens on the number ask nothing.
    AskFn ask = fn == nullptr ? AskFn() : MakeAskFn(fn, user);
    ChangeRegistration(conn, [&](Registration& r) { r.ask = std::move(ask); });
    return 1;
  });
}

int64_t FTPLastErrorClassEx(int64_t conn) {
  std::lock_guard hold(ClassLock());
  const auto it = LastClasses().find(conn);
  // A number with no recorded call reports None.
  return it == LastClasses().end() ? int64_t{kTarnholmErrorNone} : static_cast<int64_t>(it->second);
}

int64_t CancelFTPEx(int64_t conn, int64_t on) {
  if (conn <= 0) return 0;
  // Sets or withdraws the number's cancel token. The open hands this same token to RemoteOpen, and
  // every call through WithConnection checks it first.
  RequestCancel(CancelTokenFor(conn), on != 0);
  return 1;
}

}  // extern "C"
