// The settings file reader and writer on real files: what is read, and the
// exact bytes of the write-back.

#include "settings/SettingsFile.h"
#include "tests/settings_test_support.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace {

// The UTF-8 byte order mark followed by CRLF: every write-back starts with it, and
// CreateMakesTheFileAtOnceAndWritesTheMarkAtClose expects a file holding nothing else.
const QByteArray kBom("\xEF\xBB\xBF\r\n");

// The "user" bits repeat the owner's bits for the running user.
const QFile::Permissions kUserBits = QFile::ReadUser | QFile::WriteUser | QFile::ExeUser;

// Anything after the first line end of the expected text follows the mark.
QByteArray Written(const char* lines) { return kBom + QByteArray(lines); }

// Walks the groups from the first header with RewindGroups and NextGroup and collects each name as
// the file spells it, duplicates included. It moves the current group, so a case that calls it and
// then reads or writes must select a group again.
QStringList AllGroupNames() {
  QStringList names;
  // RewindGroups fails when no file is open, as FailedCreateLeavesNoFileOpen shows, so the list
  // comes back empty.
  if (!SettingsFile::RewindGroups()) return names;
  while (SettingsFile::NextGroup()) names << SettingsFile::GroupName();
  return names;
}

// One row of the parameterised suite. The fixture is copied to a temporary ftp.ini, the file is
// opened, the action runs, the file is closed, and the bytes on disk are compared with the
// expected ones.
struct SyntaxCase {
  const char* name;
  const char* fixture;
  std::function<void()> act;  // runs between Open and Close; checks its reads
  QByteArray expected;        // null: the file must keep its bytes
};

