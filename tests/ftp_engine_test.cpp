// The engine and the jobs it runs, against the scripted stand-in backend and
// without any window: one worker with jobs in order, cancel at every stage,
// files streamed byte-exact across chunk and block edges, the server's and
// the local copy kept safe, partial and staging files.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <deque>
#include <future>
#include <optional>
#include <mutex>
#include <ostream>
#include <thread>
#include <vector>

#include "crypto/FileCipher.h"
#include "ftp/engine/Engine.h"
#include "ftp/engine/FileTimes.h"
#include "ftp/engine/EngineRequests.h"
#include "ftp/rules/ErrorReasons.h"
#include "ftp/engine/FtpFunctions.h"
#include "ftp/engine/LocalPartial.h"
#include "ftp/engine/ResumeTransfer.h"
#include "ftp/engine/ServerJobs.h"
#include "ftp/engine/ServerTree.h"
#include "ftp/engine/TransferJob.h"
#include "platform/FileTime.h"
#include "tests/fake_ftp/FakeControls.h"

// Lets gtest print QStrings in failure messages as quoted text instead of raw bytes.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace {

// Builds the path of a fake backend library in the build's fake folder; "fake-ftp" gives
// libfake-ftp.so there.
QString FakePath(const char* name) {
  return QStringLiteral(TARNHOLM_FAKE_FTP_DIR "/lib") + QString::fromLatin1(name) + QStringLiteral(".so");
}

// Deterministic bytes: byte i is (i*131 + i/251 + seed*17) mod 256. For example, i = 1 with seed 0
// gives 131. The i/251 term and the seed make shifted blocks and different files differ.
QByteArray Pattern(qint64 size, int seed = 0) {
  QByteArray bytes(size, Qt::Uninitialized);
  for (qint64 i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 251 + seed * 17) & 0xff);
  return bytes;
}

// False if opening, the full write or the flush fails, so a short write never passes as success.
bool WriteBytes(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
}

// A file that cannot be opened reads as the text "<missing>". A comparison then fails with a
// visible value instead of matching an empty expectation.
QByteArray ReadBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Fixed key with byte i = 7i+3, wrapping at 256. The engine's encrypted uploads can then be
// checked against Encrypted below.
KeyMaterial TestKey() {
  KeyMaterial key{};
  for (size_t i = 0; i < key.size(); ++i) key[i] = static_cast<uint8_t>(i * 7 + 3);
  return key;
}

// Encrypts with TestKey's bytes, passing the key's start with 256 and the bytes from offset 32 on.
// The output has the input's length; any other count from EncryptBuffer yields a marker text so
// the comparison fails visibly.
QByteArray Encrypted(const QByteArray& plain) {
  const KeyMaterial key = TestKey();
  QByteArray out(plain.size(), '\0');
  const int64_t n = EncryptBuffer(reinterpret_cast<const uint8_t*>(plain.constData()),
                                  reinterpret_cast<uint8_t*>(out.data()), plain.size(), key.data(), 256, key.data() + 32);
  return n == plain.size() ? out : QByteArray("<encryption failed>");
}

// Sorted names with hidden files included, so dot-prefixed partial, staging and temporary files
// left behind show up in comparisons.
QStringList EntriesIn(const QString& directory) {
  QStringList names = QDir(directory).entryList(QDir::Files | QDir::Hidden | QDir::System);
  names.sort();
  return names;
}

