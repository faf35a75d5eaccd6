// Uploads and downloads through the program's commands against the scripted
// stand-in backend, which moves files to and from a directory that stands
// for the server: the order of files, questions, messages and status lines,
// with the engine's worker doing the moving.

#include <sys/stat.h>

#include <QDirIterator>
#include <QLibrary>
#include <QDateTime>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTreeWidgetItem>

#include "ftp/ServerCommands.h"
#include "ftp/Transfers.h"
#include "ftp/queue/QueueSession.h"
#include "ftp/rules/ErrorReasons.h"
#include "ftp/engine/FtpFunctions.h"
#include "ftp/EngineSession.h"
#include "ftp/ServerList.h"
#include "ftp/rules/ResumeRecords.h"
#include "tests/fake_ftp/FakeControls.h"
#include "tests/transfer_test_support.h"

namespace {

// The fake's transfer log, read the way these tests need it.
struct TransferLog : FakeControls {
  // Registers a listing entry with the third FakeControls::Add argument fixed at 0. The type
  // defaults to 1 for a file; the tests pass 2 for a directory, as the onServer entries ending in
  // "/" and the "deeper" entry show.
  void Add(const QString& name, int64_t size, int64_t type = 1) { FakeControls::Add(name, size, 0, type); }
  // The Send and Receive lines of the log.
  QStringList Transfers() const {
    // Keeps only the Send and Receive lines, so SetDirectory, CreateDirectory and other log lines
    // never enter the comparisons that follow.
    QStringList lines;
    for (const QString& line : Log()) {
      if (line.startsWith(QStringLiteral("Send ")) || line.startsWith(QStringLiteral("Receive "))) lines << line;
    }
    return lines;
  }
  // "Send /a.txt" for a log line "Send <local> /a.txt"; "Receive /a.txt" likewise.
  QStringList ServerSides() const {
    QStringList sides;
    for (const QString& line : Transfers()) {
      const QStringList parts = line.split(QLatin1Char(' '));
      // A Send line has the local side first, so its server path is the third field; a Receive
      // line has the server path second. For example, "Send /tmp/x/a.txt /a.txt" becomes "Send
      // /a.txt", and "Receive /z.txt …" becomes "Receive /z.txt".
      sides << parts[0] + QLatin1Char(' ') + (parts[0] == QStringLiteral("Send") ? parts[2] : parts[1]);
    }
    return sides;
  }
};

// Each test gets a fresh backend control, a scripted message-box answerer, a window with its
// state, and three temporary directories standing for the local folder, the server folder and the
// working directory. The temporary directories are removed when the fixture is destroyed.
class Transfers : public ::testing::Test {
 protected:
  TransferLog fake;
  BoxScript script;
  TransferWindow window;
  // Bound to the window's state, so it must stay declared after window; members are built in
  // declaration order.
  AppState& state = window.state;
  QTemporaryDir localDir, serverDir, workDir;
  QString local, server;
  // Read when the fixture is constructed, before SetUp changes the current directory, so TearDown
  // can put it back.
  QString previousDirectory = QDir::currentPath();

  void SetUp() override {
    // A null setServerRoot means the fake library's functions could not be resolved; the library's
    // error string says why.
    ASSERT_NE(fake.setServerRoot, nullptr) << fake.library.errorString().toStdString();
    // The reset comes before setServerRoot; the cases that reset again later also set the root
    // again right after.
    fake.reset();
    // local ends in "/" so names can be appended directly; server does not, which is why OnServer
    // and ServerHas insert the separator themselves.
    local = localDir.path() + QLatin1Char('/');
    server = serverDir.path();
    fake.setServerRoot(Utf16(server));
    // The temporary file goes to the working directory (AppPathForTemp on).
    QDir::setCurrent(workDir.path());
    // The engine is loaded by library name; the classic-backend test unloads it and loads a
    // different one.
    ASSERT_TRUE(LoadFtpLibrary(state, QStringLiteral("fake-ftp")));
    state.keyMaterial = TestKey();
    // One lane: the files go one after the other, in the order the checks
    // below expect; several lanes have tests of their own.
    state.lanes = 1;
    SortLocalListByColumn(state, 0);  // files by name, so row order is known
  }
  void TearDown() override {
    QDir::setCurrent(previousDirectory);
    UnloadFtpLibrary(state);
  }