// Each row's name becomes the gtest instance name through the generator below, so names must be
// unique and made only of letters and digits.
const SyntaxCase kSyntaxCases[] = {
    {"Utf8WithMarkAndUmlautGroupMatchedExactly", "bom_umlaut_group.ini",
     [] {
       // Group names differ here only in the case of a non-ASCII letter, and the lowercase form
       // does not select the header. Other rows match ASCII letters in any case: "global",
       // "profil2", "p" and "a".
       EXPECT_FALSE(SettingsFile::SelectGroup(QStringLiteral("über")));
       ASSERT_TRUE(SettingsFile::SelectGroup(QStringLiteral("Über")));
       EXPECT_EQ(SettingsFile::ReadString(QStringLiteral("name"), {}), QStringLiteral("Jürgen"));
       // Writing "Name" where the file has "name" renames the key to the spelling of the write,
       // and the whole file comes back in UTF-8 behind the mark.
       SettingsFile::WriteString(QStringLiteral("Name"), QStringLiteral("Jürgen"));
     },
     Written("[\xC3\x9C" "ber]\r\nName = J\xC3\xBCrgen\r\n")},
    {"Latin1WithoutMarkBecomesUtf8", "latin1_e4.ini",
     [] {
       // The lowercase name selects the file's [Global]. The write-back keeps the header's own
       // spelling.
       ASSERT_TRUE(SettingsFile::SelectGroup(QStringLiteral("global")));
       // The fixture has no mark and is read as Latin-1, giving the umlaut. Because this case
       // writes, Close stores the whole file as UTF-8 behind the mark.
       EXPECT_EQ(SettingsFile::ReadString(QStringLiteral("TextLocal"), {}), QStringLiteral("März"));
       SettingsFile::WriteInteger(QStringLiteral("Overwrite"), 1);
     },
     Written("[Global]\r\nTextLocal = M\xC3\xA4rz\r\nOverwrite = 1\r\n")},
    {"CommentsKeepTextLoseLeadingBlanks", "comments.ini",
     [] {
       // Per the expected bytes, comment lines stay where they were and keep everything after
       // their semicolon, including inner blanks.
       ASSERT_TRUE(SettingsFile::SelectGroup(QStringLiteral("A")));
       SettingsFile::WriteString(QStringLiteral("k"), QStringLiteral("v"));
     },
     Written("; x\r\n;  two\r\n; one\r\n[A]\r\n; tab\r\nk = v\r\n")},
    {"EmptyLinesDroppedOneBeforeLaterHeaders", "empty_lines.ini",
     [] {
       // Per the expected bytes, the write-back keeps exactly one empty line before a later header
       // and none anywhere else.
       ASSERT_TRUE(SettingsFile::SelectGroup(QStringLiteral("B")));
       EXPECT_EQ(SettingsFile::ReadInteger(QStringLiteral("c"), 0), 3);
       // The value does not change, yet the write alone makes Close rewrite the file in its
       // normalised form. Rows that only read keep their bytes.
       SettingsFile::WriteInteger(QStringLiteral("c"), 3);
     },
     Written("[A]\r\na = 1\r\nb = 2\r\n\r\n[B]\r\nc = 3\r\n")},
    {"HeaderWithoutBracketOrWithTrailingText", "header_forms.ini",
     [] {
       // Headers with a missing bracket or with text after it still name their group. The
       // write-back prints each one as a plain "[Name]" line.
       ASSERT_TRUE(SettingsFile::SelectGroup(QStringLiteral("Profil1")));
       EXPECT_EQ(SettingsFile::ReadInteger(QStringLiteral("x"), 0), 1);
       ASSERT_TRUE(SettingsFile::SelectGroup(QStringLiteral("profil2")));
       // GroupName gives the spelling from the file, not the one passed to SelectGroup.
       EXPECT_EQ(SettingsFile::GroupName(), QStringLiteral("Profil2"));
       EXPECT_EQ(SettingsFile::ReadInteger(QStringLiteral("y"), 0), 2);
       SettingsFile::WriteInteger(QStringLiteral("y"), 3);
     },
     Written("[Profil1]\r\nx = 1\r\n\r\n[Profil2]\r\ny = 3\r\n")},
    {"DuplicateGroupsReadAndWriteTheFirst", "duplicate_groups.ini",
     [] {
       // Duplicate headers are listed in file order, so "A" appears twice.
       EXPECT_EQ(AllGroupNames(), (QStringList{"A", "B", "A"}));
       // SelectGroup stops at the first matching header, so only that group's k becomes 5. The
       // second [A] keeps k = 2.
       ASSERT_TRUE(SettingsFile::SelectGroup(QStringLiteral("A")));
       EXPECT_EQ(SettingsFile::ReadInteger(QStringLiteral("k"), 0), 1);
       SettingsFile::WriteInteger(QStringLiteral("k"), 5);
     },
     Written("[A]\r\nk = 5\r\n\r\n[B]\r\n\r\n[A]\r\nk = 2\r\n")},
    {"DuplicateGroupsRemoveOnlyTheFirst", "duplicate_groups.ini",
     [] {
       // RemoveGroup matches "a" to [A] ignoring case and drops only the first one, with its keys.
       // Selecting A afterwards reaches the remaining group, which holds 2.
       SettingsFile::RemoveGroup(QStringLiteral("a"));
       ASSERT_TRUE(SettingsFile::SelectGroup(QStringLiteral("A")));
       EXPECT_EQ(SettingsFile::ReadInteger(QStringLiteral("k"), 0), 2);
     },
     Written("[B]\r\n\r\n[A]\r\nk = 2\r\n")},
    {"RemovingAnEarlierGroupKeepsTheCurrentOne", "three_groups.ini",
     [] {
       // The removed group lies before the current one. B stays selected, the write goes into B,
       // and NextGroup continues from B to C.
       ASSERT_TRUE(SettingsFile::SelectGroup(QStringLiteral("B")));
       SettingsFile::RemoveGroup(QStringLiteral("A"));
       EXPECT_EQ(SettingsFile::GroupName(), QStringLiteral("B"));
       SettingsFile::WriteInteger(QStringLiteral("n"), 4);
       ASSERT_TRUE(SettingsFile::NextGroup());
       EXPECT_EQ(SettingsFile::GroupName(), QStringLiteral("C"));
     },
     Written("[B]\r\ny = 2\r\nn = 4\r\n\r\n[C]\r\nz = 3\r\n")},
    {"RemovingTheCurrentGroupFallsBackToLeadingSection", "two_groups.ini",
     [] {
       // Removing the selected group leaves the leading section current, which is the text before
       // any header. Its name is empty, and the next write lands at the top of the file, before
       // [B].
       ASSERT_TRUE(SettingsFile::SelectGroup(QStringLiteral("A")));
       SettingsFile::RemoveGroup(QStringLiteral("A"));
       EXPECT_EQ(SettingsFile::GroupName(), QString());
       SettingsFile::WriteInteger(QStringLiteral("z"), 3);
     },
     Written("z = 3\r\n[B]\r\ny = 2\r\n")},
    {"RemovingAMissingGroupChangesNothing", "two_groups.ini",
     [] { SettingsFile::RemoveGroup(QStringLiteral("C")); }, {}},
    {"MissingGroupIsCreatedAtTheEndByTheFirstWrite", "one_group.ini",
     [] {
       // A failed SelectGroup still remembers the name. Reads meanwhile give their defaults, and
       // the first write appends [Neu] at the end of the file. From then on GroupName reports it,
       // and the second write goes into the same new group.
       EXPECT_FALSE(SettingsFile::SelectGroup(QStringLiteral("Neu")));
       EXPECT_EQ(SettingsFile::ReadString(QStringLiteral("a"), QStringLiteral("d")),
                 QStringLiteral("d"));
       SettingsFile::WriteString(QStringLiteral("key"), QStringLiteral("v"));
       EXPECT_EQ(SettingsFile::GroupName(), QStringLiteral("Neu"));
       SettingsFile::WriteString(QStringLiteral("more"), QStringLiteral("w"));
     },
     Written("[Global]\r\na = 1\r\n\r\n[Neu]\r\nkey = v\r\nmore = w\r\n")},
    {"RewindForgetsThePendingGroup", "one_group.ini",
     [] {
       // RewindGroups drops the pending name. one_group.ini has only Global, so the second
       // NextGroup fails and Global stays current. The write lands in Global, and no [Neu] is
       // made.
       EXPECT_FALSE(SettingsFile::SelectGroup(QStringLiteral("Neu")));
       ASSERT_TRUE(SettingsFile::RewindGroups());
       ASSERT_TRUE(SettingsFile::NextGroup());
       EXPECT_FALSE(SettingsFile::NextGroup());
       EXPECT_EQ(SettingsFile::GroupName(), QStringLiteral("Global"));
       EXPECT_EQ(SettingsFile::ReadInteger(QStringLiteral("a"), 0), 1);
       SettingsFile::WriteInteger(QStringLiteral("b"), 2);
     },
     Written("[Global]\r\na = 1\r\nb = 2\r\n")},
    {"KeyRenamedToTheSpellingOfTheWrite", "key_case.ini",
     [] {
       // Key lookup ignores case, and the write replaces the stored spelling "HostPort" with
       // "hostport".
       ASSERT_TRUE(SettingsFile::SelectGroup(QStringLiteral("P")));
       SettingsFile::WriteInteger(QStringLiteral("hostport"), 21);
     },
     Written("[P]\r\nhostport = 21\r\n")},
    {"ValueKeepsTrailingBlanksLosesLeadingOnes", "value_blanks.ini",
     [] {
       // Reading drops the blanks before a value and keeps those after it. Written verbatim, "  c"
       // appears after "= " as three blanks, yet reads back as "c".
       ASSERT_TRUE(SettingsFile::SelectGroup(QStringLiteral("P")));
       EXPECT_EQ(SettingsFile::ReadString(QStringLiteral("Key"), {}), QStringLiteral("a b  "));
       SettingsFile::WriteString(QStringLiteral("Other"), QStringLiteral("  c"));
       EXPECT_EQ(SettingsFile::ReadString(QStringLiteral("Other"), {}), QStringLiteral("c"));
     },
     Written("[P]\r\nKey = a b  \r\nOther =   c\r\n")},
    {"IntegerConversions", "integers.ini",
     [] {
       // This row only reads, so Close must leave the fixture's bytes unchanged.
       ASSERT_TRUE(SettingsFile::SelectGroup(QStringLiteral("P")));
       EXPECT_EQ(SettingsFile::ReadInteger(QStringLiteral("Overwrite"), 1), 0);
       EXPECT_EQ(SettingsFile::ReadInteger(QStringLiteral("Missing"), 1), 1);
       EXPECT_EQ(SettingsFile::ReadInteger(QStringLiteral("HostPort"), 0), 2121);
       EXPECT_EQ(SettingsFile::ReadInteger(QStringLiteral("Plus"), 0), 5);
       EXPECT_EQ(SettingsFile::ReadInteger(QStringLiteral("Minus"), 0), -7);
       // A key that is present but empty reads as 0 and as an empty string, not as the default.
       EXPECT_EQ(SettingsFile::ReadInteger(QStringLiteral("Empty"), 9), 0);
       EXPECT_EQ(SettingsFile::ReadString(QStringLiteral("Empty"), QStringLiteral("d")), QString());
       // The fixture's Huge value reads as the largest int32, not as the default.
       EXPECT_EQ(SettingsFile::ReadInteger(QStringLiteral("Huge"), 0),
                 std::numeric_limits<int32_t>::max());
     },
     {}},
    {"IntegerWrittenAsPlainDecimal", "key_case.ini",
     [] {
       // int32 minimum is written in plain decimal with its minus sign. New keys follow the
       // existing HostPort in write order.
       ASSERT_TRUE(SettingsFile::SelectGroup(QStringLiteral("P")));
       SettingsFile::WriteInteger(QStringLiteral("Min"), std::numeric_limits<int32_t>::min());
       SettingsFile::WriteInteger(QStringLiteral("Zero"), 0);
     },
     Written("[P]\r\nHostPort = 21\r\nMin = -2147483648\r\nZero = 0\r\n")},
    {"LineWithoutEqualsIsAnEmptyKeyCrLf", "flag_crlf.ini",
     [] {
       // A line without "=" is a key with an empty value, so the default "d" is not returned, and
       // the write-back adds " = " to it. "#c" reads as an ordinary key, so '#' does not start a
       // comment here.
       ASSERT_TRUE(SettingsFile::SelectGroup(QStringLiteral("P")));
       EXPECT_EQ(SettingsFile::ReadString(QStringLiteral("Flag"), QStringLiteral("d")), QString());
       EXPECT_EQ(SettingsFile::ReadString(QStringLiteral("k"), {}), QStringLiteral("v"));
       EXPECT_EQ(SettingsFile::ReadInteger(QStringLiteral("#c"), 0), 1);
       SettingsFile::WriteString(QStringLiteral("k"), QStringLiteral("v"));
     },
     Written("[P]\r\nFlag = \r\nk = v\r\n#c = 1\r\n")},
    {"LineWithoutEqualsIsAnEmptyKeyLfOnly", "flag_lf.ini",
     [] {
       // The same content with LF-only line ends gives the identical CRLF output.
       ASSERT_TRUE(SettingsFile::SelectGroup(QStringLiteral("P")));
       EXPECT_EQ(SettingsFile::ReadString(QStringLiteral("Flag"), QStringLiteral("d")), QString());
       EXPECT_EQ(SettingsFile::ReadString(QStringLiteral("k"), {}), QStringLiteral("v"));
       SettingsFile::WriteString(QStringLiteral("k"), QStringLiteral("v"));
     },
     Written("[P]\r\nFlag = \r\nk = v\r\n#c = 1\r\n")},
    {"LeadingSectionGetsNewKeysBeforeFirstHeader", "leading_section.ini",
     [] {
       // An empty name selects the leading section. New keys in it go after its existing keys and
       // before the first header.
       ASSERT_TRUE(SettingsFile::SelectGroup(QString()));
       EXPECT_EQ(SettingsFile::ReadInteger(QStringLiteral("top"), 0), 1);
       SettingsFile::WriteInteger(QStringLiteral("new"), 2);
     },
     Written("top = 1\r\nnew = 2\r\n[A]\r\n")},
    {"LeadingSectionOfAFileStartingWithAHeader", "header_first.ini",
     [] {
       // Selecting the leading section succeeds even when the file starts with a header. New keys
       // then go in front of that header.
       ASSERT_TRUE(SettingsFile::SelectGroup(QString()));
       // a lives under [A], so it is not found from the leading section and the default 0 comes
       // back.
       EXPECT_EQ(SettingsFile::ReadInteger(QStringLiteral("a"), 0), 0);
       SettingsFile::WriteInteger(QStringLiteral("new"), 2);
     },
     Written("new = 2\r\n[A]\r\na = 1\r\n")},
    {"NewKeyGoesToTheEndOfItsGroup", "two_groups.ini",
     [] {
       // A new key is appended after the group's last key, ahead of the empty line that precedes
       // the next header.
       ASSERT_TRUE(SettingsFile::SelectGroup(QStringLiteral("A")));
       SettingsFile::WriteInteger(QStringLiteral("n"), 4);
     },
     Written("[A]\r\nx = 1\r\nn = 4\r\n\r\n[B]\r\ny = 2\r\n")},
    {"LineEndsInWrittenValuesCannotAddLines", "key_case.ini",
     [] {
       // CR and LF are dropped from written values. "[Global]" and "selProfile=x" stay part of
       // HostUser's value and never become a header or a key of their own.
       ASSERT_TRUE(SettingsFile::SelectGroup(QStringLiteral("P")));
       SettingsFile::WriteString(QStringLiteral("HostUser"),
                                 QStringLiteral("a\r\n[Global]\nselProfile=x"));
       EXPECT_EQ(SettingsFile::ReadString(QStringLiteral("HostUser"), {}),
                 QStringLiteral("a[Global]selProfile=x"));
     },
     Written("[P]\r\nHostPort = 21\r\nHostUser = a[Global]selProfile=x\r\n")},
    {"ReadingLatin1LfFileLeavesItsBytes", "latin1_lf.ini",
     [] {
       // Nothing is written, so Close keeps the Latin-1 bytes and LF line ends exactly.
       ASSERT_TRUE(SettingsFile::SelectGroup(QStringLiteral("Global")));
       EXPECT_EQ(SettingsFile::ReadString(QStringLiteral("TextLocal"), {}), QStringLiteral("März"));
       EXPECT_EQ(AllGroupNames(), (QStringList{"Global", "Profil1"}));
     },
     {}},
};

