// Two connection numbers at once against the real servers, in all four
// protocols: a long transfer on one number does not hold up a listing on the
// other, and a cancel and the error classes stay with their own number.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "tests/support/BackendLib.h"

namespace fs = std::filesystem;
using namespace tarnholm::testing;

namespace {

constexpr int64_t kLister = kConn;  // the fixture's own connection
constexpr int64_t kMover = 2;

constexpr int64_t kBigSize = int64_t{100} << 20;
// The transfer is held once this much has moved: it is under way for sure.
constexpr int64_t kHoldAt = int64_t{1} << 20;

// The bytes of a transfer, made from their offset, so that 100 MiB need not
// sit in memory and a receive can check them as they come.
char PatternByte(int64_t offset) { return static_cast<char>((offset * 131) ^ (offset >> 11)); }

// Holds a transfer inside its read or write callback, once it moved at least
// kHoldAt bytes, until Release: whatever the other connection does meanwhile
// runs while this transfer's call is certainly still running. The hold gives
// up after a guard well below the library's stall limit, so a call that
// waits for this transfer to end shows up as a failure, not as a hang.
class Hold {
 public:
  void PassAt(int64_t moved) {
    std::unique_lock lock(mutex_);
    if (held_ || moved < kHoldAt) return;
    held_ = true;
    changed_.notify_all();
    if (!changed_.wait_for(lock, std::chrono::seconds(20), [this] { return released_; })) gaveUp_ = true;
  }
  // True once the transfer is held.
  bool AwaitHeld() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(60), [this] { return held_; });
  }
  void Release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }
  bool GaveUp() {
    std::lock_guard lock(mutex_);
    return gaveUp_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool held_ = false;
  bool released_ = false;
  bool gaveUp_ = false;
};

struct Mover {
  Hold hold;
  int64_t size = kBigSize;
  std::atomic<int64_t> moved{0};
  std::atomic<int64_t> wrongBytes{0};
  std::atomic<int64_t> progressDone{-1};

  static int64_t Read(void* user, char* buffer, int64_t capacity) {
    auto& m = *static_cast<Mover*>(user);
    const int64_t at = m.moved.load();
    m.hold.PassAt(at);
    const int64_t n = std::min(capacity, m.size - at);
    for (int64_t i = 0; i < n; ++i) buffer[i] = PatternByte(at + i);
    m.moved += n;
    return n;
  }
  static int64_t Write(void* user, const char* data, int64_t length) {
    auto& m = *static_cast<Mover*>(user);
    const int64_t at = m.moved.load();
    m.hold.PassAt(at);
    int64_t wrong = 0;
    for (int64_t i = 0; i < length; ++i) wrong += data[i] != PatternByte(at + i) ? 1 : 0;
    m.wrongBytes += wrong;
    m.moved += length;
    return length;
  }
  static int Progress(void* user, int64_t done, int64_t) {
    static_cast<Mover*>(user)->progressDone = done;
    return 0;
  }
};

// Completion order of the calls of one round: each takes the next number.
struct Order {
  std::atomic<int> next{0};
  int Take() { return next++; }
};

class BackendParallelTest : public BackendServerTest {
 protected:
  void SetUp() override {
    BackendServerTest::SetUp();
    if (lib_ != nullptr) {
      ASSERT_NE(lib_->SetTrust(kMover, &AcceptEverything, nullptr), 0);
    }
  }
  void TearDown() override {
    if (lib_ != nullptr) {
      (void)lib_->Cancel(kMover, 0);
      (void)lib_->Close(kMover, moverMsg_);
      (void)lib_->SetTrust(kMover, nullptr, nullptr);
    }
    BackendServerTest::TearDown();
  }

  // Opens kLister in a fresh server folder and kMover in the same one;
  // returns the folder's server path.
  std::string OpenBoth(WorkDir& dir) {
    const std::string cwd = OpenInWorkDir(dir);
    if (cwd.empty()) return {};
    const auto& row = GetParam();
    if (lib_->Open(kMover, row.protocol, u"127.0.0.1", row.port(), U(Servers().user).c_str(),
                   U(Servers().password).c_str(), 2, moverMsg_) == 0) {
      ADD_FAILURE() << "second login failed: " << Utf8(moverMsg_);
      return {};
    }
    EXPECT_NE(lib_->SetDirectory(kMover, U(cwd).c_str(), moverMsg_), 0) << Utf8(moverMsg_);
    return cwd;
  }

  char16_t moverMsg_[1025] = {};
};

