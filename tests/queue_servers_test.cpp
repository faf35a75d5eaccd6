// The transfer queue and its lanes against the test servers: many files over
// several connections at once, the browsing connection free beside a running
// transfer, server files in use, a server that takes fewer connections than
// lanes are set, and the queue file after the program was killed.

#include <signal.h>

#include <QCryptographicHash>
#include <QDirIterator>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>
#include <QThread>
#include <functional>
#include <random>

#include "crypto/FileCipher.h"
#include "ftp/EngineSession.h"
#include "ftp/ServerCommands.h"
#include "ftp/ServerList.h"
#include "ftp/Transfers.h"
#include "ftp/queue/QueueSession.h"
#include "ftp/rules/QueueFile.h"
#include "state/StatusLog.h"
#include "tests/server_test_support.h"
#include "tests/support/TestServers.h"
#include "tests/transfer_test_support.h"
#include "ui/Event.h"

namespace {

using tarnholm::testing::Servers;

const Protocol kFtp = kProtocols[0];

// Random bytes of a fixed seed: a file moved to the wrong name or offset shows.
QByteArray RandomBytes(qint64 size, std::mt19937& random) {
  QByteArray bytes(size, Qt::Uninitialized);
  for (qint64 i = 0; i < size; ++i) bytes[i] = static_cast<char>(random() & 0xff);
  return bytes;
}

// A sparse file of size bytes with a distinct block every 32 MiB, so that a
// resume that goes on at the wrong offset shows; big files cost no disk.
[[nodiscard]] bool WriteMarkedSparseFile(const QString& path, qint64 size) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || !file.resize(size)) return false;
  int seed = 0;
  for (qint64 at = 0; at + 4096 <= size; at += qint64{32} << 20) {
    if (!file.seek(at) || file.write(Pattern(4096, ++seed)) != 4096) return false;
  }
  return file.flush();
}

// Compares two files piecewise, without holding either whole.
bool SameBytes(const QString& a, const QString& b) {
  QFile first(a), second(b);
  if (!first.open(QIODevice::ReadOnly) || !second.open(QIODevice::ReadOnly) || first.size() != second.size()) {
    return false;
  }
  while (!first.atEnd()) {
    if (first.read(4 << 20) != second.read(4 << 20)) return false;
  }
  return true;
}

// The connection's jobs only; the queue runs on.
void WaitForBrowsingJob(AppState& state) {
  while (ServerJobRunning(state)) {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    QThread::msleep(1);
  }
}

// Lets events run until ready() holds or nothing waits or runs in the queue
// any more; answers ready().
bool RunUntil(AppState& state, const std::function<bool()>& ready) {
  while (!ready() && TransfersPending(state)) {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    QThread::msleep(1);
  }
  return ready();
}

// The last queue item with this name, or null.
const QueueItem* QueueItemNamed(AppState& state, const QString& name) {
  QueueRunner* runner = TransferQueueRunner(state);
  if (runner == nullptr) return nullptr;
  for (auto it = runner->queue.items.rbegin(); it != runner->queue.items.rend(); ++it) {
    if (it->item.name == name) return &*it;
  }
  return nullptr;
}

// The main window connected to one of the test servers, in a working
// directory of its own (the queue file lives there).
class QueueServers : public ::testing::Test {
 protected:
  BoxScript script;
  TransferWindow window;
  AppState& state = window.state;
  QTemporaryDir workingDirectory;
  QString previousDirectory = QDir::currentPath();
  QString onServer;  // the server folder on this machine, ending with "/"

  void SetUp() override {
    QDir::setCurrent(workingDirectory.path());
    ASSERT_TRUE(LoadFtpLibrary(state));
    state.appPathForTemp = 0;
    state.keyMaterial = TestKey();
    SortLocalListByColumn(state, 0);
  }
  void TearDown() override {
    SetInputBoxResponder(nullptr);
    CloseConnection(state);
    UnloadFtpLibrary(state);
    QDir::setCurrent(previousDirectory);
    // The large files would fill the servers' disk over many runs; what a
    // failed case left stays to be looked at.
    if (!onServer.isEmpty() && !HasFailure()) QDir(onServer).removeRecursively();
  }