// Lets gtest print a row by its name in failure messages instead of dumping the struct's bytes.
void PrintTo(const SyntaxCase& row, std::ostream* os) { *os << row.name; }

class SettingsSyntax : public testing::TestWithParam<SyntaxCase> {};

// The fixture is copied into a fresh temporary directory, so the fixture itself is never rewritten
// and each row starts from its original bytes.
TEST_P(SettingsSyntax, ReadsAndWritesBack) {
  const SyntaxCase& row = GetParam();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath(QStringLiteral("ftp.ini"));
  const QByteArray original = FileBytes(SettingsFixture(row.fixture));
  // A null array means the fixture could not be read. Without this check, a missing fixture would
  // compare as an empty file.
  ASSERT_FALSE(original.isNull()) << row.fixture;
  ASSERT_TRUE(WriteFileBytes(path, original));

  ASSERT_TRUE(SettingsFile::Open(path));
  row.act();
  // Every row expects Close to succeed, whether it rewrites the file or leaves it alone.
  EXPECT_TRUE(SettingsFile::Close());

  // A null expectation stands for "unchanged". QByteArray's null state tells it apart from an
  // expected empty file.
  const QByteArray expected = row.expected.isNull() ? original : row.expected;
  EXPECT_EQ(FileBytes(path), expected);
}