  // Settle lets the worker finish before the connection is checked; a value of 1 is what every
  // test treats as connected.
  void Connect() {
    state.main.connectButton->setChecked(true);
    ConnectToggle(state);
    window.Settle();
    ASSERT_EQ(state.connection, 1);
  }
  void Disconnect() {
    // Moves the recorded click time 1000 ms back, as is done before every repeated Connect in
    // these tests, so this toggle is not measured against the click just before it.
    state.lastConnectClickMs -= 1000;
    state.main.connectButton->setChecked(false);
    ConnectToggle(state);
    window.Settle();
  }
  // UploadSelected only starts the run; Settle waits for the worker so the checks see the finished
  // result.
  void Upload() {
    UploadSelected(state);
    window.Settle();
  }
  void Download() {
    DownloadSelected(state);
    window.Settle();
  }
  // Local files with distinct contents; the list shows them.
  void MakeLocal(const QStringList& names, qint64 size = 100) {
    // The seed counts up from 1, so the files get Pattern(size, 1), Pattern(size, 2) and so on. A
    // file sent under another's name would therefore show up as a content mismatch.
    int seed = 0;
    for (const QString& name : names) ASSERT_TRUE(WriteBytes(local + name, Pattern(size, ++seed)));
    // Reloads the list so the new files have rows to select.
    window.ShowLocal(local);
  }
  QByteArray OnServer(const QString& name) const { return ReadBytes(server + QLatin1Char('/') + name); }
  bool ServerHas(const QString& name) const { return QFile::exists(server + QLatin1Char('/') + name); }
};

// --- Upload ---------------------------------------------------------------

TEST_F(Transfers, UploadSendsTheSelectedFilesInRowOrderAndRefreshesTheList) {
  // The three 100-byte files sort by name into rows a, b and c.
  MakeLocal({"a.txt", "b.txt", "c.txt"});
  Connect();
  // Added after Connect, so the list shown on connecting does not have it.
  fake.Add(QStringLiteral("later.txt"), 5);  // only a refresh after the run shows it
  // Selected out of row order and together with ".."; the run still follows row order, and ".." is
  // not counted as a file.
  window.SelectLocal({"..", "c.txt", "a.txt", "b.txt"});
  const QStringList order = window.SelectedLocalNames();
  ASSERT_EQ(order.size(), 3);
  // With 50-byte pieces each 100-byte file arrives in two steps, so the bar gets intermediate
  // values.
  fake.setChunk(50);  // two pieces per file: the bar shows half-way
  QSignalSpy bar(state.main.progressBar, &QProgressBar::valueChanged);

  Upload();

  // No box at all; on failure the box texts are printed.
  EXPECT_TRUE(script.boxes.empty()) << script.Texts().join('\n').toStdString();
  QStringList sent, status;
  for (const QString& name : order) {
    sent << QStringLiteral("Send /") + name;
    // Status lines quote names with doubled apostrophes, e.g. Upload ''a.txt''.
    status << QStringLiteral("Upload ''") + name + QStringLiteral("''");
    EXPECT_EQ(OnServer(name), ReadBytes(local + name)) << name.toStdString();
  }
  EXPECT_EQ(fake.ServerSides(), sent);
  EXPECT_EQ(window.StatusTexts().mid(1), status);  // after "Verbunden"
  EXPECT_TRUE(window.ServerNames().contains(QStringLiteral("later.txt")));
  // After the run the bar is back at 0, while the spy shows that it reached 1000 on the way.
  EXPECT_EQ(state.main.progressBar->value(), 0);
  QList<int> values;
  for (const QList<QVariant>& change : bar) values << change[0].toInt();
  EXPECT_TRUE(values.contains(1000)) << "the whole run done";
  // SetUp pointed temporary files at workDir, so anything left there is a leftover of the run.
  EXPECT_TRUE(TempFilesIn(workDir.path()).isEmpty());
}

// 1000 bytes is above the 16-byte minimum that encryption needs, as the failure cases below show.
TEST_F(Transfers, EncryptedUploadStoresTheCipherTextUnderNamePlusAes) {
  MakeLocal({"report.pdf"}, 1000);
  state.useCipher = 1;
  Connect();
  window.SelectLocal({"report.pdf"});
  Upload();
  EXPECT_TRUE(script.boxes.empty());
  EXPECT_EQ(fake.ServerSides(), QStringList{"Send /report.pdf.aes"});
  // The server copy must equal the cipher text made with the same key, not the plain bytes.
  EXPECT_EQ(OnServer("report.pdf.aes"), Encrypted(ReadBytes(local + "report.pdf"), state.keyMaterial));
  EXPECT_EQ(window.StatusTexts().last(), QStringLiteral("Upload ''report.pdf''"));
  EXPECT_FALSE(ServerHas("report.pdf"));
}

// A backend with only the file functions needs an encrypted copy of each
// file: in the system's temporary folder when AppPathForTemp is off, under a
// fresh name of ours, gone afterwards; a folder that takes no file ends the run.
TEST_F(Transfers, WithoutStreamsAnEncryptedCopyIsStagedWhereAppPathForTempSays) {
  // The stream-capable backend is unloaded first; the classic one is loaded in its place for this
  // test only.
  UnloadFtpLibrary(state);
  // Separate controls for the classic library, with their own log and server root; the fixture's
  // fake is not used here.
  FakeControls classic("fake-ftp-classic");
  ASSERT_NE(classic.reset, nullptr);
  classic.reset();
  classic.setServerRoot(Utf16(server));
  ASSERT_TRUE(LoadFtpLibrary(state, QStringLiteral("fake-ftp-classic")));
  MakeLocal({"a.txt"});
  state.useCipher = 1;
  // Off, so the staged copy must go to the system temporary folder instead of workDir.
  state.appPathForTemp = 0;
  Connect();
  window.SelectLocal({"a.txt"});
  Upload();
  EXPECT_TRUE(script.boxes.empty()) << script.Texts().join('\n').toStdString();
  const QStringList sends = classic.Log().filter(QStringLiteral("Send "));
  ASSERT_EQ(sends.size(), 1);
  // The local side of the Send line is the staged encrypted copy, not the source file.
  const QString staged = sends[0].split(QLatin1Char(' '))[1];
  // Canonical path, so a temporary folder reached through a symbolic link still matches the staged
  // path as a prefix.
  const QString systemTemp = QFileInfo(QDir::tempPath()).canonicalFilePath() + QLatin1Char('/');
  EXPECT_TRUE(staged.startsWith(systemTemp + QStringLiteral("tarnholm-temp-"))) << staged.toStdString();
  // The staged copy is removed once it has been sent.
  EXPECT_FALSE(QFile::exists(staged));
  EXPECT_EQ(OnServer("a.txt.aes"), Encrypted(ReadBytes(local + "a.txt"), state.keyMaterial));

  // Temporary files now go to the working directory, and /proc/self takes no new file, so staging
  // must fail.
  state.appPathForTemp = 1;
  QDir::setCurrent(QStringLiteral("/proc/self"));
  window.SelectLocal({"a.txt"});
  // Overwrite on, so the a.txt.aes already on the server raises no question that would come before
  // the failure.
  state.overwrite = 1;
  Upload();
  // Restored at once, so the rest of the test and TearDown work in a normal directory.
  QDir::setCurrent(workDir.path());
  ASSERT_EQ(script.boxes.size(), 1u);
  EXPECT_TRUE(script.Texts()[0].startsWith(ErrorText("Die temporäre Datei konnte nicht erstellt werden.")));
  // Still the one Send of the first run: the failed staging sent nothing.
  EXPECT_EQ(classic.Log().filter(QStringLiteral("Send ")).size(), 1);
}

// One upload scenario: what the listing shows, what is selected, the settings, the scripted
// answers, and the expected questions and sends.
struct OverwriteCase {
  const char* name;
  QStringList onServer;  // names the server list shows (a trailing "/" marks a directory)
  QStringList selected;
  int useCipher;
  int overwrite;
  // Consumed in order. Cases with an empty list still send the asked files, so once the list is
  // used up the script's answer lets the transfer go.
  std::vector<BoxAnswer> answers;
  QStringList questions;  // names asked about, in order
  // Kept sorted, because the test sorts the observed sends before comparing.
  QStringList sent;       // server paths sent
};

TEST_F(Transfers, UploadAsksBeforeReplacingAndNoEndsTheWholeCommand) {
  const OverwriteCase cases[] = {
      {"no equal names: no question", {"x.txt"}, {"a.txt"}, 0, 0, {}, {}, {"Send /a.txt"}},
      {"each equal name asked, Yes sends all",
       {"a.txt", "c.txt"}, {"a.txt", "b.txt", "c.txt"}, 0, 0, {}, {"a.txt", "c.txt"},
       {"Send /a.txt", "Send /b.txt", "Send /c.txt"}},
      {"No to the second of three questions sends nothing",
       {"a.txt", "b.txt", "c.txt"}, {"a.txt", "b.txt", "c.txt"}, 0, 0, {BoxAnswer::Yes, BoxAnswer::No},
       {"a.txt", "b.txt"}, {}},
      {"a directory of that name is asked about too", {"a.txt/"}, {"a.txt"}, 0, 0, {}, {"a.txt"}, {"Send /a.txt"}},
      {"Overwrite on: no question", {"a.txt"}, {"a.txt"}, 0, 1, {}, {}, {"Send /a.txt"}},
      {"encrypted: the .aes name on the server is asked about",
       {"report.pdf.aes"}, {"report.pdf"}, 1, 0, {BoxAnswer::No}, {"report.pdf.aes"}, {}},
      {"encrypted: the plain name on the server is not", {"report.pdf"}, {"report.pdf"}, 1, 0, {}, {},
       {"Send /report.pdf.aes"}},
  };
  // All four files exist locally for every case; each case selects only some of them.
  MakeLocal({"a.txt", "b.txt", "c.txt", "report.pdf"});
  for (const OverwriteCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh log and listing per case, so the checks see only this case's sends.
    fake.reset();
    fake.setServerRoot(Utf16(server));
    for (const QString& entry : c.onServer) {
      // Only listing entries are made, not files on disk; the question depends on the listing
      // alone. For example, "a.txt/" becomes name "a.txt" with type 2.
      fake.Add(entry.endsWith('/') ? entry.chopped(1) : entry, 1, entry.endsWith('/') ? 2 : 1);
    }
    state.useCipher = c.useCipher;
    state.overwrite = c.overwrite;
    // Each case connects again, so the new listing is read.
    state.lastConnectClickMs -= 1000;
    Connect();
    window.SelectLocal(c.selected);
    // Clears the boxes of the previous case before its answers are set.
    script.boxes.clear();
    script.answers.assign(c.answers.begin(), c.answers.end());
    Upload();
    QStringList expected;
    for (const QString& name : c.questions) expected << OverwriteText(name);
    EXPECT_EQ(script.Texts(), expected);
    // Sorted, so the comparison checks which files went and not their order.
    QStringList sent = fake.ServerSides();
    sent.sort();
    EXPECT_EQ(sent, c.sent);
    // Disconnecting lets the next case start from a fresh connection and listing.
    Disconnect();
  }
}

// One upload that must fail before anything is sent: file size, cipher setting, whether the source
// vanishes after selection, an optional working directory, and the expected message.
struct UploadFailure {
  const char* name;
  qint64 size;
  int useCipher;
  bool removeSource;
  const char* workingDirectory;  // null: the test's own
  QString message;
};

// The removed source gives the same minimum-size message as the 15-byte file when encrypting, and
// an open error when plain; in every case nothing is sent.
TEST_F(Transfers, UploadFailuresEndTheRunWithTheirMessage) {
  const UploadFailure cases[] = {
      {"encrypted 15 bytes", 15, 1, false, nullptr,
       "Die Mindestgröße bei der Verschlüsselung einer Quelldatei beträgt 16 Byte."},
      {"encrypted, source gone", 100, 1, true, nullptr,
       "Die Mindestgröße bei der Verschlüsselung einer Quelldatei beträgt 16 Byte."},
      {"plain, source gone", 100, 0, true, nullptr,
       "Die Quelldatei konnte nicht geöffnet werden.\n''f.bin'' (Die Datei oder das Verzeichnis gibt es auf diesem PC "
       "nicht.)"},
  };
  for (const UploadFailure& c : cases) {
    SCOPED_TRACE(c.name);
    fake.reset();
    fake.setServerRoot(Utf16(server));
    // The same name for every case, overwritten with the case's size.
    ASSERT_TRUE(WriteBytes(local + "f.bin", Pattern(c.size)));
    window.ShowLocal(local);
    state.useCipher = c.useCipher;
    state.lastConnectClickMs -= 1000;
    Connect();
    window.SelectLocal({"f.bin"});
    // Removed after selecting, so the list still has the row while the file itself is gone.
    if (c.removeSource) {
      ASSERT_TRUE(QFile::remove(local + "f.bin"));
    }
    // No case here sets a working directory, so this branch does not run.
    if (c.workingDirectory != nullptr) QDir::setCurrent(QString::fromUtf8(c.workingDirectory));
    script.boxes.clear();
    Upload();
    QDir::setCurrent(workDir.path());
    EXPECT_EQ(script.Texts(), QStringList{ErrorText(c.message)});
    // Failing before the first Send means the log has no transfer line at all.
    EXPECT_TRUE(fake.Transfers().isEmpty());
    // A failure must also leave no temporary file behind.
    EXPECT_TRUE(TempFilesIn(workDir.path()).isEmpty());
    Disconnect();
  }
}

TEST_F(Transfers, AFailedSendFailsOnlyItsFileWhichCanBeRetriedLater) {
  MakeLocal({"a.txt", "b.txt", "c.txt"});
  Connect();
  fake.Add(QStringLiteral("later.txt"), 5);
  window.SelectLocal({"a.txt", "b.txt", "c.txt"});
  const QStringList order = window.SelectedLocalNames();
  // Only the send of the middle file is made to fail.
  fake.Fail("Send", QStringLiteral("/") + order[1]);

  Upload();

  // The run's end names the failure; the rest went.
  EXPECT_EQ(script.Texts(), QStringList{ErrorText("Die Datei konnte nicht hochgeladen werden.")});
  // All three were tried once, in order: a plain refusal is not retried, unlike the lost
  // connection below.
  EXPECT_EQ(fake.ServerSides(), (QStringList{"Send /" + order[0], "Send /" + order[1], "Send /" + order[2]}));
  EXPECT_TRUE(ServerHas(order[0]));
  EXPECT_FALSE(ServerHas(order[1]));
  EXPECT_TRUE(ServerHas(order[2]));
  // The list is refreshed even though one file failed.
  EXPECT_TRUE(window.ServerNames().contains(QStringLiteral("later.txt")));  // listed again for what arrived
  // Each file is named as it starts; the one that failed with why.
  EXPECT_EQ(window.StatusTexts().mid(1),
            (QStringList{"Upload ''" + order[0] + "''", "Upload ''" + order[1] + "''",
                         "Nicht übertragen: ''" + order[1] + "'': Die Datei konnte nicht hochgeladen werden.",
                         "Upload ''" + order[2] + "''"}));
  EXPECT_EQ(state.main.progressBar->value(), 0);
  EXPECT_TRUE(TempFilesIn(workDir.path()).isEmpty());  // also after the failure

  // Retried once the server takes it, the failed file alone goes again.
  QueueRunner* runner = TransferQueueRunner(state);
  ASSERT_NE(runner, nullptr);
  // The queue item of the failed file is the only one in the Failed state.
  const QVector<int64_t> failed = QueueIdsIn(runner->queue, QueueState::Failed);
  ASSERT_EQ(failed.size(), 1);
  // The failure now targets "-" instead of the file's path, so the retry below goes through.
  fake.Fail("Send", QStringLiteral("-"));
  script.boxes.clear();
  // Only the given ids run again; the two files already sent are not repeated.
  RetryTransfers(state, failed);
  window.Settle();
  EXPECT_TRUE(script.boxes.empty()) << script.Texts().join('\n').toStdString();
  // The first three sends belong to the first run; only the retried file follows them.
  EXPECT_EQ(fake.ServerSides().mid(3), QStringList{"Send /" + order[1]});
  EXPECT_EQ(OnServer(order[1]), ReadBytes(local + order[1]));
  EXPECT_EQ(FindQueueItem(runner->queue, failed[0])->state, QueueState::Done);
}

TEST_F(Transfers, ALostConnectionIsTriedAgainAFewTimesWhileTheOtherFilesGo) {
  MakeLocal({"a.txt", "b.txt"});
  Connect();
  window.SelectLocal({"a.txt", "b.txt"});
  const QStringList order = window.SelectedLocalNames();
  // The connection drops while the first file is sent, each time it is tried.
  fake.Fail("LoseOnSend", QStringLiteral("/") + order[0]);
  Upload();
  EXPECT_EQ(script.Texts(), QStringList{ErrorText("Die Datei konnte nicht hochgeladen werden.\n"
                                                  "Die Verbindung zum Server ist abgebrochen.")});
  // Each try on a connection of its own; the other file went meanwhile.
  EXPECT_EQ(fake.ServerSides().filter(order[0]).size(), kQueueAttempts);
  EXPECT_EQ(OnServer(order[1]), ReadBytes(local + order[1]));
  EXPECT_FALSE(ServerHas(order[0]));
  // The first attempt is not a retry, so there is one "neuer Versuch" line fewer than attempts.
  EXPECT_EQ(window.StatusTexts().filter(QStringLiteral("neuer Versuch")).size(), kQueueAttempts - 1);
  // The browsing connection was not the one that was lost.
  EXPECT_EQ(state.connection, 1);
  EXPECT_TRUE(state.main.connectButton->isChecked());
}

TEST_F(Transfers, AFileCutOnTheWayIsSentAgainAndArrivesWhole) {
  // 1000 bytes in 100-byte pieces, with the cut after 300 bytes; the second try sends the whole
  // file again.
  MakeLocal({"a.txt"}, 1000);
  Connect();
  window.SelectLocal({"a.txt"});
  fake.setChunk(100);
  fake.cutAfter(300);
  Upload();
  EXPECT_TRUE(script.boxes.empty()) << script.Texts().join('\n').toStdString();
  EXPECT_EQ(fake.ServerSides(), (QStringList{"Send /a.txt", "Send /a.txt"}));
  EXPECT_EQ(OnServer("a.txt"), ReadBytes(local + "a.txt"));
  // Exactly one retry line, matching the two Sends.
  EXPECT_EQ(window.StatusTexts().filter(QStringLiteral("neuer Versuch")).size(), 1);
}

TEST_F(Transfers, NothingHappensWithoutAConnectionOrWithNothingSelected) {
  MakeLocal({"a.txt"});
  window.SelectLocal({"a.txt"});
  // No connection yet: neither command transfers anything.
  Upload();
  Download();
  EXPECT_TRUE(fake.Transfers().isEmpty());
  Connect();
  fake.Add(QStringLiteral("later.txt"), 5);
  // Only ".." is selected, which is no file, so the run is empty.
  window.SelectLocal({".."});
  Upload();
  EXPECT_TRUE(fake.Transfers().isEmpty());
  EXPECT_TRUE(window.ServerNames().contains(QStringLiteral("later.txt")));  // the empty run refreshes
  EXPECT_TRUE(script.boxes.empty());
}

// --- Download -------------------------------------------------------------

class Downloads : public Transfers {
 protected:
  // Server files with contents; the list shows them after connecting.
  void MakeServer(const std::vector<std::pair<QString, QByteArray>>& files) {
    // The bytes go on disk for Receive to read, and the listing entry, with the same size, makes
    // the file appear in the server list; both are needed.
    for (const auto& [name, bytes] : files) {
      ASSERT_TRUE(WriteBytes(server + QLatin1Char('/') + name, bytes));
      fake.Add(name, bytes.size());
    }
  }
};

TEST_F(Downloads, ReceivesTheSelectedFilesInRowOrderAndDecryptsAesFiles) {
  // Distinct patterns, so each received file can be checked against its own source.
  const QByteArray plain = Pattern(5000, 1), secret = Pattern(1000, 2);
  // Needed because data.aes is among the files; without it the command stops, as the next test
  // shows.
  state.useCipher = 1;
  // Encrypted with TestKey, the same key SetUp put into state.keyMaterial, so decryption yields
  // secret.
  MakeServer({{"z.txt", plain}, {"data.aes", Encrypted(secret, TestKey())}, {"a.bin", Pattern(1, 3)}});
  window.ShowLocal(local);
  Connect();
  fake.Add(QStringLiteral("later.txt"), 5);
  // The expected receive order z.txt, data.aes, a.bin is the order the entries were added, not
  // name order.
  window.SelectServer({"..", "z.txt", "data.aes", "a.bin"});
  QSignalSpy bar(state.main.progressBar, &QProgressBar::valueChanged);

  Download();

  EXPECT_TRUE(script.boxes.empty()) << script.Texts().join('\n').toStdString();
  EXPECT_EQ(fake.ServerSides(), (QStringList{"Receive /z.txt", "Receive /data.aes", "Receive /a.bin"}));
  EXPECT_EQ(ReadBytes(local + "z.txt"), plain);
  // The decrypted file is stored under the name without ".aes", and no .aes file is kept locally.
  EXPECT_EQ(ReadBytes(local + "data"), secret);
  EXPECT_EQ(ReadBytes(local + "a.bin"), Pattern(1, 3));
  EXPECT_FALSE(QFile::exists(local + "data.aes"));
  EXPECT_EQ(window.StatusTexts().mid(1),
            (QStringList{"Download ''z.txt''", "Download ''data.aes''", "Download ''a.bin''"}));
  // Unlike uploads, downloads do not refresh the server list, so the entry added after connecting
  // stays unseen.
  EXPECT_FALSE(window.ServerNames().contains(QStringLiteral("later.txt")));  // no refresh after downloads
  EXPECT_EQ(state.main.progressBar->value(), 0);
  // At least one change of the bar during the run, even though it ends at 0.
  EXPECT_GE(bar.count(), 1);
  EXPECT_TRUE(TempFilesIn(workDir.path()).isEmpty());
}

TEST_F(Downloads, AnEncryptedFileWhileEncryptionIsOffStopsTheCommandBeforeAnything) {
  MakeServer({{"a.txt", Pattern(20)}, {"data.aes", Pattern(20)}});
  window.ShowLocal(local);
  Connect();
  // The plain file comes first, yet even it is not received: the check covers the whole selection
  // before any transfer.
  window.SelectServer({"a.txt", "data.aes"});
  Download();
  EXPECT_EQ(script.Texts(), QStringList{ErrorText("Um verschlüsselte Dateien (.aes) herunterzuladen muß die\n"
                                                  "AES-256-Verschlüsselung eingeschaltet sein.")});
  EXPECT_TRUE(fake.Transfers().isEmpty());
  EXPECT_FALSE(QFile::exists(local + "a.txt"));
}

TEST_F(Downloads, AsksBeforeReplacingALocalFileNamedWithoutAes) {
  // The local side before the download, the setting, the scripted answers, the local names asked
  // about, and the expected receives.
  struct Case {
    const char* name;
    QStringList localFiles, localDirectories;
    int overwrite;
    std::vector<BoxAnswer> answers;
    QStringList questions;
    QStringList received;
  } cases[] = {
      {"data.aes to an existing data", {"data"}, {}, 0, {}, {"data"}, {"Receive /x.txt", "Receive /data.aes"}},
      {"an existing data.aes is no reason to ask", {"data.aes"}, {}, 0, {}, {},
       {"Receive /x.txt", "Receive /data.aes"}},
      {"No ends the whole command", {"data", "x.txt"}, {}, 0, {BoxAnswer::Yes, BoxAnswer::No},
       {"x.txt", "data"}, {}},
      {"Overwrite on replaces without asking", {"data", "x.txt"}, {}, 1, {}, {}, {"Receive /x.txt", "Receive /data.aes"}},
      {"a local directory of that name is no reason to ask", {}, {"x.txt"}, 0, {}, {},
       {"Receive /x.txt", "Receive /data.aes"}},
  };
  // On for every case, since data.aes is always selected.
  state.useCipher = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new empty target folder per case, so the files of one case do not affect the next.
    QTemporaryDir target;
    const QString folder = target.path() + QLatin1Char('/');
    for (const QString& name : c.localFiles) ASSERT_TRUE(WriteBytes(folder + name, "old"));
    for (const QString& name : c.localDirectories) ASSERT_TRUE(QDir(folder).mkdir(name));
    fake.reset();
    fake.setServerRoot(Utf16(server));
    // After the reset the listing is empty, so both server files are written and listed again.
    MakeServer({{"x.txt", Pattern(30)}, {"data.aes", Encrypted(Pattern(40), TestKey())}});
    window.ShowLocal(folder);
    state.overwrite = c.overwrite;
    state.lastConnectClickMs -= 1000;
    Connect();
    // Row order x.txt then data.aes, so questions come in that order; the question for data.aes
    // names the local "data".
    window.SelectServer({"x.txt", "data.aes"});
    script.boxes.clear();
    script.answers.assign(c.answers.begin(), c.answers.end());
    Download();
    QStringList expected;
    for (const QString& name : c.questions) expected << OverwriteText(name);
    // A local directory named like the target raises no question, but the copy into place then
    // fails with this message.
    if (!c.localDirectories.isEmpty()) {
      expected << ErrorText("Die temporäre Datei konnte nicht kopiert werden.\nDort liegt ein Verzeichnis dieses Namens.");
    }
    EXPECT_EQ(script.Texts(), expected);
    EXPECT_EQ(fake.ServerSides(), c.received);
    // When nothing is received, the existing files must still hold "old".
    if (c.received.isEmpty()) {
      for (const QString& name : c.localFiles) EXPECT_EQ(ReadBytes(folder + name), "old");
    }
    Disconnect();
  }
}

