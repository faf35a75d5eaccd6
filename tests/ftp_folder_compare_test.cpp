// The comparison of a local folder with a server folder: which mark each
// name gets, at which precision dates count, and the names of encrypted files.

#include <gtest/gtest.h>

#include <QDateTime>
#include <QString>
#include <ostream>

#include "ftp/rules/FolderCompare.h"
#include "tests/support/ScopedZone.h"

namespace {

// Date values count wall-clock fields as UTC counts seconds.
int64_t DateValue(int hour, int minute, int second) {
  // Building the date from UTC fields gives the same value whatever zone the process runs in, so
  // the constants below do not move between machines.
  return QDateTime(QDate(2026, 3, 14), QTime(hour, minute, second), Qt::UTC).toSecsSinceEpoch();
}
// The three constants differ in how much of the time is zero, which is what ListedDatePrecision
// reads. kNoon has 40 seconds, so it gives Seconds. kNoonMinute ends on a whole minute, so it
// gives Minutes. kDay is midnight, so it gives Days.
const int64_t kNoon = DateValue(12, 30, 40);
const int64_t kNoonMinute = DateValue(12, 30, 0);
const int64_t kDay = DateValue(0, 0, 0);

CompareEntry File(const QString& path, int64_t size, int64_t date,
                  DatePrecision precision = DatePrecision::Seconds) {
  return {path, false, size, date, precision};
}
// A folder has size 0 and date -1, and -1 is the value the pair cases treat as no date.
CompareEntry Folder(const QString& path) { return {path, true, 0, -1, DatePrecision::Seconds}; }

// Marks are turned into names so that EXPECT_STREQ prints a readable mark when a case fails. The
// "?" after the switch covers values outside the listed ones.
const char* Name(CompareMark mark) {
  switch (mark) {
    case CompareMark::Same: return "Same";
    case CompareMark::OnlyHere: return "OnlyHere";
    case CompareMark::OnlyThere: return "OnlyThere";
    case CompareMark::NewerHere: return "NewerHere";
    case CompareMark::NewerThere: return "NewerThere";
    case CompareMark::OtherSize: return "OtherSize";
    case CompareMark::OtherKind: return "OtherKind";
  }
  return "?";
}

// One local entry against one server entry of the same name.
struct PairCase {
  const char* name;
  CompareEntry here;
  CompareEntry there;
  CompareMark mark;
};

// Each case puts one local entry against one server entry, and both sides must get the same mark.
// A differing size wins over a 600 second lead. A coarse server date counts as the whole span it
// starts. For example, kNoonMinute - 1 lies before that minute, so it gives NewerThere, while
// kNoonMinute + 60 is the first second after it, so it gives NewerHere.
TEST(FolderCompare, PairsOfTheSameName) {
  const PairCase cases[] = {
      {"same size and second", File("a", 10, kNoon), File("a", 10, kNoon), CompareMark::Same},
      {"newer here by a second", File("a", 10, kNoon + 1), File("a", 10, kNoon), CompareMark::NewerHere},
      {"newer on the server by a second", File("a", 10, kNoon), File("a", 10, kNoon + 1), CompareMark::NewerThere},
      {"other size, same time", File("a", 10, kNoon), File("a", 11, kNoon), CompareMark::OtherSize},
      {"other size comes before newer", File("a", 10, kNoon + 600), File("a", 11, kNoon), CompareMark::OtherSize},
      {"a minute listing matches any second of its minute",
       File("a", 10, kNoon), File("a", 10, kNoonMinute, DatePrecision::Minutes), CompareMark::Same},
      {"a minute listing, the next minute here",
       File("a", 10, kNoonMinute + 60), File("a", 10, kNoonMinute, DatePrecision::Minutes), CompareMark::NewerHere},
      {"a minute listing, the minute before here",
       File("a", 10, kNoonMinute - 1), File("a", 10, kNoonMinute, DatePrecision::Minutes), CompareMark::NewerThere},
      {"a day listing matches any time of its day",
       File("a", 10, kNoon), File("a", 10, kDay, DatePrecision::Days), CompareMark::Same},
      {"a day listing, the last second of the day before here",
       File("a", 10, kDay - 1), File("a", 10, kDay, DatePrecision::Days), CompareMark::NewerThere},
      {"a day listing, the next day here",
       File("a", 10, kDay + 86400), File("a", 10, kDay, DatePrecision::Days), CompareMark::NewerHere},
      {"no date on the server makes none newer", File("a", 10, kNoon), File("a", 10, -1), CompareMark::Same},
      {"no date here makes none newer", File("a", 10, -1), File("a", 10, kNoon), CompareMark::Same},
      {"folders on both sides", Folder("d"), Folder("d"), CompareMark::Same},
      {"a folder here, a file on the server", Folder("d"), File("d", 10, kNoon), CompareMark::OtherKind},
      {"a file here, a folder on the server", File("d", 10, kNoon), Folder("d"), CompareMark::OtherKind},
  };
  for (const PairCase& c : cases) {
    // The trace puts the case's name on any failure, since all cases share one loop.
    SCOPED_TRACE(c.name);
    const FolderComparison result = CompareFolderEntries({c.here}, {c.there});
    // ASSERT ends this case before [0] would index an empty result.
    ASSERT_EQ(result.here.size(), 1);
    ASSERT_EQ(result.there.size(), 1);
    EXPECT_STREQ(Name(result.here[0]), Name(c.mark));
    EXPECT_STREQ(Name(result.there[0]), Name(c.mark));
  }
}

// Names are matched exactly, so "Bericht.txt" and "bericht.txt" stay unpaired, and so do "fotos"
// and "Fotos". "sub/a" does not pair with "a" either, because the whole path counts. Marks come
// back in input order.
TEST(FolderCompare, NamesOnOneSideAndCaseMatter) {
  const FolderComparison result = CompareFolderEntries(
      {File("Bericht.txt", 5, kNoon), Folder("fotos"), File("same", 1, kNoon), File("sub/a", 1, kNoon)},
      {File("bericht.txt", 5, kNoon), Folder("Fotos"), File("same", 1, kNoon), File("a", 1, kNoon)});
  const CompareMark here[] = {CompareMark::OnlyHere, CompareMark::OnlyHere, CompareMark::Same, CompareMark::OnlyHere};
  const CompareMark there[] = {CompareMark::OnlyThere, CompareMark::OnlyThere, CompareMark::Same,
                               CompareMark::OnlyThere};
  for (int i = 0; i < 4; ++i) {
    EXPECT_STREQ(Name(result.here[i]), Name(here[i])) << i;
    EXPECT_STREQ(Name(result.there[i]), Name(there[i])) << i;
  }
  const CompareCounts counts = CountMarks(result);
  // Three names are unpaired on each side and one pair matches: 3, 3 and 1.
  EXPECT_EQ(counts.onlyHere, 3);
  EXPECT_EQ(counts.onlyThere, 3);
  EXPECT_EQ(counts.same, 1);
}

// The server list is built in reverse order, so pairing must go by path and not by position.
// here[0] is a/b/0 with size 0 at noon, and it pairs with there[2], which has size 0 at noon, so
// the mark is Same. here[2] is a/b/2 and meets there[0], which is 5 seconds later.
TEST(FolderCompare, TreesMatchByRelativePath) {
  QVector<CompareEntry> here, there;
  for (int i = 0; i < 3; ++i) {
    here.append(File(QStringLiteral("a/b/%1").arg(i), i, kNoon));
    there.append(File(QStringLiteral("a/b/%1").arg(2 - i), 2 - i, kNoon + (i == 0 ? 5 : 0)));
  }
  const FolderComparison result = CompareFolderEntries(here, there);
  EXPECT_STREQ(Name(result.here[0]), "Same");
  EXPECT_STREQ(Name(result.here[2]), "NewerThere");
  EXPECT_STREQ(Name(result.there[0]), "NewerThere");
}

TEST(FolderCompare, ListedDatePrecisionFollowsTheValue) {
  EXPECT_EQ(ListedDatePrecision(kNoon), DatePrecision::Seconds);
  EXPECT_EQ(ListedDatePrecision(kNoonMinute), DatePrecision::Minutes);
  EXPECT_EQ(ListedDatePrecision(kDay), DatePrecision::Days);
  // A missing date (-1) reads as Seconds, the finest precision.
  EXPECT_EQ(ListedDatePrecision(-1), DatePrecision::Seconds);
}

// An old file's LIST line names a day of the server's zone (UTC); here it
// starts at another hour, and a local file of that day is the same, not newer.
TEST(FolderCompare, ACoarseDateIsTheSpanItStandsForInAnyZone) {
  struct Time {
    int day, hour, minute;
  };
  struct Case {
    const char* zone;
    Time local;   // the file here, by this computer's clock
    Time listed;  // the LIST line's, in UTC; a whole day at 00:00
    const char* mark;
  };
  // EST5 runs 5 hours behind UTC. A local 13th at 20:00 is 01:00 UTC on the 14th, inside the
  // listed day, so the mark is Same. A local 18:00 on the 13th is 23:00 UTC on the 13th, before
  // that day, so the mark is NewerThere. In IST (+5:30), the 12:30 UTC minute line is 18:00 local,
  // so 18:00:17 gives Same and 18:01 gives NewerHere.
  const Case cases[] = {
      {"EST5", {14, 10, 0}, {14, 0, 0}, "Same"},  // 15:00 UTC on the 14th
      {"EST5", {13, 20, 0}, {14, 0, 0}, "Same"},  // 01:00 UTC on the 14th
      {"EST5", {13, 18, 0}, {14, 0, 0}, "NewerThere"},
      {"EST5", {14, 19, 0}, {14, 0, 0}, "NewerHere"},  // the 15th in UTC
      {"IST-5:30", {14, 5, 29}, {14, 0, 0}, "NewerThere"},
      {"IST-5:30", {15, 5, 29}, {14, 0, 0}, "Same"},
      {"IST-5:30", {14, 18, 0}, {14, 12, 30}, "Same"},  // a minute's line
      {"IST-5:30", {14, 18, 1}, {14, 12, 30}, "NewerHere"},
      {"UTC0", {14, 23, 59}, {14, 0, 0}, "Same"},
  };
  for (const Case& c : cases) {
    // The zone has to be in place before the toLocalTime below, which reads the process zone.
    const ScopedZone zone(c.zone);
    // Both as wall-clock fields here, as the listing and the local list give them.
    const QDateTime listedHere =
        QDateTime(QDate(2026, 3, c.listed.day), QTime(c.listed.hour, c.listed.minute), Qt::UTC).toLocalTime();
    // The local wall-clock fields are read again as UTC, so the listed value is built the same way
    // as the local date below.
    const int64_t listed = QDateTime(listedHere.date(), listedHere.time(), Qt::UTC).toSecsSinceEpoch();
    // The seconds are fixed at 17, so a local time never falls on a minute edge. 18:00:17 lies
    // inside the 18:00 minute.
    const int64_t local =
        QDateTime(QDate(2026, 3, c.local.day), QTime(c.local.hour, c.local.minute, 17), Qt::UTC).toSecsSinceEpoch();
    const bool wholeDay = c.listed.hour == 0 && c.listed.minute == 0;
    const DatePrecision precision = ListedDatePrecision(listed);
    // Even after the shift to local fields, a listed UTC midnight must still come out as Days, and
    // a whole-minute time as Minutes.
    EXPECT_EQ(precision, wholeDay ? DatePrecision::Days : DatePrecision::Minutes) << c.zone;
    const FolderComparison result = CompareFolderEntries({File("f", 1, local)}, {File("f", 1, listed, precision)});
    EXPECT_STREQ(Name(result.here[0]), c.mark) << c.zone << " " << c.local.day << " " << c.local.hour;
    EXPECT_STREQ(Name(result.there[0]), c.mark) << c.zone;
  }
}

// The suffix is dropped only when the file is encrypted and encryption is on. A bare ".aes" keeps
// its name, since dropping the suffix would leave nothing.
TEST(FolderCompare, EncryptedNamesLoseTheirSuffixOnlyWhileEncrypting) {
  struct Case {
    const char* name;
    bool encryptedFile, encrypting;
    const char* compared;
  } const cases[] = {
      {"x.aes", true, true, "x"},
      {"x.aes", true, false, "x.aes"},
      {"x.txt", false, true, "x.txt"},
      {".aes", true, true, ".aes"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ComparedServerName(QString::fromLatin1(c.name), c.encryptedFile, c.encrypting),
              QString::fromLatin1(c.compared))
        << c.name << (c.encrypting ? " encrypting" : " plain");
  }
}

// The first server "x" pairs with the local file. The second is still marked against it and gets
// OtherSize, not OnlyThere.
TEST(FolderCompare, ANameTwiceOnTheServerPairsWithItsFirstEntry) {
  // "x" and "x.aes" both stand for the local "x" while encrypting.
  const FolderComparison result =
      CompareFolderEntries({File("x", 4, kNoon)}, {File("x", 4, kNoon), File("x", 9, kNoon)});
  EXPECT_STREQ(Name(result.here[0]), "Same");
  EXPECT_STREQ(Name(result.there[1]), "OtherSize");
}

}  // namespace
