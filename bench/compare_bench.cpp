// Compares a local tree of 10,000 entries with a server tree of 10,000, most
// of them shared, by relative path, and prints the median time against that
// of sorting the same 20,000 paths in this run (a reference that grows as
// n log n). Goal: well under a second; the ratio shows the comparison grows
// no faster than the sort.

#include <QString>
#include <QStringList>
#include <QVector>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include <QTemporaryDir>

#include "ftp/rules/FolderCompare.h"
#include "ftp/rules/SyncPlan.h"
#include "ftp/rules/SyncRecords.h"

namespace {

constexpr int kEntries = 10000;
constexpr int kRounds = 7;
constexpr int64_t kDate = 1773491440;  // a date value in 2026

double MedianMs(const std::function<void()>& work) {
  std::vector<double> times;
  for (int round = 0; round < kRounds; ++round) {
    QElapsedTimer timer;
    timer.start();
    work();
    times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// 100 folders of 99 files each, plus the folders; `shift` moves the file
// numbers, so that the two trees share most paths but not all, and a
// `changed` tree has some files of other sizes and later dates.
QVector<CompareEntry> Tree(int shift, DatePrecision precision, bool changed) {
  QVector<CompareEntry> tree;
  tree.reserve(kEntries);
  for (int folder = 0; folder < 100; ++folder) {
    const QString name = QStringLiteral("Ordner %1").arg(folder, 3, 10, QLatin1Char('0'));
    tree.append({name, true, 0, -1, precision});
    for (int file = 0; file < 99; ++file) {
      const int number = file + shift;
      const int64_t size = 1000 + number % 7 + (changed && number % 13 == 0 ? 1 : 0);
      int64_t date = kDate + (number % 5) * 60 + (changed && number % 11 == 0 ? 120 : 0);
      if (precision == DatePrecision::Minutes) date -= date % 60;  // as a LIST line gives it
      tree.append({name + QStringLiteral("/Bild %1.jpg").arg(number, 4, 10, QLatin1Char('0')), false, size, date,
                   precision});
    }
  }
  return tree;
}

}  // namespace

int main() {
  const QVector<CompareEntry> here = Tree(0, DatePrecision::Seconds, false);
  const QVector<CompareEntry> there = Tree(3, DatePrecision::Minutes, true);

  QStringList paths;
  for (const CompareEntry& e : here) paths << e.path;
  for (const CompareEntry& e : there) paths << e.path;
  const double sort = MedianMs([&] {
    QStringList copy = paths;
    std::sort(copy.begin(), copy.end());
  });

  // Each listed date's precision, which asks the zone for every date on the minute.
  int days = 0;
  const double precision = MedianMs([&] {
    days = 0;
    for (const CompareEntry& e : there) days += ListedDatePrecision(e.date) == DatePrecision::Days ? 1 : 0;
  });

  CompareCounts counts;
  const double compare = MedianMs([&] { counts = CountMarks(CompareFolderEntries(here, there)); });

  // The synchronisation's plan over the same trees, both ways (the dearest: a second pass for the dates).
  QVector<SyncServerEntry> serverSide;
  for (const CompareEntry& e : there) serverSide.append({e, false});
  qsizetype actions = 0;
  const double plan = MedianMs([&] {
    actions = BuildSyncPlan(here, serverSide, {SyncDirection::Both, false, false}).actions.size();
  });

  // The record of the last run: what it kept, and reading and writing it (the write on the window's thread).
  SyncBaseline baseline;
  const double record = MedianMs([&] { baseline = NextSyncBaseline(here, serverSide, false, baseline, {}, true); });
  const double planWithRecord = MedianMs([&] {
    actions = BuildSyncPlan(here, serverSide, {SyncDirection::Both, false, false}, baseline).actions.size();
  });
  QTemporaryDir dir;
  const QString file = dir.filePath(QString::fromLatin1(kSyncRecordsName));
  const SyncPair pair{QStringLiteral("1|host|21|user"), QStringLiteral("/home/user/site/"), QStringLiteral("/www/")};
  const double save = MedianMs([&] { (void)SaveSyncBaseline(file, pair, baseline); });
  qsizetype loaded = 0;
  const double load = MedianMs([&] { loaded = LoadSyncBaseline(file, pair).size(); });

  std::printf("entries: %lld here, %lld on the server\n", static_cast<long long>(here.size()),
              static_cast<long long>(there.size()));
  std::printf("marks: %d same, %d only here, %d only there, %d newer here, %d newer there, %d other size\n",
              counts.same, counts.onlyHere, counts.onlyThere, counts.newerHere, counts.newerThere, counts.otherSize);
  std::printf("sort the paths  : %8.2f ms (median of %d)\n", sort, kRounds);
  std::printf("compare the trees: %8.2f ms (median of %d)\n", compare, kRounds);
  std::printf("date precisions  : %8.2f ms (median of %d), %d whole days\n", precision, kRounds, days);
  std::printf("plan a sync      : %8.2f ms (median of %d), %lld actions\n", plan, kRounds,
              static_cast<long long>(actions));
  std::printf("record the run   : %8.2f ms (median of %d), %lld files alike\n", record, kRounds,
              static_cast<long long>(baseline.size()));
  std::printf("plan with record : %8.2f ms (median of %d)\n", planWithRecord, kRounds);
  std::printf("save the record  : %8.2f ms (median of %d)\n", save, kRounds);
  std::printf("load the record  : %8.2f ms (median of %d), %lld files\n", load, kRounds,
              static_cast<long long>(loaded));
  std::printf("ratio compare / sort: %8.2f (goal: the comparison well under 1000 ms)\n", compare / sort);
  std::printf("ratio sync plan / sort: %8.2f (goal: the plan well under 1000 ms)\n", plan / sort);
  std::printf("ratio record save + load / sort: %8.2f (goal: together well under 1000 ms)\n", (save + load) / sort);
  const double slowest = std::max({compare + precision, plan, planWithRecord, record + save + load});
  return slowest < 1000.0 && loaded == baseline.size() ? 0 : 1;
}
