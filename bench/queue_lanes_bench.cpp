// The transfer queue's lanes through the program's own commands, headless,
// timed (state.lanes set before the connect, as the setting does):
//   bench_queue_lanes folder PROTOCOL PORT USER PASS LANES SOURCE_FOLDER SERVER_FOLDER BACK_DIR
//     uploads the folder SOURCE_FOLDER into SERVER_FOLDER (UploadLocalPicks),
//     then downloads it from there into BACK_DIR (DownloadServerEntries);
//     prints "UP_SECONDS DOWN_SECONDS GAP_MS" (command to the end of the
//     queue's run and the listing after it).
//   bench_queue_lanes folder-told ...
//     the same, the download with a caller that hears when it is done (as
//     the drag out to another program does).
//   bench_queue_lanes busy PROTOCOL PORT USER PASS LANES SOURCE_FOLDER SERVER_FOLDER BACK_DIR
//     the same with a folder of large files; once LANES lanes carry a file,
//     lists the shown server folder again (RefreshServerList) on the browsing
//     connection, in each direction; prints "UP_LIST_SECONDS DOWN_LIST_SECONDS
//     PEAK_GROWTH_KIB GAP_MS UP_SECONDS DOWN_SECONDS" (refresh to the list
//     shown; peak resident memory over the size before the commands; the
//     longest a 10 ms timer on the GUI thread waited meanwhile).
// A last argument "loop" waits for the commands in an event loop of its own,
// as the program's main loop; without it they are waited for with
// WaitForServerJob, which handles events as they come until the job is done.
// SERVER_FOLDER is the folder as the server shows it (ending in "/"). The
// queue file goes into the working folder. Exit 1 when a command showed a
// message box (the connect's trust question aside; a failed file shows one),
// when a told download did not complete, or when the lanes were done before
// the listing was.

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <cstdio>
#include <cstring>

#include "ftp/EngineSession.h"
#include "ftp/ServerCommands.h"
#include "ftp/ServerList.h"
#include "ftp/Transfers.h"
#include "ftp/queue/QueueSession.h"
#include "local/LocalList.h"
#include "state/AppState.h"
#include "ui/MainWindow.h"
#include "ui/MessageBox.h"

namespace {

long long StatusKiB(const char* field) {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly | QIODevice::Text)) return -1;
  for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
    if (line.startsWith(field)) return line.mid(static_cast<int>(std::strlen(field))).trimmed().split(' ')[0].toLongLong();
  }
  return -1;
}

// The longest wait of a 10 ms timer on the GUI thread since the last Reset.
struct GapMeter {
  QTimer timer;
  QElapsedTimer since;
  qint64 worst = 0;
  GapMeter() {
    timer.setInterval(10);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, [this] { worst = std::max(worst, since.restart()); });
  }
  void Reset() {
    worst = 0;
    since.start();
    timer.start();
  }
};

// Handles events (as the waits of the program's shutdown do) until done
// answers true or ms milliseconds have passed; answers whether it was done.
template <typename Done>
bool SpinUntil(Done done, int ms) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    QThread::msleep(1);
  }
  return true;
}

// Waits until the command's job, the queue's run and the listing after it
// have ended.
void WaitForCommand(AppState& state, bool eventLoop) {
  if (eventLoop) {
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
      if (!ServerJobRunning(state) && !TransfersPending(state)) loop.quit();
    });
    check.start(5);
    loop.exec();
  }
  WaitForServerJob(state);  // the listing after the run, if one is still due
}

// The record of the server row named name, if the list shows it.
const ServerEntry* ServerRowNamed(AppState& state, const QString& name) {
  const QVector<ServerEntry>& rows = ServerListOf(state).rows;
  for (const ServerEntry& row : rows) {
    if (row.name == name) return &row;
  }
  return nullptr;
}