// One encrypted download that fails, together with a plain file after it that should still arrive
// when its target folder is writable.
struct DownloadFailure {
  const char* name;
  QByteArray onServer;  // content of data.aes on the server
  // The size the listing shows; the first case lists 15 bytes while the file on disk is larger.
  qint64 listedSize;
  const char* failReceive;
  const char* localFolder;  // null: the test's local directory
  QString message;
  bool received;
};

// Each case expects one box, the existing "data" unchanged, and no partial or temporary file left.
TEST_F(Downloads, FailuresStayWithTheirFileAndLeaveAnExistingTargetIntact) {
  // 64 plain bytes encrypted; a valid file for the cases that fail elsewhere.
  const QByteArray good = Encrypted(Pattern(64), TestKey());
  const DownloadFailure cases[] = {
      {"listed below 16 bytes", good, 15, nullptr, nullptr,
       "Die Mindestgröße bei der Entschlüsselung einer Quelldatei beträgt 16 Byte.", false},
      {"receive fails", good, 64, "/data.aes", nullptr, "Die Datei konnte nicht heruntergeladen werden.", true},
      {"received file shorter than a block", QByteArray(10, 'x'), 64, nullptr, nullptr,
       "Die temporäre Datei konnte nicht entschlüsselt werden.", true},
      {"decrypted target cannot be written", good, 64, nullptr, "/proc/self/",
       "Die Zieldatei konnte nicht geschrieben werden.", false},
  };
  state.useCipher = 1;
  for (const DownloadFailure& c : cases) {
    SCOPED_TRACE(c.name);
    fake.reset();
    fake.setServerRoot(Utf16(server));
    ASSERT_TRUE(WriteBytes(server + "/data.aes", c.onServer));
    ASSERT_TRUE(WriteBytes(server + "/after.txt", "after"));
    fake.Add(QStringLiteral("data.aes"), c.listedSize);
    fake.Add(QStringLiteral("after.txt"), 5);
    if (c.failReceive != nullptr) fake.Fail("Receive", QString::fromUtf8(c.failReceive));
    // An existing target that every failure must leave as it was.
    ASSERT_TRUE(WriteBytes(local + "data", "old content"));
    (void)QFile::remove(local + "after.txt");
    window.ShowLocal(local);
    state.lastConnectClickMs -= 1000;
    // Overwrite on, so the existing "data" raises no question before the failure.
    state.overwrite = 1;
    Connect();
    // Set after Connect and ShowLocal, so the download writes to an unwritable folder while the
    // list still shows local.
    if (c.localFolder != nullptr) state.localFolder = QString::fromUtf8(c.localFolder);
    window.SelectServer({"data.aes", "after.txt"});
    script.boxes.clear();
    Download();
    ASSERT_EQ(script.boxes.size(), 1u);
    // startsWith, because the box text may carry more after the message.
    EXPECT_TRUE(script.Texts()[0].startsWith(ErrorText(c.message))) << script.Texts()[0].toStdString();
    EXPECT_EQ(fake.ServerSides().contains("Receive /data.aes"), c.received);
    // The other file of the command still comes where it can be written.
    EXPECT_EQ(fake.ServerSides().contains("Receive /after.txt"), c.localFolder == nullptr);
    EXPECT_EQ(ReadBytes(local + "data"), "old content");
    // QDir lists names sorted, so after.txt comes before data.
    const QStringList files = c.localFolder == nullptr ? QStringList{"after.txt", "data"} : QStringList{"data"};
    // No other file, such as a half-written target, may appear beside them.
    EXPECT_EQ(QDir(local).entryList(QDir::Files), files);  // nothing half-written beside them
    EXPECT_TRUE(TempFilesIn(workDir.path()).isEmpty());
    EXPECT_EQ(state.main.progressBar->value(), 0);
    Disconnect();
  }
}