// The generator names each instance after its row, so a failure reads as
// Cases/SettingsSyntax.ReadsAndWritesBack/<name>.
INSTANTIATE_TEST_SUITE_P(Cases, SettingsSyntax, testing::ValuesIn(kSyntaxCases),
                         [](const testing::TestParamInfo<SyntaxCase>& info) {
                           return std::string(info.param.name);
                         });

// SettingsFile is used through static calls, so its open file outlives a test. TearDown closes it
// so a failed assertion cannot leave the next test with this test's file.
class SettingsFileOnDisk : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
  // The result is ignored because most tests have already closed the file.
  void TearDown() override { (void)SettingsFile::Close(); }
  QString Path(const char* name = "ftp.ini") const {
    return dir_.filePath(QString::fromUtf8(name));
  }
  QTemporaryDir dir_;
};

// Open of a missing file returns false but leaves an empty document: reads give defaults, and a
// Close with no write succeeds and creates nothing.
TEST_F(SettingsFileOnDisk, MissingFileReadsDefaultsAndIsCreatedOnlyByAWrite) {
  EXPECT_FALSE(SettingsFile::Open(Path()));
  EXPECT_FALSE(SettingsFile::SelectGroup(QStringLiteral("Global")));
  EXPECT_EQ(SettingsFile::ReadInteger(QStringLiteral("HostPort"), 21), 21);
  EXPECT_TRUE(SettingsFile::Close());
  EXPECT_FALSE(QFile::exists(Path()));

  // After another failed Open, a write is enough. Close creates the file with the remembered group
  // and the mark.
  EXPECT_FALSE(SettingsFile::Open(Path()));
  EXPECT_FALSE(SettingsFile::SelectGroup(QStringLiteral("Profil1")));
  SettingsFile::WriteString(QStringLiteral("HostFolder"), QStringLiteral("/"));
  EXPECT_TRUE(SettingsFile::Close());
  EXPECT_EQ(FileBytes(Path()), Written("[Profil1]\r\nHostFolder = /\r\n"));
}

