/*
 * Marks each entry of two folder listings by whether it exists on one side only, is newer on one
 * side, differs in size or kind, or is the same. CompareFolderEntries indexes each side by path
 * and runs CompareFiles on every pair. CompareFiles lines up dates of different precision, and
 * ListedDatePrecision derives that precision from a server date value. CountMarks tallies the
 * result.
 */
#include "ftp/rules/FolderCompare.h"

#include "platform/FileTime.h"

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
  // The order of checks sets priority: kind before size, and size before date. So a file that
  // differs in both size and date is marked OtherSize.
  if (here.folder != there.folder) return CompareMark::OtherKind;
  if (here.folder) return CompareMark::Same;
  if (here.size != there.size) return CompareMark::OtherSize;
  // An unknown date (-1) on either side cannot make one side newer, so equal sizes count as the
  // same.
  if (here.date < 0 || there.date < 0) return CompareMark::Same;
  // A coarse date starts the span its listing stands for: "23:10" the whole
  // minute, an old file's "5. Jan 2025" the whole day, which is a day of the
  // server's zone and so need not start at midnight here. The other side is
  // the same when its date falls into that span.
  const int64_t hereUnit = UnitSeconds(here.precision);
  const int64_t thereUnit = UnitSeconds(there.precision);
  // Example: here has minute precision at 600 (a unit of 60), and there has seconds. A date of 630
  // there falls in [600, 660) and is Same; 660 is NewerThere; 590 is NewerHere.
  if (hereUnit > thereUnit) {
    if (there.date < here.date) return CompareMark::NewerHere;
    return there.date < here.date + hereUnit ? CompareMark::Same : CompareMark::NewerThere;
  }
  if (thereUnit > hereUnit) {
    if (here.date < there.date) return CompareMark::NewerThere;
    return here.date < there.date + thereUnit ? CompareMark::Same : CompareMark::NewerHere;
  }
  // Both sides have the same precision, so the values are compared directly.
  if (here.date == there.date) return CompareMark::Same;
  return here.date > there.date ? CompareMark::NewerHere : CompareMark::NewerThere;
}

namespace {

QHash<QString, int> FirstIndexByPath(const QVector<CompareEntry>& entries) {
  QHash<QString, int> index;
  index.reserve(entries.size());
  for (int i = 0; i < entries.size(); ++i) {
    // For a path that appears twice, only its first index is kept, so duplicates on the other side
    // match that first entry.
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
  // A negative date, or one with leftover seconds, is taken as precise. For example, 61 gives
  // Seconds, 864000 gives Days, and 864060 gives Minutes unless the LocalFieldsToUtc result falls
  // on a midnight.
  if (date < 0 || date % kSecondsPerMinute != 0) return DatePrecision::Seconds;
  // An old file's LIST line gives a day of the server's zone (UTC), shown as here.
  const bool midnight = date % kSecondsPerDay == 0 || LocalFieldsToUtc(date) % kSecondsPerDay == 0;
  return midnight ? DatePrecision::Days : DatePrecision::Minutes;
}

QString ComparedServerName(const QString& name, bool encryptedFile, bool encrypting) {
  static const QLatin1StringView kSuffix(".aes");
  // Stripping happens only when both flags are set, the name ends in ".aes", and something is left
  // over: "x.aes" gives "x", while ".aes" alone stays as it is.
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
      // The here side never carries OnlyThere; the count for that mark comes from the there side
      // below.
      case CompareMark::OnlyThere: break;
    }
  }
  counts.onlyThere =
      static_cast<int>(std::count(comparison.there.cbegin(), comparison.there.cend(), CompareMark::OnlyThere));
  return counts;
}
