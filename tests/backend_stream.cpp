// The stream functions against the real servers in all four protocols:
// byte-exact across the block sizes the back end uses, resumed both ways,
// the safe replacement of a server file, and cancel in mid-transfer.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>

#include "tests/support/BackendLib.h"

namespace fs = std::filesystem;
using namespace tarnholm::testing;

namespace {

// The block sizes of the back end's transfers, whose edges the sizes below
// straddle: an SFTP read request, an SFTP write to OpenSSH, libcurl's
// receive buffer and its send buffer.
constexpr std::size_t kSftpRead = 32 * 1024;
// 261120 bytes, and the three sizes below are 524288, 2097152 and, above, 32768. Each is tested at
// one less, equal and one more.
constexpr std::size_t kSftpWrite = 255 * 1024;
constexpr std::size_t kFtpReceive = 512 * 1024;
constexpr std::size_t kFtpSend = 2 * 1024 * 1024;

// Hands out bytes in pieces of at most `piece`, so that reads seldom fill
// what they are offered. failAt: -1 refuses once that many bytes went out;
// cancelAt: asks to cancel once that many bytes went out.
struct Source {
  // Not owned. Must point to bytes that outlive the transfer.
  const std::string* bytes = nullptr;
  std::size_t at = 0;
  // 7777 divides none of the block sizes, so piece boundaries seldom line up with them.
  std::size_t piece = 7777;
  // Negative disables it. Checked before each read, so it fires on the first read at or past the
  // mark. With 1 << 20 and reads of 7777, 135 pieces (1049895 bytes) go out before the -1, when
  // every read is offered at least 7777.
  int64_t failAt = -1;
  int64_t cancelAt = -1;
  // Atomic, because a Canceller thread polls it while the transfer runs.
  std::atomic<int64_t> handedOut{0};

  static int64_t Read(void* user, char* buffer, int64_t capacity) {
    auto& s = *static_cast<Source*>(user);
    const int64_t done = static_cast<int64_t>(s.at);
    if (s.failAt >= 0 && done >= s.failAt) return -1;
    // Asks for the cancel from inside the read. This read still hands out its piece, and the
    // transfer must notice the cancel afterwards.
    if (s.cancelAt >= 0 && done >= s.cancelAt) (void)Backend().Cancel(kConn, 1);
    const std::size_t n = std::min({static_cast<std::size_t>(capacity), s.piece, s.bytes->size() - s.at});
    std::copy_n(s.bytes->data() + s.at, n, buffer);
    s.at += n;
    s.handedOut += static_cast<int64_t>(n);
    return static_cast<int64_t>(n);
  }
};

struct Sink {
  std::string bytes;
  // Atomic for the same reason as handedOut: a Canceller may poll it.
  std::atomic<int64_t> received{0};
  bool keep = true;  // false: count only

  // Returning the full length means all bytes were taken. A shorter return is what the refusal
  // test uses.
  static int64_t Write(void* user, const char* data, int64_t length) {
    auto& s = *static_cast<Sink*>(user);
    if (s.keep) s.bytes.append(data, static_cast<std::size_t>(length));
    s.received += length;
    return length;
  }
};

// The start values -1 and -2 show whether the callback was ever called. It returns 0 each time.
struct ProgressLog {
  int64_t done = -1;
  int64_t total = -2;
  static int Record(void* user, int64_t done, int64_t total) {
    auto& p = *static_cast<ProgressLog*>(user);
    p.done = done;
    p.total = total;
    return 0;
  }
};

// Names of the direct children only, for exact set comparison.
std::set<std::string> NamesIn(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

using BackendStreamTest = BackendServerTest;

TEST_P(BackendStreamTest, ByteExactAcrossBlockEdges) {
  WorkDir dir;
  const std::string cwd = OpenInWorkDir(dir);
  ASSERT_FALSE(cwd.empty());
  ProgressLog progress;
  ASSERT_NE(lib_->SetProgress(kConn, &ProgressLog::Record, &progress), 0);
  struct Row {
    std::size_t size;
    bool sizeKnown;
  };
  // Small sizes around 16, plus one size just past the SFTP write block whose length is not
  // announced. The loop below adds three sizes per edge, making 18 rows.
  std::vector<Row> rows = {{0, true}, {1, true}, {15, true}, {16, true}, {17, true}, {kSftpWrite + 1, false}};
  for (const std::size_t edge : {kSftpRead, kSftpWrite, kFtpReceive, kFtpSend}) {
    for (const std::size_t size : {edge - 1, edge, edge + 1}) rows.push_back({size, true});
  }
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.size) + (row.sizeKnown ? "" : " of unknown size"));
    // Seeded by size, so each row sends different bytes.
    const std::string bytes = RandomBytes(row.size, static_cast<unsigned>(row.size));
    const std::string name = "s" + std::to_string(row.size);
    Source source;
    source.bytes = &bytes;
    progress = {};
    // -1 announces an unknown size.
    const int64_t announced = row.sizeKnown ? static_cast<int64_t>(row.size) : -1;
    ASSERT_NE(lib_->SendStream(kConn, &Source::Read, &source, announced, U(cwd + name).c_str(), 0, 0, msg_), 0)
        << Message();
    EXPECT_EQ(lib_->LastErrorClass(kConn), kTarnholmErrorNone);
    EXPECT_EQ(ReadFile(dir.local + "/" + name), bytes);
    // Progress is checked only for non-empty sizes.
    if (row.size > 0) {
      EXPECT_EQ(progress.done, static_cast<int64_t>(row.size));
      // The total must match only when the size was announced.
      if (row.sizeKnown) {
        EXPECT_EQ(progress.total, static_cast<int64_t>(row.size));
      }
    }

