/*
 * Runs the start-up and shutdown sequence against real settings files in a temporary working
 * directory and checks the file bytes, the main window and any message boxes. Each test creates
 * the directory, may write ftp.ini, then builds a BoxRecorder to capture boxes and a StartedState
 * to run; RunStartup returns Ready or EndAtOnce, and RunShutdown writes the profile's folders at
 * the end. The session-end tests also call WatchSessionEnd and drive the application's session
 * handling. Files are compared as bytes, so the leading byte-order mark and the CR LF line ends
 * count.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSessionManager>
#include <QTimer>
#include <QTreeWidget>

#include "app/Startup.h"
#include "crypto/KeyText.h"
#include "tests/app_test_support.h"
#include "tests/settings_test_support.h"
#include "ui/FileListColumns.h"

namespace {

// Returns an empty array when the file cannot be opened, so a missing file compares as empty
// instead of failing here.
QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// ASSERT_TRUE in a void helper returns only from the helper. The calling test then carries on, but
// the failure is still recorded.
void WriteAll(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(bytes);
}


// Builds settings text as the program writes it: a UTF-8 byte-order mark, an empty CR LF line,
// then the text with every line feed turned into CR LF. Ini("[P]\n") gives the mark, CR LF, "[P]",
// CR LF.
QByteArray Ini(const char* text) { return QByteArray("\xEF\xBB\xBF\r\n") + QByteArray(text).replace("\n", "\r\n"); }

// 48 two-digit hex values separated by blanks, running upward from 00, so byte i of the key
// material equals i.
constexpr const char* kKey =
    "00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 13 14 15 16 17 "
    "18 19 1A 1B 1C 1D 1E 1F 20 21 22 23 24 25 26 27 28 29 2A 2B 2C 2D 2E 2F";

// With no ftp.ini, the start writes a Global group and a Profil1 group. Profil1's local folder is
// the one in state.localFolder and its server folder is /. No box appears, and the title names the
// profile in brackets. Changing hostFolder and running the shutdown rewrites only the folder lines
// at the end of the file.
TEST(Startup, FirstStartCreatesTheFileAndStoresTheFoldersAtTheEnd) {
  TemporaryWorkingDirectory cwd;
  BoxRecorder boxes;
  StartedState program;
  ASSERT_EQ(RunStartup(program.state), StartupResult::Ready);
  EXPECT_TRUE(boxes.asked.empty());
  EXPECT_EQ(ReadAll(cwd.FilePath("ftp.ini")),
            Ini("[Global]\nselProfile = Profil1\nTextLocal = PC\nTextHost = FTP-Server\nOverwrite = 0\n"
                "TooltipsOff = 0\nAppPathForTemp = 1\n\n[Profil1]\nLocalFolder = ") +
                program.state.localFolder.toUtf8() + "\r\nHostFolder = /\r\n");

  const MainWindowWidgets& w = program.state.main;
  EXPECT_EQ(w.window->windowTitle(), QStringLiteral("Tarnholm - [Profil1]"));
  // No key is set on a first start, so the key indicator has no picture.
  EXPECT_TRUE(w.keyIndicator->pixmap().isNull());
  EXPECT_FALSE(w.uploadButton->icon().isNull());
  EXPECT_FALSE(w.downloadButton->icon().isNull());
  ASSERT_EQ(w.serverList->columnCount(), 3);
  EXPECT_EQ(w.serverList->headerItem()->text(1), QStringLiteral("Größe"));
  EXPECT_EQ(w.serverList->headerItem()->text(2), QStringLiteral("Letzte Änderung..."));
  // The name column is at least as wide as a sample name measured in the list's own font.
  EXPECT_GE(w.serverList->columnWidth(0), FileNameWidth(w.serverList, QString::fromUtf8(kTypicalNameSample)));
  EXPECT_EQ(w.localList->columnCount(), 3);
  EXPECT_NE(program.state.menus.profile, nullptr);

  program.state.hostFolder = QStringLiteral("/pub/");
  RunShutdown(program.state);
  EXPECT_TRUE(ReadAll(cwd.FilePath("ftp.ini"))
                  .endsWith(QByteArray("\r\n\r\n[Profil1]\r\nLocalFolder = ") + program.state.localFolder.toUtf8() +
                            "\r\nHostFolder = /pub/\r\n"));
}

// Each file names a profile it lacks. A missing selProfile falls back to Profil1, which is absent
// as well, and an empty selProfile is reported as ''. The start ends at once with a single Error
// box and leaves the file byte for byte as it was.
TEST(Startup, FatalSettingsFilesEndTheProgramWithoutWriting) {
  const struct {
    const char* name;
    QByteArray file;
    const char* message;
  } cases[] = {
      {"Global without selProfile", Ini("[Global]\nTextLocal = PC\n"),
       "The file 'ftp.ini' is destroyed. Can't find 'Profil1'"},
      {"selProfile names no group", Ini("[Global]\nselProfile = Arbeit\n\n[Profil1]\n"),
       "The file 'ftp.ini' is destroyed. Can't find 'Arbeit'"},
      {"empty selProfile", Ini("[Global]\nselProfile = \n\n[Profil1]\n"),
       "The file 'ftp.ini' is destroyed. Can't find ''"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TemporaryWorkingDirectory cwd;
    WriteAll(cwd.FilePath("ftp.ini"), c.file);
    BoxRecorder boxes;
    StartedState program;
    EXPECT_EQ(RunStartup(program.state), StartupResult::EndAtOnce);
    ASSERT_EQ(boxes.asked.size(), 1u);
    EXPECT_EQ(boxes.asked[0].title, QStringLiteral("Error"));
    EXPECT_EQ(boxes.asked[0].text, QString::fromUtf8(c.message));
    EXPECT_EQ(ReadAll(cwd.FilePath("ftp.ini")), c.file);
  }
}

// A directory named ftp.ini can neither be read as settings nor replaced by a file, so the start
// ends after one box.
TEST(Startup, FileThatCannotBeCreated) {
  TemporaryWorkingDirectory cwd;
  ASSERT_TRUE(QDir(cwd.dir.path()).mkdir(QStringLiteral("ftp.ini")));  // a directory in its place
  BoxRecorder boxes;
  StartedState program;
  EXPECT_EQ(RunStartup(program.state), StartupResult::EndAtOnce);
  ASSERT_EQ(boxes.asked.size(), 1u);
  EXPECT_EQ(boxes.asked[0].title, QStringLiteral("Error"));
  EXPECT_EQ(boxes.asked[0].text, QStringLiteral("The file 'ftp.ini' is not pesent and can not create."));
}

// A settings file that can be read but not written: the start says that this
// run stores nothing, and the end names the folders that were lost, if any.
TEST(Startup, ReadOnlySettingsFileIsToldAtStartAndItsLostFoldersAtTheEnd) {
  const QString startNote = QStringLiteral(
      "Die Datei 'ftp.ini' ist schreibgeschützt: Änderungen an Einstellungen und Verzeichnissen werden "
      "nicht gespeichert.");
  // Only a read-only file whose server folder changed gets a box at the end. A read-only run with
  // the stored folders stays silent, and a writable file simply has /pub/ written to it.
  const struct {
    const char* name;
    bool readOnly;
    const char* hostFolderAtEnd;
    bool lostFolders;
  } rows[] = {
      {"read-only, server folder changed", true, "/pub/", true},
      {"read-only, folders as stored", true, "/", false},
      {"writable, server folder changed", false, "/pub/", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TemporaryWorkingDirectory cwd;
    // The local folder is the temporary directory with a trailing slash, the form the lost-folders
    // message prints.
    const QString local = cwd.dir.path() + QLatin1Char('/');
    const QByteArray file =
        Ini("[Global]\nselProfile = P\n\n[P]\nLocalFolder = ") + local.toUtf8() + "\r\nHostFolder = /\r\n";
    WriteAll(cwd.FilePath("ftp.ini"), file);
    if (row.readOnly) {
      // Leaving only the owner's read bit makes the file readable but not writable.
      ASSERT_TRUE(QFile::setPermissions(cwd.FilePath("ftp.ini"), QFile::ReadOwner));
    }
    BoxRecorder boxes;
    StartedState program;
    {
      PermissionBitsApply permissions;
      ASSERT_EQ(RunStartup(program.state), StartupResult::Ready);
      EXPECT_EQ(program.state.main.messageArea->toPlainText().contains(startNote), row.readOnly);
      EXPECT_TRUE(boxes.asked.empty());
      program.state.hostFolder = QString::fromUtf8(row.hostFolderAtEnd);
      RunShutdown(program.state);
    }
    if (row.lostFolders) {
      ASSERT_EQ(boxes.asked.size(), 1u);
      EXPECT_EQ(boxes.asked[0].title, QStringLiteral("Tarnholm"));
      EXPECT_EQ(boxes.asked[0].text,
                QStringLiteral("Die Datei 'ftp.ini' konnte nicht geschrieben werden. Nicht gespeichert wurden die "
                               "Verzeichnisse des Profils 'P': lokal '") +
                    local + QStringLiteral("', Server '/pub/'."));
    } else {
      EXPECT_TRUE(boxes.asked.empty());
    }
    const QByteArray after = ReadAll(cwd.FilePath("ftp.ini"));
    // A read-only file comes through the whole run unchanged, byte for byte.
    if (row.readOnly) {
      EXPECT_EQ(after, file);
    } else {
      EXPECT_TRUE(after.endsWith("\r\nHostFolder = /pub/\r\n")) << after.constData();
    }
  }
}

// Both files start with no box, even though in the first the name Profil1 appears only inside
// Profil12. The profile's keys then take their defaults, so the port is 21 and not Profil12's
// 2121. A lower-case group named global is read as a profile.
TEST(Startup, ProfileNamesThatPass) {
  const struct {
    const char* name;
    QByteArray file;
    const char* title;
  } cases[] = {
      {"Profil1 inside Profil12", Ini("[Global]\nselProfile = Profil1\n\n[Profil12]\nHostPort = 2121\n"),
       "Tarnholm - [Profil1]"},
      {"a lower-case global group is a profile", Ini("[Global]\nselProfile = global\n\n[global]\n"),
       "Tarnholm - [global]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TemporaryWorkingDirectory cwd;
    WriteAll(cwd.FilePath("ftp.ini"), c.file);
    BoxRecorder boxes;
    StartedState program;
    ASSERT_EQ(RunStartup(program.state), StartupResult::Ready);
    EXPECT_TRUE(boxes.asked.empty());
    EXPECT_EQ(program.state.main.window->windowTitle(), QString::fromUtf8(c.title));
    EXPECT_EQ(program.state.hostPort, 21) << "the profile's keys take their defaults";
  }
}

// TooltipsOff = 1 leaves the exit button without a tooltip, and TextLocal and TextHost replace the
// captions. A valid key with UseCipher = 1 gives the indicator a picture and fills keyMaterial
// byte by byte. The stored HostPass text is turned into the plain password the test expects.
TEST(Startup, ProfileIsShownWithKeyTooltipsAndCaptions) {
  TemporaryWorkingDirectory cwd;
  WriteAll(cwd.FilePath("ftp.ini"),
           Ini((std::string("[Global]\nselProfile = Büro\nTextLocal = Hier\nTextHost = Dort\nTooltipsOff = 1\n\n"
                            "[Büro]\nUseCipher = 1\nCipherCode = ") +
                kKey + "\nHostPass = ==AAjJWY\n")
                   .c_str()));
  BoxRecorder boxes;
  StartedState program;
  ASSERT_EQ(RunStartup(program.state), StartupResult::Ready);
  const MainWindowWidgets& w = program.state.main;
  EXPECT_EQ(w.window->windowTitle(), QStringLiteral("Tarnholm - [Büro]"));
  EXPECT_FALSE(w.keyIndicator->pixmap().isNull());
  EXPECT_EQ(program.state.useCipher, 1);
  EXPECT_EQ(program.state.keyMaterial[10], 0x0A);
  EXPECT_EQ(program.state.keyMaterial[47], 0x2F);
  EXPECT_EQ(program.state.hostPass, QStringLiteral("abc"));
  EXPECT_EQ(w.localCaption->text(), QStringLiteral("Hier"));
  EXPECT_EQ(w.serverCaption->text(), QStringLiteral("Dort"));
  EXPECT_TRUE(w.exitButton->toolTip().isEmpty());
  EXPECT_TRUE(boxes.asked.empty());
}

// Encryption stays on as stored: uploads are then refused with a reason
// rather than sent in plain text.
TEST(Startup, BadKeyTextLeavesEncryptionOnWithTheKeyMarkedInvalid) {
  TemporaryWorkingDirectory cwd;
  // CipherCode holds 2 values instead of 48, which brings a single error box. useCipher stays 1
  // while keyTextInvalid marks the key as unusable.
  const QByteArray file = Ini("[Global]\nselProfile = Profil1\n\n[Profil1]\nUseCipher = 1\nCipherCode = 00 11\n");
  WriteAll(cwd.FilePath("ftp.ini"), file);
  BoxRecorder boxes;
  StartedState program;
  ASSERT_EQ(RunStartup(program.state), StartupResult::Ready);
  ASSERT_EQ(boxes.asked.size(), 1u);
  EXPECT_EQ(boxes.asked[0].title, QStringLiteral("Fehler:"));
  EXPECT_EQ(boxes.asked[0].text, QStringLiteral("Für den Schlüssel werden 48 Hexwerte durch Leerzeichen getrennt erwartet."));
  EXPECT_EQ(program.state.useCipher, 1);
  EXPECT_TRUE(program.state.keyTextInvalid);
  EXPECT_TRUE(program.state.main.keyIndicator->pixmap().isNull());
  EXPECT_EQ(ReadAll(cwd.FilePath("ftp.ini")), file) << "the switch is not written back at start-up";
}

// The session manager asks to save data also for a logout that is then
// cancelled: the folders are stored, and the program goes on.
TEST(SessionEnd, SaveRequestStoresTheFoldersAndKeepsRunning) {
  TemporaryWorkingDirectory cwd;
  BoxRecorder boxes;
  StartedState program;
  ASSERT_EQ(RunStartup(program.state), StartupResult::Ready);
  QObject context;
  WatchSessionEnd(program.state, &context);
  program.state.hostFolder = QStringLiteral("/pub/");
  auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  ASSERT_NE(application, nullptr);
  // The test fetches the application's own QSessionManager child and emits commitDataRequest with
  // it, as the session manager would.
  QSessionManager* manager = application->findChild<QSessionManager*>();
  ASSERT_NE(manager, nullptr);
  emit application->commitDataRequest(*manager);
  // None of the end flags change, yet the file already holds /pub/, so the folders were saved
  // without a shutdown.
  EXPECT_FALSE(program.state.quitRequested);
  EXPECT_FALSE(program.state.loopLeft);
  EXPECT_FALSE(program.state.shutdownDone);
  EXPECT_TRUE(ReadAll(cwd.FilePath("ftp.ini")).endsWith("\r\nHostFolder = /pub/\r\n"));
}

// The session's real end (the session manager tells the application to
// quit) runs the shutdown as the exit button does.
TEST(SessionEnd, TheSessionsEndRunsTheShutdown) {
  TemporaryWorkingDirectory cwd;
  BoxRecorder boxes;
  StartedState program;
  ASSERT_EQ(RunStartup(program.state), StartupResult::Ready);
  QObject context;
  WatchSessionEnd(program.state, &context);
  program.state.hostFolder = QStringLiteral("/pub/");
  // A zero-delay timer sends the Quit event once exec has started the loop, and the Quit event
  // makes exec return 0. The five-second timer would exit with 1, so a result of 0 shows that the
  // Quit event ended the loop.
  QTimer::singleShot(0, &context, [] {
    QEvent quit(QEvent::Quit);
    QCoreApplication::sendEvent(QCoreApplication::instance(), &quit);
  });
  QTimer::singleShot(5000, &context, [] { QCoreApplication::exit(1); });  // only if nothing ended the loop
  EXPECT_EQ(QCoreApplication::exec(), 0);
  EXPECT_TRUE(program.state.loopLeft);
  EXPECT_TRUE(program.state.shutdownDone);
  EXPECT_TRUE(ReadAll(cwd.FilePath("ftp.ini")).endsWith("\r\nHostFolder = /pub/\r\n"));
}

}  // namespace
