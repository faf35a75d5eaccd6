// Start-up, profile loading and saving through the settings file, in a
// temporary directory, with the message boxes recorded instead of shown.

#include "settings/SettingsStore.h"
#include "tests/settings_test_support.h"
#include "ui/MessageBox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <initializer_list>

#include <vector>

namespace {

// The same mark and CRLF that SettingsFile puts in front of every file it writes.
const QByteArray kMark("\xEF\xBB\xBF\r\n");
// [Global] as a first start writes it, holding the start-up defaults in this key order.
const QByteArray kNewGlobal(
    "[Global]\r\nselProfile = Profil1\r\nTextLocal = PC\r\nTextHost = FTP-Server\r\n"
    "Overwrite = 0\r\nTooltipsOff = 0\r\nAppPathForTemp = 1\r\n");

class SettingsStore : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    // Records each box and answers Ok, so tests can check how many boxes came and their title and
    // text, while no box is shown.
    SetMessageBoxResponder([this](const MessageBoxRequest& request) {
      boxes_.push_back(request);
      return BoxAnswer::Ok;
    });
  }
  // The responder captures this fixture, so it is removed before boxes_ goes away.
  void TearDown() override { SetMessageBoxResponder(nullptr); }

  QString Path() const { return dir_.filePath(QStringLiteral("ftp.ini")); }
  // Writes the bytes as given, so a file has no mark unless the test includes it.
  void Given(const QByteArray& bytes) { ASSERT_TRUE(WriteFileBytes(Path(), bytes)); }

  QTemporaryDir dir_;
  std::vector<MessageBoxRequest> boxes_;
};

// The one test that goes through the bare file name in the current directory.
TEST_F(SettingsStore, FirstStartCreatesGlobalAndExitAddsTheProfile) {
  const QString previous = QDir::currentPath();
  // Nothing between here and the restore is an ASSERT, so an early return cannot leave the process
  // in the temporary directory.
  ASSERT_TRUE(QDir::setCurrent(dir_.path()));
  AppState state;
  state.localFolder = QStringLiteral("/home/anna/");

  // With no ftp.ini here, the start creates the file with the defaults and a Profil1 group holding
  // the local folder and HostFolder "/".
  const bool started = ReadSettingsAtStart(state);
  // The first profile has its group at once, so a run that never reaches its
  // end leaves a file that the next start accepts.
  EXPECT_EQ(FileBytes(QStringLiteral("ftp.ini")),
            kMark + kNewGlobal + "\r\n[Profil1]\r\nLocalFolder = /home/anna/\r\nHostFolder = /\r\n");
  AppState next;
  // A second start on the freshly written file must succeed without a box.
  const bool nextStarts = ReadSettingsAtStart(next);
  // The profile keeps the local folder the file holds, and the missing HostPort gives 21.
  LoadProfile(state);
  state.hostFolder = QStringLiteral("/pub/");
  // SaveFolders updates HostFolder inside [Profil1] and leaves [Global] as it was.
  const bool saved = SaveFolders(state);
  const QByteArray atExit = FileBytes(QStringLiteral("ftp.ini"));
  ASSERT_TRUE(QDir::setCurrent(previous));

  EXPECT_TRUE(started);
  EXPECT_TRUE(nextStarts);
  EXPECT_TRUE(saved);
  EXPECT_TRUE(boxes_.empty());
  // Every profile name in the list is followed by "°°°".
  EXPECT_EQ(state.profileList, QStringLiteral("Profil1°°°"));
  EXPECT_EQ(state.localFolder, QStringLiteral("/home/anna/"));
  EXPECT_EQ(state.hostPort, 21);
  EXPECT_EQ(atExit, kMark + kNewGlobal +
                        "\r\n[Profil1]\r\nLocalFolder = /home/anna/\r\nHostFolder = /pub/\r\n");
}