TEST_F(Downloads, APlainReplacementKeepsTheTargetsPermissions) {
  MakeServer({{"x.txt", Pattern(30)}});
  ASSERT_TRUE(WriteBytes(local + "x.txt", "old"));
  // Owner read/write plus group read, a combination a fresh file would not normally get, so a kept
  // mode is seen.
  const auto permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                           QFileDevice::WriteUser | QFileDevice::ReadGroup;
  ASSERT_TRUE(QFile::setPermissions(local + "x.txt", permissions));
  window.ShowLocal(local);
  state.overwrite = 1;
  Connect();
  window.SelectServer({"x.txt"});
  Download();
  EXPECT_TRUE(script.boxes.empty());
  EXPECT_EQ(ReadBytes(local + "x.txt"), Pattern(30));
  // The file's contents were replaced, but its mode is the one set before.
  EXPECT_EQ(QFile::permissions(local + "x.txt"), permissions);
}

TEST_F(Downloads, NothingIsReceivedWhileTheVolumesAreShown) {
  MakeServer({{"x.txt", Pattern(30)}});
  // An empty path shows the volumes instead of a folder, and leaves localFolder empty.
  window.ShowLocal(QString());
  ASSERT_TRUE(state.localFolder.isEmpty());
  Connect();
  window.SelectServer({"x.txt"});
  Download();
  EXPECT_TRUE(fake.Transfers().isEmpty());
  EXPECT_TRUE(TempFilesIn(workDir.path()).isEmpty());
  // The status line asks for a folder to be opened on the left first.
  EXPECT_TRUE(window.StatusTexts().last().startsWith(QStringLiteral("Bitte links zuerst ein Verzeichnis öffnen")));
}

