// The transfer queue kept on disk between runs: what is kept and for whom,
// the file's form and mode, and files that were damaged or made to harm.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <sys/stat.h>

#include <atomic>
#include <functional>

#include "ftp/queue/QueueFileKeeper.h"
#include "ftp/rules/QueueFile.h"
#include "tests/settings_test_support.h"

namespace {

// ReadQueueFile compares these identities as whole strings, so changing only the port already
// makes a different server.
const QString kServerA = QStringLiteral("2|sftp.example.org|22|anna");
const QString kServerB = QStringLiteral("1|ftp.example.org|21|bert");

// The item's name is the last path component of its source and its size is a fixed 100; id, error
// and the other fields keep their defaults.
QueueItem Item(QueueDirection direction, QueueState state, const QString& source, const QString& target) {
  QueueItem q;
  q.direction = direction;
  q.state = state;
  q.item.source = source;
  q.item.target = target;
  q.item.name = QFileInfo(source).fileName();
  q.item.size = 100;
  return q;
}

QueueItem Upload(const QString& name, QueueState state = QueueState::Waiting) {
  return Item(QueueDirection::Upload, state, QStringLiteral("/home/anna/") + name, QStringLiteral("/pub/") + name);
}

// Ids are handed out in order from queue.nextId, which advances with each item, as in a queue the
// program builds. The loop takes each item by value, so the caller's items keep their own ids.
TransferQueue QueueOf(const std::vector<QueueItem>& items) {
  TransferQueue queue;
  for (QueueItem item : items) {
    item.id = queue.nextId++;
    queue.items.push_back(item);
  }
  return queue;
}

QStringList Targets(const KeptQueue& kept) {
  QStringList targets;
  for (const QueueItem& q : kept.items) targets << q.item.target;
  return targets;
}

// ids, attempts and moved bytes are not kept, so they read back as 0. A running item comes back as
// waiting, and error and reason survive only on a failed item.
void ExpectSameKeptItem(const QueueItem& read, const QueueItem& written) {
  EXPECT_EQ(read.id, 0);
  EXPECT_EQ(read.direction, written.direction);
  EXPECT_EQ(read.state, written.state == QueueState::Running ? QueueState::Waiting : written.state);
  const TransferItem& a = read.item;
  const TransferItem& b = written.item;
  EXPECT_EQ(a.source, b.source);
  EXPECT_EQ(a.target, b.target);
  EXPECT_EQ(a.name, b.name);
  EXPECT_EQ(a.size, b.size);
  EXPECT_EQ(a.encrypted, b.encrypted);
  EXPECT_EQ(a.replaces, b.replaces);
  EXPECT_EQ(a.folder, b.folder);
  EXPECT_EQ(a.date, b.date);
  EXPECT_EQ(a.resume, b.resume);
  EXPECT_EQ(a.partial, b.partial);
  EXPECT_EQ(a.leftover, b.leftover);
  EXPECT_EQ(read.error, written.state == QueueState::Failed ? written.error : QString());
  EXPECT_EQ(read.reason, written.state == QueueState::Failed ? written.reason : QString());
  EXPECT_EQ(read.attempts, 0);
  EXPECT_EQ(read.moved, 0);
}

class QueueFile : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
  // Each case gets a fresh temporary folder and so starts without a queue file. Root parses the
  // file again on every call and gives an empty object when the file is missing or is not JSON.
  QString Path() const { return dir_.filePath(QString::fromLatin1(kQueueFileName)); }
  QJsonObject Root() const { return QJsonDocument::fromJson(FileBytes(Path())).object(); }

  QTemporaryDir dir_;
};

