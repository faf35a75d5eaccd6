// Sends over SFTP against the real sshd of tests/servers/start: many write
// requests are on their way at once, so the sizes around one request (32 KiB)
// and around all of them together (64 of them) must arrive byte for byte,
// and a send stopped or refused while requests are in flight must say so
// and leave no stray answer behind for the next call.

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ftp/backend/SftpInternal.h"
#include "ftp/backend/SftpSession.h"
#include "tests/support/TestServers.h"

namespace {

namespace fs = std::filesystem;
using namespace tarnholm::backend;
using tarnholm::testing::GiveToServerUser;
using tarnholm::testing::MakeServerWorkDir;
using tarnholm::testing::Servers;
using tarnholm::testing::WorkDir;

constexpr int64_t kRequest = 32 * 1024;
constexpr int64_t kAllInFlight = 64 * kRequest;

struct SessionCloser {
  void operator()(SftpSession* s) const { SftpClose(s); }
};
using SessionPtr = std::unique_ptr<SftpSession, SessionCloser>;

SessionPtr Connect(CancelToken* cancel, Failure& error) {
  SftpLogin login;
  login.host = "127.0.0.1";
  login.port = Servers().sftpPort;
  login.user = Servers().user;
  login.password = Servers().password;
  login.trust = [](const TrustQuestion&) { return true; };
  login.cancel = cancel;
  return SessionPtr(SftpOpen(login, error));
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string RandomBytes(size_t size, unsigned seed) {
  std::mt19937 gen(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(gen());
  return bytes;
}

bool Shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// Hands out bytes in pieces of at most `piece`; `pulled` counts them.
struct Source {
  const std::string& bytes;
  int64_t piece;
  size_t pulled = 0;
  ReadFn Fn() {
    return [this](char* buffer, int64_t capacity) -> int64_t {
      const size_t n = std::min({static_cast<size_t>(capacity), static_cast<size_t>(piece), bytes.size() - pulled});
      std::copy_n(bytes.data() + pulled, n, buffer);
      pulled += n;
      return static_cast<int64_t>(n);
    };
  }
};

class SftpSendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Failure error;
    session_ = Connect(&cancel_, error);
    ASSERT_TRUE(session_) << error.text;
    work_ = MakeServerWorkDir("sftp-send");
    remote_ = fs::canonical(work_.local).string();
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(work_.local, ec);
  }
  SftpSession* S() { return session_.get(); }

  // A small send after a failed one: it works only when no answer of the
  // failed send is left on the channel.
  void ExpectUsableAfterwards(const std::string& name) {
    const std::string bytes = RandomBytes(3 * kRequest + 11, 99);
    Source source{bytes, kRequest};
    Failure error;
    ASSERT_TRUE(SftpSend(S(), source.Fn(), static_cast<int64_t>(bytes.size()), remote_ + "/" + name, 0,
                         SendMode::Truncate, {}, error))
        << error.text;
    EXPECT_EQ(ReadFile(work_.local + "/" + name), bytes);
  }

  CancelToken cancel_;
  SessionPtr session_;
  WorkDir work_;
  std::string remote_;
};

TEST_F(SftpSendTest, EverySizeArrivesByteExact) {
  struct Row {
    const char* name;
    int64_t size;
    int64_t piece;      // largest piece the read callback hands out
    bool sizeKnown;     // else the send runs until the callback ends
    int64_t resumeAt;   // bytes the server holds already (Append); 0: Truncate
  };
  const Row rows[] = {
      {"empty", 0, kRequest, true, 0},
      {"empty, size unknown", 0, kRequest, false, 0},
      {"one byte", 1, kRequest, true, 0},
      {"one byte short of a request", kRequest - 1, kRequest, true, 0},
      {"one request", kRequest, kRequest, true, 0},
      {"one byte past a request", kRequest + 1, kRequest, true, 0},
      {"one byte short of all requests in flight", kAllInFlight - 1, kRequest, true, 0},
      {"all requests in flight", kAllInFlight, 1 << 20, true, 0},
      {"one byte past all requests in flight", kAllInFlight + 1, kRequest, true, 0},
      {"all requests in flight, size unknown", kAllInFlight, kRequest, false, 0},
      {"several MiB in odd pieces", (5 << 20) + 4321, 7777, true, 0},
      {"several MiB, size unknown", (3 << 20) + 17, 1 << 20, false, 0},
      {"resumed inside the first request", kAllInFlight + 5, kRequest, true, 1000},
      {"resumed at all requests in flight", (3 << 20) + 3, 50000, true, kAllInFlight},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string whole = RandomBytes(static_cast<size_t>(row.size), static_cast<unsigned>(row.size));
    const std::string name = "sent-" + std::to_string(&row - rows) + ".bin";
    const fs::path disk = fs::path(work_.local) / name;
    if (row.resumeAt > 0) {
      std::ofstream(disk, std::ios::binary) << whole.substr(0, static_cast<size_t>(row.resumeAt));
      GiveToServerUser(disk.string());
    }
    const std::string rest = whole.substr(static_cast<size_t>(row.resumeAt));
    Source source{rest, row.piece};
    std::vector<std::pair<int64_t, int64_t>> progress;
    Failure error;
    ASSERT_TRUE(SftpSend(S(), source.Fn(), row.sizeKnown ? static_cast<int64_t>(rest.size()) : -1,
                         remote_ + "/" + name, row.resumeAt,
                         row.resumeAt > 0 ? SendMode::Append : SendMode::Truncate,
                         [&](int64_t done, int64_t total) {
                           progress.emplace_back(done, total);
                           return true;
                         },
                         error))
        << error.text;
    EXPECT_EQ(ReadFile(disk), whole);
    // Progress counts what the server confirmed, rising to the whole file.
    if (row.size > row.resumeAt) {
      ASSERT_FALSE(progress.empty());
      EXPECT_EQ(progress.back().first, row.size);
      EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
      EXPECT_GT(progress.front().first, row.resumeAt);
      for (const auto& [done, total] : progress) EXPECT_EQ(total, row.sizeKnown ? row.size : -1);
    } else {
      EXPECT_TRUE(progress.empty());
    }
  }
}

// Each row stops a send of 4 MiB once 1 MiB has been handed out, with many
// requests still in flight: the failure is reported with its class, what
// arrived is a clean prefix, and (but for a lost connection) the session
// works on.
TEST_F(SftpSendTest, AStopWhileRequestsAreInFlightIsReported) {
  enum class Stop { ReadRefused, ProgressRefused, CancelRequest, DiskFull, ConnectionCut };
  // A cancel request gives the send a short grace to collect its answers
  // before the watchdog closes the connection; on a loaded machine that may
  // not be enough, and then the session is lost, as a cancel allows.
  enum class After { Usable, UsableUnlessClosed, Lost };
  struct Row {
    const char* name;
    Stop stop;
    ErrorClass cls;
    After after;
  };
  const Row rows[] = {
      {"the read callback refuses", Stop::ReadRefused, ErrorClass::Callback, After::Usable},
      {"the progress callback refuses", Stop::ProgressRefused, ErrorClass::Cancelled, After::Usable},
      {"a cancel request", Stop::CancelRequest, ErrorClass::Cancelled, After::UsableUnlessClosed},
      {"the server's disk fills up", Stop::DiskFull, ErrorClass::DiskFull, After::Usable},
      {"the connection is cut", Stop::ConnectionCut, ErrorClass::ConnectionLost, After::Lost},
  };
  const std::string bytes = RandomBytes(4 << 20, 4);
  constexpr size_t kStopAt = 1 << 20;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (!session_) {
      Failure error;
      session_ = Connect(&cancel_, error);
      ASSERT_TRUE(session_) << error.text;
    }
    std::string folder = work_.local;
    std::string remoteFolder = remote_;
    if (row.stop == Stop::DiskFull) {
      // A file system of 1 MiB: the server refuses a write while later ones
      // are already on their way.
      folder = work_.local + "/small";
      remoteFolder = remote_ + "/small";
      fs::create_directory(folder);
      ASSERT_TRUE(Shell("mount -t tmpfs -o size=1m tmpfs " + folder)) << "mounting a small file system failed";
      GiveToServerUser(folder);
    }
    const std::string name = "stopped-" + std::to_string(&row - rows) + ".bin";
    Source source{bytes, kRequest};
    const ReadFn pull = source.Fn();
    const ReadFn read = [&](char* buffer, int64_t capacity) -> int64_t {
      if (source.pulled >= kStopAt) {
        if (row.stop == Stop::ReadRefused) return -1;
        if (row.stop == Stop::CancelRequest) RequestCancel(cancel_, true);
        if (row.stop == Stop::ConnectionCut) ::shutdown(S()->socket.fd, SHUT_RDWR);
      }
      return pull(buffer, capacity);
    };
    const ProgressFn progress = [&](int64_t, int64_t) {
      return row.stop != Stop::ProgressRefused || source.pulled < kStopAt;
    };
    Failure error;
    EXPECT_FALSE(SftpSend(S(), read, static_cast<int64_t>(bytes.size()), remoteFolder + "/" + name, 0,
                          SendMode::Truncate, progress, error));
    EXPECT_EQ(error.cls, row.cls) << error.text;
    EXPECT_NE(error.text.find(name), std::string::npos) << error.text;
    const std::string arrived = ReadFile(folder + "/" + name);
    EXPECT_LT(arrived.size(), bytes.size());
    EXPECT_EQ(arrived, bytes.substr(0, arrived.size()));
    RequestCancel(cancel_, false);
    if (row.stop == Stop::DiskFull) {
      fs::remove(folder + "/" + name);
      EXPECT_TRUE(Shell("umount " + folder));
    }
    if (row.after == After::Lost || (row.after == After::UsableUnlessClosed && !SessionAlive(S()))) {
      Failure next;
      std::string home;
      EXPECT_FALSE(SftpRealPath(S(), ".", home, next));
      EXPECT_EQ(next.cls, ErrorClass::ConnectionLost) << next.text;
      session_.reset();
    } else {
      ExpectUsableAfterwards("after-" + name);
    }
  }
}

}  // namespace
