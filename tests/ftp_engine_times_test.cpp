// Transferred files keep their original's modification time against the real
// servers: an upload gives the server file the local file's time, a download
// the local file the server file's; plain and encrypted, small files and
// those that go through a resume file. Switched off, both carry the time of
// the transfer.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QTemporaryDir>
#include <atomic>

#include "crypto/FileCipher.h"
#include "ftp/engine/FtpFunctions.h"
#include "ftp/engine/ServerJobs.h"
#include "ftp/engine/TransferJob.h"
#include "ftp/rules/ResumePlan.h"
#include "platform/FileTime.h"
#include "tests/support/BackendLib.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TestServers.h"

namespace {

using tarnholm::testing::Servers;

constexpr int64_t kPast = 1589710272;  // 2020-05-17 10:11:12 UTC

using tarnholm::testing::Pattern;
using tarnholm::testing::ReadBytes;
using tarnholm::testing::WriteBytes;

// Returns the file's modification time in whole seconds from stat, or -1 when stat fails. A
// missing file therefore fails both the equality check against kPast and the at-least check
// against the transfer start.
int64_t ModifiedAt(const QString& path) {
  struct stat info {};
  return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? static_cast<int64_t>(info.st_mtime) : -1;
}

// Answers every trust question with 1, so that connecting to the local test servers goes ahead
// without a prompt.
int TrustTheTestServer(void*, const TarnholmTrustQuestion*) { return 1; }

// Holds everything the JobContext refers to. Members are built in declaration order, so ctx must
// stay after message, the two flags and post, whose addresses and references it takes. The
// destructor closes connection 1 even when an assertion ends the test early.
struct Connection {
  const FtpFunctions& ftp;
  // A writable buffer of 1025 characters. Its data() pointer is handed to backend calls that write
  // a message back.
  std::u16string message = std::u16string(1025, u' ');
  std::atomic<bool> cancelled{false}, stopping{false};
  // Throws away every posted function, so nothing that a job posts back ever runs in this test.
  EnginePost post = [](std::function<void()>) {};
  JobContext ctx{ftp, 1, message.data(), cancelled, stopping, post};
  explicit Connection(const FtpFunctions& f) : ftp(f) {}
  ~Connection() { (void)ftp.CloseFTPEx(1, message.data()); }
};

class KeptTimes : public ::testing::TestWithParam<tarnholm::testing::ProtocolRow> {};

// Each row is uploaded and then downloaded again, first with keepTimes on and then off. Between
// the two halves the server file's time is set explicitly, so that each direction is checked on
// its own.
TEST_P(KeptTimes, TravelWithTheFileBothWaysAndOnlyWhenSwitchedOn) {
  const tarnholm::testing::ProtocolRow protocol = GetParam();
  QLibrary library(QString::fromUtf8(TARNHOLM_FTP_LIBRARY));
  FtpFunctions ftp;
  ASSERT_TRUE(library.load() && ResolveFtpFunctions(library, ftp)) << library.errorString().toStdString();
  ASSERT_NE(ftp.SetFTPFileTimeEx, nullptr);
  const tarnholm::testing::WorkDir dir = tarnholm::testing::MakeServerWorkDir(std::string("times-") + protocol.name);
  const QString onServer = QString::fromStdString(dir.local) + QLatin1Char('/');
  // For protocol 2 the login folder is the work directory's local path. Other protocols use "/"
  // plus the directory name, as the servers see it. onServer is always the local path, so the
  // result can be checked on disk.
  const QString folder = protocol.protocol == 2 ? onServer
                                              : QLatin1Char('/') + QString::fromStdString(dir.name) + QLatin1Char('/');
  Connection c(ftp);
  ConnectRequest login;
  login.protocol = static_cast<int>(protocol.protocol);
  login.host = QStringLiteral("127.0.0.1");
  login.port = protocol.port();
  login.user = QString::fromStdString(Servers().user);
  login.password = QString::fromStdString(Servers().password);
  login.hostFolder = folder;
  login.trust = &TrustTheTestServer;
  ASSERT_TRUE(ConnectAndList(c.ctx, login, {}).opened);
  QTemporaryDir up, down;
  TransferSettings settings;
  // The key bytes are i*7+3, truncated to eight bits. For example, i = 40 gives 283, which is
  // stored as 27.
  for (size_t i = 0; i < settings.key.size(); ++i) settings.key[i] = static_cast<uint8_t>(i * 7 + 3);
  settings.listAfter = false;
  settings.server = QStringLiteral("times ") + QString::fromLatin1(protocol.name);

  const struct {
    const char* name;
    qint64 size;
    bool encrypted;
  } rows[] = {
      {"small.bin", 1000, false},
      {"secret.bin", 1000, true},
      {"large.bin", qint64{3} << 20, false},  // through a resume file both ways
      {"large-secret.bin", qint64{3} << 20, true},
  };
  // The on pass runs first. The "kept-" and "now-" prefixes keep the two passes from overwriting
  // or resuming each other's files.
  for (const bool keep : {true, false}) {
    settings.keepTimes = keep;
    for (const auto& row : rows) {
      const QString name = (keep ? QStringLiteral("kept-") : QStringLiteral("now-")) + QString::fromLatin1(row.name);
      SCOPED_TRACE(name.toStdString());
      const QString source = up.path() + QLatin1Char('/') + name;
      const QByteArray bytes = Pattern(row.size);
      ASSERT_TRUE(WriteBytes(source, bytes));
      ASSERT_TRUE(SetFileModifiedTime(source, kPast));
      const QString remoteName = row.encrypted ? name + QStringLiteral(".aes") : name;
      // Two seconds before now, so that a modification time rounded down to whole seconds still
      // passes the at-least check against it.
      const int64_t before = QDateTime::currentSecsSinceEpoch() - 2;

      QVector<TransferItem> uploads{{source, folder + remoteName, name, row.size, row.encrypted}};
      (void)PlanResumes(uploads, true, settings.server, ftp.Resumes());
      // A resume step is planned exactly when the file reaches kResumeMinBytes. The 1000-byte rows
      // stay below it; the 3 MiB rows (3 << 20 = 3145728 bytes) must reach it.
      EXPECT_EQ(uploads[0].resume != ResumeStep::None, row.size >= kResumeMinBytes);
      const TransferOutcome sent = RunUploads(c.ctx, uploads, settings, {});
      ASSERT_TRUE(sent.error.isEmpty()) << (sent.error + " " + sent.reason).toStdString();
      ASSERT_EQ(sent.finished, 1);
      if (keep) {
        EXPECT_EQ(ModifiedAt(onServer + remoteName), kPast);
        // The time is checked twice: on disk, and through the backend's own file-time query on
        // connection 1.
        EXPECT_EQ(ftp.FTPFileTimeEx(1, Utf16(folder + remoteName), c.message.data()), kPast);
      } else {
        // With keeping off, the server file carries the upload's time.
        EXPECT_GE(ModifiedAt(onServer + remoteName), before);
        // The server file's time, as a download has it then.
        ASSERT_TRUE(SetFileModifiedTime(onServer + remoteName, kPast));
      }

      const QString target = down.path() + QLatin1Char('/') + name;
      // The download size is read from the server file on disk. For encrypted rows, that is the
      // size of the ".aes" file, not row.size.
      QVector<TransferItem> downloads{{folder + remoteName, target, name,
                                       QFileInfo(onServer + remoteName).size(), row.encrypted}};
      (void)PlanResumes(downloads, false, settings.server, ftp.Resumes());
      const TransferOutcome received = RunDownloads(c.ctx, downloads, settings, {});
      ASSERT_TRUE(received.error.isEmpty()) << (received.error + " " + received.reason).toStdString();
      // The bytes come back identical, so encrypted rows were decrypted on the way down.
      EXPECT_EQ(ReadBytes(target), bytes);
      if (keep) {
        EXPECT_EQ(ModifiedAt(target), kPast);
      } else {
        EXPECT_GE(ModifiedAt(target), before);
      }
    }
  }
}

// Each instance is named after its protocol row, which gives every protocol its own test.
INSTANTIATE_TEST_SUITE_P(Protocols, KeptTimes, ::testing::ValuesIn(tarnholm::testing::kProtocolRows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
