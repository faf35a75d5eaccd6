// Connecting, listing, navigating and the server commands against the real
// test servers, through the program's own operations and the real backend.

#include <gtest/gtest.h>

#include <QDir>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>

#include "ftp/ServerCommands.h"
#include "ftp/rules/ErrorReasons.h"
#include "ftp/EngineSession.h"
#include "ftp/ServerList.h"
#include "ftp/Transfers.h"
#include "tests/support/ProgramWindow.h"
#include "tests/support/TestServers.h"
#include "ui/MainWindow.h"
#include "ui/MessageBox.h"

namespace {

using tarnholm::testing::Servers;

struct Protocol {
  const char* name;
  int number;
};

const Protocol kProtocols[] = {{"FTP", 1}, {"SFTP", 2}, {"FTPS implicit", 3}, {"FTPS explicit", 4}};

struct Program : tarnholm::testing::ProgramWindow {
  explicit Program(const Protocol& protocol) { LogInWith(protocol.number); }
};

// The work directory as the server shows it: FTP users are jailed in their
// home, SFTP sees the real path.
QString ServerFolder(const Protocol& protocol, const tarnholm::testing::WorkDir& dir) {
  // The returned folder always ends in a slash, because the test compares it with state.hostFolder
  // and appends "sub/" to it. For work directory "prog-1", FTP gives "/prog-1/" and SFTP (number
  // 2) gives the servers' root, then "/prog-1/".
  const QString name = QString::fromStdString(dir.name);
  if (protocol.number == 2) return QString::fromStdString(Servers().root) + QLatin1Char('/') + name + QLatin1Char('/');
  return QLatin1Char('/') + name + QLatin1Char('/');
}

// The file is handed to the server user so that the server can list, rename and delete it.
// ASSERT_TRUE inside a void helper returns only from the helper, so the calling test goes on after
// a failed open.
void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
  file.close();
  tarnholm::testing::GiveToServerUser(path.toStdString());
}

// mkpath also creates missing parents, but only the last directory of the path is handed to the
// server user.
void MakeDirectory(const QString& path) {
  ASSERT_TRUE(QDir().mkpath(path));
  tarnholm::testing::GiveToServerUser(path.toStdString());
}

// Every TEST_P of this fixture runs once for each entry of kProtocols, under the names built by
// INSTANTIATE_TEST_SUITE_P below.
class ServerProgram : public ::testing::TestWithParam<Protocol> {};