TEST_F(SettingsFileOnDisk, CreateMakesTheFileAtOnceAndWritesTheMarkAtClose) {
  // Create makes the file on disk before any write. Close with nothing written still leaves the
  // mark.
  ASSERT_TRUE(SettingsFile::Create(Path()));
  EXPECT_TRUE(QFile::exists(Path()));
  EXPECT_TRUE(SettingsFile::Close());
  EXPECT_EQ(FileBytes(Path()), kBom);
}

TEST_F(SettingsFileOnDisk, FailedCreateLeavesNoFileOpen) {
  // The parent folder does not exist, so Create fails and no document is open. Selecting and
  // rewinding fail, the write is dropped and the read gives its default. Close has nothing to
  // store and returns true.
  EXPECT_FALSE(SettingsFile::Create(Path("missing/ftp.ini")));
  EXPECT_FALSE(SettingsFile::SelectGroup(QString()));
  EXPECT_FALSE(SettingsFile::RewindGroups());
  SettingsFile::WriteString(QStringLiteral("k"), QStringLiteral("v"));
  EXPECT_EQ(SettingsFile::ReadString(QStringLiteral("k"), QStringLiteral("d")), QStringLiteral("d"));
  EXPECT_TRUE(SettingsFile::Close());
  EXPECT_FALSE(QFile::exists(Path("missing/ftp.ini")));
}

