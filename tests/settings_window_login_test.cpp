// The settings window's login fields: the SFTP key file with its chooser and
// the switch that asks for the password at connect instead of storing it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "settings/LoginFields.h"
#include "tests/settings_window_support.h"

namespace {

// Program-wide section shared by these tests. selProfile names S, so the SFTP profile is current
// when the window opens.
const QString kGlobal = QStringLiteral(
    "[Global]\nselProfile = S\nTextLocal = PC\nTextHost = FTP-Server\nOverwrite = 0\nTooltipsOff = 0\n"
    "AppPathForTemp = 1\n");

// An SFTP profile with a stored password, without the keys added later, and
// an FTP profile that names a key file and asks for its password.
const QString kSftp = QStringLiteral(
    "\n[S]\nLocalFolder = $DIR\nHostFolder = /\nDnLdFolder = s.example/dl\nProtocol = 2\nHostURL = s.example\n"
    "HostPort = 22\nHostUser = sam\nHostPass = ==AAjJWY\nUseCipher = 0\nCipherCode = \n");
// Comes after kSftp in the files built here, so it is profile list entry 1, the one
// ClickProfile(1) selects.
const QString kAsking = QStringLiteral(
    "\n[F]\nLocalFolder = $DIR\nHostFolder = /\nDnLdFolder = f.example/dl\nProtocol = 1\nHostURL = f.example\n"
    "HostPort = 21\nHostUser = fred\nHostPass = \nUseCipher = 0\nCipherCode = \nHostKeyFile = keys/f\n"
    "AskPass = 1\n");

// Opens on the SFTP profile, shown as combo entry 1. Each loop step sets the combo and checks that
// the key file field, its chooser and its label are enabled for entry 1 alone. Checking the ask
// switch then greys the password field.
TEST(SettingsWindowLogin, KeyFileFieldIsForSftpAndThePasswordFieldForStoredPasswords) {
  SettingsProgram program(kGlobal + kSftp + kAsking);
  program.OpenSettings();
  ASSERT_NE(program.state.settings, nullptr);
  SettingsWindow& w = *program.state.settings;
  EXPECT_TRUE(w.hostKeyFile->isEnabled());
  EXPECT_TRUE(w.hostKeyFileChooser->isEnabled());
  EXPECT_TRUE(w.hostPass->isEnabled());
  EXPECT_FALSE(w.askPass->isChecked());

  const struct {
    int entry;
    bool keyFile;
  } protocols[] = {{0, false}, {1, true}, {2, false}, {3, false}};
  for (const auto& p : protocols) {
    SCOPED_TRACE(p.entry);
    w.protocol->setCurrentIndex(p.entry);
    EXPECT_EQ(w.hostKeyFile->isEnabled(), p.keyFile);
    EXPECT_EQ(w.hostKeyFileChooser->isEnabled(), p.keyFile);
    EXPECT_EQ(w.hostKeyFileLabel->isEnabled(), p.keyFile);
  }
  // The click goes through the check box, so the window's own handler disables the password field.
  QTest::mouseClick(w.askPass, Qt::LeftButton);
  EXPECT_FALSE(w.hostPass->isEnabled());

  // The other profile's stored keys come into the fields.
  program.ClickProfile(1);
  // After switching to F, its HostKeyFile and AskPass values fill the fields, and the greying
  // follows F's settings.
  EXPECT_EQ(w.hostKeyFile->text(), QStringLiteral("keys/f"));
  EXPECT_TRUE(w.askPass->isChecked());
  EXPECT_FALSE(w.hostPass->isEnabled());
  // F is an FTP profile: the key file text stays in the field, but the field is disabled.
  EXPECT_FALSE(w.hostKeyFile->isEnabled()) << "an FTP profile keeps its key file, greyed";
}

// A password, a key file with blanks around it and the ask switch are set before Ok. The file gets
// an empty HostPass, a trimmed HostKeyFile and AskPass = 1, and the state holds no password.
TEST(SettingsWindowLogin, AskingForThePasswordLeavesNoneInTheFile) {
  SettingsProgram program(kGlobal + kSftp);
  program.OpenSettings();
  ASSERT_NE(program.state.settings, nullptr);
  SettingsWindow& w = *program.state.settings;
  w.hostPass->setText(QStringLiteral("geheim"));
  w.hostKeyFile->setText(QStringLiteral("  keys/id_ed25519 "));
  QTest::mouseClick(w.askPass, Qt::LeftButton);
  program.PressOk();

  EXPECT_EQ(program.state.settings, nullptr);
  // The two new keys come after CipherCode, and the typed password is not written.
  EXPECT_EQ(program.FileBytes(),
            program.Ini(kGlobal + QStringLiteral("\n[S]\nLocalFolder = $DIR\nHostFolder = /\nDnLdFolder = s.example/dl\n"
                                                 "Protocol = 2\nHostURL = s.example\nHostPort = 22\nHostUser = sam\n"
                                                 "HostPass = \nUseCipher = 0\nCipherCode = \n"
                                                 "HostKeyFile = keys/id_ed25519\nAskPass = 1\n")));
  EXPECT_TRUE(program.state.hostPass.isEmpty());
  EXPECT_EQ(program.state.askPass, 1);
  EXPECT_EQ(program.state.hostKeyFile, QStringLiteral("keys/id_ed25519"));

  // Switched back, the password is stored again and the switch stays as 0.
  program.OpenSettings();
  ASSERT_NE(program.state.settings, nullptr);
  // The state holds no password, so the reopened field is empty.
  EXPECT_TRUE(program.state.settings->hostPass->text().isEmpty());
  // Unchecking re-enables the field so the typed "abc" is taken.
  QTest::mouseClick(program.state.settings->askPass, Qt::LeftButton);
  program.state.settings->hostPass->setText(QStringLiteral("abc"));
  program.state.settings->hostKeyFile->clear();
  program.PressOk();
  // The password is written again, AskPass is kept as 0 rather than dropped, and a cleared key
  // file writes an empty value. The file uses CRLF line ends.
  EXPECT_TRUE(program.FileBytes().contains("HostPass = ==AAjJWY\r\n"));
  EXPECT_TRUE(program.FileBytes().contains("AskPass = 0\r\n"));
  EXPECT_TRUE(program.FileBytes().contains("HostKeyFile = \r\n"));
}

// Ok with nothing changed on a profile lacking HostKeyFile and AskPass adds neither key, so the
// file comes back byte for byte.
TEST(SettingsWindowLogin, AProfileWithoutTheNewKeysIsSavedAsBefore) {
  SettingsProgram program(kGlobal + kSftp);
  program.OpenSettings();
  program.PressOk();
  EXPECT_EQ(program.FileBytes(), program.Ini(kGlobal + kSftp));
}

// An empty keys/id_stick is made beside the settings file, and "keys/" is typed before the chooser
// is opened through the router. Selecting and accepting the file puts the path relative to
// program.dir into the field.
TEST(SettingsWindowLogin, TheChooserPutsAFileBesideTheSettingsAsARelativePath) {
  SettingsProgram program(kGlobal + kSftp);
  ASSERT_TRUE(QDir(program.dir).mkpath(QStringLiteral("keys")));
  const QString key = program.dir + QStringLiteral("keys/id_stick");
  QFile file(key);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  program.OpenSettings();
  ASSERT_NE(program.state.settings, nullptr);
  program.state.settings->hostKeyFile->setText(QStringLiteral("keys/"));
  program.Route(EventKind::Widget, WindowId::Settings, WidgetId::KeyFileChooser);
  auto* dialog = program.state.settings->window->findChild<QFileDialog*>(QStringLiteral("keyFileChooser"));
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
  dialog->selectFile(key);
  static_cast<QDialog*>(dialog)->accept();  // the dialog's own accept checks the file
  EXPECT_EQ(program.state.settings->hostKeyFile->text(), QStringLiteral("keys/id_stick"));
}

// The settings folder is given without a trailing slash. A file below it, or directly in it,
// becomes relative. A sibling folder sharing the "/stick/" prefix, and any other path, stays
// absolute.
TEST(SettingsWindowLogin, ChosenFilesOutsideTheSettingsFolderStayAbsolute) {
  const struct {
    const char* chosen;
    const char* expected;
  } rows[] = {
      {"/stick/tarnholm/keys/id", "keys/id"},
      {"/stick/tarnholm/id", "id"},
      {"/stick/other/id", "/stick/other/id"},
      {"/home/anna/.ssh/id_rsa", "/home/anna/.ssh/id_rsa"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.chosen);
    EXPECT_EQ(KeyFileFieldText(QString::fromUtf8(row.chosen), QStringLiteral("/stick/tarnholm")),
              QString::fromUtf8(row.expected));
  }
}

}  // namespace