TEST_F(SettingsStore, FileThatCannotBeCreatedEndsTheStart) {
  struct Case {
    const char* name;
    const char* path;
    bool makeDirectory;
  };
  const Case cases[] = {
      {"FolderMissing", "missing/ftp.ini", false},
      {"NameTakenByADirectory", "ftp.ini", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    boxes_.clear();
    const QString path = dir_.filePath(QString::fromUtf8(c.path));
    if (c.makeDirectory) {
      // A directory takes the file's name, so nothing can be created there.
      ASSERT_TRUE(QDir().mkpath(path));
    }
    AppState state;
    EXPECT_FALSE(ReadSettingsAtStart(state, path));
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].title, QStringLiteral("Error"));
    EXPECT_EQ(boxes_[0].text,
              QStringLiteral("The file 'ftp.ini' is not pesent and can not create."));
    // Neither case may leave a regular file behind.
    EXPECT_EQ(QFileInfo(path).isFile(), false);
  }
}

TEST_F(SettingsStore, GlobalValuesAndProfileListAreRead) {
  // TooltipsOff holds no number, and AppPathForTemp is missing. Both [A] and [global] are headers.
  Given("\xEF\xBB\xBF[Global]\r\nselProfile=A\r\nTextLocal=Hier\r\nTextHost=Dort\r\nOverwrite=1\r\n"
        "TooltipsOff=x\r\n[A]\r\n[global]\r\n[Zwei Wörter]\r\n");
  AppState state;
  // Preset to 1 so that the 0 read from "x" is visible and not mistaken for a kept value.
  state.tooltipsOff = 1;
  ASSERT_TRUE(ReadSettingsAtStart(state, Path()));
  EXPECT_TRUE(boxes_.empty());
  EXPECT_EQ(state.profileName, QStringLiteral("A"));
  EXPECT_EQ(state.textLocal, QStringLiteral("Hier"));
  EXPECT_EQ(state.textHost, QStringLiteral("Dort"));
  EXPECT_EQ(state.overwrite, 1);
  EXPECT_EQ(state.tooltipsOff, 0);
  EXPECT_EQ(state.appPathForTemp, 1);
  // Only the exact name "Global" is skipped.
  EXPECT_EQ(state.profileList, QStringLiteral("A°°°global°°°Zwei Wörter°°°"));
}

TEST_F(SettingsStore, LowerCaseGlobalIsReadAndListedAsAProfile) {
  // Lowercase [global] is found when the start reads its values, and is also listed as a profile,
  // so selProfile=global passes.
  Given("[global]\r\nselProfile=global\r\n");
  AppState state;
  ASSERT_TRUE(ReadSettingsAtStart(state, Path()));
  EXPECT_EQ(state.profileName, QStringLiteral("global"));
  EXPECT_EQ(state.profileList, QStringLiteral("global°°°"));
}

TEST_F(SettingsStore, ProfileNameInsideAnotherPassesAndLoadsDefaults) {
  // selProfile names Profil1, and the only group is Profil12.
  Given("[Global]\r\nselProfile=Profil1\r\n[Profil12]\r\nHostPort=2121\r\nHostURL=elsewhere\r\n");
  AppState state;
  ASSERT_TRUE(ReadSettingsAtStart(state, Path()));
  // The start passes because, as the name says, "Profil1" lies inside the list "Profil12°°°".
  EXPECT_EQ(state.profileList, QStringLiteral("Profil12°°°"));
  const QString startUrl = state.hostUrl;
  state.hostPort = 990;
  // No [Profil1] exists, so the profile's defaults apply: HostPort resets to 21 and HostURL keeps
  // its value.
  LoadProfile(state, Path());
  EXPECT_EQ(state.hostPort, 21);
  EXPECT_EQ(state.hostUrl, startUrl);
  EXPECT_TRUE(boxes_.empty());
}