TEST_F(QueueFile, WaitingRunningAndFailedItemsComeBackWithEveryField) {
  QueueItem upload = Upload(QStringLiteral("Bericht 2026.pdf"));
  upload.item.target = QStringLiteral("/pub/Bericht 2026.pdf.aes");
  // 2^53 + 1 = 9007199254740993 cannot be held exactly by a double, so this check fails if the
  // size passes through a JSON double on the way in or out.
  upload.item.size = (int64_t(1) << 53) + 1;  // beyond what a double holds exactly
  upload.item.encrypted = true;
  upload.item.replaces = true;
  upload.item.date = 1765000000;
  upload.item.resume = ResumeStep::Continue;
  upload.item.partial = QStringLiteral("/pub/.Bericht 2026.pdf.aes.0123456789abcdef.tarnholm-resume");
  upload.item.leftover = QStringLiteral("/pub/.Bericht 2026.pdf.aes.fedcba9876543210.tarnholm-resume");
  upload.attempts = 2;

  QueueItem folder = Item(QueueDirection::Download, QueueState::Waiting, QStringLiteral("/daten/Übersicht"),
                          QStringLiteral("/home/anna/Übersicht"));
  folder.item.folder = true;
  folder.item.size = 0;
  // A date of -1 must survive the round trip, while -2 is refused in
  // MalformedOrUnsafeItemsAreSkipped.
  folder.item.date = -1;

  QueueItem running = Item(QueueDirection::Download, QueueState::Running, QStringLiteral("/daten/Übersicht/a.txt"),
                           QStringLiteral("/home/anna/Übersicht/a.txt"));
  running.item.name = QStringLiteral("Übersicht/a.txt");
  running.item.resume = ResumeStep::Fresh;
  running.item.partial = QStringLiteral("/home/anna/Übersicht/.a.txt.tarnholm-resume");
  // moved is set to 50 so that reading it back as 0 shows it is not kept.
  running.moved = 50;
  running.lane = 2;

  QueueItem failed = Upload(QStringLiteral("kaputt.bin"), QueueState::Failed);
  failed.error = QStringLiteral("553 Could not create file.");
  failed.reason = QStringLiteral("Der Server erlaubt das Schreiben hier nicht.");

  const std::vector<QueueItem> written = {upload, Upload(QStringLiteral("fertig"), QueueState::Done), folder,
                                          running, Upload(QStringLiteral("weg"), QueueState::Cancelled), failed};
  ASSERT_TRUE(WriteQueueFile(Path(), QStringLiteral("Profil1"), kServerA, QueueOf(written)));

  const KeptQueue kept = ReadQueueFile(Path(), QStringLiteral("Profil1"), kServerA);
  EXPECT_EQ(kept.profileName, QStringLiteral("Profil1"));
  EXPECT_EQ(kept.serverIdentity, kServerA);
  // Of the six items written, only the waiting, running and failed ones come back, in their
  // original order; the done and cancelled items are dropped.
  const std::vector<QueueItem> expected = {upload, folder, running, failed};
  ASSERT_EQ(kept.items.size(), qsizetype(expected.size()));
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].item.target.toStdString());
    ExpectSameKeptItem(kept.items[qsizetype(i)], expected[i]);
  }
  // Meant to be read by people as well, and marked with its form.
  EXPECT_TRUE(FileBytes(Path()).contains("\n    "));
  EXPECT_EQ(Root().value(QStringLiteral("version")).toInt(), 1);
}

// Each profile has its own entry in the profiles array. Rewriting A must leave B's entry,
// including a field the writer does not know, exactly as it was.
TEST_F(QueueFile, ProfilesKeepTheirOwnEntries) {
  ASSERT_TRUE(WriteQueueFile(Path(), QStringLiteral("A"), kServerA, QueueOf({Upload("a1"), Upload("a2")})));
  ASSERT_TRUE(WriteQueueFile(Path(), QStringLiteral("B"), kServerB, QueueOf({Upload("b1")})));
  // What another version put into B's entry stays there untouched.
  QJsonObject root = Root();
  QJsonArray entries = root.value(QStringLiteral("profiles")).toArray();
  ASSERT_EQ(entries.size(), 2);
  QJsonObject b = entries[1].toObject();
  b.insert(QStringLiteral("note"), QStringLiteral("kept"));
  entries[1] = b;
  root.insert(QStringLiteral("profiles"), entries);
  // WriteFileBytes replaces the whole file directly, so the extra "note" field exists only in B's
  // entry when A is written again.
  ASSERT_TRUE(WriteFileBytes(Path(), QJsonDocument(root).toJson()));

  ASSERT_TRUE(WriteQueueFile(Path(), QStringLiteral("A"), kServerA, QueueOf({Upload("a3")})));

  EXPECT_EQ(Targets(ReadQueueFile(Path(), QStringLiteral("A"), kServerA)), QStringList{"/pub/a3"});
  EXPECT_EQ(Targets(ReadQueueFile(Path(), QStringLiteral("B"), kServerB)), QStringList{"/pub/b1"});
  // A profile with no entry gets an empty queue even when its server identity matches another
  // profile's entry.
  EXPECT_TRUE(ReadQueueFile(Path(), QStringLiteral("C"), kServerB).items.isEmpty());
  const QJsonArray after = Root().value(QStringLiteral("profiles")).toArray();
  ASSERT_EQ(after.size(), 2);
  EXPECT_EQ(after[1].toObject(), b);
}

