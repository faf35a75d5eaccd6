// "Synchronisieren" against the test servers, over each protocol, plain and
// encrypted: a tree goes up, a second run finds nothing to do, the tree
// comes back byte for byte (decrypted) into an empty local folder, and what
// is deleted here goes on the server when ticked.

#include <QAbstractButton>
#include <QCheckBox>
#include <QCryptographicHash>
#include <QDialog>
#include <QDirIterator>
#include <QRadioButton>
#include <QThread>

#include "crypto/FileCipher.h"
#include "ftp/EngineSession.h"
#include "ftp/FolderSync.h"
#include "ftp/ServerCommands.h"
#include "ftp/ServerList.h"
#include "ftp/SyncDialogs.h"
#include "ftp/Transfers.h"
#include "ftp/queue/QueueSession.h"
#include "tests/support/TestServers.h"
#include "tests/transfer_test_support.h"

namespace {

using tarnholm::testing::Servers;

struct Protocol {
  const char* name;
  int number;
  int (*port)();
};

const Protocol kProtocols[] = {
    {"FTP", 1, [] { return Servers().ftpPort; }},
    {"SFTP", 2, [] { return Servers().sftpPort; }},
    {"FTPS_implicit", 3, [] { return Servers().ftpsImplicitPort; }},
    {"FTPS_explicit", 4, [] { return Servers().ftpPort; }},
};

// Every file below dir as "path=<sha256>" and every folder as "path/", sorted;
// with cipher a file must be named name + ".aes" and shows as name with what
// it decrypts to.
QStringList TreeOf(const QString& dir, bool cipher) {
  QStringList tree;
  QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    QString relative = QDir(dir).relativeFilePath(path);
    if (it.fileInfo().isDir()) {
      tree << relative + QLatin1Char('/');
      continue;
    }
    QByteArray bytes = ReadBytes(path);
    if (cipher) {
      if (!relative.endsWith(QStringLiteral(".aes"))) {
        tree << relative + QStringLiteral("=<not encrypted>");
        continue;
      }
      relative.chop(4);
      QByteArray plain(bytes.size(), '\0');
      const KeyMaterial key = TestKey();
      (void)DecryptBuffer(reinterpret_cast<const uint8_t*>(bytes.constData()), reinterpret_cast<uint8_t*>(plain.data()),
                          plain.size(), key.data(), 256, key.data() + 32);
      bytes = plain;
    }
    tree << relative + QLatin1Char('=') + QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
  }
  tree.sort();
  return tree;
}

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
  int previews = 0;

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

  // One synchronisation, to its status line.
  void Synchronize(const char* way, bool tick = false) {
    direction = way;
    deleting = tick;
    previews = 0;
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
    state.useCipher = cipher;
    // A fresh server folder for each round.
    if (state.connection != 0) {
      CloseConnection(state);
      if (!HasFailure()) QDir(onServer).removeRecursively();
    }
    Connect(GetParam());
    ASSERT_TRUE(QDir(local).removeRecursively() && QDir().mkpath(local + "unter/tief"));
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

INSTANTIATE_TEST_SUITE_P(Protocols, SyncServers, ::testing::ValuesIn(kProtocols),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