// --- Folders and the answers for all ----------------------------------------

// Every file and folder below dir: "path/" for a folder, "path=<bytes>" for a file.
QStringList TreeOf(const QString& dir) {
  // Hidden entries are included, so leftover dotfiles would show.
  QStringList tree;
  QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    const QString relative = QDir(dir).relativeFilePath(path);
    // Folders end in "/", and files carry the first 16 hex digits of their bytes; a file holding
    // "x" becomes "sub/x.txt=78".
    tree << (it.fileInfo().isDir() ? relative + QLatin1Char('/') : relative + "=" + ReadBytes(path).toHex().left(16));
  }
  // Sorted, so the result does not depend on the iterator's order.
  tree.sort();
  return tree;
}

class Folders : public Downloads {
 protected:
  // Switched on for this suite and its subclasses; the folder tests work on real directories under
  // the server root, and the listing test below turns it off to use Add entries.
  void SetUp() override {
    Downloads::SetUp();
    ASSERT_NE(fake.listFromRoot, nullptr);
    fake.listFromRoot(1);
  }
  void Refresh() {
    // Reloads the server list for the current server folder and waits for it.
    RefreshServerList(state);
    window.Settle();
  }
  // Fotos/a.txt, Fotos/2024/b.bin, an empty Fotos/2024/leer, and links: one
  // to a file inside (goes up as that file), one out of the folder and one to
  // a folder (both left out, as is a named pipe).
  void MakeLocalTree() {
    // Everything lives below Fotos except secret.txt, which the outside link points to.
    const QString root = local + "Fotos/";
    ASSERT_TRUE(QDir().mkpath(root + "2024/leer"));
    ASSERT_TRUE(WriteBytes(root + "a.txt", Pattern(100, 1)));
    ASSERT_TRUE(WriteBytes(root + "2024/b.bin", Pattern(5000, 2)));
    ASSERT_TRUE(WriteBytes(local + "secret.txt", Pattern(50, 3)));
    ASSERT_TRUE(QFile::link(root + "a.txt", root + "inside"));
    ASSERT_TRUE(QFile::link(local + "secret.txt", root + "outside"));
    ASSERT_TRUE(QFile::link(root + "2024", root + "dirlink"));
    // A named pipe, created with mode 0600.
    ASSERT_EQ(::mkfifo(QFile::encodeName(root + "pipe").constData(), 0600), 0);  // would block a reader
    window.ShowLocal(local);
  }
};

TEST_F(Folders, AFolderGoesUpAndComesBackWholePlainAndEncrypted) {
  MakeLocalTree();
  Connect();
  // The plain round runs first, then the encrypted one, on a cleared server each time.
  for (const int cipher : {0, 1}) {
    SCOPED_TRACE(cipher ? "encrypted" : "plain");
    const QString aes = cipher ? ".aes" : "";
    state.useCipher = cipher;
    QDir(server).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(server));
    // The server list must show the emptied server before the upload.
    Refresh();
    window.ShowLocal(local);
    window.SelectLocal({"Fotos"});
    script.boxes.clear();
    Upload();
    EXPECT_TRUE(script.boxes.empty()) << script.Texts().join('\n').toStdString();
    // Folder names stay; every file is encrypted on its own under name + ".aes".
    const QString on = server + "/Fotos/";
    // Five entries: 2024/, 2024/b.bin, 2024/leer/, a.txt and inside, each with ".aes" on the files
    // in the encrypted round.
    EXPECT_EQ(TreeOf(on).size(), 5) << TreeOf(on).join(' ').toStdString();
    EXPECT_TRUE(QFileInfo(on + "2024/leer").isDir());
    for (const char* name : {"a.txt", "inside", "2024/b.bin"}) {
      const QByteArray plain = ReadBytes(local + "Fotos/" + name);
      // The inside link went up as a copy of a.txt's bytes.
      EXPECT_EQ(ReadBytes(on + name + aes), cipher ? Encrypted(plain, TestKey()) : plain) << name;
    }
    EXPECT_FALSE(QFile::exists(on + "outside" + aes));
    EXPECT_FALSE(QFile::exists(on + "dirlink"));
    const QStringList lines = window.StatusTexts();
    EXPECT_TRUE(lines.contains("Nicht hochgeladen (Verknüpfungen und Sonderdateien): ''Fotos/dirlink'', "
                               "''Fotos/outside'', ''Fotos/pipe''"));
    const QStringList uploads = lines.filter(QStringLiteral("Upload ''"));
    // Only the last six lines, since the plain round's lines are still in the status list in the
    // encrypted round. A folder is named before what it holds, with a trailing "/".
    EXPECT_EQ(uploads.mid(uploads.size() - 6),
              (QStringList{"Upload ''Fotos/''", "Upload ''Fotos/a.txt''", "Upload ''Fotos/inside''",
                           "Upload ''Fotos/2024/''", "Upload ''Fotos/2024/b.bin''", "Upload ''Fotos/2024/leer/''"}));
    EXPECT_TRUE(window.ServerNames().contains("Fotos")) << "listed again after the run";

    // And back into an empty folder: the same tree, decrypted.
    QTemporaryDir back;
    window.ShowLocal(back.path() + "/");
    window.SelectServer({"Fotos"});
    Download();
    EXPECT_TRUE(script.boxes.empty()) << script.Texts().join('\n').toStdString();
    // Both rounds bring back the plain bytes, including decrypted files under their names without
    // ".aes".
    EXPECT_EQ(TreeOf(back.path() + "/Fotos"),
              (QStringList{"2024/", "2024/b.bin=" + Pattern(5000, 2).toHex().left(16), "2024/leer/",
                           "a.txt=" + Pattern(100, 1).toHex().left(16), "inside=" + Pattern(100, 1).toHex().left(16)}));
    // No temporary files inside the downloaded tree.
    EXPECT_TRUE(TempFilesIn(back.path() + "/Fotos").isEmpty());
  }
}