// Each file names a profile that is not listed. The start ends with one box naming the sought
// name, and the file is not rewritten. The profile check distinguishes case, unlike group lookup.
TEST_F(SettingsStore, UnknownProfileNameReportsTheDestroyedFile) {
  struct Case {
    const char* name;
    QByteArray file;
    QString message;
  };
  const Case cases[] = {
      {"GlobalWithoutSelProfile", "[Global]\r\nTextLocal=X\r\n",
       QStringLiteral("The file 'ftp.ini' is destroyed. Can't find 'Profil1'")},
      {"EmptySelProfile", "[Global]\r\nselProfile=\r\n[A]\r\n",
       QStringLiteral("The file 'ftp.ini' is destroyed. Can't find ''")},
      {"NameCaseDiffers", "[Global]\r\nselProfile=profil1\r\n[Profil1]\r\n",
       QStringLiteral("The file 'ftp.ini' is destroyed. Can't find 'profil1'")},
      {"NoGlobalAtAll", "; leer\r\n",
       QStringLiteral("The file 'ftp.ini' is destroyed. Can't find 'Profil1'")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    boxes_.clear();
    Given(c.file);
    AppState state;
    EXPECT_FALSE(ReadSettingsAtStart(state, Path()));
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].title, QStringLiteral("Error"));
    EXPECT_EQ(boxes_[0].text, c.message);
    EXPECT_EQ(FileBytes(Path()), c.file);
  }
}

TEST_F(SettingsStore, LoadProfileUsesKeepOrResetDefaults) {
  // Only the first '=' splits a line, so HostPass's value is "==AAjJWY". CipherCode and HostUser
  // are missing.
  Given("[Global]\r\nselProfile=P\r\n[P]\r\nHostFolder=/in/\r\nProtocol=2\r\nHostPass===AAjJWY\r\n"
        "UseCipher=1\r\n");
  AppState state;
  state.profileName = QStringLiteral("P");
  state.localFolder = QStringLiteral("/home/anna/");
  state.hostUrl = QStringLiteral("kept.example");
  state.dnLdFolder = QStringLiteral("kept.example/dl");
  state.hostPort = 2222;
  state.hostUser = QStringLiteral("bob");
  state.cipherCode = QStringLiteral("00 11");
  // Missing keys split into two kinds. LocalFolder, HostURL and DnLdFolder keep the state's
  // values, while HostPort resets to 21 and HostUser and CipherCode become empty. The stored
  // HostPass loads as "abc".
  LoadProfile(state, Path());
  EXPECT_EQ(state.localFolder, QStringLiteral("/home/anna/"));
  EXPECT_EQ(state.hostFolder, QStringLiteral("/in/"));
  EXPECT_EQ(state.dnLdFolder, QStringLiteral("kept.example/dl"));
  EXPECT_EQ(state.protocol, 2);
  EXPECT_EQ(state.hostUrl, QStringLiteral("kept.example"));
  EXPECT_EQ(state.hostPort, 21);
  EXPECT_EQ(state.hostUser, QString());
  EXPECT_EQ(state.hostPass, QStringLiteral("abc"));
  EXPECT_EQ(state.useCipher, 1);
  EXPECT_EQ(state.cipherCode, QString());
}

TEST_F(SettingsStore, LoadProfileWithoutFileCreatesNothing) {
  AppState state;
  state.protocol = 3;
  // Without a file, Protocol resets to 1 and nothing is created.
  LoadProfile(state, Path());
  EXPECT_EQ(state.protocol, 1);
  EXPECT_FALSE(QFile::exists(Path()));
}