// The same profile with another port is not offered its items. The returned serverIdentity is the
// one that was asked for, and the entry stays in the file, so the old server still finds it.
TEST_F(QueueFile, AnEntryKeptForAnotherServerIsNotOffered) {
  ASSERT_TRUE(WriteQueueFile(Path(), QStringLiteral("A"), kServerA, QueueOf({Upload("a1")})));
  const QString moved = QStringLiteral("2|sftp.example.org|2222|anna");
  const KeptQueue kept = ReadQueueFile(Path(), QStringLiteral("A"), moved);
  EXPECT_TRUE(kept.items.isEmpty());
  EXPECT_EQ(kept.serverIdentity, moved);
  EXPECT_EQ(ReadQueueFile(Path(), QStringLiteral("A"), kServerA).items.size(), 1);
}

// The steps run in order on one file. An entry left with only done or cancelled items is removed,
// dropping an entry that does not exist still reports success, the file is deleted once the last
// entry goes, and writing an empty queue with no file present creates none.
TEST_F(QueueFile, AnEntryWithNothingLeftGoesAndTheLastTakesTheFile) {
  struct Step {
    const char* name;
    std::function<bool(const QString&)> run;
    QStringList profilesAfter;  // none: the file is gone
  };
  const TransferQueue finished = QueueOf({Upload("x", QueueState::Done), Upload("y", QueueState::Cancelled)});
  const Step steps[] = {
      {"BothWritten",
       [](const QString& path) {
         // Because of &&, the step fails and B is never written if the write for A fails.
         return WriteQueueFile(path, QStringLiteral("A"), kServerA, QueueOf({Upload("a")})) &&
                WriteQueueFile(path, QStringLiteral("B"), kServerB, QueueOf({Upload("b")}));
       },
       {"A", "B"}},
      {"OnlyDoneAndCancelledLeftInA",
       [&finished](const QString& path) { return WriteQueueFile(path, QStringLiteral("A"), kServerA, finished); },
       {"B"}},
      {"DroppingAProfileWithoutEntry", [](const QString& path) { return DropQueueFileEntry(path, "A"); }, {"B"}},
      {"BDeclined", [](const QString& path) { return DropQueueFileEntry(path, "B"); }, {}},
      {"EmptyQueueWithoutFile",
       [](const QString& path) { return WriteQueueFile(path, QStringLiteral("A"), kServerA, TransferQueue{}); },
       {}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    EXPECT_TRUE(step.run(Path()));
    QStringList profiles;
    for (const QJsonValue& entry : Root().value(QStringLiteral("profiles")).toArray()) {
      profiles << entry.toObject().value(QStringLiteral("profile")).toString();
    }
    EXPECT_EQ(profiles, step.profilesAfter);
    // The file exists exactly when at least one profile entry is left.
    EXPECT_EQ(QFileInfo::exists(Path()), !step.profilesAfter.isEmpty());
  }
}

// The old file is readable by group and others and the umask is 0, so a result of 0600 shows the
// writer sets the mode itself instead of keeping the old one or taking it from the mask.
TEST_F(QueueFile, OnlyTheOwnerMayReadIt) {
  // A file left readable by all, and a mask that would let the new one be.
  ASSERT_TRUE(WriteFileBytes(Path(), "{}"));
  ASSERT_TRUE(QFile::setPermissions(Path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ReadGroup | QFileDevice::ReadOther));
  // umask returns the previous mask, which is restored right after the write whatever its result,
  // so later cases run with the usual mask.
  const mode_t mask = ::umask(0);
  const bool written = WriteQueueFile(Path(), QStringLiteral("A"), kServerA, QueueOf({Upload("a")}));
  ::umask(mask);
  ASSERT_TRUE(written);
  struct stat info {};
  ASSERT_EQ(::stat(QFile::encodeName(Path()).constData(), &info), 0);
  // Masking with 07777 also keeps the setuid, setgid and sticky bits, so none of them may be set;
  // S_ISREG checks that the path is still a regular file.
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  EXPECT_TRUE(S_ISREG(info.st_mode));
}

TEST_F(QueueFile, AFailedWriteLeavesTheOldFileWhole) {
  ASSERT_TRUE(WriteQueueFile(Path(), QStringLiteral("A"), kServerA, QueueOf({Upload("a")})));
  const QByteArray before = FileBytes(Path());
  // The folder becomes readable and searchable but not writable, so no new file can be created
  // beside the old one. Its write permission is given back before the checks, so the temporary
  // folder can still be removed.
  ASSERT_TRUE(QFile::setPermissions(dir_.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
  bool written = true;
  bool dropped = true;
  {
    const PermissionBitsApply asUser;
    written = WriteQueueFile(Path(), QStringLiteral("A"), kServerA, QueueOf({Upload("a"), Upload("b")}));
    dropped = DropQueueFileEntry(Path(), QStringLiteral("A"));
  }
  ASSERT_TRUE(QFile::setPermissions(dir_.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                     QFileDevice::ExeOwner));
  // Both calls must fail, the old bytes must be unchanged, and the folder must hold only the queue
  // file, with no half-written copy beside it.
  EXPECT_FALSE(written);
  EXPECT_FALSE(dropped);
  EXPECT_EQ(FileBytes(Path()), before);
  EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden), QStringList{kQueueFileName})
      << "no half-written file left beside it";
}

// A folder at the queue file's path reads as empty, and a write there fails and leaves the folder
// in place.
TEST_F(QueueFile, APathThatIsNoFileIsNeitherReadNorWritten) {
  ASSERT_TRUE(QDir(dir_.path()).mkdir(QString::fromLatin1(kQueueFileName)));
  EXPECT_TRUE(ReadQueueFile(Path(), QStringLiteral("A"), kServerA).items.isEmpty());
  EXPECT_FALSE(WriteQueueFile(Path(), QStringLiteral("A"), kServerA, QueueOf({Upload("a")})));
  EXPECT_TRUE(QFileInfo(Path()).isDir());

  // A FIFO would block a plain read for ever.
  const QString fifo = dir_.filePath(QStringLiteral("fifo.json"));
  // No writer ever opens the pipe, so the read must return at once with nothing instead of
  // waiting.
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  EXPECT_TRUE(ReadQueueFile(fifo, QStringLiteral("A"), kServerA).items.isEmpty());
}

TEST_F(QueueFile, AFileBeyondTheLimitIsNotRead) {
  ASSERT_TRUE(WriteQueueFile(Path(), QStringLiteral("A"), kServerA, QueueOf({Upload("a")})));
  const QByteArray document = FileBytes(Path());
  struct Case {
    const char* name;
    int64_t size;
    int items;
  };
  // kQueueFileMaxBytes is an inclusive limit: a file of exactly that size is read with its one
  // item, and one byte more gives no items.
  const Case cases[] = {{"AtTheLimit", kQueueFileMaxBytes, 1}, {"OneByteMore", kQueueFileMaxBytes + 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The same document, padded with white space, which JSON allows.
    QFile file(Path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(document), document.size());
    // The padding of spaces brings the file to exactly c.size bytes, so the two cases differ by a
    // single byte of trailing white space.
    ASSERT_EQ(file.write(QByteArray(c.size - document.size(), ' ')), c.size - document.size());
    file.close();
    EXPECT_EQ(ReadQueueFile(Path(), QStringLiteral("A"), kServerA).items.size(), c.items);
  }
}

// Whole files that are damaged or not ours: nothing is offered, and the next
// write puts a good file in their place.
TEST_F(QueueFile, DamagedFilesOfferNothing) {
  struct Case {
    const char* name;
    QByteArray bytes;
  };
  // The cases cover an empty file, text that is not JSON, a document cut off midway, wrong types
  // at each level, missing or later versions, 100000 levels of nested brackets, and NUL bytes
  // inside the document.
  const Case cases[] = {
      {"Empty", ""},
      {"NotJson", "Warteschlange: a, b, c"},
      {"CutOff", R"({"version": 1, "profiles": [{"profile": "A", "server": ")"},
      {"ArrayAtTop", R"([{"version": 1}])"},
      {"NoVersion", R"({"profiles": []})"},
      {"VersionAsText", R"({"version": "1", "profiles": []})"},
      {"LaterVersion", R"({"version": 2, "profiles": []})"},
      {"ProfilesNoList", R"({"version": 1, "profiles": {"A": {}}})"},
      {"EntryNoObject", R"({"version": 1, "profiles": ["A"]})"},
      {"ProfileNameNoText", R"({"version": 1, "profiles": [{"profile": 1, "server": "x", "items": []}]})"},
      {"ServerMissing", R"({"version": 1, "profiles": [{"profile": "A", "items": []}]})"},
      {"ItemsNoList", R"({"version": 1, "profiles": [{"profile": "A", "server": "S", "items": {}}]})"},
      {"DeeplyNested", QByteArray(100000, '[') + QByteArray(100000, ']')},
      {"NulBytes", QByteArray("{\"version\": 1,") + QByteArray(3, '\0') + " \"profiles\": []}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(WriteFileBytes(Path(), c.bytes));
    EXPECT_TRUE(ReadQueueFile(Path(), QStringLiteral("A"), QStringLiteral("S")).items.isEmpty());
    // After each damaged file, a normal write must replace it with a good file whose one item
    // reads back.
    ASSERT_TRUE(WriteQueueFile(Path(), QStringLiteral("A"), QStringLiteral("S"), QueueOf({Upload("a")})));
    EXPECT_EQ(Targets(ReadQueueFile(Path(), QStringLiteral("A"), QStringLiteral("S"))), QStringList{"/pub/a"});
  }
}

// One item changed at a time, beside a good one: the bad item is skipped,
// the good one still offered.
TEST_F(QueueFile, MalformedOrUnsafeItemsAreSkipped) {
  // The good item's partial and leftover names are in the form the reader accepts, so each case
  // differs from a valid item in exactly one field.
  QueueItem good = Upload(QStringLiteral("gut.txt"));
  good.item.resume = ResumeStep::Fresh;
  good.item.partial = QStringLiteral("/pub/.gut.txt.0123456789abcdef.tarnholm-resume");
  good.item.leftover = QStringLiteral("/pub/.gut.txt.fedcba9876543210.tarnholm-resume");
  ASSERT_TRUE(WriteQueueFile(Path(), QStringLiteral("A"), kServerA, QueueOf({good})));
  const QJsonObject root = Root();
  const QJsonObject entry = root.value(QStringLiteral("profiles")).toArray()[0].toObject();
  const QJsonObject item = entry.value(QStringLiteral("items")).toArray()[0].toObject();

  struct Case {
    const char* name;
    const char* field;
    QJsonValue value;  // undefined: the field is missing
  };
  // An Undefined value tells the loop to remove the field instead of setting it.
  const QJsonValue missing(QJsonValue::Undefined);
  // Wrong types, out-of-range sizes and dates, states that are never kept, paths that are
  // relative, empty, contain NUL, or use "." or ".." steps, resume files outside the target's
  // folder or not in resume form, and a leftover naming the target itself must each cause a skip.
  const Case cases[] = {
      {"DirectionUnknown", "direction", "sideways"},
      {"DirectionMissing", "direction", missing},
      {"StateRunning", "state", "running"},
      {"StateDone", "state", "done"},
      {"StateAsNumber", "state", 0},
      {"ResumeUnknown", "resume", "later"},
      {"SizeAsText", "size", "100"},
      {"SizeNegative", "size", -1},
      {"SizeFraction", "size", 1.5},
      {"SizeHuge", "size", 1e300},
      {"SizeBeyond64Bits", "size", 9223372036854775808.0},
      {"SizeMissing", "size", missing},
      {"DateBeforeUnknown", "date", -2},
      {"DateNull", "date", QJsonValue::Null},
      {"EncryptedAsNumber", "encrypted", 1},
      {"FolderMissing", "folder", missing},
      {"ReplacesAsText", "replaces", "true"},
      {"NameAsList", "name", QJsonArray{"a"}},
      {"NameWithNul", "name", QString(QStringLiteral("gut") + QChar(u'\0') + QStringLiteral(".txt"))},
      {"SourceRelative", "source", "anna/gut.txt"},
      {"SourceEmpty", "source", ""},
      {"SourceUpwards", "source", "/home/anna/../../etc/passwd"},
      {"SourceEndsUpwards", "source", "/home/anna/.."},
      {"SourceWithDotStep", "source", "/home/anna/./gut.txt"},
      {"SourceWithNul", "source", QString(QStringLiteral("/home/anna/gut") + QChar(u'\0'))},
      {"TargetRelative", "target", "pub/gut.txt"},
      {"TargetUpwards", "target", "/pub/../etc/gut.txt"},
      {"TargetEndsUpwards", "target", "/pub/gut/.."},
      {"TargetWithDotStep", "target", "/pub/./gut.txt"},
      {"TargetWithNul", "target", QString(QStringLiteral("/pub/gut") + QChar(u'\0') + QStringLiteral(".txt"))},
      {"TargetMissing", "target", missing},
      {"PartialElsewhere", "partial", "/etc/.gut.txt.0123456789abcdef.tarnholm-resume"},
      {"PartialNoResumeFile", "partial", "/pub/andere.txt"},
      {"PartialUpwards", "partial", "/pub/../.gut.txt.tarnholm-resume"},
      {"LeftoverNoResumeFile", "leftover", "/pub/wichtig.txt"},
      {"LeftoverTheTargetItself", "leftover", "/pub/gut.txt"},
      {"ErrorOfFailedAsNumber", "error", 553},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QJsonObject bad = item;
    if (c.value.isUndefined()) {
      bad.remove(QLatin1String(c.field));
    } else {
      bad.insert(QLatin1String(c.field), c.value);
    }
    // An error value only counts on a failed item, so the state is set to failed to make the bad
    // error matter.
    if (QLatin1String(c.field) == QLatin1String("error")) bad.insert(QStringLiteral("state"), "failed");
    QJsonObject damaged = entry;
    // The bad item comes before the good one and a bare number after it, so a skipped item must
    // not stop the reading of those that follow; exactly the good item must come back.
    damaged.insert(QStringLiteral("items"), QJsonArray{bad, item, QJsonValue(7)});
    QJsonObject file = root;
    file.insert(QStringLiteral("profiles"), QJsonArray{damaged});
    ASSERT_TRUE(WriteFileBytes(Path(), QJsonDocument(file).toJson()));

    const KeptQueue kept = ReadQueueFile(Path(), QStringLiteral("A"), kServerA);
    ASSERT_EQ(kept.items.size(), 1);
    ExpectSameKeptItem(kept.items[0], good);
  }
}

// A download names a local target and never a server file to remove.
TEST_F(QueueFile, ADownloadKeepsItsLocalResumeFileButNoLeftover) {
  QueueItem download = Item(QueueDirection::Download, QueueState::Waiting, QStringLiteral("/daten/gross.iso"),
                            QStringLiteral("/home/anna/gross.iso"));
  download.item.resume = ResumeStep::Fresh;
  download.item.partial = QStringLiteral("/home/anna/.gross.iso.tarnholm-resume");
  QueueItem withLeftover = download;
  withLeftover.item.leftover = QStringLiteral("/home/anna/.gross.iso.0123456789abcdef.tarnholm-resume");
  ASSERT_TRUE(WriteQueueFile(Path(), QStringLiteral("A"), kServerA, QueueOf({download, withLeftover})));

  const KeptQueue kept = ReadQueueFile(Path(), QStringLiteral("A"), kServerA);
  ASSERT_EQ(kept.items.size(), 1);
  ExpectSameKeptItem(kept.items[0], download);
}

// The keeper writes on a thread of its own: what a reader sees after Flush,
// and what is on disk once the keeper is gone, is the last copy handed over.
TEST_F(QueueFile, TheKeeperWritesTheLastCopyAndTellsOfAFailedWrite) {
  // The failure callback may run on the keeper's own thread, so the counter is atomic.
  std::atomic<int> failures = 0;
  {
    QueueFileKeeper keeper(Path(), QStringLiteral("A"), kServerA, [&failures] { ++failures; });
    // Three saves in a row; after Flush the file must hold the last of them, three items ending
    // with c.
    keeper.Save(QueueOf({Upload("a")}));
    keeper.Save(QueueOf({Upload("a"), Upload("b")}));
    keeper.Save(QueueOf({Upload("a"), Upload("b"), Upload("c")}));
    keeper.Flush();
    const KeptQueue kept = ReadQueueFile(Path(), QStringLiteral("A"), kServerA);
    ASSERT_EQ(kept.items.size(), 3);
    EXPECT_EQ(kept.items[2].item.name, QStringLiteral("c"));
    // This save is not flushed; destroying the keeper at the closing brace writes it, so
    // afterwards the file holds only d.
    keeper.Save(QueueOf({Upload("d")}));  // not flushed: the keeper's end writes it
  }
  const KeptQueue kept = ReadQueueFile(Path(), QStringLiteral("A"), kServerA);
  ASSERT_EQ(kept.items.size(), 1);
  EXPECT_EQ(kept.items[0].item.name, QStringLiteral("d"));
  EXPECT_EQ(failures, 0);

  // The folder "fehlt" is never created, so the write fails, and the callback must have run
  // exactly once by the time Flush returns.
  QueueFileKeeper nowhere(dir_.filePath(QStringLiteral("fehlt/") + QString::fromLatin1(kQueueFileName)),
                          QStringLiteral("A"), kServerA, [&failures] { ++failures; });
  nowhere.Save(QueueOf({Upload("a")}));
  nowhere.Flush();
  EXPECT_EQ(failures, 1);
}

}  // namespace
