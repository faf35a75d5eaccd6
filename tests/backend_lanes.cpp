// Connection numbers without a server: an open that hangs on a listener
// that never greets holds up neither calls on another number nor a cancel
// from another thread, while a call on its own number waits for it.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "tests/support/BackendLib.h"

using namespace tarnholm::testing;

namespace {

constexpr int64_t kFree = 1;
constexpr int64_t kStuck = 2;

// A socket on 127.0.0.1 that takes connections and never says a word.
struct SilentListener {
  int fd = -1;
  int port = 0;
  SilentListener() {
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof addr;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 4) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) != 0) {
      return;
    }
    port = ntohs(addr.sin_port);
  }
  // The next connection, once a client made it; -1 on error.
  int Accept() const { return ::accept(fd, nullptr, nullptr); }
  ~SilentListener() {
    if (fd >= 0) ::close(fd);
  }
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;
};

// A port on 127.0.0.1 where nothing listens.
int ClosedPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof addr;
  int port = 0;
  if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) == 0) {
    port = ntohs(addr.sin_port);
  }
  if (fd >= 0) ::close(fd);
  return port;
}

int AcceptEverything(void*, const TarnholmTrustQuestion*) { return 1; }

struct ProtocolCase {
  const char* name;
  int64_t protocol;
};

const ProtocolCase kProtocolCases[] = {{"Ftp", 1}, {"Sftp", 2}, {"FtpsImplicit", 3}, {"FtpsExplicit", 4}};

class BackendLanesTest : public ::testing::TestWithParam<ProtocolCase> {
 protected:
  void SetUp() override {
    lib_ = &Backend();
    ASSERT_NE(lib_->Cancel, nullptr);
    ASSERT_NE(listener_.port, 0);
    ASSERT_NE(lib_->SetTrust(kStuck, &AcceptEverything, nullptr), 0);
  }
  void TearDown() override {
    if (lib_ == nullptr || lib_->Cancel == nullptr) return;
    (void)lib_->Cancel(kStuck, 0);
    (void)lib_->Close(kStuck, nullptr);
    (void)lib_->Close(kFree, nullptr);
    (void)lib_->SetTrust(kStuck, nullptr, nullptr);
  }

  const BackendLib* lib_ = nullptr;
  SilentListener listener_;
};

TEST_P(BackendLanesTest, StuckOpenHoldsUpOnlyItsOwnNumber) {
  // Completion order: each finished call takes the next number.
  std::atomic<int> order{0};
  std::atomic<int> stuckEnd{-1};
  std::atomic<bool> sameNumberStarted{false};
  int64_t stuckResult = 1;
  int64_t sameNumberResult = 1;
  int64_t classSeenBySameNumber = -1;
  char16_t stuckMsg[1025] = {};

  std::thread stuck([&] {
    stuckResult = lib_->Open(kStuck, GetParam().protocol, u"127.0.0.1", listener_.port, u"user", u"secret", 2,
                             stuckMsg);
    stuckEnd = order++;
  });
  // Connected: the open now waits for a greeting that never comes.
  const int accepted = listener_.Accept();
  if (accepted < 0) {
    (void)lib_->Cancel(kStuck, 1);
    stuck.join();
    FAIL() << "the open never reached the listener: " << Utf8(stuckMsg);
  }

  // Another number goes on: an open to a closed port fails at once.
  char16_t msg[1025] = {};
  const int64_t freeResult = lib_->Open(kFree, 1, u"127.0.0.1", ClosedPort(), u"user", u"secret", 2, msg);
  const int freeEnd = order++;
  const int64_t freeClass = lib_->LastErrorClass(kFree);
  // The stuck number's own calls wait for its open: when this one returns,
  // the open has ended and recorded its class. (This one records none.)
  std::thread sameNumber([&] {
    sameNumberStarted = true;
    sameNumberResult = lib_->SetProgress(kStuck, nullptr, nullptr);
    classSeenBySameNumber = lib_->LastErrorClass(kStuck);
  });
  while (!sameNumberStarted) std::this_thread::yield();
  // Room for that call to reach the number's lock before the cancel lets the
  // open go; should it come later, what it sees is the same.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const bool stuckStillRunning = stuckEnd.load() < 0;
  // A cancel from this thread does not wait for the number's lock.
  EXPECT_NE(lib_->Cancel(kStuck, 1), 0);
  stuck.join();
  sameNumber.join();
  ::close(accepted);

  EXPECT_EQ(freeResult, 0);
  EXPECT_EQ(freeClass, kTarnholmErrorRefused) << Utf8(msg);
  EXPECT_TRUE(stuckStillRunning) << "the open on the silent listener ended by itself: " << Utf8(stuckMsg);
  EXPECT_LT(freeEnd, stuckEnd.load());
  EXPECT_EQ(stuckResult, 0);
  EXPECT_EQ(lib_->LastErrorClass(kStuck), kTarnholmErrorCancelled) << Utf8(stuckMsg);
  EXPECT_EQ(classSeenBySameNumber, kTarnholmErrorCancelled);
  EXPECT_EQ(sameNumberResult, 0);  // the open failed: nothing is open
  // The stuck number's failures left the other number's class alone.
  EXPECT_EQ(lib_->LastErrorClass(kFree), kTarnholmErrorRefused);
}

INSTANTIATE_TEST_SUITE_P(Protocols, BackendLanesTest, ::testing::ValuesIn(kProtocolCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