TEST_F(SettingsStore, SaveSettingsWritesItsKeysInOrder) {
  // The file has Global keys and a comment, and a profile A that must stay untouched.
  Given("\xEF\xBB\xBF[Global]\r\nselProfile=A\r\nOverwrite=0\r\n; Notiz\r\n[A]\r\nHostURL=a\r\n");
  AppState state;
  state.profileName = QStringLiteral("Neu");  // not yet in the file: group appended
  state.textLocal = QStringLiteral("Lokal");
  state.overwrite = 1;
  state.localFolder = QStringLiteral("/home/anna/");
  state.hostFolder = QStringLiteral("/");
  state.dnLdFolder = QStringLiteral("dl.example/download");
  state.protocol = 4;
  state.hostUrl = QStringLiteral("ftp.example");
  state.hostPort = 990;
  state.hostUser = QStringLiteral("anna");
  state.hostPass = QStringLiteral("abc");
  state.useCipher = 1;
  state.cipherCode = QStringLiteral("0A 0B");
  // Per the expected bytes: Overwrite is updated in place and selProfile keeps the file's "A". The
  // missing Global keys follow the comment in a fixed order. [A] is left as it was, and [Neu] is
  // appended with every profile key, "abc" stored as "==AAjJWY".
  ASSERT_TRUE(SaveSettings(state, Path()));
  EXPECT_TRUE(boxes_.empty());
  EXPECT_EQ(FileBytes(Path()),
            kMark +
                "[Global]\r\nselProfile = A\r\nOverwrite = 1\r\n; Notiz\r\nTextLocal = Lokal\r\n"
                "TextHost = FTP-Server\r\nTooltipsOff = 0\r\nAppPathForTemp = 1\r\n"
                "\r\n[A]\r\nHostURL = a\r\n"
                "\r\n[Neu]\r\nLocalFolder = /home/anna/\r\nHostFolder = /\r\n"
                "DnLdFolder = dl.example/download\r\nProtocol = 4\r\nHostURL = ftp.example\r\n"
                "HostPort = 990\r\nHostUser = anna\r\nHostPass = ==AAjJWY\r\nUseCipher = 1\r\n"
                "CipherCode = 0A 0B\r\n");
}

// "Ok" in the settings window tells the user when nothing could be stored:
// no file, or one that cannot be written.
TEST_F(SettingsStore, SaveSettingsReportsWhenNothingCouldBeStored) {
  const QByteArray readOnly("[Global]\r\nselProfile=Profil1\r\n");
  const struct {
    const char* name;
    QByteArray file;  // null: no file
  } rows[] = {{"no file", QByteArray()}, {"read-only file", readOnly}};
  // Neither row leaves a file to store in: SaveSettings creates none when it is missing, and the
  // read-only one refuses writing. Each gives one box, and the bytes stay as they were.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    boxes_.clear();
    (void)QFile::remove(Path());
    if (!row.file.isNull()) {
      Given(row.file);
      ASSERT_TRUE(QFile::setPermissions(Path(), QFile::ReadOwner));
    }
    AppState state;
    {
      PermissionBitsApply permissions;
      EXPECT_FALSE(SaveSettings(state, Path()));
    }
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].title, QStringLiteral("Error"));
    EXPECT_EQ(boxes_[0].text, QStringLiteral("Can't write the file 'ftp.ini'."));
    // A null row.file and the missing file's null bytes compare equal.
    EXPECT_EQ(FileBytes(Path()), row.file);
  }
}

// An ftp.ini that is there but cannot be read, or is far larger than any
// settings file (parsing it would take a multiple of its size in memory), ends
// the start as one that cannot be created, and no later write replaces it.
TEST_F(SettingsStore, UnreadableFileEndsTheStartAndIsKept) {
  const QByteArray original("[Global]\r\nselProfile=A\r\n[A]\r\nCipherCode=00 11\r\n");
  const struct {
    const char* name;
    QFile::Permissions permissions;
    qint64 size;
  } rows[] = {
      {"no read permission", QFile::WriteOwner, original.size()},
      {"400 MiB, sparse", QFile::ReadOwner | QFile::WriteOwner, qint64(400) * 1024 * 1024},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    boxes_.clear();
    Given(original);
    // Resizing to the original size changes nothing. Resizing to 400 MiB extends the file with
    // zero bytes and keeps the original text at its head.
    ASSERT_TRUE(QFile::resize(Path(), row.size));
    ASSERT_TRUE(QFile::setPermissions(Path(), row.permissions));
    AppState state;
    {
      PermissionBitsApply permissions;
      // The start reports the file as one that cannot be created. SaveFolders then also fails, and
      // only one box is shown across both calls.
      EXPECT_FALSE(ReadSettingsAtStart(state, Path()));
      EXPECT_FALSE(SaveFolders(state, Path()));
    }
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].title, QStringLiteral("Error"));
    EXPECT_EQ(boxes_[0].text, QStringLiteral("The file 'ftp.ini' is not pesent and can not create."));
    // Read permission is restored so the check below can open the file.
    ASSERT_TRUE(QFile::setPermissions(Path(), QFile::ReadOwner | QFile::WriteOwner));
    QFile after(Path());
    EXPECT_EQ(after.size(), row.size);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.read(original.size()), original);
    after.close();
    // Removed so the next row's Given starts from a new file.
    ASSERT_TRUE(QFile::remove(Path()));
  }
}