    Sink sink;
    progress = {};
    ASSERT_NE(lib_->ReceiveStream(kConn, U(cwd + name).c_str(), 0, &Sink::Write, &sink, msg_), 0) << Message();
    // EXPECT_TRUE on == keeps a failure from printing megabytes. Only the received size is shown.
    EXPECT_TRUE(sink.bytes == bytes) << "received " << sink.bytes.size() << " bytes";
    if (row.size > 0) {
      EXPECT_EQ(progress.done, static_cast<int64_t>(row.size));
    }
  }
  // The streams wrote no local file anywhere.
  EXPECT_TRUE(fs::is_empty(local_));
}

TEST_P(BackendStreamTest, ResumeBothWays) {
  WorkDir dir;
  const std::string cwd = OpenInWorkDir(dir);
  ASSERT_FALSE(cwd.empty());
  ProgressLog progress;
  ASSERT_NE(lib_->SetProgress(kConn, &ProgressLog::Record, &progress), 0);
  // 783371 bytes, three SFTP write blocks and a tail.
  const std::string whole = RandomBytes(3 * kSftpWrite + 11, 5);
  // held is 261220, so 522151 bytes remain to send.
  const std::size_t held = kSftpWrite + 100;  // what an earlier, broken send left
  const std::u16string remote = U(cwd + "part.bin");
  WriteFile(dir.local + "/part.bin", whole.substr(0, held));
  GiveToServerUser(dir.local + "/part.bin");

  // An offset that is not what the server holds is refused, the file untouched.
  const std::string rest = whole.substr(held);
  Source wrong;
  wrong.bytes = &rest;
  // Offset 261221 while the server holds 261220, so the send returns 0.
  EXPECT_EQ(lib_->SendStream(kConn, &Source::Read, &wrong, static_cast<int64_t>(rest.size()), remote.c_str(),
                             static_cast<int64_t>(held) + 1, 0, msg_),
            0);
  EXPECT_EQ(ReadFile(dir.local + "/part.bin"), whole.substr(0, held));

  Source source;
  source.bytes = &rest;
  // Progress counts from the file's start, so done and total both reach 783371, not the 522151
  // bytes sent.
  ASSERT_NE(lib_->SendStream(kConn, &Source::Read, &source, static_cast<int64_t>(rest.size()), remote.c_str(),
                             static_cast<int64_t>(held), 0, msg_),
            0)
      << Message();
  EXPECT_TRUE(ReadFile(dir.local + "/part.bin") == whole);
  EXPECT_EQ(progress.done, static_cast<int64_t>(whole.size()));
  EXPECT_EQ(progress.total, static_cast<int64_t>(whole.size()));

  // The last offset equals the size, so that receive must succeed with no bytes.
  for (const std::size_t offset : {std::size_t{1}, held, whole.size() - 1, whole.size()}) {
    SCOPED_TRACE(offset);
    Sink sink;
    ASSERT_NE(lib_->ReceiveStream(kConn, remote.c_str(), static_cast<int64_t>(offset), &Sink::Write, &sink, msg_), 0)
        << Message();
    EXPECT_TRUE(sink.bytes == whole.substr(offset)) << "received " << sink.bytes.size() << " bytes";
  }
}

