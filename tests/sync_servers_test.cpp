// "Synchronisieren" against the test servers, over each protocol, plain and
// encrypted: a tree goes up, a second run finds nothing to do, the tree
// comes back byte for byte (decrypted) into an empty local folder, and what
// is deleted here goes on the server when ticked; both ways, each kind of
// difference does what the preview said, and conflicts wait for a side.

#include <QAbstractButton>
#include <QCheckBox>
#include <QCryptographicHash>
#include <QDialog>
#include <QDirIterator>
#include <QRadioButton>
#include <QRegularExpression>
#include <QThread>
#include <QTreeWidget>

#include "crypto/FileCipher.h"
#include "ftp/EngineSession.h"
#include "ftp/FolderSync.h"
#include "ftp/ServerCommands.h"
#include "ftp/ServerList.h"
#include "ftp/SyncDialogs.h"
#include "ftp/Transfers.h"
#include "ftp/queue/QueueSession.h"
#include "tests/server_test_support.h"
#include "tests/support/ScopedZone.h"
#include "tests/support/TestServers.h"
#include "tests/transfer_test_support.h"

namespace {

using tarnholm::testing::Servers;

class SyncServers : public ::testing::TestWithParam<Protocol> {
 protected:
  BoxScript script;
  TransferWindow window;
  AppState& state = window.state;
  QTemporaryDir workingDirectory, localDir;
  QString previousDirectory = QDir::currentPath();
  QString onServer;  // the server folder on this machine, ending with "/"
  const char* direction = "up";
  bool deleting = false;
  const char* settle = nullptr;  // "takeHere" or "takeServer" for every conflict
  int previews = 0;
  QStringList rows;  // the last preview's: "Aktion|Pfad|Größe"

  void SetUp() override {
    QDir::setCurrent(workingDirectory.path());
    ASSERT_TRUE(LoadFtpLibrary(state));
    state.appPathForTemp = 0;
    state.keyMaterial = TestKey();
    SetSyncDialogResponder([this](QDialog& box) {
      if (box.objectName() == QLatin1String("syncChoice")) {
        box.findChild<QRadioButton*>(QString::fromLatin1(direction))->setChecked(true);
        box.findChild<QCheckBox*>(QStringLiteral("deleteOnTarget"))->setChecked(deleting);
        box.findChild<QAbstractButton*>(QStringLiteral("ok"))->click();
      } else {
        ++previews;
        auto* list = box.findChild<QTreeWidget*>(QStringLiteral("actions"));
        if (settle != nullptr) {
          list->selectAll();
          box.findChild<QAbstractButton*>(QString::fromLatin1(settle))->click();
        }
        rows.clear();
        for (int row = 0; row < list->topLevelItemCount(); ++row) {
          const QTreeWidgetItem* item = list->topLevelItem(row);
          rows << item->text(0) + u'|' + item->text(1) + u'|' + item->text(2);
        }
        box.findChild<QAbstractButton*>(QStringLiteral("start"))->click();
      }
    });
  }
  void TearDown() override {
    SetSyncDialogResponder(nullptr);
    CloseConnection(state);
    UnloadFtpLibrary(state);
    QDir::setCurrent(previousDirectory);
    if (!onServer.isEmpty() && !HasFailure()) QDir(onServer).removeRecursively();
  }

  void Connect(const Protocol& protocol) {
    const tarnholm::testing::WorkDir dir = tarnholm::testing::MakeServerWorkDir(std::string("sync-") + protocol.name);
    onServer = QString::fromStdString(dir.local) + QLatin1Char('/');
    state.protocol = protocol.number;
    state.hostUrl = QStringLiteral("127.0.0.1");
    state.hostPort = protocol.port();
    state.hostUser = QString::fromStdString(Servers().user);
    state.hostPass = QString::fromStdString(Servers().password);
    // FTP users are jailed in their home; SFTP sees the real path.
    state.hostFolder = protocol.number == 2 ? onServer : QLatin1Char('/') + QString::fromStdString(dir.name) + u'/';
    state.lanes = 2;
    state.lastConnectClickMs -= 1000;  // a second connect within a second is taken as a double click
    state.main.connectButton->setChecked(true);
    ConnectToggle(state);
    window.Settle();
    ASSERT_EQ(state.connection, 1) << script.Texts().join('\n').toStdString();
    script.boxes.clear();
  }

