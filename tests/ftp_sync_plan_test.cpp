// The synchronisation plan from two walked trees: what goes up, comes down,
// is deleted or left to the user, in each direction.

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <initializer_list>

#include "ftp/rules/SyncPlan.h"

namespace {

constexpr int64_t kNoon = 1773491440;  // a date value with seconds

CompareEntry File(const QString& path, int64_t size, int64_t date = kNoon) {
  return {path, false, size, date, DatePrecision::Seconds};
}
CompareEntry Folder(const QString& path) { return {path, true, 0, -1, DatePrecision::Seconds}; }
SyncServerEntry Server(const CompareEntry& entry, bool encrypted = false) { return {entry, encrypted}; }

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
  QStringList lines;
  for (const SyncAction& action : plan.actions) {
    QString line = QString::fromLatin1(KindName(action.kind)) + u' ' + action.path;
    if (!action.serverPath.isEmpty() && action.serverPath != action.path) line += u'>' + action.serverPath;
    line += u' ' + QString::number(action.size);
    lines << line;
  }
  for (const QString& folder : plan.serverFolders) lines << "mkdir-server " + folder;
  for (const QString& folder : plan.localFolders) lines << "mkdir-here " + folder;
  return lines;
}

constexpr SyncChoice kUp{SyncDirection::Up, false, false};
constexpr SyncChoice kUpDeleting{SyncDirection::Up, true, false};
constexpr SyncChoice kDown{SyncDirection::Down, false, false};
constexpr SyncChoice kDownDeleting{SyncDirection::Down, true, false};
constexpr SyncChoice kBoth{SyncDirection::Both, false, false};
constexpr SyncChoice kBothTicked{SyncDirection::Both, true, false};
constexpr SyncChoice kUpEncrypting{SyncDirection::Up, false, true};
constexpr SyncChoice kDownEncrypting{SyncDirection::Down, false, true};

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
  for (const PlanCase& c : cases) {
    EXPECT_EQ(Describe(BuildSyncPlan(c.here, c.there, c.choice)), c.expected) << c.name;
  }
}

TEST(SyncPlan, SettlingAConflictPicksASide) {
  const SyncPlan plan = BuildSyncPlan({File("a", 1), File("x", 3)}, {Server(File("a", 2)), Server(Folder("x"))}, kBoth);
  ASSERT_EQ(plan.actions.size(), 2);
  const SyncAction& file = plan.actions[0];
  EXPECT_EQ(SettleConflict(file, true).kind, SyncKind::Upload);
  EXPECT_EQ(SettleConflict(file, true).size, 1);
  EXPECT_EQ(SettleConflict(file, false).kind, SyncKind::Download);
  EXPECT_EQ(SettleConflict(file, false).size, 2);
  // A file against a folder cannot be settled by one transfer.
  EXPECT_EQ(SettleConflict(plan.actions[1], true).kind, SyncKind::Conflict);
}

TEST(SyncPlan, SummaryCountsAndBytesPerKind) {
  EXPECT_EQ(SyncSummaryText({}), QStringLiteral("Beide Seiten sind gleich."));
  const SyncPlan plan = BuildSyncPlan({File("a", 1500), File("b", 2), File("c", 1)},
                                      {Server(File("c", 4)), Server(File("z", 7))}, kUpDeleting);
  EXPECT_EQ(SyncSummaryText(plan.actions),
            QStringLiteral("3× Hochladen (1.503 Bytes), 1× Löschen (Server) (7 Bytes)"));
}

}  // namespace