TEST_F(Folders, ServerLinksInsideAFolderAreNotFollowedAndANameTooDeepEndsTheWalk) {
  ASSERT_TRUE(QDir().mkpath(server + "/Dir/sub"));
  ASSERT_TRUE(WriteBytes(server + "/Dir/sub/x.txt", "x"));
  ASSERT_TRUE(WriteBytes(server + "/outside.txt", "secret"));
  // A link to a file outside Dir, and below it a link back up to Dir, which would loop if
  // followed.
  ASSERT_TRUE(QFile::link(server + "/outside.txt", server + "/Dir/link.txt"));
  ASSERT_TRUE(QFile::link(server + "/Dir", server + "/Dir/sub/loop"));
  Connect();
  window.ShowLocal(local);
  window.SelectServer({"Dir"});
  Download();
  EXPECT_TRUE(script.boxes.empty()) << script.Texts().join('\n').toStdString();
  // Only the real subfolder and its file; neither link was followed.
  EXPECT_EQ(TreeOf(local + "Dir"), (QStringList{"sub/", "sub/x.txt=78"}));
  EXPECT_TRUE(window.StatusTexts().contains("Nicht heruntergeladen (Verknüpfungen): ''Dir/link.txt'', ''Dir/sub/loop''"));
  // After walking into subfolders the shown server folder is the root again.
  EXPECT_EQ(state.hostFolder, "/");
  EXPECT_EQ(fake.Log().filter("SetDirectory ").last(), "SetDirectory /") << "the backend's folder is the shown one again";

  // A server that nests folders without end (the scripted listing repeats
  // itself in every folder) ends the walk with a message, not the memory.
  fake.listFromRoot(0);
  // A folder entry, type 2, that contains itself without end.
  fake.Add(QStringLiteral("deeper"), 0, 2);
  Refresh();
  window.SelectServer({"deeper"});
  script.boxes.clear();
  Download();
  ASSERT_EQ(script.boxes.size(), 1u);
  EXPECT_TRUE(script.Texts()[0].startsWith(ErrorText("Das Verzeichnis ''deeper'' ist zu tief verschachtelt")))
      << script.Texts()[0].toStdString();
  // No partial local tree remains after the walk is stopped.
  EXPECT_FALSE(QFile::exists(local + "deeper"));
  EXPECT_EQ(fake.Log().filter("SetDirectory ").last(), QStringLiteral("SetDirectory /"));
}

TEST_F(Folders, AFolderThatCannotBeMadeFailsWithWhatGoesIntoIt) {
  MakeLocalTree();
  Connect();
  // Only making this one subfolder fails.
  fake.Fail("CreateDirectory", QStringLiteral("/Fotos/2024"));
  // The error class set here leads to the permission reason in the expected text.
  fake.setErrorClass("CreateDirectory", 8);
  window.SelectLocal({"Fotos"});
  Upload();
  ASSERT_EQ(script.boxes.size(), 1u);
  EXPECT_TRUE(script.Texts()[0].startsWith(ErrorText("Das Verzeichnis ''Fotos/2024'' konnte auf dem Server nicht "
                                                     "erstellt werden.\n" +
                                                     ReasonForErrorClass(kFtpErrorPermission, 1))))
      << script.Texts()[0].toStdString();
  // b.bin needs the folder that could not be made, so it was not sent.
  EXPECT_FALSE(QFile::exists(server + "/Fotos/2024/b.bin"));
  EXPECT_TRUE(QFile::exists(server + "/Fotos/a.txt")) << "what does not need the folder goes";
  // Nothing was tried below the folder that is not there.
  EXPECT_TRUE(fake.ServerSides().filter("/Fotos/2024/").isEmpty());

  // The list shows the folder the run made. Going again finds it on the
  // server and asks about what is in it.
  EXPECT_TRUE(window.ServerNames().contains("Fotos"));
  // The failure moves to a path this run does not use, so Fotos/2024 can now be made.
  fake.Fail("CreateDirectory", QStringLiteral("/elsewhere"));
  script.boxes.clear();
  // YesToAll at the first question covers every later existing file in this command.
  script.answers = {BoxAnswer::YesToAll};
  Upload();
  ASSERT_EQ(script.boxes.size(), 1u) << script.Texts().join("\n---\n").toStdString();
  // The name between the first pair of '' marks; only a.txt was asked about, and inside, which
  // also exists now, was not.
  EXPECT_EQ(script.boxes[0].text.section(QStringLiteral("''"), 1, 1), "Fotos/a.txt") << script.Texts()[0].toStdString();
  // The folder now exists, so its file arrives this time.
  EXPECT_EQ(ReadBytes(server + "/Fotos/2024/b.bin"), Pattern(5000, 2));
  script.answers.clear();

  // Here: a file where a folder of the download goes.
  QTemporaryDir back;
  // A file named like the downloaded folder stands in its place.
  ASSERT_TRUE(WriteBytes(back.path() + "/Fotos", "a file"));
  window.ShowLocal(back.path() + "/");
  Refresh();
  window.SelectServer({"Fotos"});
  script.boxes.clear();
  Download();
  EXPECT_EQ(script.Texts(), QStringList{ErrorText("Das Verzeichnis ''Fotos'' konnte nicht erstellt werden.\n"
                                                  "Dort liegt eine Datei dieses Namens.")});
  // The blocking file keeps its contents.
  EXPECT_EQ(ReadBytes(back.path() + "/Fotos"), "a file");
}

// Files too short for the cipher would end an encrypted run halfway; below
// a chosen folder they are left out and named, and go up when not encrypted.
TEST_F(Folders, FilesTooShortToEncryptAreLeftOutOfAFolderAndNamed) {
  // empty.txt has 0 bytes, short.txt 15 and block.txt 16, which is exactly the minimum.
  ASSERT_TRUE(QDir().mkpath(local + "Notes/sub"));
  ASSERT_TRUE(WriteBytes(local + "Notes/empty.txt", ""));
  ASSERT_TRUE(WriteBytes(local + "Notes/sub/short.txt", Pattern(15, 4)));
  ASSERT_TRUE(WriteBytes(local + "Notes/sub/block.txt", Pattern(16, 5)));
  window.ShowLocal(local);
  Connect();
  // The encrypted round comes first, so the count below includes only its line.
  for (const int cipher : {1, 0}) {
    SCOPED_TRACE(cipher ? "encrypted" : "plain");
    QDir(server).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(server));
    state.useCipher = cipher;
    window.SelectLocal({"Notes"});
    script.boxes.clear();
    Upload();
    EXPECT_TRUE(script.boxes.empty()) << script.Texts().join('\n').toStdString();
    const QString aes = cipher ? ".aes" : "";
    EXPECT_TRUE(QFile::exists(server + "/Notes/sub/block.txt" + aes));
    // Plain, the short files go up; encrypted, they are left out.
    EXPECT_EQ(QFile::exists(server + "/Notes/empty.txt" + aes), !cipher);
    EXPECT_EQ(QFile::exists(server + "/Notes/sub/short.txt" + aes), !cipher);
    // Said once, by the encrypted run (the plain one comes after it).
    EXPECT_EQ(window.StatusTexts().count("Nicht hochgeladen (für die Verschlüsselung kürzer als 16 Byte): "
                                         "''Notes/empty.txt'', ''Notes/sub/short.txt''"),
              1);
  }
}