TEST_F(SettingsStore, SaveFoldersRecreatesADeletedFile) {
  AppState state;
  // The start creates the file, which the test then deletes.
  ASSERT_TRUE(ReadSettingsAtStart(state, Path()));
  ASSERT_TRUE(QFile::remove(Path()));
  state.localFolder = QStringLiteral("/mnt/stick/");
  // SaveFolders writes a new file holding only the profile group, without [Global].
  EXPECT_TRUE(SaveFolders(state, Path()));
  EXPECT_EQ(FileBytes(Path()),
            kMark + "[Profil1]\r\nLocalFolder = /mnt/stick/\r\nHostFolder = /\r\n");
}

TEST_F(SettingsStore, SaveFoldersReplacesOnlyTheTwoKeys) {
  Given("[Global]\r\nselProfile=B\r\n[B]\r\nHostPort=21\r\nHostFolder=/old/\r\n");
  AppState state;
  // "b" reaches [B] because group lookup ignores case.
  state.profileName = QStringLiteral("b");
  state.localFolder = QStringLiteral("/tmp/");
  state.hostFolder = QStringLiteral("/new/");
  EXPECT_TRUE(SaveFolders(state, Path()));
  // HostFolder is replaced in place and LocalFolder appended. Every line is reformatted to " = ",
  // and an empty line comes before [B].
  EXPECT_EQ(FileBytes(Path()), kMark + "[Global]\r\nselProfile = B\r\n\r\n[B]\r\nHostPort = 21\r\n"
                                       "HostFolder = /new/\r\nLocalFolder = /tmp/\r\n");
}

}  // namespace

namespace {

// A program-wide number in [Global]: what each line reads as (a missing key
// gives the default, not what the record held before), and that it is
// written only once it differs from the default, then kept both ways.
struct GlobalNumberRow {
  const char* name;
  const char* line;  // null: no key
  // The value the line must read as.
  int32_t value;
};

// Derives from the SettingsStore fixture to reuse Path, Given and the recorded boxes.
class GlobalNumbers : public SettingsStore {
 protected:
  // Each row writes [Global] with its line and an empty [A]. The field is preset to 7, so a value
  // carried over from the state cannot pass for the expected one.
  void ExpectRead(int32_t AppState::*field, std::initializer_list<GlobalNumberRow> rows) {
    for (const auto& row : rows) {
      SCOPED_TRACE(row.name);
      QByteArray file("[Global]\r\nselProfile=A\r\n");
      if (row.line != nullptr) file += QByteArray(row.line) + "\r\n";
      Given(file + "[A]\r\n");
      AppState state;
      state.*field = 7;
      ASSERT_TRUE(ReadSettingsAtStart(state, Path()));
      EXPECT_EQ(state.*field, row.value);
    }
  }