  // Sets the login for folder (a name inside the server root) without connecting.
  void Profile(const Protocol& protocol, int port, const QString& folder, int lanes) {
    onServer = QString::fromStdString(Servers().root) + QLatin1Char('/') + folder + QLatin1Char('/');
    state.protocol = protocol.number;
    state.hostUrl = QStringLiteral("127.0.0.1");
    state.hostPort = port;
    state.hostUser = QString::fromStdString(Servers().user);
    state.hostPass = QString::fromStdString(Servers().password);
    // FTP users are jailed in their home; SFTP sees the real path.
    state.hostFolder = protocol.number == 2 ? onServer : QLatin1Char('/') + folder + QLatin1Char('/');
    state.lanes = lanes;
  }
  void ConnectNow() {
    state.main.connectButton->setChecked(true);
    ConnectToggle(state);
    window.Settle();
  }
  // A fresh server folder, connected; the questions of the connect (whom to
  // trust) are answered and forgotten.
  void Connect(const Protocol& protocol, int port, int lanes) {
    const tarnholm::testing::WorkDir dir = tarnholm::testing::MakeServerWorkDir(std::string("queue-") + protocol.name);
    Profile(protocol, port, QString::fromStdString(dir.name), lanes);
    ConnectNow();
    ASSERT_EQ(state.connection, 1) << script.Texts().join('\n').toStdString();
    script.boxes.clear();
  }
};

// ---- Many small files over four lanes

class QueueProtocols : public QueueServers, public ::testing::WithParamInterface<Protocol> {};

// A folder with a sub-folder and 200 files of random content and size
// (with the edge sizes among them); no file below minSize.
void MakeTree(const QString& root, qint64 minSize, unsigned seed) {
  std::mt19937 random(seed);
  ASSERT_TRUE(QDir().mkpath(root + "/unter"));
  std::vector<qint64> sizes = {minSize, minSize + 1, 15, 16, 17, 4096, 65535, 65536};
  std::uniform_int_distribution<qint64> anySize(minSize, 65536);
  while (sizes.size() < 200) sizes.push_back(anySize(random));
  for (size_t i = 0; i < sizes.size(); ++i) {
    const qint64 size = std::max(sizes[i], minSize);
    const QString name = (i % 3 == 2 ? root + "/unter/" : root + QLatin1Char('/')) + QStringLiteral("f%1.bin").arg(i);
    ASSERT_TRUE(WriteBytes(name, RandomBytes(size, random)));
  }
}

TEST_P(QueueProtocols, TwoHundredFilesGoUpAndComeBackByteForByteOverSeveralLanes) {
  Connect(GetParam(), GetParam().port(), 4);
  // Which lanes items ran on, and how many ran at the same time.
  QSet<int> lanesSeen;
  int mostAtOnce = 0;
  SetQueueWatcher(state, [&](int64_t) {
    int running = 0;
    for (const QueueItem& item : TransferQueueRunner(state)->queue.items) {
      if (item.state != QueueState::Running) continue;
      ++running;
      lanesSeen.insert(item.lane);
    }
    mostAtOnce = std::max(mostAtOnce, running);
  });

  struct Case {
    const char* folder;
    int cipher;
    qint64 minSize;  // the cipher refuses files under 16 bytes
  };
  const Case cases[] = {{"Klar", 0, 0}, {"Geheim", 1, 16}};
  QTemporaryDir source;
  const QString from = source.path() + QLatin1Char('/');
  unsigned seed = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    state.useCipher = c.cipher;
    MakeTree(from + c.folder, c.minSize, seed++);
    const QStringList local = TreeOf(from + c.folder);
    ASSERT_EQ(local.size(), 201);
    lanesSeen.clear();
    mostAtOnce = 0;

    window.ShowLocal(from);
    window.SelectLocal({c.folder});
    UploadSelected(state);
    window.Settle();
    ASSERT_TRUE(script.boxes.empty()) << script.Texts().join('\n').toStdString() << "\n"
                                      << window.StatusTexts().join('\n').toStdString();
    EXPECT_EQ(TreeOf(onServer + c.folder, c.cipher != 0), local);
    // Lanes still logging in take nothing: on a loaded machine the first
    // lane can move the first upload's small files alone before the others
    // are up. They stay up for what follows, where one lane alone fails both.
    if (&c != &cases[0]) {
      EXPECT_GT(lanesSeen.size(), 1) << "more than one lane took items";
      EXPECT_GT(mostAtOnce, 1) << "items ran side by side";
    }

    lanesSeen.clear();
    mostAtOnce = 0;
    QTemporaryDir back;
    window.ShowLocal(back.path() + QLatin1Char('/'));
    window.SelectServer({c.folder});
    DownloadSelected(state);
    window.Settle();
    ASSERT_TRUE(script.boxes.empty()) << script.Texts().join('\n').toStdString() << "\n"
                                      << window.StatusTexts().join('\n').toStdString();
    EXPECT_EQ(TreeOf(back.path() + QLatin1Char('/') + c.folder), local);
    EXPECT_GT(lanesSeen.size(), 1);
    EXPECT_GT(mostAtOnce, 1);
  }
  EXPECT_TRUE(window.StatusTexts().filter("Nicht übertragen").isEmpty());
}