TEST_F(SettingsFileOnDisk, OpeningAnotherFileWritesBackTheFirst) {
  ASSERT_TRUE(WriteFileBytes(Path("a.ini"), "[A]\n"));
  ASSERT_TRUE(WriteFileBytes(Path("b.ini"), "[B]\n"));
  ASSERT_TRUE(SettingsFile::Open(Path("a.ini")));
  ASSERT_TRUE(SettingsFile::SelectGroup(QStringLiteral("A")));
  SettingsFile::WriteInteger(QStringLiteral("k"), 1);
  // Opening b.ini first writes back a.ini's change and drops the selection from a.ini. b.ini has
  // no [A] and gets no write, so it keeps its LF bytes.
  ASSERT_TRUE(SettingsFile::Open(Path("b.ini")));
  EXPECT_EQ(FileBytes(Path("a.ini")), Written("[A]\r\nk = 1\r\n"));
  EXPECT_FALSE(SettingsFile::SelectGroup(QStringLiteral("A")));
  EXPECT_TRUE(SettingsFile::Close());
  EXPECT_EQ(FileBytes(Path("b.ini")), "[B]\n");
}

TEST_F(SettingsFileOnDisk, ReadOnlyFileIsReadAndKeepsItsBytes) {
  const QByteArray original("[P]\nk=1\n");
  ASSERT_TRUE(WriteFileBytes(Path(), original));
  // Group and others may read; nobody may write.
  ASSERT_TRUE(QFile::setPermissions(Path(), QFile::ReadOwner | QFile::ReadGroup));
  {
    PermissionBitsApply permissions;
    QFile probe(Path());
    // Confirms that this environment enforces the mode before the real checks. Otherwise the test
    // would pass for the wrong reason.
    ASSERT_FALSE(probe.open(QIODevice::WriteOnly | QIODevice::Append)) << "file still writable";

    ASSERT_TRUE(SettingsFile::Open(Path()));
    ASSERT_TRUE(SettingsFile::SelectGroup(QStringLiteral("p")));
    EXPECT_EQ(SettingsFile::ReadInteger(QStringLiteral("k"), 0), 1);
    SettingsFile::WriteInteger(QStringLiteral("k"), 2);
    // The write is accepted in memory, but Close reports that storing it failed, and the file
    // keeps its bytes.
    EXPECT_FALSE(SettingsFile::Close());
  }
  EXPECT_EQ(FileBytes(Path()), original);
}