// Four existing files among six: what each way of answering sends.
TEST_F(Folders, AnswersForAllSpareTheQuestionsAfterThem) {
  // Six selected files, four of which already exist on the server with the contents "old".
  const QStringList names = {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt", "f.txt"};
  const QStringList existing = {"a.txt", "b.txt", "d.txt", "e.txt"};
  const struct {
    const char* name;
    std::vector<BoxAnswer> answers;
    QStringList asked;     // the files the questions named
    QStringList replaced;  // existing files that were replaced
    bool sent;             // the new files went up
  } cases[] = {
      {"Ja, alle at the first: no more questions, all replaced", {BoxAnswer::YesToAll}, {"a.txt"}, existing, true},
      {"Ja, then Nein, keine: the first replaced, the rest kept, the new ones sent",
       {BoxAnswer::Yes, BoxAnswer::NoToAll}, {"a.txt", "b.txt"}, {"a.txt"}, true},
      {"Nein, keine at the first: nothing replaced", {BoxAnswer::NoToAll}, {"a.txt"}, {}, true},
      {"Nein ends the whole command, as ever", {BoxAnswer::Yes, BoxAnswer::No}, {"a.txt", "b.txt"}, {}, false},
  };
  MakeLocal(names);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QDir(server).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(server));
    // The server is rebuilt from disk in each case, so the listing shows the four existing files.
    for (const QString& name : existing) ASSERT_TRUE(WriteBytes(server + "/" + name, "old"));
    state.lastConnectClickMs -= 1000;
    Connect();
    window.SelectLocal(names);
    script.boxes.clear();
    script.answers.assign(c.answers.begin(), c.answers.end());
    Upload();
    QStringList asked;
    for (const MessageBoxRequest& box : script.boxes) {
      // With several files selected, questions offer answers for all.
      EXPECT_EQ(box.buttons, BoxButtons::YesNoAll);
      // The name between the first pair of '' marks in the question text.
      asked << box.text.section(QStringLiteral("''"), 1, 1);
    }
    EXPECT_EQ(asked, c.asked);
    for (const QString& name : names) {
      const bool wasThere = existing.contains(name);
      // An existing file counts as replaced only when the case says so; a new file depends on
      // whether the command went on. With Yes then No, a.txt is not replaced either, because No
      // ends the command before anything is sent.
      const bool expectNew = wasThere ? c.replaced.contains(name) : c.sent;
      // Replaced or sent means the server now holds the local bytes instead of "old" or nothing.
      EXPECT_EQ(ReadBytes(server + "/" + name) == ReadBytes(local + name), expectNew) << name.toStdString();
    }
    Disconnect();
  }
  // One file alone is asked about with "Ja" and "Nein" only.
  state.lastConnectClickMs -= 1000;
  Connect();
  window.SelectLocal({"a.txt"});
  script.boxes.clear();
  script.answers = {BoxAnswer::No};
  Upload();
  ASSERT_EQ(script.boxes.size(), 1u);
  // A single selection gets plain Yes/No buttons, with no answers for all.
  EXPECT_EQ(script.boxes[0].buttons, BoxButtons::YesNo);
}

// --- Resume -----------------------------------------------------------------

// SourceChangedInPlace: the first MiB differs, the size stays, and so does
// the time as far as it shows: a local file keeps its time (as "cp -p" does),
// the server's moves by a second within the minute its listing shows.
enum class Change { None, SourceChanged, SourceChangedInPlace, ResumeFileAltered, ResumeFileGone };

// One resume scenario. The direction and cipher decide where the source and the resume file lie;
// change is what happens between the cut and the second try; asked, continued and note are what
// the second try must show.
struct ResumeCase {
  const char* name;
  bool upload;
  bool cipher;
  Change change;
  BoxAnswer answer;    // to "Fortsetzen?"
  bool asked;          // the question comes
  bool continued;      // the second transfer goes on from the resume file
  const char* note;    // a status line that says it starts over, or null
};

// Built on Folders, so the listing is read from the server folder on disk.
class Resume : public Folders, public ::testing::WithParamInterface<ResumeCase> {};

TEST_P(Resume, ACutTransferGoesOnWhereItStoppedOnlyWhenItsRestStillFits) {
  const ResumeCase& c = GetParam();
  // 5 MiB, i.e. 5,242,880 bytes.
  constexpr qint64 kSize = qint64{5} << 20;
  const QByteArray plain = Pattern(kSize, 4);
  QByteArray changedInPlace = plain;
  // Flips every byte of the first MiB, so the size stays 5 MiB while the contents differ.
  for (qsizetype i = 0; i < (qsizetype{1} << 20); ++i) changedInPlace[i] = static_cast<char>(changedInPlace[i] ^ 0x5a);
  // Server listing times are given to the minute, as the Change comment describes.
  fake.minuteDates(1);
  state.useCipher = c.cipher;
  // With cipher on, the server side is always big.bin.aes, whichever direction is used.
  const QString serverName = c.cipher && c.upload ? "big.bin.aes" : c.cipher ? "big.bin.aes" : "big.bin";
  // The resume file lies on the target's side; on the server under a name
  // with a random part, which the record keeps.
  const QString resumeFolder = c.upload ? server + "/" : local;
  // On the server, a hidden name made of the server name, 16 lowercase hex digits and a fixed
  // suffix; locally, a fixed hidden name made from big.bin.
  const QRegularExpression resumeName(c.upload ? "^\\." + QRegularExpression::escape(serverName) +
                                                     "\\.[0-9a-f]{16}\\.tarnholm-resume$"
                                               : QStringLiteral("^\\.big\\.bin\\.tarnholm-resume$"));
  // Hidden and system flags are needed, because resume files start with a dot.
  const auto resumeFiles = [&] {
    return QDir(resumeFolder).entryList(QDir::Files | QDir::Hidden | QDir::System).filter(resumeName);
  };
  QString resumeFile;
  if (c.upload) {
    ASSERT_TRUE(WriteBytes(local + "big.bin", plain));
  } else {
    // A download case starts from the file on the server, encrypted when the cipher is on.
    ASSERT_TRUE(WriteBytes(server + "/" + serverName, c.cipher ? Encrypted(plain, TestKey()) : plain));
  }
  window.ShowLocal(local);
  Connect();
  const auto transfer = [&] {
    if (c.upload) {
      window.SelectLocal({"big.bin"});
      Upload();
    } else {
      window.SelectServer({serverName});
      Download();
    }
  };

  // Cut after 3 MiB, with no second try (as when the program ended there):
  // the resume file stays (owner-only here).
  ASSERT_NE(TransferQueueRunner(state), nullptr);
  // A single attempt, so the cut is not retried and the resume state stays behind.
  TransferQueueRunner(state)->queue.attempts = 1;
  // Cut after 3 MiB of the 5 MiB.
  fake.cutAfter(qint64{3} << 20);
  transfer();
  ASSERT_EQ(script.boxes.size(), 1u);
  EXPECT_TRUE(script.Texts()[0].endsWith("Die Verbindung zum Server ist abgebrochen.")) << script.Texts()[0].toStdString();
  ASSERT_EQ(resumeFiles().size(), 1) << resumeFiles().join(' ').toStdString();
  resumeFile = resumeFolder + resumeFiles()[0];
  // At least 2 MiB was kept for continuing.
  ASSERT_GE(QFileInfo(resumeFile).size(), qint64{2} << 20);
  // The cut transfer wrote only to the resume file, not to the target.
  EXPECT_FALSE(QFile::exists(c.upload ? server + "/" + serverName : local + "big.bin")) << "the target is not touched";
  const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser;
  if (!c.upload) {
    // Only the local resume file of a download is checked for owner-only mode.
    EXPECT_EQ(QFile::permissions(resumeFile), ownerOnly);
  }
  EXPECT_EQ(QFile::permissions(window.RecordFile()), ownerOnly) << "the record names both ends";

  // Flips one byte 1000 bytes before the end, keeping the size, so only a check of the contents
  // can notice.
  const auto alter = [](const QString& path) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.seek(file.size() - 1000));
    const char byte = file.read(1)[0];
    ASSERT_TRUE(file.seek(file.size() - 1000));
    ASSERT_EQ(file.write(QByteArray(1, static_cast<char>(byte ^ 0x55))), 1);
  };
  switch (c.change) {
    case Change::None: break;
    case Change::SourceChanged:
      if (c.upload) {
        // 16 bytes longer with another pattern, so the change shows in the size.
        ASSERT_TRUE(WriteBytes(local + "big.bin", Pattern(kSize + 16, 9)));
      } else {
        ASSERT_TRUE(WriteBytes(server + "/" + serverName, Pattern(kSize + 16, 9)));
      }
      break;
    case Change::SourceChangedInPlace: {
      const QString path = c.upload ? local + "big.bin" : server + "/" + serverName;
      const QDateTime time = QFileInfo(path).lastModified();
      // An encrypted download keeps the server copy encrypted, now of the changed bytes.
      ASSERT_TRUE(WriteBytes(path, c.upload || !c.cipher ? changedInPlace : Encrypted(changedInPlace, TestKey())));
      QFile file(path);
      ASSERT_TRUE(file.open(QIODevice::ReadWrite));
      const qint64 seconds = time.toSecsSinceEpoch();
      // Locally the old time is kept exactly. On the server, XOR 1 toggles the lowest bit of the
      // seconds, which never crosses a minute because 60 is even: 120 becomes 121, 119 becomes
      // 118. So the listed minute stays the same.
      ASSERT_TRUE(file.setFileTime(c.upload ? time : QDateTime::fromSecsSinceEpoch(seconds ^ 1),
                                   QFileDevice::FileModificationTime));
      break;
    }
    case Change::ResumeFileAltered: alter(resumeFile); break;
    case Change::ResumeFileGone: ASSERT_TRUE(QFile::remove(resumeFile)); break;
  }
  // The source bytes the second transfer must deliver in each kind of change.
  const QByteArray expected = c.change == Change::SourceChanged          ? Pattern(kSize + 16, 9)
                             : c.change == Change::SourceChangedInPlace ? changedInPlace
                                                                        : plain;

  state.lastConnectClickMs -= 1000;
  Connect();
  window.ShowLocal(local);
  script.boxes.clear();
  // The single scripted answer to the resume question, if it is asked.
  script.answers = {c.answer};
  // Later log lines belong to the second transfer only.
  const qsizetype logBefore = fake.Log().size();
  transfer();
  const QStringList texts = script.Texts();
  if (c.asked) {
    ASSERT_EQ(texts.size(), 1) << texts.join('\n').toStdString();
    const QString shownName = c.upload ? QStringLiteral("big.bin") : serverName;
    // A download names the server file, including ".aes" when encrypted.
    EXPECT_TRUE(texts[0].startsWith("Frage:|''" + shownName +
                                    "''\n\nDiese Datei wurde beim letzten Mal nicht vollständig übertragen ("))
        << texts[0].toStdString();
    // The question ends with the total size, 5 MiB, written with a decimal comma.
    EXPECT_TRUE(texts[0].endsWith(" von 5,0 MiB).\nFortsetzen?")) << texts[0].toStdString();
  } else {
    EXPECT_TRUE(texts.isEmpty()) << texts.join('\n').toStdString();
  }
  // Where the second transfer took its bytes from.
  const QStringList streams = fake.Log().mid(logBefore).filter(QRegularExpression("^(Send - |Receive /)"));
  ASSERT_FALSE(streams.isEmpty());
  // The offset field: the fifth of a Send line, the fourth of a Receive line.
  const qint64 offset = streams.last().section(' ', c.upload ? 4 : 3, c.upload ? 4 : 3).toLongLong();
  if (c.continued) {
    // The cut came after 3 MiB and at least 2 MiB was kept, so continuing starts beyond 1 MiB,
    // while starting over starts at 0.
    EXPECT_GT(offset, qint64{1} << 20) << streams.join('\n').toStdString();
  } else {
    EXPECT_EQ(offset, 0) << streams.join('\n').toStdString();
  }
  if (c.note != nullptr) {
    EXPECT_TRUE(window.StatusTexts().contains(QString::fromUtf8(c.note))) << window.StatusTexts().join('\n').toStdString();
  }
  const QByteArray result = c.upload ? ReadBytes(server + "/" + serverName) : ReadBytes(local + "big.bin");
  // An encrypted upload must leave the cipher text of the expected bytes on the server.
  const QByteArray want = c.upload && c.cipher ? Encrypted(expected, TestKey()) : expected;
  EXPECT_TRUE(result == want) << "exact bytes: " << result.size() << " of " << want.size();
  // Whether it continued or started over, the resume file is gone afterwards.
  EXPECT_TRUE(resumeFiles().isEmpty()) << resumeFiles().join(' ').toStdString();
  ResumeRecord record;
  // No resume record may remain for this server and this pair of paths.
  EXPECT_FALSE(FindResumeRecord(c.upload, ServerIdentity(state), c.upload ? "/" + serverName : "/" + serverName,
                                c.upload ? local + "big.bin" : local + "big.bin", record));
}