  // A round with or without encryption: a fresh server folder, connected, and an empty local one.
  void StartRound(int cipher) {
    state.useCipher = cipher;
    if (state.connection != 0) {
      CloseConnection(state);
      if (!HasFailure()) QDir(onServer).removeRecursively();
    }
    Connect(GetParam());
    ASSERT_TRUE(QDir(localDir.path()).removeRecursively() && QDir().mkpath(localDir.path()));
  }

  // One synchronisation, to its status line.
  void Synchronize(const char* way, bool tick = false) {
    direction = way;
    deleting = tick;
    previews = 0;
    rows.clear();
    SynchronizeFolders(state);
    for (int pass = 0; pass < 4; ++pass) {
      window.Settle();
      QCoreApplication::processEvents();
    }
  }
};

TEST_P(SyncServers, ATreeGoesUpAndComesBackPlainAndEncrypted) {
  const QString local = localDir.path() + QLatin1Char('/');
  for (const int cipher : {0, 1}) {
    SCOPED_TRACE(cipher);
    StartRound(cipher);
    ASSERT_TRUE(QDir().mkpath(local + "unter/tief"));
    ASSERT_TRUE(WriteBytes(local + "a.txt", Pattern(300, 1)));
    ASSERT_TRUE(WriteBytes(local + "unter/b.bin", Pattern(70000, 2)));
    ASSERT_TRUE(WriteBytes(local + "unter/tief/c.txt", Pattern(16, 3)));
    const QStringList tree = TreeOf(local, false);
    window.ShowLocal(local);

    Synchronize("up");
    EXPECT_EQ(previews, 1);
    EXPECT_EQ(TreeOf(onServer, cipher != 0), tree) << window.StatusTexts().join('\n').toStdString();

    // The uploads kept the local times: both ways nothing differs.
    Synchronize("both");
    EXPECT_EQ(previews, 0);
    EXPECT_EQ(window.StatusTexts().last(), QStringLiteral("Beide Seiten sind gleich."));

    ASSERT_TRUE(QDir(local).removeRecursively() && QDir().mkpath(local));
    window.ShowLocal(local);
    Synchronize("down");
    EXPECT_EQ(previews, 1);
    EXPECT_EQ(TreeOf(local, false), tree) << window.StatusTexts().join('\n').toStdString();

    Synchronize("both");  // the downloads kept the server's times
    EXPECT_EQ(previews, 0);
    EXPECT_EQ(window.StatusTexts().last(), QStringLiteral("Beide Seiten sind gleich."));

    // What is gone here goes on the server too, a folder with its content.
    ASSERT_TRUE(QFile::remove(local + "a.txt") && QDir(local + "unter/tief").removeRecursively());
    Synchronize("up", true);
    EXPECT_EQ(previews, 1);
    EXPECT_EQ(TreeOf(onServer, cipher != 0), TreeOf(local, false)) << window.StatusTexts().join('\n').toStdString();
    EXPECT_EQ(TreeOf(local, false).size(), 2);  // "unter/" and its file stayed
  }
}

// Writes a file with the given modification time; on the server's side it
// then belongs to the server's user, as if uploaded.
void Put(const QString& path, const QByteArray& bytes, const QDateTime& time) {
  ASSERT_TRUE(WriteBytes(path, bytes));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  ASSERT_TRUE(file.setFileTime(time, QFileDevice::FileModificationTime));
  file.close();
  tarnholm::testing::GiveToServerUser(path.toStdString());
}

TEST_P(SyncServers, BothWaysEachDifferenceDoesWhatThePreviewSaidAndConflictsWaitForASide) {
  // Half an hour off UTC, where the servers' UTC listings must still meet the local clock.
  const ScopedZone zone("IST-5:30");
  const QString local = localDir.path() + QLatin1Char('/');
  // Whole minutes some hours ago: a LIST line shows them to the minute.
  QDateTime base = QDateTime::currentDateTimeUtc().addSecs(-4 * 3600);
  base.setTime(QTime(base.time().hour(), 30));
  for (const int cipher : {0, 1}) {
    SCOPED_TRACE(cipher);
    StartRound(cipher);
    const QString suffix = cipher != 0 ? QStringLiteral(".aes") : QString();
    int seed = 0;
    for (const char* name : {"keep.txt", "mine.txt", "theirs.txt", "clash.txt", "both.txt"}) {
      Put(local + name, Pattern(300, ++seed), base);
    }
    // Older than half a year: a LIST line gives only its day, a day in UTC.
    Put(local + "old.txt", Pattern(50, 10), base.addDays(-400));
    window.ShowLocal(local);
    Synchronize("up");
    ASSERT_EQ(previews, 1);

    // One file of each kind of difference; a server file copied from keep.txt's holds its bytes.
    auto serverCopy = [&](const char* name, const QDateTime& time) {
      const QString target = onServer + name + suffix;
      Put(target, ReadBytes(onServer + "keep.txt" + suffix), time);
    };
    Put(local + "only-here.txt", Pattern(200, 6), base);
    serverCopy("only-there.txt", base);
    Put(local + "mine.txt", Pattern(300, 7), base.addSecs(3600));
    serverCopy("theirs.txt", base.addSecs(3600));
    Put(local + "clash.txt", Pattern(301, 8), base);  // other size at the same time
    Put(local + "both.txt", Pattern(300, 9), base.addSecs(3600));
    serverCopy("both.txt", base.addSecs(7200));  // newer there, but changed here too since the last run
    Synchronize("both");
    EXPECT_EQ(rows, (QStringList{"Konflikt|both.txt|300 / 300", "Konflikt|clash.txt|301 / 300",
                                 "Hochladen|mine.txt|300", "Hochladen|only-here.txt|200",
                                 "Herunterladen|only-there.txt|300", "Herunterladen|theirs.txt|300"}))
        << window.StatusTexts().join('\n').toStdString();
    EXPECT_EQ(ReadBytes(local + "theirs.txt"), Pattern(300, 1));
    EXPECT_EQ(ReadBytes(local + "only-there.txt"), Pattern(300, 1));
    EXPECT_EQ(ReadBytes(local + "both.txt"), Pattern(300, 9));
    EXPECT_EQ(ReadBytes(local + "clash.txt"), Pattern(301, 8));
    QStringList expected = TreeOf(local, false);
    expected.replace(expected.indexOf(QRegularExpression("^both.txt=.*")),
                     "both.txt=" + QCryptographicHash::hash(Pattern(300, 1), QCryptographicHash::Sha256).toHex());
    expected.replace(expected.indexOf(QRegularExpression("^clash.txt=.*")),
                     "clash.txt=" + QCryptographicHash::hash(Pattern(300, 4), QCryptographicHash::Sha256).toHex());
    EXPECT_EQ(TreeOf(onServer, cipher != 0), expected);

    // Unsettled they stay; settled, this side's files go up, and then nothing differs.
    Synchronize("both");
    EXPECT_EQ(rows, (QStringList{"Konflikt|both.txt|300 / 300", "Konflikt|clash.txt|301 / 300"}));
    settle = "takeHere";
    Synchronize("both");
    settle = nullptr;
    EXPECT_EQ(TreeOf(onServer, cipher != 0), TreeOf(local, false)) << window.StatusTexts().join('\n').toStdString();
    Synchronize("both");
    EXPECT_EQ(previews, 0) << rows.join(u',').toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(Protocols, SyncServers, ::testing::ValuesIn(kProtocols),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