TEST_P(ServerProgram, ListNavigateAndChangeTheServer) {
  const Protocol protocol = GetParam();
  // The protocol number goes into the directory name so that the four runs of this test each work
  // in their own folder on the server.
  const auto dir = tarnholm::testing::MakeServerWorkDir(std::string("prog-") + std::to_string(protocol.number));
  const QString local = QString::fromStdString(dir.local);
  MakeDirectory(local + "/sub");
  MakeDirectory(local + "/leer");
  WriteFile(local + "/sub/inner.txt", "inner");
  WriteFile(local + "/a.txt", "hello");
  // Only the name ending in ".aes" decides the row kind checked below; the content is just filler.
  WriteFile(local + "/data.aes", QByteArray(17, 'x'));
  {
    QFile big(local + "/big.bin");
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // 5368709120 is 5 × 2^30, above 2^32, so the size column must carry the full 64-bit size
    // without truncation.
    ASSERT_TRUE(big.resize(5368709120LL));  // sparse
    big.close();
    tarnholm::testing::GiveToServerUser((local + "/big.bin").toStdString());
  }

  // The program logs in only after all files exist, so the first listing already shows them.
  Program program(protocol);
  AppState& state = program.state;
  const QString folder = ServerFolder(protocol, dir);
  // Setting hostFolder before the connect makes the connect open this folder instead of the
  // default one.
  state.hostFolder = folder;
  // Here Click connects; the same call near the end disconnects, as the expected values of
  // state.connection show.
  program.Click();
  // On failure, the number of message boxes shown hints at an error box that the connect raised.
  ASSERT_EQ(state.connection, 1) << "boxes: " << program.boxes.size();
  EXPECT_EQ(state.hostFolder, folder);
  EXPECT_EQ(state.main.serverPath->text(), folder);

  // The listing puts ".." first, then the folders, then the files; within each group no order is
  // checked, which is why sets are compared.
  QStringList names = program.Names();
  ASSERT_FALSE(names.isEmpty());
  EXPECT_EQ(names[0], QStringLiteral(".."));
  // The ranges begin()+1 to begin()+3 assume exactly two folders, "sub" and "leer".
  EXPECT_EQ(QSet<QString>(names.begin() + 1, names.begin() + 3), (QSet<QString>{"sub", "leer"}));
  EXPECT_EQ(QSet<QString>(names.begin() + 3, names.end()), (QSet<QString>{"a.txt", "data.aes", "big.bin"}));
  EXPECT_EQ(RowKindOfServerItem(program.Row("sub")), kDirectoryRow);
  EXPECT_EQ(RowKindOfServerItem(program.Row("a.txt")), kFileRow);
  EXPECT_EQ(RowKindOfServerItem(program.Row("data.aes")), kEncryptedFileRow);
  // Column 1 holds the raw byte count, with no digit grouping.
  EXPECT_EQ(program.Row("big.bin")->text(1), QStringLiteral("5368709120"));
  EXPECT_EQ(program.Row("a.txt")->text(1), QStringLiteral("5"));
  // Column 2 holds the date as DD.MM.20YY HH:MM, without seconds.
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d\\.\\d\\d\\.20\\d\\d \\d\\d:\\d\\d$"))
                  .match(program.Row("a.txt")->text(2))
                  .hasMatch());

  // Down into a directory and back up.
  program.SelectOnly(QStringLiteral("sub"));
  // Double-clicking the single selected folder row enters that folder; the same event on ".." goes
  // back to the parent further below.
  HandleServerListEvent(state, EventType::DoubleClick);
  program.Settle();
  EXPECT_EQ(state.hostFolder, folder + "sub/");
  EXPECT_EQ(program.Names(), (QStringList{"..", "inner.txt"}));
  program.SelectOnly(QStringLiteral(".."));
  HandleServerListEvent(state, EventType::DoubleClick);
  program.Settle();
  EXPECT_EQ(state.hostFolder, folder);
  EXPECT_EQ(program.LastStatus(), QStringLiteral("Wechsel in das übergeordnete Verzeichnis"));

  // Create, rename and delete.
  program.inputAnswer = QStringLiteral("neu");
  // CreateServerDirectory takes its name from the prompt, which inputAnswer answers in advance
  // with "neu".
  CreateServerDirectory(state);
  program.Settle();
  // The result is checked on the local disk, because the work directory is the folder that the
  // server shows.
  EXPECT_TRUE(QFileInfo(local + "/neu").isDir());
  EXPECT_EQ(program.LastStatus(), QStringLiteral("Verzeichnis ''neu'' erstellt"));

  program.SelectOnly(QStringLiteral("a.txt"));
  program.inputAnswer = QStringLiteral("b.txt");
  // The new name "b.txt" also comes from inputAnswer; the old file must be gone afterwards, not
  // copied.
  RenameServerEntry(state);
  program.Settle();
  EXPECT_TRUE(QFile::exists(local + "/b.txt"));
  EXPECT_FALSE(QFile::exists(local + "/a.txt"));
  EXPECT_NE(program.Row("b.txt"), nullptr);

  program.SelectOnly(QStringLiteral("b.txt"));
  DeleteServerEntries(state);
  program.Settle();
  EXPECT_FALSE(QFile::exists(local + "/b.txt"));
  EXPECT_EQ(program.LastStatus(), QStringLiteral("Datei ''b.txt'' gelöscht"));

  // A folder with content goes with it, after one question that counts it.
  const size_t boxesBefore = program.boxes.size();
  program.SelectOnly(QStringLiteral("sub"));
  DeleteServerEntries(state);
  program.Settle();
  ASSERT_EQ(program.boxes.size(), boxesBefore + 1);
  EXPECT_TRUE(program.boxes.back().text.endsWith(
      QStringLiteral("Mit ihm werden 1 Datei(en) und 0 Unterverzeichnis(se) gelöscht.")));
  EXPECT_FALSE(QFileInfo(local + "/sub").exists());
  EXPECT_EQ(program.LastStatus(), QStringLiteral("Verzeichnis ''sub'' gelöscht"));

  program.SelectOnly(QStringLiteral("leer"));
  // The empty folder "leer" is deleted too; no box count is checked for it.
  DeleteServerEntries(state);
  program.Settle();
  EXPECT_FALSE(QFileInfo(local + "/leer").exists());
  EXPECT_EQ(program.LastStatus(), QStringLiteral("Verzeichnis ''leer'' gelöscht"));

  // The second Click disconnects and resets hostFolder to "/".
  program.Click();
  EXPECT_EQ(state.connection, 0);
  EXPECT_EQ(state.hostFolder, QStringLiteral("/"));
  EXPECT_EQ(program.LastStatus(), QStringLiteral("Verbindung geschlossen"));
}