// Each case name becomes the test name, so names use only letters, digits and underscores. A
// download whose resume file is gone is not offered, while an upload asks and then starts over.
const ResumeCase kResumeCases[] = {
    {"upload_goes_on", true, false, Change::None, BoxAnswer::Yes, true, true, nullptr},
    {"download_goes_on", false, false, Change::None, BoxAnswer::Yes, true, true, nullptr},
    {"encrypted_upload_goes_on", true, true, Change::None, BoxAnswer::Yes, true, true, nullptr},
    {"encrypted_download_goes_on", false, true, Change::None, BoxAnswer::Yes, true, true, nullptr},
    {"upload_declined_starts_over", true, false, Change::None, BoxAnswer::No, true, false, nullptr},
    {"download_declined_starts_over", false, false, Change::None, BoxAnswer::No, true, false, nullptr},
    {"upload_of_a_changed_file_is_not_offered", true, false, Change::SourceChanged, BoxAnswer::Yes, false, false,
     nullptr},
    {"download_of_a_changed_file_is_not_offered", false, false, Change::SourceChanged, BoxAnswer::Yes, false, false,
     nullptr},
    {"upload_whose_rest_does_not_fit_starts_over", true, false, Change::ResumeFileAltered, BoxAnswer::Yes, true, false,
     "''big.bin'': Der Rest der unterbrochenen Übertragung passt nicht zur Quelle; sie beginnt von vorn."},
    {"download_whose_rest_does_not_fit_starts_over", false, false, Change::ResumeFileAltered, BoxAnswer::Yes, true,
     false, "''big.bin'': Der Rest der unterbrochenen Übertragung passt nicht zur Quelle; sie beginnt von vorn."},
    {"encrypted_upload_whose_rest_does_not_fit_starts_over", true, true, Change::ResumeFileAltered, BoxAnswer::Yes,
     true, false,
     "''big.bin'': Der Rest der unterbrochenen Übertragung passt nicht zur Quelle; sie beginnt von vorn."},
    {"encrypted_download_whose_rest_does_not_fit_starts_over", false, true, Change::ResumeFileAltered, BoxAnswer::Yes,
     true, false,
     "''big.bin.aes'': Der Rest der unterbrochenen Übertragung passt nicht zur Quelle; sie beginnt von vorn."},
    {"upload_of_a_file_changed_with_its_size_and_time_kept_starts_over", true, false, Change::SourceChangedInPlace,
     BoxAnswer::Yes, true, false,
     "''big.bin'': Die Datei hier wurde seit dem Abbruch geändert; die Übertragung beginnt von vorn."},
    {"download_of_a_file_changed_within_the_listed_minute_starts_over", false, false, Change::SourceChangedInPlace,
     BoxAnswer::Yes, true, false,
     "''big.bin'': Die Datei auf dem Server wurde seit dem Abbruch geändert; die Übertragung beginnt von vorn."},
    {"encrypted_download_of_a_file_changed_within_the_listed_minute_starts_over", false, true,
     Change::SourceChangedInPlace, BoxAnswer::Yes, true, false,
     "''big.bin.aes'': Die Datei auf dem Server wurde seit dem Abbruch geändert; die Übertragung beginnt von vorn."},
    {"upload_whose_rest_is_gone_starts_over", true, false, Change::ResumeFileGone, BoxAnswer::Yes, true, false,
     "''big.bin'': Der Rest der unterbrochenen Übertragung ist nicht mehr da; sie beginnt von vorn."},
    {"download_whose_rest_is_gone_is_not_offered", false, false, Change::ResumeFileGone, BoxAnswer::Yes, false, false,
     nullptr},
};

// Names each instance after its case instead of its index.
INSTANTIATE_TEST_SUITE_P(Cases, Resume, ::testing::ValuesIn(kResumeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Folders, ASmallFileThatIsCutLeavesNothingUnderItsName) {
  // From 100 KiB on a new file goes through a temporary name, below 1 MiB
  // without a resume file: a cut leaves no truncated file under the real name.
  ASSERT_TRUE(WriteBytes(local + "small.bin", Pattern(900 << 10)));
  // 900 KiB lies between the 100 KiB and 1 MiB limits named above.
  window.ShowLocal(local);
  Connect();
  // One attempt, so the cut ends the run.
  TransferQueueRunner(state)->queue.attempts = 1;  // the cut stays
  // Cut at 600 KiB, two thirds of the way.
  fake.cutAfter(600 << 10);
  window.SelectLocal({"small.bin"});
  Upload();
  ASSERT_EQ(script.boxes.size(), 1u);
  // The cut file is under no name the server list would show as big.bin's target, since it went
  // through a temporary name.
  EXPECT_FALSE(QFile::exists(server + "/small.bin"));
  // Below 1 MiB no resume record is written.
  EXPECT_FALSE(QFile::exists(window.RecordFile()));
}

}  // namespace
