// The platform files' promises that the transfers rely on: files created new
// and owner-only, links never written or walked through, errors in errno,
// positioned reads and writes, and a folder's entries with their kinds.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <cerrno>
#include <functional>
#include <thread>

#include "platform/FileTime.h"
#include "platform/FolderWalk.h"
#include "platform/LocalFile.h"
#include "platform/PathChanges.h"
#include "platform/ThisProcess.h"

namespace {

// Returns "<unreadable>" when the file cannot be opened, so a later comparison against expected
// content fails visibly instead of matching an empty array.
QByteArray ReadBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// True only if the file opened and every byte was written.
bool WriteBytes(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A temporary folder of its own for each test, removed when the test's Folder goes out of scope;
// Path joins a name onto it.
struct Folder {
  QTemporaryDir dir;
  QString Path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }
};

TEST(LocalFile, ANewFileIsOwnerOnlyAndNeverMadeOverAnythingThere) {
  Folder f;
  ASSERT_TRUE(WriteBytes(f.Path("file"), "old"));
  // A dangling link: if creating through it were followed, "missing" would appear, which the check
  // after the loop rules out.
  ASSERT_TRUE(QFile::link(f.Path("missing"), f.Path("dangling")));
  ASSERT_TRUE(QFile::link(f.Path("file"), f.Path("link")));

  const int file = CreateNewFile(f.Path("new"));
  ASSERT_NE(file, kNoFile);
  FileStatus status;
  ASSERT_TRUE(StatusOfFile(file, status));
  EXPECT_TRUE(status.regular);
  EXPECT_TRUE(status.ours);
  EXPECT_EQ(status.mode, 0600u);
  EXPECT_TRUE(CloseFile(file));

  // Every kind of existing name must make creation fail with EEXIST: a plain file, a dangling
  // link, a link to a file, and the file just made.
  for (const char* taken : {"file", "dangling", "link", "new"}) {
    SCOPED_TRACE(taken);
    // Cleared first so that a value left by an earlier call cannot pass the check.
    errno = 0;
    EXPECT_EQ(CreateNewFile(f.Path(taken)), kNoFile);
    EXPECT_EQ(errno, EEXIST);
  }
  EXPECT_FALSE(QFile::exists(f.Path("missing")));
  EXPECT_EQ(ReadBytes(f.Path("file")), "old");
}

TEST(LocalFile, OnlyReadingFollowsALink) {
  Folder f;
  ASSERT_TRUE(WriteBytes(f.Path("file"), "kept"));
  ASSERT_TRUE(QFile::link(f.Path("file"), f.Path("link")));
  // Each opener is applied to the same link; follows says whether opening through it must succeed.
  const struct {
    const char* name;
    std::function<int(const QString&)> open;
    bool follows;
  } openers[] = {{"for reading", OpenFileForReading, true},
                 {"to continue", OpenFileToContinue, false},
                 {"created or emptied", CreateOrEmptyFile, false}};
  for (const auto& o : openers) {
    SCOPED_TRACE(o.name);
    errno = 0;
    const int file = o.open(f.Path("link"));
    // Saved at once, since CloseFile and the check macros may change errno.
    const int error = errno;
    EXPECT_EQ(file != kNoFile, o.follows);
    if (file != kNoFile) {
      EXPECT_TRUE(CloseFile(file));
    } else {
      // A refused link must show as ELOOP, not as some other failure.
      EXPECT_EQ(error, ELOOP);
    }
    // Checked after every opener: a create-or-empty call that truncated through the link would
    // leave the target empty.
    EXPECT_EQ(ReadBytes(f.Path("file")), "kept");
  }
}

TEST(LocalFile, StatusThroughALinkAndOfTheLinkItself) {
  Folder f;
  ASSERT_TRUE(WriteBytes(f.Path("file"), "12345"));
  ASSERT_TRUE(QFile::link(f.Path("file"), f.Path("link")));
  ASSERT_TRUE(QDir(f.dir.path()).mkdir("folder"));

  FileStatus file, through, link, folder;
  ASSERT_TRUE(StatusOfPath(f.Path("file"), file));
  ASSERT_TRUE(StatusOfPath(f.Path("link"), through));
  // LinkStatus describes the link itself, so it is not regular and has a node of its own, while
  // StatusOfPath through the link matches the file's device and node.
  ASSERT_TRUE(LinkStatus(f.Path("link"), link));
  ASSERT_TRUE(StatusOfPath(f.Path("folder"), folder));
  EXPECT_TRUE(file.regular && through.regular && !link.regular);
  EXPECT_TRUE(link.link && !through.link);
  EXPECT_TRUE(folder.folder && !folder.regular);
  EXPECT_EQ(through.size, 5);
  EXPECT_EQ(through.device, file.device);
  EXPECT_EQ(through.node, file.node);
  EXPECT_NE(link.node, file.node);
  EXPECT_GT(file.modified, 0);
  // The nanosecond part stays below one second.
  EXPECT_LT(file.modifiedNanos, 1000000000);

  errno = 0;
  FileStatus none;
  EXPECT_FALSE(StatusOfPath(f.Path("missing"), none));
  EXPECT_EQ(errno, ENOENT);
}

// Trace: "abcdef" with "XY" written at offset 2 gives "abXYef"; four bytes read from offset 1 are
// "bXYe"; reading at offset 6, the end, gives 0.
TEST(LocalFile, ReadsAndWritesInPlace) {
  Folder f;
  const int file = CreateOrEmptyFile(f.Path("data"));
  ASSERT_NE(file, kNoFile);
  ASSERT_TRUE(WriteToFile(file, "abcdef", 6));
  ASSERT_TRUE(WriteToFileAt(file, "XY", 2, 2));
  char buffer[8] = {};
  EXPECT_EQ(ReadFromFileAt(file, buffer, 4, 1), 4);
  EXPECT_EQ(QByteArray(buffer, 4), "bXYe");
  EXPECT_EQ(ReadFromFileAt(file, buffer, 8, 6), 0);  // at the end

  // Truncation to 4 leaves "abXY"; from position 1 a read of up to 8 bytes gets the 3 bytes "bXY",
  // and the next read gets 0 at the end.
  ASSERT_TRUE(TruncateFile(file, 4));
  ASSERT_TRUE(SetFilePosition(file, 1));
  int error = 0;
  EXPECT_EQ(ReadFromFile(file, buffer, sizeof buffer, error), 3);
  EXPECT_EQ(QByteArray(buffer, 3), "bXY");
  EXPECT_EQ(ReadFromFile(file, buffer, sizeof buffer, error), 0);

  // The mode is set once through the open handle and once through the path, and each is read back.
  ASSERT_TRUE(SetFileMode(file, 0640));
  FileStatus status;
  ASSERT_TRUE(StatusOfFile(file, status));
  EXPECT_EQ(status.mode, 0640u);
  EXPECT_TRUE(CloseFile(file));
  ASSERT_TRUE(SetPathMode(f.Path("data"), 0604));
  ASSERT_TRUE(StatusOfPath(f.Path("data"), status));
  EXPECT_EQ(status.mode, 0604u);

  // A handle opened for reading only cannot write; the error says why.
  const int reading = OpenFileForReading(f.Path("data"));
  ASSERT_NE(reading, kNoFile);
  errno = 0;
  EXPECT_FALSE(WriteToFile(reading, "z", 1));
  EXPECT_EQ(errno, EBADF);
  EXPECT_TRUE(CloseFile(reading));
}

// Renaming onto a link must replace the link itself with the regular file, and removing a link
// must leave the file it leads to untouched.
TEST(PathChanges, ALinkIsReplacedOrRemovedItselfNeverWhatItLeadsTo) {
  Folder f;
  ASSERT_TRUE(WriteBytes(f.Path("pointed"), "not to be touched"));
  ASSERT_TRUE(WriteBytes(f.Path("new"), "new"));
  ASSERT_TRUE(QFile::link(f.Path("pointed"), f.Path("target")));
  ASSERT_TRUE(QFile::link(f.Path("pointed"), f.Path("other")));

  ASSERT_TRUE(RenameOver(f.Path("new"), f.Path("target")));
  FileStatus status;
  ASSERT_TRUE(LinkStatus(f.Path("target"), status));
  EXPECT_TRUE(status.regular);
  EXPECT_EQ(ReadBytes(f.Path("target")), "new");
  EXPECT_FALSE(QFile::exists(f.Path("new")));

  EXPECT_TRUE(RemoveFile(f.Path("other")));
  EXPECT_FALSE(LinkStatus(f.Path("other"), status));
  EXPECT_EQ(ReadBytes(f.Path("pointed")), "not to be touched");

  errno = 0;
  // A missing source fails with ENOENT.
  EXPECT_FALSE(RenameOver(f.Path("missing"), f.Path("target")));
  EXPECT_EQ(errno, ENOENT);
}

// MakeFolder fails with EEXIST whether a folder or a file holds the name, and with ENOENT when the
// parent is missing, so it makes no parents.
TEST(PathChanges, MakesAFolderOnceAndSaysWhatIsInTheWay) {
  Folder f;
  ASSERT_TRUE(MakeFolder(f.Path("sub")));
  FileStatus status;
  ASSERT_TRUE(StatusOfPath(f.Path("sub"), status));
  EXPECT_TRUE(status.folder);
  ASSERT_TRUE(WriteBytes(f.Path("file"), "x"));
  for (const char* taken : {"sub", "file"}) {
    SCOPED_TRACE(taken);
    errno = 0;
    EXPECT_FALSE(MakeFolder(f.Path(taken)));
    EXPECT_EQ(errno, EEXIST);
  }
  errno = 0;
  EXPECT_FALSE(MakeFolder(f.Path("missing/sub")));
  EXPECT_EQ(errno, ENOENT);
}

// The expected map holds exactly four names, so the walk must leave out "." and ".."; the link is
// reported as a link, not as the folder it leads to.
TEST(FolderWalk, NamesEachEntryWithItsOwnKind) {
  Folder f;
  ASSERT_TRUE(WriteBytes(f.Path("file"), "123"));
  ASSERT_TRUE(QDir(f.dir.path()).mkdir("folder"));
  ASSERT_TRUE(QFile::link(f.Path("folder"), f.Path("link")));
  // A named pipe gives an entry that is neither file, folder nor link.
  ASSERT_EQ(::mkfifo(QFile::encodeName(f.Path("pipe")).constData(), 0600), 0);

  OpenFolder folder;
  ASSERT_TRUE(OpenFolderNoFollow(QFile::encodeName(f.dir.path()), folder));
  QMap<QByteArray, EntryKind> kinds;
  FolderEntry entry;
  while (NextFolderEntry(folder, entry)) {
    kinds.insert(entry.name, entry.kind);
    if (entry.name == "file") {
      EXPECT_EQ(entry.size, 3);
    }
  }
  const QMap<QByteArray, EntryKind> expected{{"file", EntryKind::File},
                                             {"folder", EntryKind::Folder},
                                             {"link", EntryKind::Link},
                                             {"pipe", EntryKind::Other}};
  EXPECT_EQ(kinds, expected);

  // With true the link is followed and reported as a folder; with false the link itself is
  // reported, named by its last path component.
  ASSERT_TRUE(EntryAt(QFile::encodeName(f.Path("link")), true, entry));
  EXPECT_EQ(entry.kind, EntryKind::Folder);
  ASSERT_TRUE(EntryAt(QFile::encodeName(f.Path("link")), false, entry));
  EXPECT_EQ(entry.kind, EntryKind::Link);
  EXPECT_EQ(entry.name, "link");
}

TEST(FolderWalk, NeitherOpensNorResolvesThroughWhatIsNoFolder) {
  Folder f;
  ASSERT_TRUE(QDir(f.dir.path()).mkdir("folder"));
  ASSERT_TRUE(WriteBytes(f.Path("file"), "x"));
  ASSERT_TRUE(QFile::link(f.Path("folder"), f.Path("link")));
  const struct {
    const char* name;
    int error;  // 0: any code; a link to a folder is ENOTDIR here, ELOOP elsewhere
  } refused[] = {{"link", 0}, {"file", ENOTDIR}, {"missing", ENOENT}};
  for (const auto& r : refused) {
    SCOPED_TRACE(r.name);
    OpenFolder folder;
    errno = 0;
    EXPECT_FALSE(OpenFolderNoFollow(QFile::encodeName(f.Path(r.name)), folder));
    if (r.error != 0) {
      EXPECT_EQ(errno, r.error);
    } else {
      EXPECT_NE(errno, 0);
    }
  }

  // The temporary folder's path may itself pass through links, so the expected value is built from
  // its canonical form.
  const QByteArray real = QFile::encodeName(QDir(f.dir.path()).canonicalPath());
  // Whichever way "link/../link/" is taken, it ends at the real folder, and the trailing slash is
  // dropped.
  EXPECT_EQ(CanonicalPath(QFile::encodeName(f.dir.path() + "/link/../link/")), real + "/folder");
  errno = 0;
  // A path that does not exist gives an empty result with ENOENT.
  EXPECT_TRUE(CanonicalPath(QFile::encodeName(f.Path("missing"))).isEmpty());
  EXPECT_EQ(errno, ENOENT);
}

TEST(ThisProcess, ReadsTheMaskWithoutChangingIt) {
  // For each mask, e.g. 027, the expected mode is 0666 & ~027 = 0640; resetting the mask must
  // return the same mask, which shows ReadNewFileMode left it as set.
  for (const mode_t mask : {mode_t(022), mode_t(027), mode_t(077)}) {
    SCOPED_TRACE(mask);
    const mode_t before = ::umask(mask);
    EXPECT_EQ(ReadNewFileMode(), 0666u & ~unsigned(mask));
    EXPECT_EQ(::umask(before), mask);
  }
  EXPECT_GT(ProcessNumber(), 0);
}

// A copy takes its original's time; a link keeps its target's, and a missing
// file is an error.
TEST(FileTime, SetsTheModificationTimeOfTheFileOrOfALinkItself) {
  Folder f;
  ASSERT_TRUE(WriteBytes(f.Path("file"), "x"));
  ASSERT_TRUE(WriteBytes(f.Path("target"), "y"));
  // A relative target, so the link resolves within the same folder.
  ASSERT_EQ(::symlink("target", f.Path("link").toUtf8().constData()), 0);
  // The target's time beforehand, to show that setting the link's time leaves the target alone.
  struct stat before {};
  ASSERT_EQ(::stat(f.Path("target").toUtf8().constData(), &before), 0);
  constexpr int64_t kWhen = 1589710272;  // 2020-05-17 10:11:12 UTC
  for (const char* name : {"file", "link"}) {
    ASSERT_TRUE(SetFileModifiedTime(f.Path(name), kWhen)) << name;
    struct stat after {};
    // lstat reads the link itself rather than its target.
    ASSERT_EQ(::lstat(f.Path(name).toUtf8().constData(), &after), 0);
    EXPECT_EQ(after.st_mtime, kWhen) << name;
  }
  struct stat target {};
  ASSERT_EQ(::stat(f.Path("target").toUtf8().constData(), &target), 0);
  EXPECT_EQ(target.st_mtime, before.st_mtime);
  EXPECT_FALSE(SetFileModifiedTime(f.Path("missing"), kWhen));
  EXPECT_EQ(errno, ENOENT);
}

// Wall-clock fields are read in the zone in force: summer and winter time
// differ, and the hour skipped in spring still gives a time.
TEST(FileTime, LocalFieldsBecomeUtcInTheZoneInForce) {
  // The caller's zone is kept so that it can be restored at the end.
  const QByteArray zone = qgetenv("TZ");
  qputenv("TZ", "Europe/Berlin");
  ::tzset();
  // The argument holds wall-clock fields counted as if they were UTC; in summer the zone is two
  // hours ahead, so 7200 seconds come off, and 3600 in winter.
  EXPECT_EQ(LocalFieldsToUtc(1589710272), 1589710272 - 7200);  // 2020-05-17 10:11:12, summer time
  EXPECT_EQ(LocalFieldsToUtc(1577934245), 1577934245 - 3600);  // 2020-01-02 03:04:05, winter time
  EXPECT_NE(LocalFieldsToUtc(1585448100), -1);                 // 2020-03-29 02:15:00 does not exist there
  // -1 comes back unchanged.
  EXPECT_EQ(LocalFieldsToUtc(-1), -1);
  qputenv("TZ", "UTC");
  ::tzset();
  // In UTC the offset is zero, so the value is unchanged.
  EXPECT_EQ(LocalFieldsToUtc(1589710272), 1589710272);
  // TZ is unset again if it was unset, and tzset runs once more so later tests see the original
  // zone.
  if (zone.isNull()) {
    qunsetenv("TZ");
  } else {
    qputenv("TZ", zone);
  }
  ::tzset();
}

#ifdef __linux__
// Per-thread nice values read through a thread id from SYS_gettid are Linux behaviour, hence the
// guard.
TEST(ThisProcess, ALoweredThreadYieldsAndTheOthersKeepTheirPriority) {
  // getpriority can legitimately return -1, so errno is cleared and checked; -100 lies outside the
  // nice range of -20 to 19 and marks a failed read.
  const auto niceOf = [](pid_t thread) {
    errno = 0;
    const int value = ::getpriority(PRIO_PROCESS, static_cast<id_t>(thread));
    return errno == 0 ? value : -100;
  };
  const pid_t self = static_cast<pid_t>(::syscall(SYS_gettid));
  const int mine = niceOf(self);
  int before = -100;
  int after = -100;
  // The lowering runs on its own thread, so that the calling thread's value can be compared
  // afterwards.
  std::thread worker([&] {
    const pid_t thread = static_cast<pid_t>(::syscall(SYS_gettid));
    before = niceOf(thread);
    LowerThisThreadPriority();
    after = niceOf(thread);
  });
  worker.join();
  ASSERT_NE(before, -100);
  // The value rises by 5 but not past 19: 0 becomes 5, and 16 becomes 19.
  EXPECT_EQ(after, std::min(before + 5, 19));
  EXPECT_EQ(niceOf(self), mine) << "the calling thread alone";
}
#endif

}  // namespace