// A folder that refuses new files (the temporary file of the write-back)
// while the file itself may be written: the file is rewritten in place. When
// the file may not be written either, it keeps its bytes.
TEST_F(SettingsFileOnDisk, WriteBackInAFolderThatRefusesNewFiles) {
  // Each row gives the file's mode and whether Close is expected to store the change.
  const struct {
    const char* name;
    QFile::Permissions file;
    bool stored;
  } rows[] = {
      {"writable file", QFile::ReadOwner | QFile::WriteOwner, true},
      {"read-only file", QFile::ReadOwner, false},
  };
  const QByteArray original("[P]\nk=1\n");
  // The directory's mode is saved so each row can restore it. Restoring makes the directory
  // writable again for the next row's file and for the temporary directory's removal.
  const QFile::Permissions dirPermissions = QFile::permissions(dir_.path());
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(QFile::setPermissions(dir_.path(), dirPermissions));
    (void)QFile::remove(Path());
    ASSERT_TRUE(WriteFileBytes(Path(), original));
    ASSERT_TRUE(QFile::setPermissions(Path(), row.file));
    // Read and search only: no new entry can be made in the folder, while the existing file may
    // still be written if its own mode allows it.
    ASSERT_TRUE(QFile::setPermissions(dir_.path(), QFile::ReadOwner | QFile::ExeOwner));
    {
      PermissionBitsApply permissions;
      QFile probe(Path("probe"));
      ASSERT_FALSE(probe.open(QIODevice::WriteOnly)) << "directory still writable";

      (void)SettingsFile::Open(Path());
      ASSERT_TRUE(SettingsFile::SelectGroup(QStringLiteral("P")));
      SettingsFile::WriteInteger(QStringLiteral("k"), 2);
      // Close returns true only when the in-place rewrite was possible.
      EXPECT_EQ(SettingsFile::Close(), row.stored);
    }
    ASSERT_TRUE(QFile::setPermissions(dir_.path(), dirPermissions));
    EXPECT_EQ(FileBytes(Path()), row.stored ? Written("[P]\r\nk = 2\r\n") : original);
    // The rewrite in place keeps the mode the row gave the file.
    EXPECT_EQ(QFile::permissions(Path()) & ~kUserBits, row.file) << "the file keeps its mode";
    // Neither a temporary file nor the probe is left in the folder.
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"ftp.ini"});
  }
}

// The file holds passwords and keys: a new one is owner-only, whichever way
// it comes into being; an existing one keeps the mode its user gave it.
TEST_F(SettingsFileOnDisk, NewFilesAreOwnerOnlyExistingOnesKeepTheirMode) {
  const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
  const QFile::Permissions shared = ownerOnly | QFile::ReadGroup | QFile::ReadOther;
  const struct {
    const char* name;
    QFile::Permissions existing;  // none: no file yet
    bool create;                  // Create instead of Open
    QFile::Permissions expected;
  } rows[] = {
      {"created at start", {}, true, ownerOnly},
      {"created by a write after a failed open", {}, false, ownerOnly},
      {"existing file readable by all", shared, false, shared},
      {"existing owner-only file", ownerOnly, false, ownerOnly},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    (void)QFile::remove(Path());
    // An empty permission set marks the rows that start without a file.
    if (row.existing.toInt() != 0) {
      ASSERT_TRUE(WriteFileBytes(Path(), "[P]\n"));
      ASSERT_TRUE(QFile::setPermissions(Path(), row.existing));
    }
    if (row.create) {
      ASSERT_TRUE(SettingsFile::Create(Path()));
      // The file is already owner-only right after Create, before anything is written.
      EXPECT_EQ(QFile::permissions(Path()) & ~kUserBits, row.expected) << "at once";
    } else {
      (void)SettingsFile::Open(Path());
    }
    (void)SettingsFile::SelectGroup(QStringLiteral("P"));
    SettingsFile::WriteInteger(QStringLiteral("k"), 2);
    // Every row stores its write, including the one whose Open failed, because the write creates
    // the file.
    EXPECT_TRUE(SettingsFile::Close());
    EXPECT_EQ(QFile::permissions(Path()) & ~kUserBits, row.expected);
  }
}