// Names that turn the writing direction or hold C1 controls are neither
// listed nor downloaded with their folder; the message area names them, and
// the rest of the folder, a later subfolder included, arrives.
TEST_P(ServerProgram, NamesWithDirectionOrC1ControlsAreLeftOutAndNamed) {
  const Protocol protocol = GetParam();
  const auto dir = tarnholm::testing::MakeServerWorkDir(std::string("names-") + std::to_string(protocol.number));
  const QString local = QString::fromStdString(dir.local);
  MakeDirectory(local + "/run");
  MakeDirectory(local + "/run/later");
  // U+202E is the right-to-left override, which makes the name display as if it ended differently;
  // U+0085 further below is the C1 control NEL.
  WriteFile(local + QString::fromUtf16(u"/run/spoof\u202Etxt.exe"), "spoof");
  WriteFile(local + QString::fromUtf16(u"/run/c1-\u0085.txt"), "c1");
  WriteFile(local + "/run/plain.txt", "plain");
  WriteFile(local + "/run/later/after.txt", "after");

  Program program(protocol);
  AppState& state = program.state;
  state.hostFolder = ServerFolder(protocol, dir) + QStringLiteral("run/");
  program.Click();
  ASSERT_EQ(state.connection, 1) << "boxes: " << program.boxes.size();
  // Both bad names are absent from the list, while the subfolder "later" and "plain.txt" are still
  // there.
  EXPECT_EQ(program.Names(), (QStringList{"..", "later", "plain.txt"}));
  // The message quotes names in doubled single quotes and writes each offending code point as
  // <U+XXXX>.
  const QString spoof = QStringLiteral("''spoof<U+202E>txt.exe''");
  const QString c1 = QStringLiteral("''c1-<U+0085>.txt''");
  QString log = state.main.messageArea->toPlainText();
  EXPECT_TRUE(log.contains(QStringLiteral("Nicht angezeigt (unbrauchbare Namen vom Server): "))) << log.toStdString();
  EXPECT_TRUE(log.contains(spoof) && log.contains(c1)) << log.toStdString();

  program.SelectOnly(QStringLiteral(".."));
  HandleServerListEvent(state, EventType::DoubleClick);
  program.Settle();
  QTemporaryDir target;
  ASSERT_TRUE(target.isValid());
  program.SelectOnly(QStringLiteral("run"));
  const size_t boxesBefore = program.boxes.size();  // the trust question of the connect
  // The target path ends in a slash, so "run" is created inside the temporary directory.
  DownloadServerEntries(state, SelectedServerRows(state), target.path() + QLatin1Char('/'));
  program.Settle();
  // No new box may appear: the skipped names are reported only in the message area.
  EXPECT_EQ(program.boxes.size(), boxesBefore) << program.boxes.back().text.toStdString();
  EXPECT_TRUE(QFile::exists(target.filePath(QStringLiteral("run/plain.txt"))));
  EXPECT_TRUE(QFile::exists(target.filePath(QStringLiteral("run/later/after.txt"))));
  // Listing with QDir::Hidden shows that no form of the bad names landed in "run"; only plain.txt
  // did.
  EXPECT_EQ(QDir(target.filePath(QStringLiteral("run"))).entryList(QDir::Files | QDir::Hidden),
            QStringList{QStringLiteral("plain.txt")});
  log = state.main.messageArea->toPlainText();
  const qsizetype at = log.indexOf(QStringLiteral("Nicht heruntergeladen (unbrauchbare Namen vom Server): "));
  ASSERT_GE(at, 0) << log.toStdString();
  // Only the message line itself is checked, up to its newline. In it the skipped names carry
  // their path relative to the downloaded folder, "run/".
  const QString line = log.mid(at).section(QLatin1Char('\n'), 0, 0);
  EXPECT_TRUE(line.contains(QStringLiteral("''run/spoof<U+202E>txt.exe''"))) << line.toStdString();
  EXPECT_TRUE(line.contains(QStringLiteral("''run/c1-<U+0085>.txt''"))) << line.toStdString();
}

