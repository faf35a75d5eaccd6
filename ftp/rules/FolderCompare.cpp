#include "ftp/rules/FolderCompare.h"

#include <QHash>
#include <algorithm>

namespace {

constexpr int64_t kSecondsPerMinute = 60;
constexpr int64_t kSecondsPerDay = 86400;

int64_t UnitSeconds(DatePrecision precision) {
  switch (precision) {
    case DatePrecision::Seconds: return 1;
    case DatePrecision::Minutes: return kSecondsPerMinute;
    case DatePrecision::Days: return kSecondsPerDay;
  }
  return 1;
}

}  // namespace

CompareMark CompareFiles(const CompareEntry& here, const CompareEntry& there) {
  if (here.folder != there.folder) return CompareMark::OtherKind;
  if (here.folder) return CompareMark::Same;
  if (here.size != there.size) return CompareMark::OtherSize;
  if (here.date < 0 || there.date < 0) return CompareMark::Same;
  // Date values count wall-clock fields from 1970, so whole minutes and days
  // are plain divisions.
  const int64_t unit = std::max(UnitSeconds(here.precision), UnitSeconds(there.precision));
  const int64_t a = here.date / unit;
  const int64_t b = there.date / unit;
  if (a == b) return CompareMark::Same;
  return a > b ? CompareMark::NewerHere : CompareMark::NewerThere;
}

namespace {

QHash<QString, int> FirstIndexByPath(const QVector<CompareEntry>& entries) {
  QHash<QString, int> index;
  index.reserve(entries.size());
  for (int i = 0; i < entries.size(); ++i) {
    if (!index.contains(entries[i].path)) index.insert(entries[i].path, i);
  }
  return index;
}

}  // namespace

FolderComparison CompareFolderEntries(const QVector<CompareEntry>& here, const QVector<CompareEntry>& there) {
  FolderComparison result;
  result.here.reserve(here.size());
  result.there.reserve(there.size());
  const QHash<QString, int> hereIndex = FirstIndexByPath(here);
  const QHash<QString, int> thereIndex = FirstIndexByPath(there);
  for (const CompareEntry& entry : here) {
    const auto match = thereIndex.constFind(entry.path);
    result.here.append(match == thereIndex.cend() ? CompareMark::OnlyHere : CompareFiles(entry, there[*match]));
  }
  for (const CompareEntry& entry : there) {
    const auto match = hereIndex.constFind(entry.path);
    result.there.append(match == hereIndex.cend() ? CompareMark::OnlyThere : CompareFiles(here[*match], entry));
  }
  return result;
}

DatePrecision ListedDatePrecision(int64_t date) {
  if (date < 0 || date % kSecondsPerMinute != 0) return DatePrecision::Seconds;
  return date % kSecondsPerDay == 0 ? DatePrecision::Days : DatePrecision::Minutes;
}

QString ComparedServerName(const QString& name, bool encryptedFile, bool encrypting) {
  static const QLatin1StringView kSuffix(".aes");
  if (!encryptedFile || !encrypting || !name.endsWith(kSuffix) || name.size() <= kSuffix.size()) return name;
  return name.left(name.size() - kSuffix.size());
}

CompareCounts CountMarks(const FolderComparison& comparison) {
  CompareCounts counts;
  for (const CompareMark mark : comparison.here) {
    switch (mark) {
      case CompareMark::Same: ++counts.same; break;
      case CompareMark::OnlyHere: ++counts.onlyHere; break;
      case CompareMark::NewerHere: ++counts.newerHere; break;
      case CompareMark::NewerThere: ++counts.newerThere; break;
      case CompareMark::OtherSize: ++counts.otherSize; break;
      case CompareMark::OtherKind: ++counts.otherKind; break;
      case CompareMark::OnlyThere: break;
    }
  }
  counts.onlyThere =
      static_cast<int>(std::count(comparison.there.cbegin(), comparison.there.cend(), CompareMark::OnlyThere));
  return counts;
}