TEST_P(BackendStreamTest, SafeReplaceKeepsTheOldFileUntilTheNewOneIsComplete) {
  WorkDir dir;
  const std::string cwd = OpenInWorkDir(dir);
  ASSERT_FALSE(cwd.empty());
  const std::string older = RandomBytes(300 * 1024, 1);
  // 6291461 bytes, three libcurl send buffers and five more, so a failure or cancel at 1 MiB comes
  // well before the end.
  const std::string newer = RandomBytes(3 * kFtpSend + 5, 2);
  struct Row {
    const char* name;
    int64_t failAt;
    int64_t cancelAt;
    bool targetIsFolder;
    int64_t offset;
    int64_t errorClass;  // kTarnholmErrorNone: the send succeeds
  };
  const Row rows[] = {
      {"completes", -1, -1, false, 0, kTarnholmErrorNone},
      {"the source fails midway", 1 << 20, -1, false, 0, kTarnholmErrorCallback},
      {"cancelled midway", -1, 1 << 20, false, 0, kTarnholmErrorCancelled},
      {"the server refuses the rename", -1, -1, true, 0, kTarnholmErrorReplaceRefused},
      {"no resume with it", -1, -1, false, 7, kTarnholmErrorOther},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string target = dir.local + "/target";
    // Cleared each row, so nothing a previous row left can pass for this row's result.
    fs::remove_all(target);
    if (row.targetIsFolder) {
      fs::create_directory(target);
      WriteFile(target + "/inside", older);
      GiveToServerUser(target + "/inside");
    } else {
      WriteFile(target, older);
    }
    // The target, file or folder, is given to the server user so the server may replace it.
    GiveToServerUser(target);
    Source source;
    source.bytes = &newer;
    source.failAt = row.failAt;
    source.cancelAt = row.cancelAt;
    const int64_t sent = lib_->SendStream(kConn, &Source::Read, &source, static_cast<int64_t>(newer.size()),
                                          U(cwd + "target").c_str(), row.offset, kTarnholmSendReplaceSafely, msg_);
    // A non-zero result exactly when success is expected.
    EXPECT_EQ(sent != 0, row.errorClass == kTarnholmErrorNone) << Message();
    // Each row has its own class, set even on success.
    EXPECT_EQ(lib_->LastErrorClass(kConn), row.errorClass) << Message();
    (void)lib_->Cancel(kConn, 0);
    // The connection is still good for the next call, which also finishes a
    // clean-up that a cancel left (it gets only what remains of half a second).
    EXPECT_NE(lib_->Examine(kConn, msg_), 0) << Message();
    (void)lib_->Finish(kConn, msg_);
    // Only the target is there: the temporary name is gone either way.
    EXPECT_EQ(NamesIn(dir.local), std::set<std::string>{"target"});
    // The folder and its content survive the refused replace.
    if (row.targetIsFolder) {
      EXPECT_EQ(ReadFile(target + "/inside"), older);
    } else {
      // The new bytes only when the send succeeded, otherwise the old file untouched.
      EXPECT_TRUE(ReadFile(target) == (sent != 0 ? newer : older));
    }
  }
}

