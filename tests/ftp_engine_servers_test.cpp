// The engine's uploads on two connections at once against the real servers:
// two copies of the program sending the same file each send it whole under
// names of their own, and the last rename wins.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLibrary>
#include <QTemporaryDir>
#include <atomic>
#include <thread>

#include "ftp/engine/FtpFunctions.h"
#include "ftp/engine/ServerJobs.h"
#include "ftp/engine/TransferJob.h"
#include "ftp/rules/ResumePlan.h"
#include "tests/support/BackendLib.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TestServers.h"

namespace {

using tarnholm::testing::Servers;

using tarnholm::testing::Pattern;
using tarnholm::testing::ReadBytes;
using tarnholm::testing::WriteBytes;

// Answers each trust question the backend asks with 1, so the logins to the local test servers go
// ahead without anyone to ask.
int TrustTheTestServer(void*, const TarnholmTrustQuestion*) { return 1; }

// One copy of the program: its own connection number, connected to folder.
struct Copy {
  const FtpFunctions& ftp;
  int64_t conn;
  // Message buffer of 1025 UTF-16 units. The context and CloseFTPEx write into it through its data
  // pointer, so it must live as long as ctx does.
  std::u16string message = std::u16string(1025, u' ');
  std::atomic<bool> cancelled{false}, stopping{false};
  // Posts to an owner are dropped, because no event loop runs on these plain threads.
  EnginePost post = [](std::function<void()>) {};
  // Declared after every member it is built from, so those are initialised first. Moving it above
  // them would build the context from uninitialised members.
  JobContext ctx{ftp, conn, message.data(), cancelled, stopping, post};
  // Each copy gets its own connection number (1 and 2 below), so the two threads never share a
  // backend connection.
  Copy(const FtpFunctions& f, int64_t c) : ftp(f), conn(c) {}
};

class TwoCopies : public ::testing::TestWithParam<tarnholm::testing::ProtocolRow> {};

TEST_P(TwoCopies, UploadingTheSameFileAtOnceLeavesOneWholeVersionAndNothingElse) {
  const tarnholm::testing::ProtocolRow protocol = GetParam();
  QLibrary library(QString::fromUtf8(TARNHOLM_FTP_LIBRARY));
  FtpFunctions ftp;
  ASSERT_TRUE(library.load() && ResolveFtpFunctions(library, ftp)) << library.errorString().toStdString();
  // One server work folder per protocol row, so rows do not see each other's files.
  const tarnholm::testing::WorkDir dir = tarnholm::testing::MakeServerWorkDir(std::string("twice-") + protocol.name);
  const QString onServer = QString::fromStdString(dir.local) + QLatin1Char('/');
  // For protocol 2 the folder is the work folder's full local path. For the other protocols it is
  // the folder's name under the server root. Both forms end in '/'.
  const QString folder = protocol.protocol == 2 ? onServer
                                              : QLatin1Char('/') + QString::fromStdString(dir.name) + QLatin1Char('/');
  QTemporaryDir local;
  // A file that replaces through a temporary name, and one through a resume file.
  for (const qint64 size : {qint64{300} << 10, qint64{3} << 20}) {
    SCOPED_TRACE(size);
    // Two contents of equal size but different seeds, so the file left on the server shows whose
    // upload won and whether bytes of both were mixed.
    const QByteArray versions[2] = {Pattern(size, 1), Pattern(size, 2)};
    TransferOutcome outcomes[2];
    std::thread copies[2];
    for (int i = 0; i < 2; ++i) {
      const QString source = local.path() + QStringLiteral("/v%1.bin").arg(i);
      ASSERT_TRUE(WriteBytes(source, versions[i]));
      // i and source are captured by value because the loop moves on. Everything else is captured
      // by reference, which holds because both threads are joined before the loop body ends.
      copies[i] = std::thread([&, i, source] {
        Copy copy(ftp, i + 1);
        ConnectRequest request;
        request.protocol = static_cast<int>(protocol.protocol);
        request.host = QStringLiteral("127.0.0.1");
        request.port = protocol.port();
        request.user = QString::fromStdString(Servers().user);
        request.password = QString::fromStdString(Servers().password);
        request.hostFolder = folder;
        request.trust = &TrustTheTestServer;
        // A failed login records an error and returns without closing; the checks below then
        // report it.
        if (!ConnectAndList(copy.ctx, request, {}).opened) {
          outcomes[i].error = QStringLiteral("no connection");
          return;
        }
        // One item into the shared folder as doc.bin, not encrypted and marked as replacing an
        // existing file.
        QVector<TransferItem> items{{source, folder + "doc.bin", "doc.bin", size, false, true}};
        (void)PlanResumes(items, true, QStringLiteral("copy %1").arg(i), ftp.Resumes());
        outcomes[i] = RunUploads(copy.ctx, items, TransferSettings{}, {});
        (void)ftp.CloseFTPEx(copy.conn, copy.message.data());
      });
    }
    // Both uploads must have ended before any outcome or the server file is read.
    for (std::thread& copy : copies) copy.join();
    for (const TransferOutcome& outcome : outcomes) {
      // Each copy must report no error and its one file finished, even though the other copy raced
      // it.
      EXPECT_TRUE(outcome.error.isEmpty()) << (outcome.error + " " + outcome.reason).toStdString();
      EXPECT_EQ(outcome.finished, 1);
    }
    const QByteArray arrived = ReadBytes(onServer + "doc.bin");
    // The file must equal one version byte for byte, never a mix of the two.
    EXPECT_TRUE(arrived == versions[0] || arrived == versions[1]) << "one version whole, never a mix";
    // Hidden and system files are listed too, so any temporary or resume file left behind by
    // either copy fails the test.
    EXPECT_EQ(QDir(onServer).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{"doc.bin"});
  }
}

// Each instance is named after its protocol row's name.
INSTANTIATE_TEST_SUITE_P(Protocols, TwoCopies, ::testing::ValuesIn(tarnholm::testing::kProtocolRows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