// ---- The browsing connection beside a running transfer

TEST_P(QueueProtocols, ListingAndFolderChangesFinishWhileALargeUploadRuns) {
  Connect(GetParam(), GetParam().port(), 2);
  constexpr qint64 kSize = qint64{256} << 20;
  QTemporaryDir source;
  const QString from = source.path() + QLatin1Char('/');
  ASSERT_TRUE(WriteMarkedSparseFile(from + "big.bin", kSize));
  ASSERT_TRUE(QDir().mkdir(onServer + "unter"));
  ASSERT_TRUE(WriteBytes(onServer + "unter/drin.txt", "drin"));
  tarnholm::testing::GiveToServerUser((onServer + "unter").toStdString());
  tarnholm::testing::GiveToServerUser((onServer + "unter/drin.txt").toStdString());
  RefreshServerList(state);
  window.Settle();
  const QString top = state.hostFolder;

  QStringList events;
  SetQueueWatcher(state, [&](int64_t id) {
    const QueueItem* item = FindQueueItem(TransferQueueRunner(state)->queue, id);
    if (item != nullptr && item->state == QueueState::Done) events << "upload done";
  });
  window.ShowLocal(from);
  window.SelectLocal({"big.bin"});
  UploadSelected(state);
  WaitForBrowsingJob(state);
  ASSERT_TRUE(RunUntil(state, [&] {
    const QueueItem* item = QueueItemNamed(state, "big.bin");
    return item != nullptr && item->state == QueueState::Running;
  })) << "over before it was seen running";

  // Each of these is a job of the browsing connection; each must end while the upload still runs.
  RefreshServerList(state);
  WaitForBrowsingJob(state);
  events << "listed";
  EXPECT_TRUE(window.ServerNames().contains("unter"));

  window.SelectServer({"unter"});
  HandleServerListEvent(state, EventType::DoubleClick);
  WaitForBrowsingJob(state);
  events << "in " + state.hostFolder.mid(top.size());
  EXPECT_EQ(window.ServerNames().mid(1), QStringList{"drin.txt"});

  window.SelectServer({".."});
  HandleServerListEvent(state, EventType::DoubleClick);
  WaitForBrowsingJob(state);
  events << (state.hostFolder == top ? "back" : "elsewhere: " + state.hostFolder);

  window.Settle();
  EXPECT_EQ(events, (QStringList{"listed", "in unter/", "back", "upload done"}))
      << window.StatusTexts().join('\n').toStdString();
  EXPECT_TRUE(script.boxes.empty()) << script.Texts().join('\n').toStdString();
  EXPECT_TRUE(SameBytes(onServer + "big.bin", from + "big.bin"));
  EXPECT_TRUE(window.ServerNames().contains("big.bin")) << "the list shows the upload once it arrived";
}