// What resuming and walking folders need: names starting with "." are
// listed, links are marked as such, a file's size is told without a listing,
// and a file replaces another in one step.
TEST_P(BackendStreamTest, HiddenNamesLinksSizesAndReplaceInOneStep) {
  WorkDir dir;
  const std::string cwd = OpenInWorkDir(dir);
  ASSERT_FALSE(cwd.empty());
  WriteFile(dir.local + "/.hidden", "fresh");
  WriteFile(dir.local + "/file.txt", "old content");
  WriteFile(dir.local + "/empty", "");
  fs::create_directory(dir.local + "/dir");
  fs::create_symlink("file.txt", dir.local + "/link-file");
  fs::create_directory_symlink("dir", dir.local + "/link-dir");
  // The links themselves are not given to the server user.
  for (const char* name : {".hidden", "file.txt", "empty", "dir"}) GiveToServerUser(dir.local + "/" + name);

  std::map<std::string, int64_t> attributes;
  ASSERT_NE(lib_->Examine(kConn, msg_), 0) << Message();
  // Next returns 0 once the listing is exhausted.
  while (lib_->Next(kConn, msg_) != 0) {
    char16_t name[260];
    ASSERT_NE(lib_->EntryName(kConn, name, msg_), 0);
    attributes[Utf8(name)] = lib_->EntryAttributes(kConn, msg_);
  }
  (void)lib_->Finish(kConn, msg_);
  // Compared as plain numbers. For link-dir only bit 0x400 is checked, whatever else is set.
  EXPECT_EQ(attributes[".hidden"], 0x80);
  EXPECT_EQ(attributes["file.txt"], 0x80);
  EXPECT_EQ(attributes["dir"], 0x10);
  EXPECT_EQ(attributes["link-file"], 0x80 | 0x400);
  EXPECT_EQ(attributes["link-dir"] & 0x400, 0x400) << "a link to a folder is marked, whatever type it gets";

  // A relative name, resolved against the working directory that OpenInWorkDir set.
  EXPECT_EQ(lib_->FileSize(kConn, u".hidden", msg_), 5) << Message();
  EXPECT_EQ(lib_->FileSize(kConn, U(cwd + "empty").c_str(), msg_), 0) << Message();
  EXPECT_EQ(lib_->LastErrorClass(kConn), kTarnholmErrorNone);
  EXPECT_EQ(lib_->FileSize(kConn, U(cwd + "missing").c_str(), msg_), -1);
  EXPECT_EQ(lib_->LastErrorClass(kConn), kTarnholmErrorNotFound) << Message();

  // Moves .hidden onto file.txt in one call: file.txt then holds "fresh" and .hidden is gone.
  ASSERT_NE(lib_->Replace(kConn, u".hidden", U(cwd + "file.txt").c_str(), msg_), 0) << Message();
  EXPECT_EQ(ReadFile(dir.local + "/file.txt"), "fresh");
  EXPECT_FALSE(fs::exists(dir.local + "/.hidden"));
  // A missing source is refused and file.txt keeps its content.
  EXPECT_EQ(lib_->Replace(kConn, u"missing", u"file.txt", msg_), 0);
  EXPECT_EQ(lib_->LastErrorClass(kConn), kTarnholmErrorReplaceRefused) << Message();
  EXPECT_EQ(ReadFile(dir.local + "/file.txt"), "fresh");
}

