// The synchronisation plan from two walked trees: what goes up, comes down,
// is deleted or left to the user, in each direction; and the record of what
// a run left alike, which tells a change on both sides from one on one side.

#include <gtest/gtest.h>

#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <initializer_list>

#include "ftp/rules/SyncPlan.h"
#include "ftp/rules/SyncRecords.h"

namespace {

constexpr int64_t kNoon = 1773491440;  // a date value with seconds

// File defaults to kNoon with second precision; Folder has size 0 and date -1, the value that also
// marks an unknown date in the cases below.
CompareEntry File(const QString& path, int64_t size, int64_t date = kNoon) {
  return {path, false, size, date, DatePrecision::Seconds};
}
CompareEntry Folder(const QString& path) { return {path, true, 0, -1, DatePrecision::Seconds}; }
// The flag marks a server file as encrypted; it matters only when the choice encrypts.
SyncServerEntry Server(const CompareEntry& entry, bool encrypted = false) { return {entry, encrypted}; }

// The "?" after the switch is reached only for a value outside the enumeration.
const char* KindName(SyncKind kind) {
  switch (kind) {
    case SyncKind::Upload: return "up";
    case SyncKind::Download: return "down";
    case SyncKind::DeleteServer: return "delete-server";
    case SyncKind::DeleteHere: return "delete-here";
    case SyncKind::Conflict: return "conflict";
  }
  return "?";
}

// "up a.txt>a.txt.aes 10": kind, local path, server path when it differs, bytes.
QStringList Describe(const SyncPlan& plan) {
  // Actions come first, in plan order, then the folders to create on the server, then the local
  // ones, so each expected list also fixes this order.
  QStringList lines;
  for (const SyncAction& action : plan.actions) {
    QString line = QString::fromLatin1(KindName(action.kind)) + u' ' + action.path;
    // The server path is shown only when it is set and differs, so an encrypted upload reads "up
    // x>x.aes 10".
    if (!action.serverPath.isEmpty() && action.serverPath != action.path) line += u'>' + action.serverPath;
    line += u' ' + QString::number(action.size);
    lines << line;
  }
  for (const QString& folder : plan.serverFolders) lines << "mkdir-server " + folder;
  for (const QString& folder : plan.localFolders) lines << "mkdir-here " + folder;
  return lines;
}

// The fields are the direction, the delete tick and encryption, as the names of the constants
// show.
constexpr SyncChoice kUp{SyncDirection::Up, false, false};
constexpr SyncChoice kUpDeleting{SyncDirection::Up, true, false};
constexpr SyncChoice kDown{SyncDirection::Down, false, false};
constexpr SyncChoice kDownDeleting{SyncDirection::Down, true, false};
constexpr SyncChoice kBoth{SyncDirection::Both, false, false};
constexpr SyncChoice kBothTicked{SyncDirection::Both, true, false};
constexpr SyncChoice kUpEncrypting{SyncDirection::Up, false, true};
constexpr SyncChoice kDownEncrypting{SyncDirection::Down, false, true};

// The expected lines use the format that Describe produces.
struct PlanCase {
  const char* name;
  QVector<CompareEntry> here;
  QVector<SyncServerEntry> there;
  SyncChoice choice;
  QStringList expected;
};

TEST(SyncPlan, EachDifferenceInEachDirection) {
  // The same pair of trees for the first cases: one file of each kind of difference.
  const QVector<CompareEntry> here{File("same", 1), File("only-here", 2), File("newer-here", 3, kNoon + 5),
                                   File("newer-there", 4), File("bigger-here", 50, kNoon - 100),
                                   File("bigger-there", 6, kNoon + 100)};
  const QVector<SyncServerEntry> there{Server(File("same", 1)), Server(File("only-there", 7)),
                                       Server(File("newer-here", 3)), Server(File("newer-there", 4, kNoon + 5)),
                                       Server(File("bigger-here", 5)), Server(File("bigger-there", 60))};
  // Actions are expected in path order whatever their kind, so "delete-here only-here" sits
  // between "newer-there" and "only-there". An upload carries the local size, a download the
  // server size. Both ways: bigger-here is 50 bytes at kNoon-100 here and 5 at kNoon there, so the
  // server is newer and the file comes down.
  const PlanCase cases[] = {
      {"up: only here, newer here and other size go up; newer there stays", here, there, kUp,
       {"up bigger-here 50", "up bigger-there 6", "up newer-here 3", "up only-here 2"}},
      {"down: the mirror", here, there, kDown,
       {"down bigger-here 5", "down bigger-there 60", "down newer-there 4", "down only-there 7"}},
      {"up, deleting on the server what is not here", here, there, kUpDeleting,
       {"up bigger-here 50", "up bigger-there 6", "up newer-here 3", "up only-here 2", "delete-server only-there 7"}},
      {"down, deleting here what is not on the server", here, there, kDownDeleting,
       {"down bigger-here 5", "down bigger-there 60", "down newer-there 4", "delete-here only-here 2",
        "down only-there 7"}},
      {"both ways: newer wins, also across other sizes", here, there, kBoth,
       {"down bigger-here 5", "up bigger-there 6", "up newer-here 3", "down newer-there 4", "up only-here 2",
        "down only-there 7"}},
      {"both ways never delete, tick or not", here, there, kBothTicked,
       {"down bigger-here 5", "up bigger-there 6", "up newer-here 3", "down newer-there 4", "up only-here 2",
        "down only-there 7"}},
      {"both ways: other size at the same time is a conflict", {File("a", 1)}, {Server(File("a", 2))}, kBoth,
       {"conflict a 1"}},
      {"both ways: other size with an unknown date is a conflict", {File("a", 1, -1)}, {Server(File("a", 2))},
       kBoth, {"conflict a 1"}},
      {"a file against a folder is a conflict in any direction", {File("x", 3)}, {Server(Folder("x"))}, kUp,
       {"conflict x 3"}},
      {"equal trees: an empty plan", {Folder("d"), File("d/a", 1)}, {Server(Folder("d")), Server(File("d/a", 1))},
       kBoth, {}},
      {"new folders are created on the target, parents first",
       {Folder("n/m"), Folder("n"), File("n/m/f", 8)}, {}, kUp, {"up n/m/f 8", "mkdir-server n", "mkdir-server n/m"}},
      {"a folder deleted whole covers its content, whatever the walk's order",
       {}, {Server(File("old/sub/f", 9)), Server(Folder("old/sub")), Server(Folder("old")), Server(File("oldie", 1))},
       kUpDeleting, {"delete-server old 0", "delete-server oldie 1"}},
      {"without the tick nothing is deleted", {File("only-here", 2)}, {Server(File("only-there", 7))}, kDown,
       {"down only-there 7"}},
      {"encrypting: x.aes on the server stands for x here", {File("d/x", 10)},
       {Server(File("d/x.aes", 10), true)}, kUpEncrypting, {}},
      {"encrypting: a newer local file replaces its .aes copy", {File("x", 10, kNoon + 9)},
       {Server(File("x.aes", 10), true)}, kUpEncrypting, {"up x>x.aes 10"}},
      {"encrypting: a new local file goes up as .aes", {File("x", 10)}, {}, kUpEncrypting, {"up x>x.aes 10"}},
      {"encrypting: an encrypted file comes down under its plain name", {}, {Server(File("x.aes", 10), true)},
       kDownEncrypting, {"down x>x.aes 10"}},
      {"not encrypting: x.aes is a name of its own", {File("x", 10)}, {Server(File("x.aes", 10), true)}, kUp,
       {"up x 10"}},
  };
  // Each case builds its plan without a record of an earlier run.
  for (const PlanCase& c : cases) {
    EXPECT_EQ(Describe(BuildSyncPlan(c.here, c.there, c.choice)), c.expected) << c.name;
  }
}

TEST(SyncPlan, SettlingAConflictPicksASide) {
  // Plan order is by path, so actions[0] is "a" and actions[1] is "x".
  const SyncPlan plan = BuildSyncPlan({File("a", 1), File("x", 3)}, {Server(File("a", 2)), Server(Folder("x"))}, kBoth);
  ASSERT_EQ(plan.actions.size(), 2);
  const SyncAction& file = plan.actions[0];
  // Settling toward here turns the conflict into an upload with the local size 1; the other side
  // gives a download with the server size 2.
  EXPECT_EQ(SettleConflict(file, true).kind, SyncKind::Upload);
  EXPECT_EQ(SettleConflict(file, true).size, 1);
  EXPECT_EQ(SettleConflict(file, false).kind, SyncKind::Download);
  EXPECT_EQ(SettleConflict(file, false).size, 2);
  // A file against a folder cannot be settled by one transfer.
  EXPECT_EQ(SettleConflict(plan.actions[1], true).kind, SyncKind::Conflict);
}

// An empty action list gives the "both sides are alike" sentence.
TEST(SyncPlan, SummaryCountsAndBytesPerKind) {
  EXPECT_EQ(SyncSummaryText({}), QStringLiteral("Beide Seiten sind gleich."));
  // Up with deleting: a (1500), b (2) and c go up, c because its sizes differ (1 here, 4 there)
  // and with its local size 1, so 1503 bytes in total, written "1.503". z (7 bytes) is deleted on
  // the server.
  const SyncPlan plan = BuildSyncPlan({File("a", 1500), File("b", 2), File("c", 1)},
                                      {Server(File("c", 4)), Server(File("z", 7))}, kUpDeleting);
  EXPECT_EQ(SyncSummaryText(plan.actions),
            QStringLiteral("3× Hochladen (1.503 Bytes), 1× Löschen (Server) (7 Bytes)"));
}

// The record of "a" as a run left it: size 10 at kNoon on both sides.
SyncBaseline AgreedOnA(const QString& serverPath = QStringLiteral("a"),
                       DatePrecision serverPrecision = DatePrecision::Seconds) {
  // With minute precision, the recorded server date is moved back by kNoon % 60 seconds to the
  // start of its minute.
  CompareEntry there = File(serverPath, 10);
  there.precision = serverPrecision;
  if (serverPrecision == DatePrecision::Minutes) there.date -= kNoon % 60;  // where the minute starts
  return {{QStringLiteral("a"), {File("a", 10), there}}};
}

TEST(SyncPlan, AFileChangedOnBothSidesSinceTheLastRunIsAConflictInEveryDirection) {
  struct Case {
    const char* name;
    CompareEntry here;
    SyncServerEntry there;
    SyncChoice choice;
    SyncBaseline last;
    QStringList expected;
  };
  // Each side counts as changed when it differs from the record of 10 bytes at kNoon. The first
  // case has 11@+60 here and 12@+120 there, both changed, so the result is a conflict although the
  // server is newer. When only one side changed, newer still wins: in the unknown-time case the
  // server copy counts as unchanged by its size, and its +120 beats +60, so the file comes down.
  const Case cases[] = {
      {"both changed, the server's newer: no longer simply down", File("a", 11, kNoon + 60),
       Server(File("a", 12, kNoon + 120)), kBoth, AgreedOnA(), {"conflict a 11"}},
      {"both changed, one way up: the server's change is not overwritten", File("a", 11, kNoon + 60),
       Server(File("a", 10, kNoon + 120)), kUp, AgreedOnA(), {"conflict a 11"}},
      {"both changed, one way down", File("a", 10, kNoon + 60), Server(File("a", 10, kNoon + 120)), kDown,
       AgreedOnA(), {"conflict a 10"}},
      {"only here changed: newer wins as before", File("a", 11, kNoon + 60), Server(File("a", 10)), kBoth,
       AgreedOnA(), {"up a 11"}},
      {"only there changed", File("a", 10), Server(File("a", 12, kNoon + 60)), kBoth, AgreedOnA(),
       {"down a 12"}},
      {"without a record newer wins", File("a", 11, kNoon + 60), Server(File("a", 12, kNoon + 120)), kBoth, {},
       {"down a 12"}},
      {"the record saw the server by the minute: a time in that minute is no change there",
       File("a", 11, kNoon + 60), Server(File("a", 10)), kBoth, AgreedOnA("a", DatePrecision::Minutes), {"up a 11"}},
      {"... and one after it is", File("a", 11, kNoon + 60), Server(File("a", 10, kNoon + 60)), kBoth,
       AgreedOnA("a", DatePrecision::Minutes), {"conflict a 11"}},
      {"a copy not known by its time changed there only if its size did", File("a", 11, kNoon + 60),
       Server(File("a", 10, kNoon + 120)), kBoth,
       {{QStringLiteral("a"), {File("a", 10), File("a", 10, -1)}}}, {"down a 10"}},
      {"the record of another server name does not count", File("a", 11, kNoon + 60),
       Server(File("a", 12, kNoon + 120)), kBoth, AgreedOnA("a.aes"), {"down a 12"}},
      {"both changed alike: nothing to do", File("a", 12, kNoon + 60), Server(File("a", 12, kNoon + 60)), kBoth,
       AgreedOnA(), {}},
  };
  for (const Case& c : cases) {
    const SyncPlan plan = BuildSyncPlan({c.here}, {c.there}, c.choice, c.last);
    // The record of another server name (a.aes) does not match the entry "a", so that case plans
    // as if no record existed.
    EXPECT_EQ(Describe(plan), c.expected) << c.name;
    // Every conflict found here must carry changedBoth, which selects the reason text checked
    // below.
    for (const SyncAction& action : plan.actions) {
      if (action.kind == SyncKind::Conflict) {
        EXPECT_TRUE(action.changedBoth) << c.name;
      }
    }
  }
  // The preview says why.
  SyncAction conflict;
  conflict.kind = SyncKind::Conflict;
  EXPECT_EQ(ConflictReasonText(conflict), QStringLiteral("Andere Größe, aber keine Seite ist neuer"));
  conflict.changedBoth = true;
  EXPECT_EQ(ConflictReasonText(conflict), QStringLiteral("Auf beiden Seiten seit der letzten Synchronisation geändert"));
}

// Gives "here-path size@date / there-path size@date" for a recorded path, or "none".
QString Recorded(const SyncBaseline& baseline, const QString& path) {
  const auto found = baseline.constFind(path);
  if (found == baseline.cend()) return QStringLiteral("none");
  return QStringLiteral("%1 %2@%3 / %4 %5@%6")
      .arg(found->here.path)
      .arg(found->here.size)
      .arg(found->here.date)
      .arg(found->there.path)
      .arg(found->there.size)
      .arg(found->there.date);
}

// The baseline is expected to keep exactly five paths: same, up, down, clash and x.
TEST(SyncRecords, WhatARunLeavesAlikeIsRecordedAndTheRestKeepsItsOldRecord) {
  const QVector<CompareEntry> here{File("same", 1), File("up", 2, kNoon + 60), File("down", 3),
                                   File("clash", 4), File("only-here", 5), File("x", 6, kNoon + 60),
                                   Folder("d")};
  const QVector<SyncServerEntry> there{Server(File("same", 1)), Server(File("up.aes", 2), true),
                                       Server(File("down", 3, kNoon + 60)), Server(File("clash", 5)),
                                       Server(File("x", 6)), Server(Folder("d"))};
  SyncBaseline last;
  last.insert("clash", {File("clash", 1), File("clash", 1)});
  last.insert("gone", {File("gone", 1), File("gone", 1)});
  last.insert("x", {File("x", 6), File("x", 6)});
  SyncAction up;
  up.kind = SyncKind::Upload;
  up.path = "up";
  up.serverPath = "up.aes";
  SyncAction down;
  down.kind = SyncKind::Download;
  down.path = "down";
  down.serverPath = "down";

  // The third argument true lets "up" pair with "up.aes". An upload records the server copy with
  // the local date, a download the local copy with the server date. clash stays a conflict and x
  // was not moved, so both keep their old records. "gone" and "only-here" are dropped, and folder
  // "d" is never recorded, which leaves 5 entries.
  const SyncBaseline kept = NextSyncBaseline(here, there, true, last, {up, down}, true);
  EXPECT_EQ(Recorded(kept, "same"), QStringLiteral("same 1@%1 / same 1@%1").arg(kNoon));
  EXPECT_EQ(Recorded(kept, "up"), QStringLiteral("up 2@%1 / up.aes 2@%1").arg(kNoon + 60));
  EXPECT_EQ(Recorded(kept, "down"), QStringLiteral("down 3@%1 / down 3@%1").arg(kNoon + 60));
  EXPECT_EQ(Recorded(kept, "clash"), QStringLiteral("clash 1@%1 / clash 1@%1").arg(kNoon));  // still a conflict
  EXPECT_EQ(Recorded(kept, "x"), QStringLiteral("x 6@%1 / x 6@%1").arg(kNoon));  // not moved one way
  EXPECT_EQ(Recorded(kept, "gone"), QStringLiteral("none"));
  EXPECT_EQ(Recorded(kept, "only-here"), QStringLiteral("none"));
  EXPECT_EQ(Recorded(kept, "d"), QStringLiteral("none"));
  EXPECT_EQ(kept.size(), 5);

  // Without kept times the copy's date is not known.
  const SyncBaseline untimed = NextSyncBaseline(here, there, true, {}, {up, down}, false);
  EXPECT_EQ(Recorded(untimed, "up"), QStringLiteral("up 2@%1 / up.aes 2@-1").arg(kNoon + 60));
  EXPECT_EQ(Recorded(untimed, "down"), QStringLiteral("down 3@-1 / down 3@%1").arg(kNoon + 60));
}

TEST(SyncRecords, TheFileKeepsPairsApartSharesWhatNestedPairsHoldAndSurvivesDamage) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QString::fromLatin1(kSyncRecordsName));
  // A record belongs to a pair of server text, local root and server root; backup shares site's
  // server and local root but has another server root.
  const SyncPair site{"1|host|21|u", "/home/u/site/", "/www/"};
  const SyncPair backup{"1|host|21|u", "/home/u/site/", "/backup/"};
  const SyncPair sub{"1|host|21|u", "/home/u/site/ä/", "/www/ä/"};
  const SyncPair otherServer{"2|host|22|u", site.localRoot, site.serverRoot};
  SyncBaseline baseline;
  // The date is floored to a full minute with minute precision; the loop below checks that the
  // precision survives the file.
  CompareEntry listed = File("b\tc\n.aes", 7, kNoon - kNoon % 60);
  listed.precision = DatePrecision::Minutes;
  baseline.insert("b\tc\n", {File("b\tc\n", 7), listed});
  // 1 << 40 checks that sizes above 32 bits are stored whole; the tab and newline in the other
  // name must survive as well.
  baseline.insert("ä/ö", {File("ä/ö", 1LL << 40, -1), File("ä/ö", 1LL << 40)});
  ASSERT_TRUE(SaveSyncBaseline(file, site, baseline));
  ASSERT_TRUE(SaveSyncBaseline(file, backup, AgreedOnA()));
  // Only the owner may read and write the record file.
  EXPECT_TRUE(QFile(file).permissions() == (QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                            QFileDevice::ReadUser | QFileDevice::WriteUser));

  const SyncBaseline loaded = LoadSyncBaseline(file, site);
  ASSERT_EQ(loaded.size(), 2);
  for (const auto& [path, agreed] : baseline.asKeyValueRange()) {
    EXPECT_EQ(Recorded(loaded, path), Recorded(baseline, path));
    EXPECT_EQ(loaded[path].there.precision, agreed.there.precision);
  }
  EXPECT_EQ(Recorded(LoadSyncBaseline(file, backup), "a"), Recorded(AgreedOnA(), "a"));
  // Another server text sees nothing, even with the same roots.
  EXPECT_TRUE(LoadSyncBaseline(file, otherServer).isEmpty());

  // A folder below synchronised on its own sees its part, and what it records the whole sees.
  const SyncBaseline below = LoadSyncBaseline(file, sub);
  // The sub pair's roots are one folder deeper, so "ä/ö" from site appears there as "ö".
  EXPECT_EQ(Recorded(below, "ö"), QStringLiteral("ö %1@-1 / ö %1@%2").arg(1LL << 40).arg(kNoon));
  // Saving through sub replaces only the entry under ä/ and keeps site's other entry, so site
  // still holds 2.
  ASSERT_TRUE(SaveSyncBaseline(file, sub, {{QStringLiteral("ö"), {File("ö", 5), File("ö", 5)}}}));
  EXPECT_EQ(Recorded(LoadSyncBaseline(file, site), "ä/ö"), QStringLiteral("ä/ö 5@%1 / ä/ö 5@%1").arg(kNoon));
  EXPECT_EQ(LoadSyncBaseline(file, site).size(), 2);

  // An empty record removes the pair's files; the last gone removes the file.
  ASSERT_TRUE(SaveSyncBaseline(file, site, {}));
  EXPECT_TRUE(LoadSyncBaseline(file, sub).isEmpty());
  ASSERT_TRUE(SaveSyncBaseline(file, backup, {}));
  EXPECT_FALSE(QFile::exists(file));

  // A damaged file or entry costs only the record.
  for (const QByteArray& damaged :
       {QByteArray("{not json"),
        QByteArray(R"([{"server":"1|host|21|u","files":[["/home/u/site/a","/www/a",["10","5",0],["10","x",0]],)"
                   R"(["/home/u/site/b","/www/b",["1","2",7],["1","2",0]],)"
                   R"(["/home/u/site/c","/www/c",["3","4",1],["3","4",1]],["/home/u/site/","/www/",)"
                   R"(["3","4",1],["3","4",1]]]}])")}) {
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(damaged);
    out.close();
    const SyncBaseline survived = LoadSyncBaseline(file, site);
    // Unparsable JSON gives an empty record instead of an error. In the list, entries a and b and
    // the entry naming the roots themselves are rejected one by one, while c survives.
    EXPECT_EQ(survived.keys(), damaged.startsWith('[') ? QList<QString>{"c"} : QList<QString>{});
  }
}

}  // namespace