INSTANTIATE_TEST_SUITE_P(Protocols, QueueProtocols, ::testing::ValuesIn(kProtocols),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Server files the queue uses

TEST_F(QueueServers, RenameAndDeleteOfAFileInUseAreRefusedUntilTheRunEnds) {
  Connect(kFtp, kFtp.port(), 1);  // one lane: the second file waits behind the first
  constexpr qint64 kSize = qint64{256} << 20;
  QTemporaryDir source;
  const QString from = source.path() + QLatin1Char('/');
  ASSERT_TRUE(WriteMarkedSparseFile(from + "big.bin", kSize));
  ASSERT_TRUE(WriteBytes(from + "klein.txt", Pattern(100, 1)));
  for (const char* name : {"big.bin", "klein.txt"}) {
    ASSERT_TRUE(WriteBytes(onServer + name, QByteArray("old ") + name));
    tarnholm::testing::GiveToServerUser((onServer + name).toStdString());
  }
  RefreshServerList(state);
  window.Settle();
  QString newName;
  SetInputBoxResponder([&newName](const InputBoxRequest&) { return newName; });

  state.overwrite = 1;
  window.ShowLocal(from);
  window.SelectLocal({"big.bin", "klein.txt"});
  UploadSelected(state);
  WaitForBrowsingJob(state);
  ASSERT_TRUE(RunUntil(state, [&] {
    const QueueItem* item = QueueItemNamed(state, "big.bin");
    return item != nullptr && item->state == QueueState::Running;
  })) << "over before it was seen running";

  struct Case {
    const char* file;
    bool rename;  // else delete
  };
  const Case cases[] = {{"big.bin", true}, {"big.bin", false}, {"klein.txt", true}, {"klein.txt", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + (c.rename ? " rename" : " delete"));
    ClearStatusMessages(state);
    newName = QStringLiteral("anders.txt");
    window.SelectServer({c.file});
    if (c.rename) {
      RenameServerEntry(state);
    } else {
      DeleteServerEntries(state);
    }
    EXPECT_FALSE(ServerJobRunning(state)) << "nothing was sent to the server";
    EXPECT_EQ(window.StatusTexts(),
              QStringList{"''" + state.hostFolder + c.file +
                          "'' wird gerade übertragen oder wartet darauf; bitte warten, bis die Übertragung fertig "
                          "ist, oder sie in der Warteschlange abbrechen."});
    WaitForBrowsingJob(state);
  }
  EXPECT_TRUE(script.boxes.empty()) << "no question was asked: " << script.Texts().join('\n').toStdString();
  EXPECT_FALSE(QFileInfo::exists(onServer + "anders.txt"));
  const QByteArray bigOnServer = ReadBytes(onServer + "big.bin");
  const QByteArray smallOnServer = ReadBytes(onServer + "klein.txt");
  // The premise held: the first still ran and the second still waited while
  // the four were refused, and both server files were as they had been.
  ASSERT_EQ(QueueItemNamed(state, "big.bin")->state, QueueState::Running);
  ASSERT_EQ(QueueItemNamed(state, "klein.txt")->state, QueueState::Waiting);
  EXPECT_EQ(bigOnServer, "old big.bin");
  EXPECT_EQ(smallOnServer, "old klein.txt");

  // Once the run is over, the same rename goes through.
  window.Settle();
  ASSERT_TRUE(script.boxes.empty()) << script.Texts().join('\n').toStdString();
  EXPECT_TRUE(SameBytes(onServer + "big.bin", from + "big.bin"));
  EXPECT_EQ(ReadBytes(onServer + "klein.txt"), Pattern(100, 1));
  window.SelectServer({"klein.txt"});
  RenameServerEntry(state);
  window.Settle();
  EXPECT_EQ(ReadBytes(onServer + "anders.txt"), Pattern(100, 1));
  EXPECT_FALSE(QFileInfo::exists(onServer + "klein.txt"));
  EXPECT_TRUE(window.ServerNames().contains("anders.txt"));
}

// ---- A server that takes only two connections from one address

TEST_F(QueueServers, AServerTakingFewerConnectionsThanLanesGetsEveryFileThroughTheLanesItTakes) {
  ASSERT_NE(Servers().ftpLimitedPort, 0) << "servers.env lacks TARNHOLM_FTP_LIMITED_PORT";
  Connect(kFtp, Servers().ftpLimitedPort, 4);  // the browsing connection is one of the two
  QTemporaryDir source;
  const QString from = source.path() + QLatin1Char('/');
  ASSERT_TRUE(QDir().mkdir(from + "Viele"));
  std::mt19937 random(7);
  for (int i = 0; i < 40; ++i) {
    ASSERT_TRUE(WriteBytes(from + QStringLiteral("Viele/f%1.bin").arg(i), RandomBytes(1000 + i * 997, random)));
  }
  const QStringList local = TreeOf(from + "Viele");
  int mostAtOnce = 0;
  SetQueueWatcher(state, [&](int64_t) {
    const auto& items = TransferQueueRunner(state)->queue.items;
    const auto running = std::count_if(items.begin(), items.end(),
                                       [](const QueueItem& item) { return item.state == QueueState::Running; });
    mostAtOnce = std::max(mostAtOnce, static_cast<int>(running));
  });

  window.ShowLocal(from);
  window.SelectLocal({"Viele"});
  UploadSelected(state);
  window.Settle();
  EXPECT_TRUE(script.boxes.empty()) << script.Texts().join('\n').toStdString();
  EXPECT_EQ(TreeOf(onServer + "Viele"), local);
  const QueueRunner* runner = TransferQueueRunner(state);
  ASSERT_NE(runner, nullptr);
  EXPECT_TRUE(QueueIdsIn(runner->queue, QueueState::Failed).isEmpty());
  EXPECT_EQ(QueueIdsIn(runner->queue, QueueState::Done).size(), 41);
  EXPECT_EQ(runner->serverLimit, 1);
  EXPECT_EQ(mostAtOnce, 1) << "one lane at a time is all the server takes";
  const QStringList texts = window.StatusTexts();
  EXPECT_FALSE(texts.filter("Der Server nimmt keine weitere Verbindung an; es laufen 1 Übertragungen gleichzeitig.")
                   .isEmpty())
      << texts.join('\n').toStdString();
  EXPECT_TRUE(texts.filter("Nicht übertragen").isEmpty()) << texts.join('\n').toStdString();

  // The browsing connection still serves, and the way back takes the one lane too.
  QTemporaryDir back;
  window.ShowLocal(back.path() + QLatin1Char('/'));
  window.SelectServer({"Viele"});
  DownloadSelected(state);
  window.Settle();
  EXPECT_TRUE(script.boxes.empty()) << script.Texts().join('\n').toStdString();
  EXPECT_EQ(TreeOf(back.path() + "/Viele"), local);
  EXPECT_EQ(state.connection, 1);
}

// ---- The queue file after the program was killed

// What the child run below is told by its parent.
const char kChildDirectory[] = "TARNHOLM_QUEUE_CHILD_DIRECTORY";  // working directory (the queue file)
const char kChildFolder[] = "TARNHOLM_QUEUE_CHILD_FOLDER";        // server folder name
const char kChildSource[] = "TARNHOLM_QUEUE_CHILD_SOURCE";        // local folder holding big.bin

constexpr qint64 kKilledSize = qint64{1} << 30;  // large enough to be running when the queue file names it
const Protocol& kKilledProtocol = kProtocols[1];

// Where the program keeps its resume records: the working directory, which
// the killed run and the next one share.
QString SharedResumeRecords() { return QDir::current().filePath(QString::fromLatin1(kResumeRecordsName)); }

// Started by the test after it: connects, uploads big.bin, and runs until killed.
TEST_F(QueueServers, DISABLED_ChildUploadsUntilKilled) {
  const QString directory = qEnvironmentVariable(kChildDirectory);
  ASSERT_FALSE(directory.isEmpty()) << "started by QueueFileAfterKill only";
  ASSERT_TRUE(QDir::setCurrent(directory));
  SetResumeRecordFile(SharedResumeRecords());
  Profile(kKilledProtocol, kKilledProtocol.port(), qEnvironmentVariable(kChildFolder), 1);
  ConnectNow();
  ASSERT_EQ(state.connection, 1) << script.Texts().join('\n').toStdString();
  window.ShowLocal(qEnvironmentVariable(kChildSource) + QLatin1Char('/'));
  window.SelectLocal({"big.bin"});
  UploadSelected(state);
  window.Settle();
  FAIL() << "the upload ended before the kill";
}

class QueueFileAfterKill : public QueueServers, public ::testing::WithParamInterface<bool> {};

TEST_P(QueueFileAfterKill, TheNextConnectOffersWhatWasCutShort) {
  const bool goOn = GetParam();
  const tarnholm::testing::WorkDir dir = tarnholm::testing::MakeServerWorkDir("queue-kill");
  QTemporaryDir source;
  ASSERT_TRUE(WriteMarkedSparseFile(source.filePath("big.bin"), kKilledSize));
  Profile(kKilledProtocol, kKilledProtocol.port(), QString::fromStdString(dir.name), 1);
  const QString queueFile = QDir::current().filePath(QString::fromLatin1(kQueueFileName));
  SetResumeRecordFile(SharedResumeRecords());
  const QString identity = ServerIdentity(state);

  QProcess child;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(kChildDirectory, QDir::currentPath());
  environment.insert(kChildFolder, QString::fromStdString(dir.name));
  environment.insert(kChildSource, source.path());
  child.setProcessEnvironment(environment);
  child.setProcessChannelMode(QProcess::ForwardedChannels);
  child.start(QCoreApplication::applicationFilePath(),
              {"--gtest_filter=QueueServers.DISABLED_ChildUploadsUntilKilled", "--gtest_also_run_disabled_tests"});
  ASSERT_TRUE(child.waitForStarted());
  // Until the queue file names the upload and a few MiB of it are on the
  // server (or the child ended early).
  const auto sent = [&dir] {
    qint64 most = 0;
    const QDir folder(QString::fromStdString(dir.local));
    for (const QFileInfo& part : folder.entryInfoList({".big.bin.*.tarnholm-resume"}, QDir::Files | QDir::Hidden))
      most = std::max(most, part.size());
    return most;
  };
  KeptQueue kept;
  while (child.state() == QProcess::Running && (kept.items.isEmpty() || sent() < (qint64{4} << 20))) {
    (void)child.waitForFinished(20);
    kept = ReadQueueFile(queueFile, state.profileName, identity);
  }
  ASSERT_EQ(child.state(), QProcess::Running) << "the child ended before it was killed";
  ASSERT_EQ(kept.items.size(), 1);
  EXPECT_EQ(kept.items[0].item.name, "big.bin");
  ASSERT_EQ(::kill(static_cast<pid_t>(child.processId()), SIGKILL), 0);
  ASSERT_TRUE(child.waitForFinished());
  EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
  EXPECT_FALSE(SameBytes(onServer + "big.bin", source.filePath("big.bin"))) << "not there yet";

  script.answers = {goOn ? BoxAnswer::Yes : BoxAnswer::No};
  ConnectNow();
  ASSERT_EQ(state.connection, 1);
  EXPECT_EQ(script.Texts().filter("Beim letzten Mal").join('\n'),
            QStringLiteral("Frage:|Beim letzten Mal sind 1 Übertragungen nicht fertig geworden (wartend oder "
                           "fehlgeschlagen).\n\nSollen sie jetzt fortgesetzt werden?"));
  if (goOn) {
    EXPECT_TRUE(SameBytes(onServer + "big.bin", source.filePath("big.bin"))) << "arrived byte for byte";
    EXPECT_TRUE(window.StatusTexts().filter("beginnt von vorn").isEmpty())
        << "it went on where the kill left it:\n" << window.StatusTexts().join('\n').toStdString();
    EXPECT_TRUE(window.StatusTexts().filter("Nicht übertragen").isEmpty()) << window.StatusTexts().join('\n').toStdString();
  } else {
    EXPECT_FALSE(TransfersPending(state));
    EXPECT_FALSE(QFileInfo::exists(onServer + "big.bin"));
  }
  // Nothing is left to offer: the entry went (at No at once, at Yes once it arrived).
  CloseConnection(state);
  EXPECT_TRUE(ReadQueueFile(queueFile, state.profileName, identity).items.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Answers, QueueFileAfterKill, ::testing::Values(true, false),
                         [](const auto& info) { return std::string(info.param ? "Yes" : "No"); });

}  // namespace
