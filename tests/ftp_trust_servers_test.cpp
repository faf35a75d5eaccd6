// Trusting FTPS certificates and SSH host keys through the program's own
// connect button, against the real test servers (self-signed by a throwaway
// authority, fresh host key).

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <cstdlib>
#include <vector>

#include "ftp/ServerCommands.h"
#include "ftp/EngineSession.h"
#include "ftp/ServerQuestions.h"
#include "ftp/rules/ErrorReasons.h"
#include "tests/support/ProgramWindow.h"
#include "tests/support/TestServers.h"
#include "ui/MainWindow.h"
#include "ui/MessageBox.h"

namespace {

using tarnholm::testing::Servers;

// TrustOnConnect's parameter: the name becomes the test-name suffix, and the protocol is handed to
// LogInWith and ServerPort.
struct Kind {
  const char* name;
  int protocol;
  int port() const { return tarnholm::testing::ServerPort(protocol); }
};

// The two FTPS kinds must stay first, because ACertificateOfAKnownAuthorityConnectsSilently runs
// only kKinds[0] and kKinds[1].
const Kind kKinds[] = {{"FtpsImplicit", 3}, {"FtpsExplicit", 4}, {"Sftp", 2}};

// The trust decisions go into the program's fresh working directory.
struct Program : tarnholm::testing::ProgramWindow {
  explicit Program(const Kind& kind) { LogInWith(kind.protocol); }
  QString TrustFile() const { return workingDirectory.filePath(QString::fromLatin1(kTrustFileName)); }
  ::TrustLines TrustLines() const {
    ::TrustLines lines;
    EXPECT_TRUE(ReadTrustFile(TrustFile(), &lines));
    return lines;
  }
};

class TrustOnConnect : public ::testing::TestWithParam<Kind> {
 protected:
  // The extra CA variable is cleared around every case. Otherwise a value from the environment or
  // another test could let a certificate pass without the question these cases expect.
  void SetUp() override { ::unsetenv("TARNHOLM_EXTRA_CA_FILE"); }
  void TearDown() override { ::unsetenv("TARNHOLM_EXTRA_CA_FILE"); }
};

TEST_P(TrustOnConnect, FirstContactAsksAndYesIsRemembered) {
  Program p(GetParam());
  p.Click();
  ASSERT_EQ(p.state.connection, 1);
  ASSERT_EQ(p.boxes.size(), 1u);
  const MessageBoxRequest& box = p.boxes[0];
  EXPECT_EQ(box.title, QStringLiteral("Frage:"));
  EXPECT_EQ(box.buttons, BoxButtons::YesNo);
  // ServerPort gives the expected port; the box must name the server by its address and that port.
  EXPECT_TRUE(box.text.contains(QStringLiteral("127.0.0.1:%1").arg(GetParam().port()))) << box.text.toStdString();
  // Protocol 2 is the Sftp kind. Its box shows a key type and a SHA256 fingerprint instead of
  // certificate fields.
  if (GetParam().protocol == 2) {
    EXPECT_TRUE(box.text.contains(QStringLiteral("ssh-ed25519"))) << box.text.toStdString();
    EXPECT_TRUE(box.text.contains(QStringLiteral("SHA256:"))) << box.text.toStdString();
  } else {
    for (const char* part : {"CN=127.0.0.1", "CN=Tarnholm Test CA", "Gültig von", "SHA-256-Fingerabdruck", "Grund:"}) {
      EXPECT_TRUE(box.text.contains(QString::fromUtf8(part))) << part << " in " << box.text.toStdString();
    }
    // The reason is one of the program's German texts, never the TLS library's English one.
    const QString reason = box.text.section(QStringLiteral("Grund: "), 1).section(QLatin1Char('\r'), 0, 0);
    // The reason is the text after "Grund: " up to the next CR, since box lines end in CR LF.
    bool german = false;
    // Codes 0 to 6 cover all the texts CertificateReasonsAreGerman checks, so any match means the
    // reason was given in German.
    for (int64_t code = 0; code <= 6; ++code) german = german || reason == CertificateReasonText(code);
    EXPECT_TRUE(german) << reason.toStdString();
  }
  // Answering the question leaves exactly one line, keyed by the bracketed [host]:port form.
  ASSERT_EQ(p.TrustLines().size(), 1);
  EXPECT_TRUE(p.TrustLines()[0].startsWith(QStringLiteral("[127.0.0.1]:%1 ").arg(GetParam().port()).toUtf8()));

  p.Click();  // disconnect
  p.Click();  // and again: known now
  EXPECT_EQ(p.state.connection, 1);
  EXPECT_EQ(p.boxes.size(), 1u);
}

TEST_P(TrustOnConnect, NoEndsTheConnectAndRemembersNothing) {
  Program p(GetParam());
  p.answer = BoxAnswer::No;
  p.Click();
  EXPECT_EQ(p.state.connection, 0);
  EXPECT_FALSE(p.state.main.connectButton->isChecked());
  // No yields two boxes: the question, then the connect error.
  ASSERT_EQ(p.boxes.size(), 2u);
  EXPECT_EQ(p.boxes[0].title, QStringLiteral("Frage:"));
  EXPECT_EQ(p.boxes[1].title, QStringLiteral("Fehler:"));
  EXPECT_TRUE(p.boxes[1].text.startsWith(QStringLiteral("Es konnte keine Verbindung mit dem Server hergestellt werden.")));
  EXPECT_FALSE(QFile::exists(p.TrustFile()));
}

// An edited remembered key or fingerprint is what a server with a new
// certificate or key looks like from here.
TEST_P(TrustOnConnect, AChangedIdentityIsRefusedLoudlyUntilAnExplicitYes) {
  Program p(GetParam());
  p.Click();
  ASSERT_EQ(p.state.connection, 1);
  p.Click();
  ::TrustLines lines = p.TrustLines();
  ASSERT_EQ(lines.size(), 1);
  const QByteArray genuine = lines[0];
  // Flip one character of the key in its middle: still base64, still hex.
  QByteArray& line = lines[0];
  // Ten bytes from the end lies inside the last field, the key or fingerprint. Swapping between A
  // and B keeps it valid base64 and hex.
  const qsizetype at = line.size() - 10;
  line[at] = line[at] == 'A' ? 'B' : 'A';
  ASSERT_TRUE(WriteTrustFile(p.TrustFile(), lines));
  const QByteArray forged = line;

  p.answer = BoxAnswer::No;
  p.Click();
  EXPECT_EQ(p.state.connection, 0);
  ASSERT_EQ(p.boxes.size(), 3u);  // first question, the warning, the connect failure
  const MessageBoxRequest warning = p.boxes[1];
  EXPECT_EQ(warning.title, QStringLiteral("Achtung:"));
  EXPECT_EQ(warning.buttons, BoxButtons::YesNo);
  EXPECT_TRUE(warning.defaultNo);
  EXPECT_EQ(warning.icon, BoxIcon::Warning);
  // The third space-separated field is the stored key or fingerprint. The Sftp box shows
  // KeyFingerprint of that key, while the FTPS box shows the fingerprint itself.
  const QString forgedKey = QString::fromUtf8(forged).section(QLatin1Char(' '), 2, 2);
  const QString oldShown = GetParam().protocol == 2 ? KeyFingerprint(forgedKey) : forgedKey;
  ASSERT_FALSE(oldShown.isEmpty());
  EXPECT_TRUE(warning.text.contains(QStringLiteral("Bisheriger Fingerabdruck: ") + oldShown)) << warning.text.toStdString();
  EXPECT_TRUE(warning.text.contains(QStringLiteral("Neuer Fingerabdruck: "))) << warning.text.toStdString();
  EXPECT_EQ(p.boxes[2].title, QStringLiteral("Fehler:"));
  EXPECT_EQ(p.TrustLines(), ::TrustLines{forged}) << "No keeps what was remembered";

  p.answer = BoxAnswer::Yes;
  // Yes to the same warning connects and overwrites the edited line with the server's genuine
  // identity.
  p.Click();
  EXPECT_EQ(p.state.connection, 1);
  ASSERT_EQ(p.boxes.size(), 4u);
  EXPECT_EQ(p.boxes[3].title, QStringLiteral("Achtung:"));
  EXPECT_EQ(p.TrustLines(), ::TrustLines{genuine}) << "Yes replaces the remembered identity";
}

TEST_P(TrustOnConnect, ADamagedTrustFileOnlyForgetsTheDecisions) {
  Program p(GetParam());
  QFile file(p.TrustFile());
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // The explicit length keeps the bytes that follow the embedded zero byte.
  file.write(QByteArray("\xff\xfe\0garbage [127.0.0.1]:x\n\n@@@\n", 31));
  file.close();
  p.Click();
  // Unreadable content counts as no decisions: the connect asks once, as on first contact, and
  // succeeds.
  EXPECT_EQ(p.state.connection, 1);
  ASSERT_EQ(p.boxes.size(), 1u);
  EXPECT_EQ(p.boxes[0].title, QStringLiteral("Frage:"));
  // Disconnect and reconnect: the Yes just given is found in the file, so no new box appears.
  p.Click();
  p.Click();
  EXPECT_EQ(p.state.connection, 1);
  EXPECT_EQ(p.boxes.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Kinds, TrustOnConnect, ::testing::ValuesIn(kKinds),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TrustOnConnectFtps, ACertificateOfAKnownAuthorityConnectsSilently) {
  // Without the test CA file the known-authority case cannot be set up, so the test stops with a
  // hint.
  ASSERT_FALSE(Servers().testCa.empty()) << "servers.env lacks TARNHOLM_TEST_CA: restart the test servers";
  for (const Kind& kind : {kKinds[0], kKinds[1]}) {
    // The variable is set only while the program is built and connects. It is cleared before the
    // checks, so a failing check cannot leave it set for the next kind.
    SCOPED_TRACE(kind.name);
    ::setenv("TARNHOLM_EXTRA_CA_FILE", Servers().testCa.c_str(), 1);
    Program p(kind);
    p.Click();
    ::unsetenv("TARNHOLM_EXTRA_CA_FILE");
    EXPECT_EQ(p.state.connection, 1);
    // A certificate from a known authority needs no decision, so no box appears and no trust file
    // is written.
    EXPECT_TRUE(p.boxes.empty());
    EXPECT_FALSE(QFile::exists(p.TrustFile()));
  }
}

TEST(TrustOnConnectFtp, PlainFtpAsksNothing) {
  // Plain FTP is not in kKinds, so its Kind is built here. With no certificate or host key there
  // is nothing to ask or store.
  Program p({"Ftp", 1});
  p.Click();
  EXPECT_EQ(p.state.connection, 1);
  EXPECT_TRUE(p.boxes.empty());
  EXPECT_FALSE(QFile::exists(p.TrustFile()));
}

}  // namespace