TEST_P(BackendParallelTest, ListingEndsWhileTheOtherConnectionTransfers) {
  WorkDir dir;
  const std::string cwd = OpenBoth(dir);
  ASSERT_FALSE(cwd.empty());
  WriteFile(dir.local + "/a.txt", "alpha");
  GiveToServerUser(dir.local + "/a.txt");
  fs::create_directory(dir.local + "/sub");
  GiveToServerUser(dir.local + "/sub");

  struct Round {
    const char* name;
    bool send;
  };
  for (const Round round : {Round{"send", true}, Round{"receive", false}}) {
    SCOPED_TRACE(round.name);
    Mover mover;
    ASSERT_NE(lib_->SetProgress(kMover, &Mover::Progress, &mover), 0);
    Order order;
    int transferEnd = -1;
    int64_t transferResult = 0;
    std::thread transfer([&] {
      transferResult =
          round.send ? lib_->SendStream(kMover, &Mover::Read, &mover, kBigSize, U(cwd + "big.bin").c_str(), 0, 0,
                                        moverMsg_)
                     : lib_->ReceiveStream(kMover, U(cwd + "big.bin").c_str(), 0, &Mover::Write, &mover, moverMsg_);
      transferEnd = order.Take();
    });
    const bool held = mover.hold.AwaitHeld();
    std::vector<Entry> entries;
    if (held) entries = List();
    const int listingEnd = order.Take();
    const int64_t movedAtListingEnd = mover.moved.load();
    const int64_t progressAtListingEnd = mover.progressDone.load();
    mover.hold.Release();
    transfer.join();
    ASSERT_TRUE(held) << "the transfer never got under way: " << Utf8(moverMsg_);

    EXPECT_FALSE(mover.hold.GaveUp()) << "the listing waited for the other connection's transfer";
    EXPECT_LT(listingEnd, transferEnd);
    EXPECT_LT(movedAtListingEnd, kBigSize);
    EXPECT_LT(progressAtListingEnd, kBigSize);
    EXPECT_NE(Find(entries, "a.txt"), nullptr);
    EXPECT_NE(Find(entries, "sub"), nullptr);
    EXPECT_EQ(lib_->LastErrorClass(kLister), kTarnholmErrorNone);

    ASSERT_NE(transferResult, 0) << Utf8(moverMsg_);
    EXPECT_EQ(lib_->LastErrorClass(kMover), kTarnholmErrorNone);
    EXPECT_EQ(mover.moved.load(), kBigSize);
    EXPECT_EQ(mover.progressDone.load(), kBigSize);
    EXPECT_EQ(mover.wrongBytes.load(), 0);
    EXPECT_EQ(static_cast<int64_t>(fs::file_size(dir.local + "/big.bin")), kBigSize);
    ASSERT_NE(lib_->SetProgress(kMover, nullptr, nullptr), 0);
  }
}

TEST_P(BackendParallelTest, CancelAndErrorClassStayWithTheirNumber) {
  WorkDir dir;
  const std::string cwd = OpenBoth(dir);
  ASSERT_FALSE(cwd.empty());

  Mover mover;
  mover.size = int64_t{8} << 20;  // held before its end, so its size hardly counts
  int64_t transferResult = 1;
  std::thread transfer([&] {
    transferResult = lib_->SendStream(kMover, &Mover::Read, &mover, mover.size, U(cwd + "cut.bin").c_str(), 0, 0,
                                      moverMsg_);
  });
  const bool held = mover.hold.AwaitHeld();
  // While the transfer is held: a failing call on the lister, its class read
  // right after it, and a cancel of the mover from this thread.
  const int64_t missing = held ? lib_->SetDirectory(kLister, U(cwd + "no-such-folder/").c_str(), msg_) : 1;
  const int64_t listerClass = lib_->LastErrorClass(kLister);
  const int64_t cancelled = lib_->Cancel(kMover, 1);
  mover.hold.Release();
  transfer.join();
  ASSERT_TRUE(held) << "the transfer never got under way: " << Utf8(moverMsg_);

  EXPECT_FALSE(mover.hold.GaveUp()) << "a call on the lister waited for the other connection's transfer";
  EXPECT_EQ(missing, 0);
  EXPECT_EQ(listerClass, kTarnholmErrorNotFound) << Message();
  EXPECT_NE(cancelled, 0);
  EXPECT_EQ(transferResult, 0);
  EXPECT_EQ(lib_->LastErrorClass(kMover), kTarnholmErrorCancelled) << Utf8(moverMsg_);
  // The mover's failure did not overwrite the lister's class ...
  EXPECT_EQ(lib_->LastErrorClass(kLister), kTarnholmErrorNotFound);
  // ... and its cancel request does not touch the lister.
  EXPECT_NE(lib_->Check(kLister, msg_), 0) << Message();
  EXPECT_EQ(lib_->LastErrorClass(kLister), kTarnholmErrorNone);
  EXPECT_EQ(lib_->Check(kMover, moverMsg_), 0);
  EXPECT_EQ(lib_->LastErrorClass(kMover), kTarnholmErrorCancelled);

  // Cleared, the mover goes on.
  ASSERT_NE(lib_->Cancel(kMover, 0), 0);
  EXPECT_NE(lib_->Check(kMover, moverMsg_), 0) << Utf8(moverMsg_);
}

INSTANTIATE_TEST_SUITE_P(Protocols, BackendParallelTest, ::testing::ValuesIn(kProtocolRows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
