// How long a listing on one connection number takes while another number
// sends a large file, against the same listing with nothing else running,
// measured in the same run on the same two logins:
//   bench_backend_parallel PROTOCOL PORT USER PASSWORD SIZE_MIB
// The back end is loaded by its bare name, as the program loads it. Prints
// the fastest idle listing, the median listing during the send, their ratio
// and how many listings finished while the send ran. Goal: the ratio stays
// small (a listing shares the machine with the send but never waits for its
// end); a lock shared by both numbers would make it as long as the send.

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "ftp/backend/TarnholmFtp.h"

namespace {

constexpr int64_t kLister = 1;
constexpr int64_t kSender = 2;
constexpr int kIdleRounds = 10;

std::u16string Ascii(const std::string& text) { return std::u16string(text.begin(), text.end()); }

template <class Fn>
Fn Lookup(void* lib, const char* name) {
  auto fn = reinterpret_cast<Fn>(dlsym(lib, name));
  if (fn == nullptr) {
    std::fprintf(stderr, "missing export %s\n", name);
    std::exit(2);
  }
  return fn;
}

double Milliseconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

int AcceptEverything(void*, const TarnholmTrustQuestion*) { return 1; }

struct Zeros {
  int64_t size = 0;
  std::atomic<int64_t> moved{0};
  static int64_t Read(void* user, char* buffer, int64_t capacity) {
    auto& z = *static_cast<Zeros*>(user);
    const int64_t n = std::min(capacity, z.size - z.moved.load());
    std::memset(buffer, 0, static_cast<std::size_t>(n));
    z.moved += n;
    return n;
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: %s PROTOCOL PORT USER PASSWORD SIZE_MIB\n", argv[0]);
    return 2;
  }
  const int64_t protocol = std::atoll(argv[1]);
  const int64_t port = std::atoll(argv[2]);
  const std::u16string user = Ascii(argv[3]), password = Ascii(argv[4]);
  const int64_t size = std::atoll(argv[5]) << 20;
  void* lib = dlopen("libtarnholm-ftp.so", RTLD_NOW);
  if (lib == nullptr) {
    std::fprintf(stderr, "%s\n", dlerror());
    return 2;
  }
  auto open = Lookup<decltype(&OpenFTPEx)>(lib, "OpenFTPEx");
  auto close = Lookup<decltype(&CloseFTPEx)>(lib, "CloseFTPEx");
  auto setTrust = Lookup<decltype(&SetFTPTrustCallbackEx)>(lib, "SetFTPTrustCallbackEx");
  auto examine = Lookup<decltype(&ExamineFTPDirectoryEx)>(lib, "ExamineFTPDirectoryEx");
  auto next = Lookup<decltype(&NextFTPDirectoryEntryEx)>(lib, "NextFTPDirectoryEntryEx");
  auto finish = Lookup<decltype(&FinishFTPDirectoryEx)>(lib, "FinishFTPDirectoryEx");
  auto sendStream = Lookup<decltype(&SendFTPStreamEx)>(lib, "SendFTPStreamEx");
  auto deleteFile = Lookup<decltype(&DeleteFTPFileEx)>(lib, "DeleteFTPFileEx");

  char16_t msg[1025] = {};
  char16_t senderMsg[1025] = {};
  for (const int64_t conn : {kLister, kSender}) {
    (void)setTrust(conn, &AcceptEverything, nullptr);
    if (open(conn, protocol, u"127.0.0.1", port, user.c_str(), password.c_str(), 2, msg) == 0) {
      std::fprintf(stderr, "login %lld failed\n", static_cast<long long>(conn));
      return 1;
    }
  }
  const auto list = [&] {
    const auto start = std::chrono::steady_clock::now();
    if (examine(kLister, msg) == 0) {
      std::fprintf(stderr, "listing failed\n");
      std::exit(1);
    }
    while (next(kLister, msg) != 0) {
    }
    (void)finish(kLister, msg);
    return Milliseconds(start);
  };

  double idle = 1e300;
  for (int i = 0; i < kIdleRounds; ++i) idle = std::min(idle, list());

  const std::u16string remote = Ascii("bench-parallel-" + std::to_string(getpid()) + ".bin");
  Zeros zeros;
  zeros.size = size;
  std::atomic<bool> sending{true};
  int64_t sent = 0;
  const auto sendStart = std::chrono::steady_clock::now();
  std::thread sender([&] {
    sent = sendStream(kSender, &Zeros::Read, &zeros, size, remote.c_str(), 0, 0, senderMsg);
    sending = false;
  });
  while (sending && zeros.moved.load() < (int64_t{1} << 20)) std::this_thread::yield();
  std::vector<double> busy;
  while (sending) {
    const double ms = list();
    if (sending) busy.push_back(ms);  // only those that ended while the send still ran
  }
  sender.join();
  const double sendMs = Milliseconds(sendStart);
  (void)deleteFile(kSender, remote.c_str(), senderMsg);
  (void)close(kLister, msg);
  (void)close(kSender, senderMsg);
  if (sent == 0) {
    std::fprintf(stderr, "send failed\n");
    return 1;
  }
  if (busy.empty()) {
    std::printf("protocol %lld: no listing ended during the %.0f ms send (idle listing %.2f ms)\n",
                static_cast<long long>(protocol), sendMs, idle);
    return 1;
  }
  std::sort(busy.begin(), busy.end());
  const double median = busy[busy.size() / 2];
  std::printf("protocol %lld: idle listing %.2f ms, during send %.2f ms (median of %zu), ratio %.2f; send %.0f ms\n",
              static_cast<long long>(protocol), idle, median, busy.size(), median / idle, sendMs);
  return 0;
}