// Once every lane carries a file (and has for a moment, so the bytes flow),
// lists the shown folder again; answers the seconds until it was shown, or
// -1 when the queue's run was over first.
double ListWhileLanesRun(AppState& state, int lanes) {
  const auto busy = [&state] {
    QueueRunner* runner = TransferQueueRunner(state);
    return runner != nullptr ? BusyLanes(*runner) : 0;
  };
  if (!SpinUntil([&] { return busy() >= lanes; }, 60000)) {
    std::fprintf(stderr, "the lanes never all carried a file\n");
    return -1;
  }
  SpinUntil([] { return false; }, 200);
  if (!TransfersPending(state) || ServerJobRunning(state)) {
    std::fprintf(stderr, "the lanes were done too soon: take larger files\n");
    return -1;
  }
  QElapsedTimer clock;
  clock.start();
  RefreshServerList(state);
  if (!ServerJobRunning(state)) {
    std::fprintf(stderr, "the listing was refused while the lanes ran\n");
    return -1;
  }
  SpinUntil([&state] { return !ServerJobRunning(state); }, 600000);
  const double shown = clock.nsecsElapsed() / 1e9;
  if (!TransfersPending(state)) {
    std::fprintf(stderr, "the lanes were done before the listing was shown: take larger files\n");
    return -1;
  }
  return shown;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  const QString mode = argc > 1 ? QString::fromUtf8(argv[1]) : QString();
  const bool told = mode == QLatin1String("folder-told");
  if ((mode != QLatin1String("folder") && !told && mode != QLatin1String("busy")) || argc < 10 || argc > 11 ||
      (argc == 11 && std::strcmp(argv[10], "loop") != 0)) {
    std::fprintf(stderr,
                 "usage: %s folder|folder-told|busy PROTOCOL PORT USER PASS LANES SOURCE_FOLDER SERVER_FOLDER\n"
                 "       BACK_DIR [loop]\n",
                 argv[0]);
    return 2;
  }
  const bool busyMode = mode == QLatin1String("busy");
  bool failed = false;
  SetMessageBoxResponder([&failed](const MessageBoxRequest& request) {
    // The trust question about the test servers' own host keys is expected.
    if (request.title == QStringLiteral("Frage:")) return BoxAnswer::Yes;
    std::fprintf(stderr, "box: %s %s\n", qPrintable(request.title), qPrintable(request.text));
    failed = true;
    return BoxAnswer::Yes;
  });

  AppState state;
  CreateMainWindow(state.main, [](const Event&) {});
  state.main.serverList->setColumnCount(3);
  SetupLocalList(state, [&state](EventType) { FollowLocalList(state); });
  if (!LoadFtpLibrary(state)) return 1;
  state.protocol = QString::fromUtf8(argv[2]).toInt();
  state.hostUrl = QStringLiteral("127.0.0.1");
  state.hostPort = QString::fromUtf8(argv[3]).toInt();
  state.hostUser = QString::fromUtf8(argv[4]);
  state.hostPass = QString::fromUtf8(argv[5]);
  state.lanes = QString::fromUtf8(argv[6]).toInt();
  const QFileInfo source(QString::fromUtf8(argv[7]));
  state.hostFolder = QString::fromUtf8(argv[8]);
  const QString back = QDir(QString::fromUtf8(argv[9])).absolutePath() + QLatin1Char('/');
  const bool eventLoop = argc == 11;
  state.overwrite = 1;
  state.appPathForTemp = 0;

  GapMeter gaps;
  state.main.connectButton->setChecked(true);
  ConnectToggle(state);
  WaitForServerJob(state);
  if (state.connection != 1 || TransferQueueRunner(state) == nullptr) return 1;
  failed = false;  // trusting a new server key or certificate is no failure

  const long long before = StatusKiB("VmRSS:");
  {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) clear.write("5");  // the peak starts again from here
  }
  double listed[2] = {0, 0};
  bool downloaded = !told;
  QElapsedTimer timer;
  gaps.Reset();
  timer.start();
  UploadLocalPicks(state, {LocalPick{source.absoluteFilePath(), true}}, state.hostFolder);
  if (busyMode) listed[0] = ListWhileLanesRun(state, state.lanes);
  WaitForCommand(state, eventLoop);
  const double up = timer.nsecsElapsed() / 1e9;

  // The upload went into the shown folder, listed again at its end.
  const ServerEntry* folder = ServerRowNamed(state, source.fileName());
  if (folder == nullptr) {
    std::fprintf(stderr, "the uploaded folder is not in the server list\n");
    return 1;
  }
  timer.restart();
  if (told) {
    DownloadServerEntries(state, {*folder}, back, [&downloaded](bool all) { downloaded = all; });
  } else {
    DownloadServerEntries(state, {*folder}, back);  // as the download arrow does
  }
  if (busyMode) listed[1] = ListWhileLanesRun(state, state.lanes);
  WaitForCommand(state, eventLoop);
  const double down = timer.nsecsElapsed() / 1e9;
  const long long peak = StatusKiB("VmHWM:");

  CloseConnection(state);
  UnloadFtpLibrary(state);
  DestroyLocalList(state);
  delete state.main.window;
  if (busyMode) {
    std::printf("%.3f %.3f %lld %lld %.3f %.3f\n", listed[0], listed[1], peak - before,
                static_cast<long long>(gaps.worst), up, down);
  } else {
    std::printf("%.3f %.3f %lld\n", up, down, static_cast<long long>(gaps.worst));
  }
  const bool listedInTime = !busyMode || (listed[0] >= 0 && listed[1] >= 0);
  return failed || !downloaded || !listedInTime ? 1 : 0;
}