  // `written` is what precedes the key in the file, when it matters.
  void ExpectStoredOnceSet(const QByteArray& key, int32_t AppState::*field, std::initializer_list<int32_t> values,
                           const QByteArray& written = {}) {
    Given("[Global]\r\nselProfile=A\r\n[A]\r\n");
    AppState state;
    ASSERT_TRUE(ReadSettingsAtStart(state, Path()));
    state.profileName = QStringLiteral("A");
    // The first save still holds the defaults. It must not add the key, so a file without the key
    // stays in that form.
    ASSERT_TRUE(SaveSettings(state, Path()));
    EXPECT_FALSE(FileBytes(Path()).contains(key)) << "the default leaves an older file's form";
    // Values are saved in turn. After a value other than the default, saving the default must
    // still write the key, which is the "kept both ways" part.
    for (const int32_t value : values) {
      SCOPED_TRACE(value);
      state.*field = value;
      ASSERT_TRUE(SaveSettings(state, Path()));
      const QByteArray bytes = FileBytes(Path());
      // When given, written must come right before the key, pinning where in [Global] the key is
      // placed.
      EXPECT_TRUE(bytes.contains(written + key + " = " + QByteArray::number(value) + "\r\n")) << bytes.constData();
      // The key sits in [Global], before the profile's header.
      EXPECT_LT(bytes.indexOf(key), bytes.indexOf("[A]")) << "a program-wide key";
      AppState next;
      // A fresh start must read back the saved value.
      ASSERT_TRUE(ReadSettingsAtStart(next, Path()));
      EXPECT_EQ(next.*field, value);
    }
    EXPECT_TRUE(boxes_.empty());
  }
};

// How many transfers run at once: read within 1 to 10, the default when the
// key is missing or holds no number, so an older file gives two.
TEST_F(GlobalNumbers, LanesAreReadWithinTheirRange) {
  // Lanes are clamped to 1 to 10, so 0 and -3 become 1, and 11 and the 11-digit number become 10.
  // No number, including an empty value, gives the default 2, unlike the plain ReadInteger, where
  // an empty value reads as 0. Leading blanks and trailing text are allowed, and the key matches
  // in any case.
  ExpectRead(&AppState::lanes,
             {{"OlderFileWithoutKey", nullptr, 2}, {"Stored", "Lanes=5", 5}, {"Lowest", "Lanes=1", 1},
              {"Highest", "Lanes=10", 10}, {"Zero", "Lanes=0", 1}, {"AboveRange", "Lanes=11", 10},
              {"Negative", "Lanes=-3", 1}, {"Beyond32Bits", "Lanes=99999999999", 10},
              {"NoNumber", "Lanes=viele", 2}, {"Empty", "Lanes=", 2}, {"LeadingBlanks", "Lanes=   4", 4},
              {"TrailingText", "Lanes=3 Stück", 3}, {"OtherCase", "LANES=6", 6}});
}

TEST_F(GlobalNumbers, LanesAreStoredOnceSetAndReadBack) {
  // 2 comes after 7 and is the default, so it shows that the key stays once written.
  ExpectStoredOnceSet("Lanes", &AppState::lanes, {7, 2}, "AppPathForTemp = 1\r\n");
}

// Whether transferred files keep their original's time: on in an older file
// without the key and for anything but a clear 0; stored once switched off,
// and then kept in the file both ways.
TEST_F(GlobalNumbers, KeepTimesIsOnByDefaultAndAnythingButAClearZero) {
  // Only a clear 0 switches it off. Text and 5 both read as on.
  ExpectRead(&AppState::keepTimes,
             {{"OlderFileWithoutKey", nullptr, 1}, {"Off", "KeepTimes=0", 0}, {"On", "KeepTimes=1", 1},
              {"NoNumber", "KeepTimes=ja", 1}, {"AboveRange", "KeepTimes=5", 1}, {"OtherCase", "keeptimes=0", 0}});
}

TEST_F(GlobalNumbers, KeepTimesIsStoredOnceSwitchedOffAndReadBack) {
  // 1 is the default and is saved after 0, so it shows that the key stays once written.
  ExpectStoredOnceSet("KeepTimes", &AppState::keepTimes, {0, 1});
}

}  // namespace
