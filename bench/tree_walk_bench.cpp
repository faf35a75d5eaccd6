// Memory of a server tree walk over a very wide folder, against the scripted
// backend (libfake-ftp.so, which makes up the tree on the fly):
//   bench_tree_walk [FOLDERS FILES]
// walks a folder holding FOLDERS folders of FILES files each (default 1,000 x
// 1,000, beyond the walk's bound, and 1,000 x 999, exactly at it) and prints,
// per case, the entries kept, whether the bound refused the tree, the peak
// resident memory over the size before the walk, and its ratio to the goal of
// 256 MiB (below 1.00 meets it). Each default case runs in a process of its
// own, so one does not start on memory the other left to the allocator. Exit 1
// when the backend could not be loaded.

#include <QCoreApplication>
#include <QFile>
#include <QLibrary>
#include <cstdio>
#include <cstring>
#include <future>
#include <sys/wait.h>
#include <unistd.h>

#include "ftp/engine/Engine.h"
#include "ftp/engine/FtpFunctions.h"
#include "ftp/engine/ServerJobs.h"
#include "ftp/engine/ServerTree.h"
#include "tests/fake_ftp/FakeControls.h"

namespace {

constexpr double kGoalMiB = 256.0;

long long StatusKiB(const char* field) {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly | QIODevice::Text)) return -1;
  for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
    if (line.startsWith(field)) return line.mid(static_cast<int>(std::strlen(field))).trimmed().split(' ')[0].toLongLong();
  }
  return -1;
}

// The peak resident size starts again from the current one.
void ResetPeak() {
  QFile refs(QStringLiteral("/proc/self/clear_refs"));
  if (refs.open(QIODevice::WriteOnly)) refs.write("5");
}

template <typename R>
R RunOn(Engine& engine, std::function<R(const JobContext&)> work) {
  auto promise = std::make_shared<std::promise<R>>();
  std::future<R> future = promise->get_future();
  (void)SubmitJob(engine, [promise, work](JobContext& ctx) { promise->set_value(work(ctx)); });
  return future.get();
}

bool WalkCase(const QString& library, int64_t folders, int64_t files) {
  FakeControls fake(library, 0);
  QLibrary backend(library);
  FtpFunctions ftp{};
  if (!backend.load() || !ResolveFtpFunctions(backend, ftp) || fake.reset == nullptr || fake.wideTree == nullptr) {
    std::fprintf(stderr, "cannot load %s\n", qPrintable(library));
    return false;
  }
  fake.reset();
  Engine* engine = StartEngine(ftp, 1, [](std::function<void()>) {});
  const bool opened = RunOn<FolderResult>(*engine, [](const JobContext& ctx) {
                        ConnectRequest request;
                        request.host = QStringLiteral("h");
                        request.hostFolder = QStringLiteral("/");
                        return ConnectAndList(ctx, request, {});
                      }).opened;
  if (!opened) {
    StopEngine(engine);
    std::fprintf(stderr, "the scripted backend did not connect\n");
    return false;
  }
  fake.wideTree(folders, files);
  const long long before = StatusKiB("VmRSS:");
  ResetPeak();
  int64_t kept = 0;
  bool tooLarge = false;
  {
    const ServerWalk walk = RunOn<ServerWalk>(*engine, [](const JobContext& ctx) {
      return WalkServerFolder(ctx, QStringLiteral("/wide/"), QStringLiteral("/"));
    });
    kept = walk.tree.entries.size();
    tooLarge = walk.tooLarge;
  }
  const double peakMiB = double(StatusKiB("VmHWM:") - before) / 1024.0;
  StopEngine(engine);
  std::printf("%lld x %lld: %lld entries kept, %s, peak %.1f MiB over the start, goal %.0f MiB, ratio %.2f\n",
              static_cast<long long>(folders), static_cast<long long>(files), static_cast<long long>(kept),
              tooLarge ? "refused by the bound" : "walked whole", peakMiB, kGoalMiB, peakMiB / kGoalMiB);
  return true;
}

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication application(argc, argv);
  const QString library = QStringLiteral(TARNHOLM_FAKE_FTP);
  if (argc == 3) return WalkCase(library, std::atoll(argv[1]), std::atoll(argv[2])) ? 0 : 1;
  for (const auto& [folders, files] : {std::pair<int64_t, int64_t>{1000, 1000}, {1000, 999}}) {
    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child == 0) {
      const bool ok = WalkCase(library, folders, files);
      std::fflush(stdout);
      ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return 1;
  }
  return 0;
}