INSTANTIATE_TEST_SUITE_P(AllProtocols, ServerProgram, ::testing::ValuesIn(kProtocols),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           std::replace(name.begin(), name.end(), ' ', '_');
                           return name;
                         });

// The message says what happened: after the sentence, a German reason on a
// line of its own, which the status log shows as well.
TEST(ServerProgramFailures, WrongPasswordClosedPortAndWrongProtocolFailQuicklyWithAReason) {
  // A nullptr password keeps the password that the login set; port 1 is expected to refuse
  // connections.
  const struct {
    const char* why;
    int protocol;
    int port;
    const char* password;
    int64_t errorClass;
  } cases[] = {
      {"wrong FTP password", 1, Servers().ftpPort, "wrong", kFtpErrorLoginRefused},
      {"wrong SFTP password", 2, Servers().sftpPort, "wrong", kFtpErrorLoginRefused},
      {"closed port", 1, 1, nullptr, kFtpErrorRefused},
      {"SFTP against the FTP port", 2, Servers().ftpPort, nullptr, kFtpErrorWrongProtocol},
      {"FTP against the SFTP port", 1, Servers().sftpPort, nullptr, kFtpErrorWrongProtocol},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    // kProtocols[c.protocol - 1] relies on kProtocols being ordered by number, starting at 1.
    Program program(kProtocols[c.protocol - 1]);
    program.state.hostPort = c.port;
    if (c.password != nullptr) program.state.hostPass = QString::fromUtf8(c.password);
    QElapsedTimer timer;
    timer.start();
    program.Click();
    // Each failure must be reported within 20 seconds, not after a long timeout.
    EXPECT_LT(timer.elapsed(), 20000);
    EXPECT_EQ(program.state.connection, 0);
    // After a failure the connect button must be unchecked, so that it matches state.connection
    // being 0.
    EXPECT_FALSE(program.state.main.connectButton->isChecked());
    // The first SFTP contact asks about the host key (answered Yes) before the login.
    auto& boxes = program.boxes;
    // Every box titled "Frage:" is removed, also in cases where none was asked, so that only the
    // error box remains.
    boxes.erase(std::remove_if(boxes.begin(), boxes.end(),
                               [](const MessageBoxRequest& r) { return r.title == QStringLiteral("Frage:"); }),
                boxes.end());
    ASSERT_EQ(program.boxes.size(), 1u);
    // The expected reason depends on both the error class and the protocol.
    const QString reason = ReasonForErrorClass(c.errorClass, c.protocol);
    EXPECT_EQ(program.boxes[0].text,
              QStringLiteral("Es konnte keine Verbindung mit dem Server hergestellt werden.\n") + reason);
    EXPECT_EQ(program.LastStatus(), reason);
  }
}

}  // namespace