// Something at the name that cannot be read is never replaced by what one
// command writes: a file without read permission, a directory, a dangling
// symbolic link, a file beyond the size bound (sparse, made in no time).
TEST_F(SettingsFileOnDisk, FileAtTheSizeBoundIsRead) {
  const QString path = Path("ftp.ini");
  ASSERT_TRUE(WriteFileBytes(path, "[P]\nk=1\n"));
  // Extending the file fills it with zero bytes after the text, bringing it to exactly
  // kMaxFileBytes. This size must still be accepted.
  ASSERT_TRUE(QFile::resize(path, SettingsFile::kMaxFileBytes));
  ASSERT_TRUE(SettingsFile::Open(path));
  ASSERT_TRUE(SettingsFile::SelectGroup(QStringLiteral("P")));
  EXPECT_EQ(SettingsFile::ReadInteger(QStringLiteral("k"), 0), 1);
  EXPECT_FALSE(SettingsFile::OpenReadOnly());
  EXPECT_TRUE(SettingsFile::Close());
}

// Each row puts something at ftp.ini that Open must refuse. A write and a Close must then fail and
// leave that thing as it was.
TEST_F(SettingsFileOnDisk, UnreadableFileIsNeverReplaced) {
  const struct {
    const char* name;
    std::function<void(const QString&)> make;
  } rows[] = {
      {"no read permission",
       [](const QString& path) {
         ASSERT_TRUE(WriteFileBytes(path, "[P]\nk=1\n"));
         // The file exists but only writing is allowed, so it cannot be read.
         ASSERT_TRUE(QFile::setPermissions(path, QFile::WriteOwner));
       }},
      {"a directory", [](const QString& path) { ASSERT_TRUE(QDir().mkdir(path)); }},
      {"one byte beyond the bound",
       [](const QString& path) {
         ASSERT_TRUE(WriteFileBytes(path, "[P]\nk=1\n"));
         // One byte more than the largest accepted size.
         ASSERT_TRUE(QFile::resize(path, SettingsFile::kMaxFileBytes + 1));
       }},
      {"400 MiB",
       [](const QString& path) {
         ASSERT_TRUE(WriteFileBytes(path, "[P]\nk=1\n"));
         ASSERT_TRUE(QFile::resize(path, qint64(400) * 1024 * 1024));
       }},
      {"a dangling link",
       [this](const QString& path) { ASSERT_TRUE(QFile::link(Path("gone.ini"), path)); }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row gets its own directory, so no row sees another row's leftovers at ftp.ini.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("ftp.ini"));
    row.make(path);
    // Captured before the open so type, link, size and mode can be compared afterwards.
    const QFileInfo before(path);
    {
      PermissionBitsApply permissions;
      EXPECT_FALSE(SettingsFile::Open(path));
      (void)SettingsFile::SelectGroup(QStringLiteral("P"));
      SettingsFile::WriteString(QStringLiteral("LocalFolder"), QStringLiteral("/"));
      EXPECT_FALSE(SettingsFile::Close());
    }
    const QFileInfo after(path);
    EXPECT_EQ(after.isDir(), before.isDir());
    EXPECT_EQ(after.isSymLink(), before.isSymLink());
    EXPECT_EQ(after.size(), before.size());
    EXPECT_EQ(after.permissions(), before.permissions());
    // The link's target was not brought into being by the write-back.
    EXPECT_FALSE(QFile::exists(Path("gone.ini")));
  }
}

}  // namespace