// What a resume relies on: the exact time of a file, never a link taken for
// a file (SFTP, where the protocol can tell), and a file made new that is not
// made over something already there.
TEST_P(BackendStreamTest, ExactTimesAndFilesThatMustBeNew) {
  WorkDir dir;
  const std::string cwd = OpenInWorkDir(dir);
  ASSERT_FALSE(cwd.empty());
  // Protocol row 2 is the one the link checks apply to.
  const bool sftp = GetParam().protocol == 2;
  WriteFile(dir.local + "/file.txt", "content");
  WriteFile(dir.local + "/victim.txt", "victim");
  GiveToServerUser(dir.local + "/file.txt");
  GiveToServerUser(dir.local + "/victim.txt");
  constexpr std::time_t kWhen = 1577934245;  // 2020-01-02 03:04:05 UTC
  const struct timespec times[2] = {{kWhen, 0}, {kWhen, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (dir.local + "/file.txt").c_str(), times, 0), 0);
  // A link named planted points at victim.txt. Sends and queries must never act on the file
  // through it.
  fs::create_symlink("victim.txt", dir.local + "/planted");

  EXPECT_EQ(lib_->FileTime(kConn, U(cwd + "file.txt").c_str(), msg_), kWhen) << Message();
  EXPECT_EQ(lib_->FileTime(kConn, U(cwd + "missing").c_str(), msg_), -1);
  EXPECT_EQ(lib_->LastErrorClass(kConn), kTarnholmErrorNotFound) << Message();
  if (sftp) {
    // On SFTP, a link gives -1 for both size and time, with class Other rather than NotFound.
    EXPECT_EQ(lib_->FileSize(kConn, U(cwd + "planted").c_str(), msg_), -1) << "a link is no file to go on with";
    EXPECT_EQ(lib_->FileTime(kConn, U(cwd + "planted").c_str(), msg_), -1);
    EXPECT_EQ(lib_->LastErrorClass(kConn), kTarnholmErrorOther) << Message();
  }

  // Set, read back to the second, also by the server's own file system.
  constexpr std::time_t kSet = 1589710272;  // 2020-05-17 10:11:12 UTC
  // Set through the backend, then read back both through the backend and by stat on disk.
  EXPECT_NE(lib_->SetFileTime(kConn, U(cwd + "file.txt").c_str(), kSet, msg_), 0) << Message();
  EXPECT_EQ(lib_->FileTime(kConn, U(cwd + "file.txt").c_str(), msg_), kSet) << Message();
  struct stat onDisk {};
  ASSERT_EQ(::stat((dir.local + "/file.txt").c_str(), &onDisk), 0);
  EXPECT_EQ(onDisk.st_mtime, kSet);
  EXPECT_EQ(lib_->SetFileTime(kConn, U(cwd + "missing").c_str(), kSet, msg_), 0);
  EXPECT_EQ(lib_->LastErrorClass(kConn), kTarnholmErrorNotFound) << Message();

  // A receive tells the time of what it read; a call after it asks afresh.
  std::time_t expected = kSet;
  // Each round expects the time set by the round before: first kSet, then kSet+60. It then sets
  // the next value, so a cached time from the receive would show as stale.
  for (const std::time_t later : {kSet + 60, kSet + 3600}) {
    Sink sink;
    ASSERT_NE(lib_->ReceiveStream(kConn, U(cwd + "file.txt").c_str(), 0, &Sink::Write, &sink, msg_), 0) << Message();
    EXPECT_EQ(sink.bytes, "content");
    EXPECT_EQ(lib_->FileTime(kConn, U(cwd + "file.txt").c_str(), msg_), expected) << Message();
    ASSERT_NE(lib_->SetFileTime(kConn, U(cwd + "file.txt").c_str(), later, msg_), 0) << Message();
    EXPECT_EQ(lib_->FileTime(kConn, U(cwd + "file.txt").c_str(), msg_), later) << Message();
    expected = later;
  }

  const std::string bytes = RandomBytes(1000, 5);
  // Sends 1000 bytes with CreateNew, which must fail if the name exists in any form.
  const auto sendNew = [&](const std::string& name) {
    Source source;
    source.bytes = &bytes;
    return lib_->SendStream(kConn, &Source::Read, &source, static_cast<int64_t>(bytes.size()), U(cwd + name).c_str(),
                            0, kTarnholmSendCreateNew, msg_);
  };
  EXPECT_NE(sendNew("fresh.bin"), 0) << Message();
  EXPECT_EQ(ReadFile(dir.local + "/fresh.bin"), bytes);
  if (sftp) {
    // planted already exists as a link, so the send must fail, and victim.txt must keep its
    // content.
    EXPECT_EQ(sendNew("planted"), 0) << "made new, never through what is there";
    EXPECT_EQ(ReadFile(dir.local + "/victim.txt"), "victim");
    EXPECT_EQ(sendNew("file.txt"), 0);
    EXPECT_EQ(ReadFile(dir.local + "/file.txt"), "content");
  }
}

