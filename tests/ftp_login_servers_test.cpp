// Logging in with keys and asked passwords through the program's connect
// button: the passphrase box, the reasons of a failed key login and a
// password that is asked at connect and kept for the session only. HOME is a
// fresh folder and no agent is set, so the machine's own keys take no part.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <cstdlib>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "ftp/ServerCommands.h"
#include "tests/support/ProgramWindow.h"
#include "tests/support/TestServers.h"
#include "ui/MessageBox.h"

namespace {

using tarnholm::testing::Servers;

// ClientKey joins the folder of client keys that Servers() reports with a key's file name; CopyKey
// only reads from that path.
QString ClientKey(const char* name) { return QString::fromStdString(Servers().clientKeys) + QLatin1Char('/') + QLatin1String(name); }
QString Passphrase() { return QString::fromStdString(Servers().keyPassphrase); }

// Sets an environment variable (or removes it) until the case ends.
class EnvironmentValue {
 public:
  // The value at construction is saved so the destructor can restore it; an unset variable is
  // saved as an empty optional rather than an empty string, so the two cases stay apart.
  explicit EnvironmentValue(const char* name) : name_(name) {
    if (const char* v = std::getenv(name)) old_ = v;
  }
  // The saved value is written back, or the variable removed if it had none, so a HOME or
  // SSH_AUTH_SOCK changed in one case does not reach the next.
  ~EnvironmentValue() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  void Set(const QString& value) { setenv(name_, value.toLocal8Bit().constData(), 1); }
  void Unset() { unsetenv(name_); }

 private:
  // name_ keeps the pointer it was given, and every caller passes a string literal, which outlives
  // the object.
  const char* name_;
  std::optional<std::string> old_;
};

// The program with every input box recorded and answered from a list (an
// empty answer, as "Abbrechen" gives, once the list is used up).
struct Program : tarnholm::testing::ProgramWindow {
  // Members are built before the constructor body runs, so home and agent save the real values
  // before the body changes them, and they restore those values when the Program is destroyed.
  EnvironmentValue home{"HOME"};
  EnvironmentValue agent{"SSH_AUTH_SOCK"};
  // inputs records every box in the order it was shown; answers is taken from the front, one entry
  // per box.
  std::vector<InputBoxRequest> inputs;
  std::deque<QString> answers;

  Program() {
    // HOME becomes an empty folder with a .ssh subfolder inside the working directory, and
    // SSH_AUTH_SOCK is removed, so only keys that a case copies there can be found.
    EXPECT_TRUE(QDir(workingDirectory.path()).mkpath(QStringLiteral("home/.ssh")));
    home.Set(workingDirectory.filePath(QStringLiteral("home")));
    agent.Unset();
    // Each request is recorded before it is answered. For example, answers {"falsch", passphrase}
    // serve the first two boxes, and a third box gets an empty string, which the cases treat as a
    // cancel.
    SetInputBoxResponder([this](const InputBoxRequest& r) {
      inputs.push_back(r);
      if (answers.empty()) return QString();
      const QString a = answers.front();
      answers.pop_front();
      return a;
    });
  }