// Permission bits of the path itself, not of a link's target, because lstat is used. Gives 0 when
// the path cannot be examined.
unsigned ModeOf(const QString& path) {
  struct stat info {};
  return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// An engine over a fake backend; posts to the owner are kept, not run.
struct Harness {
  // Control functions of the fake, loaded from the same library file the engine uses.
  FakeControls fake;
  QLibrary library;
  // The resolved backend functions. Tests may overwrite single entries, such as the file time
  // functions, before running jobs.
  FtpFunctions ftp{};
  // True only when the library loaded, every function resolved and the fake's reset exists. Every
  // test asserts it first, since engine stays null otherwise.
  bool loaded = false;
  Engine* engine = nullptr;
  std::mutex mutex;
  // Whatever the worker posts to its owner is kept here under mutex and never run.
  std::vector<std::function<void()>> posted;
  QTemporaryDir serverDir, localDir;
  QString server, local;  // both end with "/"

  explicit Harness(const char* name = "fake-ftp") : fake(FakePath(name), 0), library(FakePath(name)) {
    // Short-circuits, so a load failure leaves loaded false and nothing is resolved from a missing
    // library.
    loaded = library.load() && ResolveFtpFunctions(library, ftp) && fake.reset != nullptr;
    if (!loaded) return;
    // Clears the fake's scripted state before use, so holds and failures of an earlier test do not
    // carry over.
    fake.reset();
    server = serverDir.path() + QLatin1Char('/');
    local = localDir.path() + QLatin1Char('/');
    // The fake serves this temporary folder, so files written to server are exactly what the fake
    // server holds.
    fake.setServerRoot(FakeControls::Text(serverDir.path()));
    engine = StartEngine(ftp, 1, [this](std::function<void()> fn) {
      std::lock_guard lock(mutex);
      posted.push_back(std::move(fn));
    });
  }
  // The destructor body runs before members are destroyed, so the engine stops before the
  // temporary folders and the library go away.
  ~Harness() { StopEngine(engine); }

  template <typename R>
  std::future<R> Start(std::function<R(const JobContext&)> work, int64_t* id = nullptr) {
    // std::promise cannot be copied; holding it in a shared_ptr keeps the job lambda copyable
    // while the future stays with the caller.
    auto promise = std::make_shared<std::promise<R>>();
    std::future<R> future = promise->get_future();
    const int64_t jobId = SubmitJob(*engine, [promise, work](JobContext& ctx) { promise->set_value(work(ctx)); });
    // The job's id is handed out only on request; the cancel tests need it for CancelJob.
    if (id != nullptr) *id = jobId;
    return future;
  }
  template <typename R>
  R Run(std::function<R(const JobContext&)> work) {
    // Blocks the test thread until the worker has run the job and set its result.
    return Start<R>(std::move(work)).get();
  }
  // Opens the connection on the worker with a minimal request to host "h" and the root folder "/".
  FolderResult Connect() {
    return Run<FolderResult>([](const JobContext& ctx) {
      ConnectRequest request;
      request.host = QStringLiteral("h");
      request.hostFolder = QStringLiteral("/");
      return ConnectAndList(ctx, request, {});
    });
  }
  TransferOutcome Upload(const QVector<TransferItem>& items) {
    return Run<TransferOutcome>([items](const JobContext& ctx) { return RunUploads(ctx, items, Settings(), {}); });
  }
  TransferOutcome Download(const QVector<TransferItem>& items) {
    return Run<TransferOutcome>([items](const JobContext& ctx) { return RunDownloads(ctx, items, Settings(), {}); });
  }
  static TransferSettings Settings() {
    TransferSettings settings;
    settings.key = TestKey();
    // Staging goes to the system's temporary folder unless a test sets its own.
    settings.stagingFolder = QDir::tempPath() + QLatin1Char('/');
    return settings;
  }
};

TEST(Engine, JobsRunOneAfterAnotherOnOneWorker) {
  Harness h;
  ASSERT_TRUE(h.loaded);
  std::mutex mutex;
  std::vector<std::pair<int, std::thread::id>> seen;
  std::vector<std::future<bool>> done;
  for (int i = 1; i <= 3; ++i) {
    done.push_back(h.Start<bool>([&, i](const JobContext&) {
      // Only the first job sleeps, 30 ms. If jobs ran side by side, job 2 or 3 would record before
      // job 1.
      std::this_thread::sleep_for(std::chrono::milliseconds(i == 1 ? 30 : 0));
      std::lock_guard lock(mutex);
      seen.emplace_back(i, std::this_thread::get_id());
      return true;
    }));
  }
  for (auto& f : done) EXPECT_TRUE(f.get());
  ASSERT_EQ(seen.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(seen[i].first, i + 1);
    // Every job ran on the thread of the first one: a single worker.
    EXPECT_EQ(seen[i].second, seen[0].second);
  }
  // That worker is not the test thread.
  EXPECT_NE(seen[0].second, std::this_thread::get_id());
}

TEST(Engine, CancelEndsTheJobAtEveryStageAndTheNextJobRuns) {
  enum class Stage { Connect, Listing, Upload, Download };
  const struct {
    const char* name;
    Stage stage;
    const char* operation;
  } cases[] = {{"connect", Stage::Connect, "Open"},
               {"listing", Stage::Listing, "Examine"},
               {"upload over an existing file", Stage::Upload, "Send"},
               {"download over an existing file", Stage::Download, "Receive"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    ASSERT_TRUE(h.loaded);
    // Both sides hold an existing file, so the test can check that a cancelled job leaves both
    // untouched.
    ASSERT_TRUE(WriteBytes(h.server + "old.bin", "server's old content"));
    ASSERT_TRUE(WriteBytes(h.local + "old.bin", "local old content"));
    ASSERT_TRUE(WriteBytes(h.local + "up.bin", Pattern(300000)));
    // Every stage but Connect needs an open connection before the held operation.
    if (c.stage != Stage::Connect) {
      ASSERT_TRUE(h.Connect().opened);
    }
    // The named operation of the fake waits at its gate until released, so the cancel arrives
    // while that call runs.
    h.fake.hold(c.operation);

    int64_t id = 0;
    std::future<QString> outcome;
    switch (c.stage) {
      case Stage::Connect:
        outcome = h.Start<QString>([](const JobContext& ctx) {
          ConnectRequest request;
          // An empty request: only its cancel matters here.
          const FolderResult r = ConnectAndList(ctx, request, {});
          // Counts as cancelled only if the result says so and no connection was opened.
          return r.cancelled && !r.opened ? QStringLiteral("cancelled") : QStringLiteral("not cancelled");
        }, &id);
        break;
      case Stage::Listing:
        outcome = h.Start<QString>([](const JobContext& ctx) {
          const FolderResult r = ListFolder(ctx, QStringLiteral("/"), {});
          // A cancelled listing must not be taken for a lost connection.
          return r.cancelled && !r.listing.lost ? QStringLiteral("cancelled") : QStringLiteral("not cancelled");
        }, &id);
        break;
      case Stage::Upload: {
        // Uploads 300000 bytes over the existing /old.bin, with the item marked as replacing.
        const QVector<TransferItem> items{{h.local + "up.bin", "/old.bin", "up.bin", 0, false, true}};
        outcome = h.Start<QString>([items](const JobContext& ctx) {
          const TransferOutcome r = RunUploads(ctx, items, Harness::Settings(), {});
          return r.cancelled && r.error.isEmpty() ? QStringLiteral("cancelled") : r.error;
        }, &id);
        break;
      }
      case Stage::Download: {
        // Downloads over local old.bin. The listed size 20 is the length of "server's old
        // content".
        const QVector<TransferItem> items{{"/old.bin", h.local + "old.bin", "old.bin", 20, false, false}};
        outcome = h.Start<QString>([items](const JobContext& ctx) {
          const TransferOutcome r = RunDownloads(ctx, items, Harness::Settings(), {});
          return r.cancelled && r.error.isEmpty() ? QStringLiteral("cancelled") : r.error;
        }, &id);
        break;
      }
    }
    // waitHeld returns 1 once the held call sits at its gate within 5000 ms; only then is the
    // cancel sent.
    ASSERT_EQ(h.fake.waitHeld(5000), 1);
    CancelJob(*h.engine, id);
    // A bounded wait, so a cancel that never ends the job fails the test instead of hanging it.
    ASSERT_EQ(outcome.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(outcome.get(), QStringLiteral("cancelled"));
    EXPECT_EQ(ReadBytes(h.server + "old.bin"), "server's old content");
    EXPECT_EQ(ReadBytes(h.local + "old.bin"), "local old content");
    // No partial, staging or temporary file is left on either side, only the files the test wrote.
    EXPECT_EQ(EntriesIn(h.local), (QStringList{"old.bin", "up.bin"}));
    EXPECT_EQ(EntriesIn(h.server), QStringList{"old.bin"});

    // The backend's cancel is sticky; it must not reach the next job.
    if (c.stage == Stage::Connect) {
      // A cancelled connect opened nothing, so the following listing needs a fresh login first.
      ASSERT_TRUE(h.Connect().opened);
    }
    // The job after the cancel must list normally.
    const FolderResult next = h.Run<FolderResult>([](const JobContext& ctx) { return ListFolder(ctx, "/", {}); });
    EXPECT_TRUE(next.listing.ok);
  }
}

TEST(Engine, ACancelForAnEndedJobIsLostAndOneForAQueuedJobStartsItCancelled) {
  Harness h;
  ASSERT_TRUE(h.loaded);
  ASSERT_TRUE(h.Connect().opened);
  int64_t first = 0;
  const auto list = [](const JobContext& ctx) { return ListFolder(ctx, QStringLiteral("/"), {}); };
  // The first job has already ended when its cancel is sent.
  EXPECT_TRUE(h.Start<FolderResult>(list, &first).get().listing.ok);
  // Comes too late: at most it reaches the backend before the worker is
  // free again, and the next job starts by clearing it.
  CancelJob(*h.engine, first);
  // The late cancel must not fail this next job.
  EXPECT_TRUE(h.Run<FolderResult>(list).listing.ok);

  h.fake.hold("Examine");
  int64_t running = 0, queued = 0;
  // Job a runs and stops at the held Examine, so job b below can only wait in the queue.
  auto a = h.Start<FolderResult>(list, &running);
  ASSERT_EQ(h.fake.waitHeld(5000), 1);
  auto b = h.Start<FolderResult>(list, &queued);
  // Cancels b while it is still queued behind a.
  CancelJob(*h.engine, queued);
  // Release lets a finish normally; b then starts already cancelled.
  h.fake.release();
  EXPECT_TRUE(a.get().listing.ok);
  const FolderResult cancelled = b.get();
  EXPECT_TRUE(cancelled.cancelled);
  // The queued job reports cancelled and never produced a listing.
  EXPECT_FALSE(cancelled.listing.ok);
}

TEST(Streams, RoundTripsAreByteExactAcrossChunkAndBlockEdges) {
  const int64_t chunks[] = {64 * 1024, 1000, 100, -1};  // -1: the backend asks for changing sizes
  // Sizes sit just below, on and above 16 (a cipher block), 1000, 64 KiB and 4 MiB. (4<<20)-1 is
  // 4194303, and (4<<20)+17 is 4194321.
  const int64_t sizes[] = {0,     1,     15,    16,    17,    31,    32,          33,
                           999,   1000,  1001,  65535, 65536, 65537, (4 << 20) - 1, (4 << 20) + 17};
  for (int64_t chunk : chunks) {
    SCOPED_TRACE(chunk);
    Harness h;
    ASSERT_TRUE(h.loaded);
    h.fake.setChunk(chunk);
    ASSERT_TRUE(h.Connect().opened);
    QVector<TransferItem> plainUp, cipherUp, plainDown, cipherDown;
    QTemporaryDir back;
    int seed = 0;
    for (int64_t size : sizes) {
      // With 100-byte pieces only sizes up to 65537 run; the two 4 MiB sizes are skipped.
      if (chunk == 100 && size > 70000) continue;  // tiny pieces: the small sizes show the edges
      const QString name = QStringLiteral("f%1.bin").arg(size);
      // Every file gets its own seed, so a file swapped with another fails the comparison.
      ASSERT_TRUE(WriteBytes(h.local + name, Pattern(size, ++seed)));
      plainUp.append({h.local + name, "/" + name, name, 0, false, false});
      // Downloads go to a separate temporary folder and are compared with the files uploaded from
      // local.
      plainDown.append({"/" + name, back.filePath(name), name, size, false, false});
      // No encrypted copy is made below 16 bytes; such encrypted uploads are refused, as the
      // failure cases below show.
      if (size < 16) continue;
      cipherUp.append({h.local + name, "/" + name + ".aes", name, 0, true, false});
      cipherDown.append({"/" + name + ".aes", back.filePath(name + ".plain"), name, size, true, false});
    }
    // Plain items go first, then encrypted ones. Each batch must finish every item and report
    // listed.
    for (const auto* items : {&plainUp, &cipherUp}) {
      const TransferOutcome up = h.Upload(*items);
      EXPECT_EQ(up.finished, items->size()) << up.error.toStdString();
      EXPECT_TRUE(up.listed);
    }
    for (const TransferItem& item : plainUp) EXPECT_EQ(ReadBytes(h.server + item.name), ReadBytes(item.source)) << item.name.toStdString();
    for (const TransferItem& item : cipherUp) {
      // The server's copy must equal the helper's encryption of the source with the same key.
      EXPECT_EQ(ReadBytes(h.server + item.name + ".aes"), Encrypted(ReadBytes(item.source))) << item.name.toStdString();
    }
    for (const auto* items : {&plainDown, &cipherDown}) {
      const TransferOutcome down = h.Download(*items);
      EXPECT_EQ(down.finished, items->size()) << down.error.toStdString();
    }
    for (const TransferItem& item : plainDown) EXPECT_EQ(ReadBytes(item.target), ReadBytes(h.local + item.name));
    // The encrypted downloads must decrypt back to the original plain bytes.
    for (const TransferItem& item : cipherDown) EXPECT_EQ(ReadBytes(item.target), ReadBytes(h.local + item.name));
  }
}

TEST(Streams, AFailedUploadKeepsTheServersFileAndLeavesNothingOfItsOwn) {
  const struct {
    const char* name;
    const char* fail;
    const char* failArgument;
    // Only a nonzero class overrides the class the fake reports for the failing call.
    int64_t errorClass;  // 0: the fake's default
    QString target;
    bool replaces, encrypted, sourceMissing;
    qint64 size;
    QString error;
    // With -1 the reason text is not checked; only the encrypted row below 16 bytes has it.
    int64_t reasonClass;  // -1: no reason expected
    bool lost;
  } cases[] = {
      {"fails half-way while replacing", "Send", "/old.bin", kFtpErrorOther, "/old.bin", true, false, false, 200000,
       kSendFailed, kFtpErrorOther, false},
      {"server refuses to rename over the old file", "ReplaceRename", "*", 0, "/old.bin", true, false, false, 200000,
       kSendFailed, kFtpErrorReplaceRefused, false},
      {"server disk full", "Send", "/old.bin", kFtpErrorDiskFull, "/old.bin", true, true, false, 200000, kSendFailed,
       kFtpErrorDiskFull, false},
      {"a new file that fails half-way is removed", "Send", "/new.bin", kFtpErrorPermission, "/new.bin", false, false,
       false, 200000, kSendFailed, kFtpErrorPermission, false},
      {"connection lost", "LoseOnSend", "/old.bin", 0, "/old.bin", true, false, false, 200000, kSendFailed,
       kFtpErrorConnectionLost, true},
      {"encrypted below 16 bytes", nullptr, nullptr, 0, "/old.bin", true, true, false, 15, kUploadTooShort, -1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    ASSERT_TRUE(h.loaded);
    ASSERT_TRUE(WriteBytes(h.server + "old.bin", "server's old content"));
    ASSERT_TRUE(WriteBytes(h.local + "up.bin", Pattern(c.size)));
    if (c.sourceMissing) {
      ASSERT_TRUE(QFile::remove(h.local + "up.bin"));
    }
    ASSERT_TRUE(h.Connect().opened);
    // Fail makes the named call fail for the argument given: a path, or "*" in the rename row.
    if (c.fail != nullptr) h.fake.Fail(c.fail, QString::fromLatin1(c.failArgument));
    if (c.errorClass != 0) h.fake.setErrorClass(c.fail, c.errorClass);
    // The item's fifth and sixth fields are the case's encrypted and replaces flags; the size is
    // passed as 0.
    const TransferOutcome r = h.Upload({{h.local + "up.bin", c.target, "up.bin", 0, c.encrypted, c.replaces}});
    EXPECT_EQ(r.finished, 0);
    EXPECT_EQ(r.error, c.error);
    EXPECT_FALSE(r.cancelled);
    EXPECT_EQ(r.lost, c.lost);
    // A failed upload reports no refreshed listing.
    EXPECT_FALSE(r.listed);
    if (c.reasonClass >= 0) {
      // The reason must be the text ReasonForErrorClass gives for the case's class.
      EXPECT_EQ(r.reason, ReasonForErrorClass(c.reasonClass, 1));
    }
    EXPECT_EQ(ReadBytes(h.server + "old.bin"), "server's old content");
    // Only the old file remains: no temporary name, and in the new-file row no half-written
    // /new.bin.
    EXPECT_EQ(EntriesIn(h.server), QStringList{"old.bin"});
  }
}

TEST(Streams, DownloadsReplaceTheTargetOnlyWhenCompleteAndNeverWriteThroughALink) {
  enum class Target { Missing, File, LinkToFile, DanglingLink };
  const struct {
    const char* name;
    Target target;
  } kinds[] = {{"new file", Target::Missing},
               {"existing file keeps its mode", Target::File},
               {"link to a file elsewhere", Target::LinkToFile},
               {"dangling link", Target::DanglingLink}};
  // Every kind of target is tried for a plain and an encrypted download.
  for (bool encrypted : {false, true}) {
    for (const auto& k : kinds) {
      SCOPED_TRACE(std::string(k.name) + (encrypted ? ", encrypted" : ", plain"));
      Harness h;
      ASSERT_TRUE(h.loaded);
      QTemporaryDir elsewhere;
      const QString pointed = elsewhere.filePath("pointed.txt");
      // 70000 bytes: more than one 64 KiB piece.
      const QByteArray plain = Pattern(70000, 4);
      ASSERT_TRUE(WriteBytes(h.server + "f.bin", encrypted ? Encrypted(plain) : plain));
      const QString target = h.local + "f.txt";
      switch (k.target) {
        case Target::Missing: break;
        case Target::File:
          ASSERT_TRUE(WriteBytes(target, "old"));
          // A mode other than the one new files get, so the test can see that the replaced file
          // keeps it.
          ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0640), 0);
          break;
        case Target::LinkToFile:
          ASSERT_TRUE(WriteBytes(pointed, "not to be touched"));
          // The target is a link to a file in another folder; the download must not write through
          // it.
          ASSERT_TRUE(QFile::link(pointed, target));
          break;
        // The link points at a file that does not exist.
        case Target::DanglingLink: ASSERT_TRUE(QFile::link(pointed, target)); break;
      }
      ASSERT_TRUE(h.Connect().opened);
      const TransferOutcome r = h.Download({{"/f.bin", target, "f.bin", plain.size(), encrypted, false}});
      EXPECT_EQ(r.finished, 1) << r.error.toStdString();
      // After the download the target is a regular file, no longer a link.
      EXPECT_FALSE(QFileInfo(target).isSymLink());
      EXPECT_EQ(ReadBytes(target), plain);
      // A replaced regular file keeps 0640; all other kinds end with NewFileMode().
      EXPECT_EQ(ModeOf(target), k.target == Target::File ? 0640u : NewFileMode());
      if (k.target == Target::LinkToFile) {
        // The link's old target keeps its content.
        EXPECT_EQ(ReadBytes(pointed), "not to be touched");
      }
      if (k.target == Target::DanglingLink) {
        // The dangling link's target is never created, so nothing was written through the link.
        EXPECT_FALSE(QFile::exists(pointed));
      }
      // No partial file is left beside the target.
      EXPECT_EQ(EntriesIn(h.local), QStringList{"f.txt"});
    }
  }
}

TEST(Streams, ThePartialFileIsOwnerOnlyWhileTheDownloadRuns) {
  Harness h;
  ASSERT_TRUE(h.loaded);
  ASSERT_TRUE(WriteBytes(h.server + "f.bin", Pattern(200000)));
  ASSERT_TRUE(h.Connect().opened);
  // The download stops at Receive, so the partial file can be inspected while it exists.
  h.fake.hold("Receive");
  int64_t id = 0;
  const QVector<TransferItem> items{{"/f.bin", h.local + "f.bin", "f.bin", 200000, false, false}};
  auto outcome = h.Start<TransferOutcome>(
      [items](const JobContext& ctx) { return RunDownloads(ctx, items, Harness::Settings(), {}); }, &id);
  ASSERT_EQ(h.fake.waitHeld(5000), 1);
  const QStringList during = EntriesIn(h.local);
  // Exactly one file exists during the run: the hidden partial, not yet the target.
  ASSERT_EQ(during.size(), 1);
  EXPECT_TRUE(during[0].startsWith(QStringLiteral(".f.bin.tarnholm-part-"))) << during[0].toStdString();
  // Only the owner may read or write the partial while the download runs.
  EXPECT_EQ(ModeOf(h.local + during[0]), 0600u);
  h.fake.release();
  EXPECT_EQ(outcome.get().finished, 1);
  // Once complete, the partial has become the target and nothing else remains.
  EXPECT_EQ(EntriesIn(h.local), QStringList{"f.bin"});
}

TEST(Streams, AFailedDownloadLeavesTheTargetAsItWas) {
  const struct {
    const char* name;
    QByteArray onServer;
    qint64 listed;
    bool encrypted;
    const char* fail;
    // An empty folder means the harness's local folder.
    QString folder;  // empty: the harness's local folder
    QString error;
  } cases[] = {
      {"receive fails half-way", Pattern(200000), 200000, false, "/f.bin", {}, kReceiveFailed},
      {"encrypted and listed below 16 bytes", Encrypted(Pattern(64)), 15, true, nullptr, {}, kDownloadTooShort},
      {"encrypted but shorter than a block", QByteArray(10, 'x'), 64, true, nullptr, {}, kDecryptFailed},
      {"the server ends before the listed size", Pattern(8000), 64000, false, nullptr, {}, kReceiveFailed},
      {"encrypted, the server ends before the listed size", Encrypted(Pattern(8000)), 64000, true, nullptr, {},
       kReceiveFailed},
      {"plain into a folder that takes no file", Pattern(100), 100, false, nullptr, "/proc/self/", kCopyFailed},
      {"encrypted into a folder that takes no file", Encrypted(Pattern(64)), 64, true, nullptr, "/proc/self/",
       kTargetUnwritable},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    ASSERT_TRUE(h.loaded);
    ASSERT_TRUE(WriteBytes(h.server + "f.bin", c.onServer));
    ASSERT_TRUE(WriteBytes(h.local + "f", "old content"));
    ASSERT_TRUE(h.Connect().opened);
    // The fake's Receive fails for the given path.
    if (c.fail != nullptr) h.fake.Fail("Receive", QString::fromLatin1(c.fail));
    const QString folder = c.folder.isEmpty() ? h.local : c.folder;
    const TransferOutcome r = h.Download({{"/f.bin", folder + "f", "f.bin", c.listed, c.encrypted, false}});
    EXPECT_EQ(r.finished, 0);
    EXPECT_EQ(r.error, c.error);
    // Whatever failed, the old local file keeps its content and no partial or staging file
    // remains.
    EXPECT_EQ(ReadBytes(h.local + "f"), "old content");
    EXPECT_EQ(EntriesIn(h.local), QStringList{"f"});
  }
}

TEST(Streams, ALargeFileTheServerEndsEarlyKeepsItsPartAndTheOldFile) {
  Harness h;
  ASSERT_TRUE(h.loaded);
  // 2 MiB (2097152 bytes) are on the server, while the listing claims 4 MiB.
  constexpr qint64 kHeld = qint64{2} << 20, kListed = qint64{4} << 20;
  ASSERT_TRUE(WriteBytes(h.server + "f.bin", Pattern(kHeld)));
  ASSERT_TRUE(WriteBytes(h.local + "f", "old content"));
  ASSERT_TRUE(h.Connect().opened);
  TransferItem item{"/f.bin", h.local + "f", "f.bin", kListed, false, false};
  // A fresh resumable download that writes into the named partial file instead of a temporary one.
  item.resume = ResumeStep::Fresh;
  item.partial = h.local + ".f.tarnholm-resume";
  const TransferOutcome r = h.Download({item});
  EXPECT_EQ(r.finished, 0);
  EXPECT_EQ(r.error, kReceiveFailed);
  // The reason names both sizes, what arrived against what was listed.
  EXPECT_EQ(r.reason, ShortDeliveryReason(kHeld, kListed));
  EXPECT_FALSE(r.lost);
  EXPECT_EQ(ReadBytes(h.local + "f"), "old content");
  // The partial keeps the 2097152 bytes that arrived.
  EXPECT_EQ(QFileInfo(item.partial).size(), kHeld) << "what arrived stays for a resume";
}

TEST(Streams, AnUnreadableFileIsLeftOutAndNamedWhileTheRestGoesUp) {
  Harness h;
  ASSERT_TRUE(h.loaded);
  ASSERT_TRUE(WriteBytes(h.local + "a.bin", Pattern(1000)));
  ASSERT_TRUE(WriteBytes(h.local + "c.bin", Pattern(2000)));
  ASSERT_TRUE(h.Connect().opened);
  // The middle item names a file that does not exist locally.
  const TransferOutcome r = h.Upload({{h.local + "a.bin", "/a.bin", "a.bin", 1000, false, false},
                                      {h.local + "gone.bin", "/gone.bin", "gone.bin", 100, false, false},
                                      {h.local + "c.bin", "/c.bin", "c.bin", 2000, false, false}});
  EXPECT_TRUE(r.error.isEmpty()) << r.error.toStdString();
  // The two readable files still go up and the folder is listed.
  EXPECT_EQ(r.finished, 2);
  EXPECT_TRUE(r.listed);
  // The unreadable file is named in doubled single quotes, followed by the reason text for ENOENT.
  EXPECT_EQ(r.unreadable, QStringList{"''gone.bin'' (" + ReasonForLocalError(ENOENT) + ")"});
  EXPECT_EQ(EntriesIn(h.server), (QStringList{"a.bin", "c.bin"}));
  EXPECT_EQ(ReadBytes(h.server + "c.bin"), Pattern(2000));
}

TEST(ClassicBackend, WithoutStreamsTheFileFunctionsCarryTheFiles) {
  Harness h("fake-ftp-classic");
  ASSERT_TRUE(h.loaded);
  // This backend has no streams, so transfers go through its file functions.
  ASSERT_FALSE(h.ftp.Streams());
  QTemporaryDir staging;
  TransferSettings settings = Harness::Settings();
  // Staging goes to a folder of the test's own, so the test can see that it is emptied afterwards.
  settings.stagingFolder = staging.path() + QLatin1Char('/');
  const QByteArray plain = Pattern(5000, 2);
  ASSERT_TRUE(WriteBytes(h.local + "a.txt", plain));
  ASSERT_TRUE(h.Connect().opened);

  const QVector<TransferItem> up{{h.local + "a.txt", "/a.txt", "a.txt", 0, false, false},
                                 {h.local + "a.txt", "/a.txt.aes", "a.txt", 0, true, false}};
  const TransferOutcome sent =
      h.Run<TransferOutcome>([&](const JobContext& ctx) { return RunUploads(ctx, up, settings, {}); });
  EXPECT_EQ(sent.finished, 2) << sent.error.toStdString();
  // The fake's log shows Send reading straight from the local path, without a staged copy.
  EXPECT_TRUE(h.fake.Log().contains(QStringLiteral("Send ") + h.local + QStringLiteral("a.txt /a.txt")))
      << "a plain file is sent from where it lies";
  EXPECT_EQ(ReadBytes(h.server + "a.txt"), plain);
  EXPECT_EQ(ReadBytes(h.server + "a.txt.aes"), Encrypted(plain));

  QTemporaryDir back;
  // The encrypted file comes down as a.txt and the plain one as b.txt.
  const QVector<TransferItem> down{{"/a.txt.aes", back.filePath("a.txt"), "a.txt.aes", plain.size(), true, false},
                                   {"/a.txt", back.filePath("b.txt"), "a.txt", plain.size(), false, false}};
  const TransferOutcome received =
      h.Run<TransferOutcome>([&](const JobContext& ctx) { return RunDownloads(ctx, down, settings, {}); });
  EXPECT_EQ(received.finished, 2) << received.error.toStdString();
  EXPECT_EQ(ReadBytes(back.filePath("a.txt")), plain);
  EXPECT_EQ(ReadBytes(back.filePath("b.txt")), plain);
  EXPECT_EQ(EntriesIn(back.path()), (QStringList{"a.txt", "b.txt"}));
  // The staging folder is empty after the encrypted transfers.
  EXPECT_TRUE(EntriesIn(staging.path()).isEmpty()) << "the encrypted copies are gone";

  // Over an existing file the upload goes to a name of ours first and
  // replaces the file only once complete; a failure leaves it as it was.
  const QVector<TransferItem> over{{h.local + "a.txt", "/a.txt", "a.txt", 0, false, true}};
  ASSERT_TRUE(WriteBytes(h.local + "a.txt", "new content"));
  // "*" makes every Send fail.
  h.fake.Fail("Send", QStringLiteral("*"));
  const TransferOutcome failed =
      h.Run<TransferOutcome>([&](const JobContext& ctx) { return RunUploads(ctx, over, settings, {}); });
  EXPECT_EQ(failed.error, kSendFailed);
  EXPECT_EQ(ReadBytes(h.server + "a.txt"), plain);
  // The failed send left no temporary name beside the two files.
  EXPECT_EQ(EntriesIn(h.server), (QStringList{"a.txt", "a.txt.aes"}));
  // "-" lifts the failure again.
  h.fake.Fail("Send", QStringLiteral("-"));
  const TransferOutcome replaced =
      h.Run<TransferOutcome>([&](const JobContext& ctx) { return RunUploads(ctx, over, settings, {}); });
  EXPECT_EQ(replaced.finished, 1) << replaced.error.toStdString();
  EXPECT_EQ(ReadBytes(h.server + "a.txt"), "new content");
  EXPECT_EQ(EntriesIn(h.server), (QStringList{"a.txt", "a.txt.aes"}));
  // Exactly one Rename from a /.tarnholm-up- name: the replacement went through a temporary name.
  EXPECT_EQ(h.fake.Log().filter(QStringLiteral("Rename /.tarnholm-up-")).size(), 1);
}

// The walk's bound counts every entry: the folders still to walk and the
// listing just read included. A folder of 1,000 folders of 1,000 files holds
// 1,001,000 entries and is refused; with 999 files each it holds exactly
// 1,000,000 and is walked whole.
TEST(ServerWalkBound, AWideTreeIsWalkedUpToTheBoundAndRefusedBeyondIt) {
  const struct {
    const char* name;
    int64_t files;
    bool tooLarge;
  } rows[] = {
      {"1,000 x 999 files: exactly the bound", 999, false},
      {"1,000 x 1,000 files: beyond it", 1000, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Harness h;
    ASSERT_TRUE(h.loaded);
    // The fake must offer the control that builds the wide tree.
    ASSERT_NE(h.fake.wideTree, nullptr);
    ASSERT_TRUE(h.Connect().opened);
    // The fake now serves 1000 folders with row.files files each under /wide/.
    h.fake.wideTree(1000, row.files);
    const ServerWalk walk = h.Run<ServerWalk>([](const JobContext& ctx) {
      return WalkServerFolder(ctx, QStringLiteral("/wide/"), QStringLiteral("/"));
    });
    EXPECT_EQ(walk.tooLarge, row.tooLarge);
    EXPECT_EQ(walk.ok, !row.tooLarge);
    EXPECT_FALSE(walk.failed);
    // Even a refused walk never holds more than the bound.
    EXPECT_LE(walk.tree.entries.size(), kMaxTreeEntries);
    if (!row.tooLarge) {
      EXPECT_EQ(walk.tree.entries.size(), kMaxTreeEntries);
      // The last entry is d999/f998. With 999 files per folder numbered from f0, that is the final
      // file of the final folder.
      EXPECT_EQ(walk.tree.entries.back().path, QStringLiteral("d999/f998"));
    }
  }
}

TEST(StaleFiles, OnlyOurOwnNotedFilesAreRemovedAtTheNextStart) {
  QTemporaryDir dir;
  const QString journal = dir.filePath(QString::fromLatin1(kTransferJournalName));
  // With a journal set, each partial and staging file created is noted in it.
  SetTransferJournal(journal);
  int error = 0;
  QString leftPartial, leftStaging;
  {
    // A run that ends abruptly leaves both behind.
    PartialFile partial, staging;
    ASSERT_TRUE(CreatePartialFile(dir.filePath("target.txt"), partial, error));
    // The staging file is created in the same folder as the partial.
    ASSERT_TRUE(CreateStagingFile(dir.path() + QLatin1Char('/'), staging, error));
    leftPartial = partial.path;
    leftStaging = staging.path;
    ::close(partial.fd);
    ::close(staging.fd);
    // After their descriptors are closed, both records are reset to empty; the files are checked
    // below to still exist.
    partial = PartialFile{};
    staging = PartialFile{};
  }
  // Journal off, so nothing further is noted while the test edits the journal itself.
  SetTransferJournal(QString());
  ASSERT_TRUE(QFile::exists(leftPartial));
  ASSERT_TRUE(QFile::exists(leftStaging));
  // Lines naming anything else stay untouched, whatever they say.
  ASSERT_TRUE(WriteBytes(dir.filePath("keep.txt"), "mine"));
  QFile add(journal);
  ASSERT_TRUE(add.open(QIODevice::Append));
  // Appends a line naming an unrelated file and one naming a partial-style file that does not
  // exist.
  add.write((dir.filePath("keep.txt") + "\n" + dir.filePath(".x.tarnholm-part-gone") + "\n").toUtf8());
  add.close();

  // 2 counts just the two noted files that existed; keep.txt stays and the missing name is not
  // counted.
  EXPECT_EQ(RemoveStaleTransferFiles(journal), 2);
  EXPECT_FALSE(QFile::exists(leftPartial));
  EXPECT_FALSE(QFile::exists(leftStaging));
  EXPECT_EQ(ReadBytes(dir.filePath("keep.txt")), "mine");
  // The journal itself is removed once handled.
  EXPECT_FALSE(QFile::exists(journal));
  // A second run finds no journal and removes nothing.
  EXPECT_EQ(RemoveStaleTransferFiles(journal), 0);
}


// ---- The login's questions, from the backend's ask callback to the owner

// A backend whose login asks a key's passphrase and then a prompt of the
// server through the registered ask callback, keeps what the callback
// answered and refuses the login. Its texts live only during each call.
struct AskingBackend {
  // These statics are shared by every test in the process; AskingEngine's constructor resets got
  // and capacity.
  static inline TarnholmAskFn ask = nullptr;
  static inline void* user = nullptr;
  static inline int64_t capacity = 64;
  // One entry per question: what the callback returned and the text it wrote.
  static inline std::vector<std::pair<int, std::u16string>> got;  // return value and text, per question

  static int64_t SetAsk(int64_t, TarnholmAskFn fn, void* u) {
    ask = fn;
    user = u;
    return 1;
  }
  static int Ask(const TarnholmAskQuestion& q) {
    // The buffer is filled with '#' so that text the callback left unwritten would show.
    std::u16string buffer(static_cast<size_t>(capacity), u'#');
    const int answered = ask(user, &q, buffer.data(), capacity);
    // On 1 the text is kept up to the first NUL the callback wrote; any other return keeps empty
    // text.
    got.emplace_back(answered, answered == 1 ? std::u16string(buffer.c_str()) : std::u16string());
    return answered;
  }
  static int64_t Open(int64_t, int64_t, const char16_t*, int64_t, const char16_t*, const char16_t*, int64_t,
                      char16_t*) {
    // Without a registered callback the login fails without asking.
    if (ask == nullptr) return 0;
    std::u16string keyFile = u"/keys/id_secret", name = u"Zweiter Faktor", instruction = u"Code aus der App",
                   prompt = u"Verification code: ";
    // The first question is of kind 1, attempt 1, naming only a key file.
    Ask({1, keyFile.c_str(), 1, u"", u"", u"", 0});
    // The second is of kind 2, with name, instruction and prompt, and echo 1.
    Ask({2, u"", 0, name.c_str(), instruction.c_str(), prompt.c_str(), 1});
    // Whatever was answered, the login is refused.
    return 0;
  }
};

// An engine over that backend; the test thread is its owner and runs the
// reports it posts.
struct AskingEngine {
  FtpFunctions ftp{};
  std::mutex mutex;
  std::deque<std::function<void()>> posted;
  Engine* engine = nullptr;

  AskingEngine() {
    AskingBackend::got.clear();
    AskingBackend::capacity = 64;
    // Only these two functions are set; every other entry of the table stays empty.
    ftp.OpenFTPEx = &AskingBackend::Open;
    ftp.SetFTPAskCallbackEx = &AskingBackend::SetAsk;
    engine = StartEngine(ftp, 7, [this](std::function<void()> fn) {
      std::lock_guard lock(mutex);
      posted.push_back(std::move(fn));
    });
  }
  ~AskingEngine() { StopEngine(engine); }

  // Runs what the worker posted until done says so (or five seconds passed).
  void RunPosts(const std::function<bool()>& done) {
    // At most 5000 rounds, each sleeping 1 ms when nothing is posted, which gives about five
    // seconds.
    for (int i = 0; i < 5000 && !done(); ++i) {
      std::function<void()> fn;
      {
        std::lock_guard lock(mutex);
        if (!posted.empty()) {
          // The post is taken under the lock but run after it is released, so running it can post
          // again without deadlocking.
          fn = std::move(posted.front());
          posted.pop_front();
        }
      }
      if (fn) {
        fn();
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
  }
};

struct TypedAnswers {
  const char* name;
  std::optional<QString> passphrase;
  std::optional<QString> code;
  // Size of the answer buffer the backend hands its callback, in UTF-16 units.
  int64_t capacity;
  int passphraseReturn;  // what the backend's callback gets
  const char16_t* passphraseGot;
  int codeReturn;
  const char16_t* codeGot;
};

class LoginQuestions : public ::testing::TestWithParam<TypedAnswers> {};

TEST_P(LoginQuestions, ReachTheOwnerWithTheirTextsAndBringBackWhatWasTyped) {
  const TypedAnswers& c = GetParam();
  AskingEngine e;
  AskingBackend::capacity = c.capacity;
  // Answers are handed out in order: the passphrase first, then the code. nullopt cancels the
  // question.
  std::deque<std::optional<QString>> answers{c.passphrase, c.code};
  std::vector<LoginQuestionReport> asked;
  std::vector<QStringList> texts;  // as the owner read them
  bool ended = false;
  (void)SubmitRequest(*e.engine, ConnectRequest{}, [&](EngineReport& report) {
    if (auto* q = std::get_if<LoginQuestionReport>(&report)) {
      QStringList seen;
      // The question's texts are copied inside the report, while its pointers are still valid.
      for (const char16_t* t : {q->question.keyFile, q->question.name, q->question.instruction, q->question.prompt}) {
        seen << QString::fromUtf16(t);
      }
      texts.push_back(seen);
      asked.push_back(*q);
      // The answer goes back to the worker that waits for it in the backend's callback.
      q->answer(answers.front());
      answers.pop_front();
    } else if (std::holds_alternative<ResultReport>(report)) {
      ended = true;
    }
  });
  e.RunPosts([&] { return ended; });
  ASSERT_TRUE(ended);
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].question.kind, 1);
  EXPECT_EQ(asked[0].question.attempt, 1);
  EXPECT_EQ(texts[0], (QStringList{"/keys/id_secret", "", "", ""}));
  EXPECT_EQ(asked[1].question.kind, 2);
  EXPECT_EQ(asked[1].question.echo, 1);
  EXPECT_EQ(texts[1], (QStringList{"", "Zweiter Faktor", "Code aus der App", "Verification code: "}));
  ASSERT_EQ(AskingBackend::got.size(), 2u);
  EXPECT_EQ(AskingBackend::got[0].first, c.passphraseReturn);
  EXPECT_TRUE(AskingBackend::got[0].second == c.passphraseGot);
  EXPECT_EQ(AskingBackend::got[1].first, c.codeReturn);
  EXPECT_TRUE(AskingBackend::got[1].second == c.codeGot);
}

// nullopt and an empty text both decline, giving 0. With capacity 8, seven characters fit with
// their terminating NUL while eight do not, so that answer gives 0. Umlauts must arrive unchanged.
const TypedAnswers kTypedAnswers[] = {
    {"BothAnswered", QStringLiteral("geheim"), QStringLiteral("123456"), 64, 1, u"geheim", 1, u"123456"},
    {"CancelAndEmptyDecline", std::nullopt, QString(), 64, 0, u"", 0, u""},
    {"TheLongestThatFitsWithItsEnd", QStringLiteral("1234567"), QStringLiteral("12345678"), 8, 1, u"1234567", 0, u""},
    {"Umlauts", QStringLiteral("Größe"), QStringLiteral("äöü"), 64, 1, u"Größe", 1, u"äöü"},
};
INSTANTIATE_TEST_SUITE_P(Answers, LoginQuestions, ::testing::ValuesIn(kTypedAnswers),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LoginQuestions, ACancelledJobStopsWaitingAndALateAnswerIsHarmless) {
  AskingEngine e;
  std::optional<LoginQuestionReport> unanswered;
  std::optional<ResultReport> result;
  const int64_t id = SubmitRequest(*e.engine, ConnectRequest{}, [&](EngineReport& report) {
    if (auto* q = std::get_if<LoginQuestionReport>(&report)) {
      // Only the first question is kept and never answered, so the worker keeps waiting on it.
      if (!unanswered) unanswered = *q;  // the first is left open
    } else if (auto* r = std::get_if<ResultReport>(&report)) {
      result = *r;
    }
  });
  e.RunPosts([&] { return unanswered.has_value(); });
  ASSERT_TRUE(unanswered.has_value());
  // Cancels while the worker waits for an answer.
  CancelJob(*e.engine, id);
  e.RunPosts([&] { return result.has_value(); });
  ASSERT_TRUE(result.has_value());
  EXPECT_TRUE(result->outcome.cancelled);
  ASSERT_FALSE(AskingBackend::got.empty());
  // The waiting callback gave the backend 0.
  EXPECT_EQ(AskingBackend::got[0].first, 0) << "the waiting callback declined";
  unanswered->answer(QStringLiteral("zu spät"));  // the worker no longer waits: nothing happens
  EXPECT_EQ(QString::fromUtf16(unanswered->question.keyFile), QStringLiteral("/keys/id_secret"));
}

// A server that will not set a file's time, as the backend reports it: the
// class of the last refusal, and the calls counted.
std::atomic<int64_t> g_timeRefusal{0};
// Counts the calls to set a file's time.
std::atomic<int> g_timeCalls{0};
// Refuses every call to set a time and counts it.
int64_t RefuseToSetTime(int64_t, const char16_t*, int64_t, char16_t*) {
  ++g_timeCalls;
  return 0;
}
// Reports whatever refusal class the running row set.
int64_t TheTimeRefusal(int64_t) { return g_timeRefusal.load(); }
// Answers -1 to every request for a file's exact time.
int64_t NoExactTime(int64_t, const char16_t*, char16_t*) { return -1; }

// A time that cannot be set costs no upload. A server that cannot set any is
// named once per connection, and again after a new login; any other refusal
// is named for its file. Switched off, the server is not asked.
TEST(FileTimes, ARefusedTimeIsNamedAndTheUploadsStillCount) {
  const struct {
    const char* name;
    int64_t errorClass;
    bool keep;
    // Two files per run, so a server that is asked gets two calls each run.
    int calls;          // per run of two files
    QStringList notes;  // of the first run, the second, and the one after a new login
  } rows[] = {
      {"ServerCannot", kFtpErrorUnsupported, true, 2,
       {kServerCannotSetTimes, kServerCannotSetTimes}},
      {"Refused", kFtpErrorPermission, true, 2,
       QStringList(6, QStringLiteral("''b.txt'': Die Änderungszeit der Datei auf dem Server konnte nicht gesetzt "
                                     "werden; sie trägt die Zeit der Übertragung."))},
      {"SwitchedOff", kFtpErrorUnsupported, false, 0, {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Harness h;
    ASSERT_TRUE(h.loaded);
    // Swapped into the harness's function table before the uploads run.
    h.ftp.SetFTPFileTimeEx = &RefuseToSetTime;
    h.ftp.FTPLastErrorClassEx = &TheTimeRefusal;
    g_timeRefusal = row.errorClass;
    g_timeCalls = 0;
    ASSERT_TRUE(h.Connect().opened);
    ASSERT_TRUE(WriteBytes(h.local + "b.txt", "bytes"));
    const QVector<TransferItem> items{{h.local + "b.txt", "/b.txt", "b.txt", 5, false, false},
                                      {h.local + "b.txt", "/c.txt", "b.txt", 5, false, false}};
    TransferSettings settings = Harness::Settings();
    settings.keepTimes = row.keep;
    QStringList notes;
    const auto upload = [&] {
      return h.Run<TransferOutcome>([&](const JobContext& ctx) {
        TransferEvents events;
        // Collects every note the upload emits.
        events.note = [&notes](int, const QString& text) { notes << text; };
        return RunUploads(ctx, items, settings, events);
      });
    };
    for (int run = 0; run < 3; ++run) {
      // The third run follows a new login, after which a server that cannot set times is named
      // again.
      if (run == 2) {
        ASSERT_TRUE(h.Connect().opened);
      }
      const TransferOutcome outcome = upload();
      EXPECT_EQ(outcome.finished, 2) << run;
      EXPECT_TRUE(outcome.error.isEmpty()) << outcome.error.toStdString();
    }
    // Three runs of row.calls calls each; 0 when switched off.
    EXPECT_EQ(g_timeCalls.load(), 3 * row.calls);
    EXPECT_EQ(notes, row.notes);
    // The second file still arrived whole, despite the refused time.
    EXPECT_EQ(ReadBytes(h.server + "c.txt"), "bytes");
  }
}

// A server that does not tell a file's exact time: the download takes the
// listing's date, wall-clock fields read in the local zone.
TEST(FileTimes, ADownloadFallsBackToTheListingsDate) {
  Harness h;
  ASSERT_TRUE(h.loaded);
  ASSERT_TRUE(WriteBytes(h.server + "d.txt", "bytes"));
  ASSERT_TRUE(h.Connect().opened);
  // The listing's date, given as wall-clock fields; LocalFieldsToUtc reads them in the local zone.
  constexpr int64_t kFields = 1589710272;  // 2020-05-17 10:11:12 on the server's listing
  // The eighth field carries the listing's date for the item.
  const QVector<TransferItem> items{{"/d.txt", h.local + "d.txt", "d.txt", 5, false, false, false, kFields}};
  for (const bool exact : {true, false}) {
    SCOPED_TRACE(exact);
    // The server file's exact time is set again before each round.
    ASSERT_TRUE(SetFileModifiedTime(h.server + "d.txt", 1500000000));
    // In the second round the backend no longer tells an exact time.
    if (!exact) h.ftp.FTPFileTimeEx = &NoExactTime;
    EXPECT_EQ(h.Download(items).finished, 1);
    // With an exact time the file gets the server's 1500000000; without one, it gets the listing's
    // fields read in the local zone.
    EXPECT_EQ(QFileInfo(h.local + "d.txt").lastModified().toSecsSinceEpoch(),
              exact ? 1500000000 : LocalFieldsToUtc(kFields));
  }
}

}  // namespace