// Three callback misuses. Each must end the transfer as Callback and leave the connection usable.
TEST_P(BackendStreamTest, CallbacksThatRefuseEndTheTransferWithTheirClass) {
  WorkDir dir;
  const std::string cwd = OpenInWorkDir(dir);
  ASSERT_FALSE(cwd.empty());
  const std::string bytes = RandomBytes(kFtpSend + 3, 4);
  WriteFile(dir.local + "/there.bin", bytes);
  GiveToServerUser(dir.local + "/there.bin");
  struct Row {
    const char* name;
    std::function<int64_t()> call;
  };
  const Row rows[] = {
      {"a write that takes less than it was given",
       [&] {
         return lib_->ReceiveStream(kConn, U(cwd + "there.bin").c_str(), 0,
                                    [](void*, const char*, int64_t length) { return length - 1; }, nullptr, msg_);
       }},
      {"a source that ends before the announced size",
       [&] {
         Source source;
         source.bytes = &bytes;
         // Announces 10 bytes more than the source gives, so the source ends early.
         return lib_->SendStream(kConn, &Source::Read, &source, static_cast<int64_t>(bytes.size()) + 10,
                                 U(cwd + "short.bin").c_str(), 0, 0, msg_);
       }},
      {"a source that gives more than it was asked for",
       [&] {
         // Claims one byte more than the buffer holds, which must be refused.
         return lib_->SendStream(kConn, [](void*, char*, int64_t capacity) { return capacity + 1; }, nullptr, -1,
                                 U(cwd + "long.bin").c_str(), 0, 0, msg_);
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.call(), 0);
    EXPECT_EQ(lib_->LastErrorClass(kConn), kTarnholmErrorCallback) << Message();
    // Check must still succeed, so the connection survived the failed transfer.
    EXPECT_NE(lib_->Check(kConn, msg_), 0) << Message();
  }
}

// Cancels from another thread once the transfer is under way, and measures
// how long the running call takes to return.
struct Canceller {
  // Points at the Source or Sink counter that tracks the transfer.
  std::atomic<int64_t>* progress = nullptr;
  int64_t after = 0;
  std::chrono::steady_clock::time_point when{};
  std::thread thread;

  // Polls every millisecond until the counter reaches `after`, notes the time, then cancels from
  // this thread.
  void Start() {
    thread = std::thread([this] {
      while (progress->load() < after) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      when = std::chrono::steady_clock::now();
      (void)Backend().Cancel(kConn, 1);
    });
  }
  // join makes the thread's write of `when` visible here, so the latency is measured from the
  // cancel to this moment.
  double MillisecondsUntilNow() {
    thread.join();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - when).count();
  }
};

TEST_P(BackendStreamTest, CancelInMidTransferIsQuickAndKeepsTheConnection) {
  WorkDir dir;
  const std::string cwd = OpenInWorkDir(dir);
  ASSERT_FALSE(cwd.empty());
  // Far more than can move before the cancel: the transfer is always running then.
  const std::string sparse = dir.local + "/huge.img";
  WriteFile(sparse, "");
  // 8 GiB sparse, so the download cannot finish before the cancel.
  ASSERT_EQ(::truncate(sparse.c_str(), int64_t{8} << 30), 0);
  GiveToServerUser(sparse);
  // 67108864 bytes of upload data, handed out in 1 MiB pieces.
  const std::string chunk = RandomBytes(64 << 20, 3);

  for (const bool upload : {true, false}) {
    SCOPED_TRACE(upload ? "upload" : "download");
    Source source;
    source.bytes = &chunk;
    source.piece = 1 << 20;
    Sink sink;
    sink.keep = false;
    Canceller canceller;
    canceller.progress = upload ? &source.handedOut : &sink.received;
    // 4194304 bytes must move before the cancel is sent.
    canceller.after = 4 << 20;
    canceller.Start();
    // -1 leaves the upload size unannounced.
    const int64_t result =
        upload ? lib_->SendStream(kConn, &Source::Read, &source, -1, U(cwd + "up.bin").c_str(), 0, 0, msg_)
               : lib_->ReceiveStream(kConn, U(cwd + "huge.img").c_str(), 0, &Sink::Write, &sink, msg_);
    // Time from the cancel until the call returned.
    const double latency = canceller.MillisecondsUntilNow();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(lib_->LastErrorClass(kConn), kTarnholmErrorCancelled) << Message();
    std::cout << "[ figure   ] cancel latency " << GetParam().name << (upload ? " upload " : " download ")
              << latency << " ms\n";
    // Recorded in gtest's XML report as well.
    RecordProperty(upload ? "cancel_upload_ms" : "cancel_download_ms", std::to_string(latency));
    // Generous: a correctness check, the figure above is what counts.
    EXPECT_LT(latency, 2000.0);

    // Until it is cleared, every call is refused at once.
    EXPECT_EQ(lib_->Examine(kConn, msg_), 0);
    // The connection stays in the cancelled state until it is cleared.
    EXPECT_EQ(lib_->LastErrorClass(kConn), kTarnholmErrorCancelled);
    // Cancel with 0 clears the state, and the listing below shows the connection still works.
    ASSERT_NE(lib_->Cancel(kConn, 0), 0);
    std::vector<Entry> entries = List();
    EXPECT_NE(Find(entries, "huge.img"), nullptr) << Message();
  }
}

// Each protocol row gives its name to the instantiated test names.
INSTANTIATE_TEST_SUITE_P(Protocols, BackendStreamTest, ::testing::ValuesIn(kProtocolRows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