  // The SFTP server that takes keys only, with the key file as the profile names it.
  void KeysServerWith(const QString& keyFile) {
    // Protocol 2 is the one the Protocols instantiation names Sftp. The keys server's port
    // replaces the profile's port and the password is cleared, so only a key can log in; keyFile
    // is stored exactly as given, whether relative or empty.
    LogInWith(2);
    state.hostPort = Servers().sftpKeysPort;
    state.hostPass.clear();
    state.hostKeyFile = keyFile;
  }
  // A copy of a client key at path inside the working directory.
  void CopyKey(const char* name, const QString& path) {
    // The path is relative to the working directory. mkpath creates missing parents such as keys/
    // first, because QFile::copy creates no folders and fails when the target already exists.
    const QString target = workingDirectory.filePath(path);
    EXPECT_TRUE(QDir().mkpath(QFileInfo(target).path()));
    EXPECT_TRUE(QFile::copy(ClientKey(name), target));
  }
  // The search runs from the newest box backwards, so the text of the latest "Fehler:" box is
  // returned, or an empty string if there is none.
  QString FailureText() const {
    for (auto it = boxes.rbegin(); it != boxes.rend(); ++it) {
      if (it->title == QStringLiteral("Fehler:")) return it->text;
    }
    return QString();
  }
};

// The key file is named by a relative path, and the case expects it to be found where CopyKey put
// it under the working directory; an unencrypted key must raise no box at all.
TEST(KeyLogin, ARelativeKeyFileIsTakenFromTheFolderOfTheSettings) {
  Program p;
  p.CopyKey("ed25519", QStringLiteral("keys/stick_key"));
  p.KeysServerWith(QStringLiteral("keys/stick_key"));
  p.Click();
  EXPECT_EQ(p.state.connection, 1) << p.FailureText().toStdString();
  EXPECT_TRUE(p.inputs.empty());
}

// The wrong answer comes first, so the program must ask a second time. Only the second prompt may
// contain "falsch", and both boxes must be masked and name the key file.
TEST(KeyLogin, AnEncryptedKeyAsksItsPassphraseMaskedAndAgainWhenWrong) {
  Program p;
  p.CopyKey("ed25519_encrypted", QStringLiteral("id_secret"));
  p.KeysServerWith(QStringLiteral("id_secret"));
  p.answers = {QStringLiteral("falsch"), Passphrase()};
  p.Click();
  EXPECT_EQ(p.state.connection, 1) << p.FailureText().toStdString();
  ASSERT_EQ(p.inputs.size(), 2u);
  for (const InputBoxRequest& box : p.inputs) {
    EXPECT_TRUE(box.masked);
    EXPECT_EQ(box.title, QStringLiteral("Passphrase"));
    EXPECT_TRUE(box.prompt.contains(QStringLiteral("id_secret"))) << box.prompt.toStdString();
  }
  EXPECT_FALSE(p.inputs[0].prompt.contains(QStringLiteral("falsch")));
  EXPECT_TRUE(p.inputs[1].prompt.contains(QStringLiteral("falsch"))) << p.inputs[1].prompt.toStdString();
  // Never stored: a second connect asks again.
  p.Click();
  p.answers = {Passphrase()};
  p.Click();
  EXPECT_EQ(p.state.connection, 1);
  EXPECT_EQ(p.inputs.size(), 3u);
}

// In each row, either copiedKey names a client key to copy, or, when it is null, keyText is
// written byte for byte as the key file. wrongAnswers is both the number of wrong answers queued
// and the number of boxes expected.
struct FailedLogin {
  const char* name;
  const char* copiedKey;     // client key copied as the profile's key file; null: keyText
  const char* keyText;       // written as the profile's key file
  int wrongAnswers;          // passphrase boxes answered wrongly
  const char* reasonPart;
};

class KeyLoginFailure : public ::testing::TestWithParam<FailedLogin> {};

TEST_P(KeyLoginFailure, SaysWhatHappened) {
  const FailedLogin& c = GetParam();
  Program p;
  if (c.copiedKey != nullptr) {
    p.CopyKey(c.copiedKey, QStringLiteral("profile_key"));
  } else {
    QFile file(p.workingDirectory.filePath(QStringLiteral("profile_key")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(c.keyText);
  }
  p.KeysServerWith(QStringLiteral("profile_key"));
  // Any box beyond the queued wrong answers would be answered empty, and the size check below
  // would then fail.
  for (int i = 0; i < c.wrongAnswers; ++i) p.answers.push_back(QStringLiteral("falsch"));
  p.Click();
  EXPECT_EQ(p.state.connection, 0);
  EXPECT_EQ(p.inputs.size(), size_t(c.wrongAnswers));
  const QString text = p.FailureText();
  // Every failure starts with the general connect message and must also contain the row's
  // reasonPart, which is read as UTF-8 so its umlauts compare correctly.
  EXPECT_TRUE(text.startsWith(QStringLiteral("Es konnte keine Verbindung mit dem Server hergestellt werden.")));
  EXPECT_TRUE(text.contains(QString::fromUtf8(c.reasonPart))) << text.toStdString();
}

const FailedLogin kFailures[] = {
    {"KeyRefused", "refused", nullptr, 0, "keinen der angebotenen SSH-Schlüssel angenommen"},
    {"PassphraseWrongThreeTimes", "rsa_pem_encrypted", nullptr, 3, "Passphrase des SSH-Schlüssels war dreimal falsch"},
    {"PuttyKey", nullptr, "PuTTY-User-Key-File-3: ssh-ed25519\nEncryption: none\n", 0,
     "puttygen schluessel.ppk -O private-openssh"},
    {"UnreadableKey", nullptr, "kein Schlüssel\n", 0, "Format, das nicht gelesen werden kann"},
};
INSTANTIATE_TEST_SUITE_P(Reasons, KeyLoginFailure, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.name); });

// With no profile key, an empty .ssh folder and no agent, there is nothing to offer, and the case
// expects "none found" rather than a refusal.
TEST(KeyLogin, NoKeyAtAllIsNamedAsSuch) {
  Program p;
  p.KeysServerWith(QString());
  p.Click();
  EXPECT_EQ(p.state.connection, 0);
  EXPECT_TRUE(p.FailureText().contains(QStringLiteral("nur SSH-Schlüssel an, aber es wurde keiner gefunden")))
      << p.FailureText().toStdString();
}

// The profile again names no key, but id_rsa in the fresh HOME's .ssh folder must be picked up on
// its own.
TEST(KeyLogin, ADefaultKeyInSshFolderServesWithoutAnyProfileKey) {
  Program p;
  p.CopyKey("rsa", QStringLiteral("home/.ssh/id_rsa"));
  p.KeysServerWith(QString());
  p.Click();
  EXPECT_EQ(p.state.connection, 1) << p.FailureText().toStdString();
}

// The profile gives only the alias, port 22 and no user, so the connect reaches the keys server
// only if the host, port, user and key are taken from the config's Host block.
TEST(KeyLogin, AnAliasOfTheUsersSshConfigurationFillsTheProfilesDefaults) {
  Program p;
  p.CopyKey("ed25519", QStringLiteral("home/.ssh/work_key"));
  QFile config(p.workingDirectory.filePath(QStringLiteral("home/.ssh/config")));
  ASSERT_TRUE(config.open(QIODevice::WriteOnly));
  config.write(QStringLiteral("Host werkbank\n  HostName 127.0.0.1\n  Port %1\n  User %2\n  IdentityFile ~/.ssh/work_key\n")
                   .arg(Servers().sftpKeysPort)
                   .arg(QString::fromStdString(Servers().user))
                   .toUtf8());
  config.close();
  p.KeysServerWith(QString());
  p.state.hostUrl = QStringLiteral("werkbank");
  p.state.hostPort = 22;
  p.state.hostUser.clear();
  p.Click();
  EXPECT_EQ(p.state.connection, 1) << p.FailureText().toStdString();
}

// The stored password answers the server's first prompt without a box. Only the code is asked, in
// an unmasked box, and the prompt carries the server's instruction line followed by its prompt
// line.
TEST(ServerPrompt, AOneTimeCodeIsAskedInABoxThatShowsWhatIsTyped) {
  Program p;
  p.LogInWith(2);
  p.state.hostPort = Servers().sftpPromptPort;
  p.answers = {QString::fromStdString(Servers().oneTimeCode)};
  p.Click();
  EXPECT_EQ(p.state.connection, 1) << p.FailureText().toStdString();
  ASSERT_EQ(p.inputs.size(), 1u) << "the stored password answers the server's password prompt";
  const InputBoxRequest& box = p.inputs[0];
  EXPECT_EQ(box.title, QStringLiteral("Zweiter Faktor"));
  EXPECT_EQ(box.prompt, QStringLiteral("Der Code aus der App.\nVerification code: "));
  EXPECT_FALSE(box.masked);
}

// The first answer fills the program's own password box and the second answers the code prompt;
// the code "000000x" is refused, and the case expects that to be reported as a refused user name
// or password.
TEST(ServerPrompt, AProfileThatAsksForItsPasswordGetsTheServersPasswordPromptAnsweredWithIt) {
  Program p;
  p.LogInWith(2);
  p.state.hostPort = Servers().sftpPromptPort;
  p.state.hostPass.clear();
  p.state.askPass = 1;
  p.answers = {QString::fromStdString(Servers().password), QStringLiteral("000000x")};
  p.Click();
  EXPECT_EQ(p.state.connection, 0);
  ASSERT_EQ(p.inputs.size(), 2u);
  EXPECT_EQ(p.inputs[0].title, QStringLiteral("Passwort"));
  EXPECT_TRUE(p.inputs[1].prompt.endsWith(QStringLiteral("Verification code: ")));
  EXPECT_TRUE(p.FailureText().contains(QStringLiteral("Benutzername oder Passwort abgelehnt")))
      << p.FailureText().toStdString();
}

// A profile that asks for its password: asked at connect in a masked box,
// kept while connected, gone at disconnect; a refused one is asked again.
class AskedPassword : public ::testing::TestWithParam<int> {};

// The answers are used across two clicks: "falsch" on the first connect, which must fail and keep
// nothing, and the real password on the second, which must land in sessionPass while hostPass
// stays empty.
TEST_P(AskedPassword, IsAskedAtConnectAndForgottenAtDisconnect) {
  Program p;
  p.LogInWith(GetParam());
  p.state.hostPass.clear();
  p.state.askPass = 1;
  p.answers = {QStringLiteral("falsch"), QString::fromStdString(Servers().password)};
  p.Click();
  EXPECT_EQ(p.state.connection, 0);
  EXPECT_TRUE(p.state.sessionPass.isEmpty()) << "a refused password is not kept";
  ASSERT_EQ(p.inputs.size(), 1u);
  EXPECT_TRUE(p.inputs[0].masked);
  EXPECT_EQ(p.inputs[0].title, QStringLiteral("Passwort"));
  EXPECT_TRUE(p.inputs[0].prompt.contains(p.state.hostUser));

  // A new box appears here because the refused password was not kept.
  p.Click();
  ASSERT_EQ(p.state.connection, 1) << p.FailureText().toStdString();
  EXPECT_EQ(p.inputs.size(), 2u);
  EXPECT_EQ(p.state.sessionPass.toStdString(), Servers().password);
  EXPECT_TRUE(p.state.hostPass.isEmpty());

  // A click while connected disconnects, and that must clear sessionPass.
  p.Click();  // disconnect
  EXPECT_EQ(p.state.connection, 0);
  EXPECT_TRUE(p.state.sessionPass.isEmpty());
}

// No answers are queued, so the one box returns empty. That counts as a cancel: no connection, the
// button left unchecked, and a status line about the cancel.
TEST_P(AskedPassword, CancellingTheQuestionMakesNoConnect) {
  Program p;
  p.LogInWith(GetParam());
  p.state.askPass = 1;
  p.Click();  // no answers: the box is cancelled
  EXPECT_EQ(p.state.connection, 0);
  EXPECT_FALSE(p.state.main.connectButton->isChecked());
  EXPECT_EQ(p.inputs.size(), 1u);
  EXPECT_EQ(p.LastStatus(), QStringLiteral("Der Verbindungsaufbau wurde abgebrochen."));
}

// Each asked-password case runs once for protocol 1 and once for protocol 2.
INSTANTIATE_TEST_SUITE_P(Protocols, AskedPassword, ::testing::Values(1, 2),
                         [](const auto& info) { return info.param == 1 ? std::string("Ftp") : std::string("Sftp"); });

}  // namespace
