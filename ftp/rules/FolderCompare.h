#pragma once
// Compares the entries of a local folder with those of a server folder: for
// every name, whether it is on one side only, newer on one side, of another
// size, or the same. Entries are matched by their relative path, so the same
// rule serves one folder pair (names) and whole trees ("a/b.txt"). Pure.

#include <QString>
#include <QVector>
#include <cstdint>

// How exact a date value is. A LIST line gives minutes, an old file's line
// only the day; MLSD, SFTP and local files give seconds.
enum class DatePrecision { Seconds, Minutes, Days };

// One side's entry as the comparison sees it.
struct CompareEntry {
  QString path;         // relative path, "/" between levels; matched case-sensitively
  bool folder = false;
  int64_t size = 0;     // files: bytes
  int64_t date = -1;    // files: date value, -1 when unknown
  DatePrecision precision = DatePrecision::Seconds;
};

enum class CompareMark {
  Same,        // no mark
  OnlyHere,    // only on this computer
  OnlyThere,   // only on the server
  NewerHere,
  NewerThere,
  OtherSize,   // said before "newer" when both differ
  OtherKind,   // a folder on one side, a file on the other
};

// One mark per entry of each side, in the order given. A name listed twice on
// one side is compared with the first entry of that name on the other side.
struct FolderComparison {
  QVector<CompareMark> here;
  QVector<CompareMark> there;
};

// Folders get OnlyHere, OnlyThere or OtherKind; their content is not looked
// at. Dates are compared at the coarser precision of the two sides; an
// unknown date makes none newer. Linear in the number of entries (a hash).
[[nodiscard]] FolderComparison CompareFolderEntries(const QVector<CompareEntry>& here,
                                                    const QVector<CompareEntry>& there);

// The mark of one pair of entries (the path is not looked at): what
// CompareFolderEntries gives a name on both sides.
[[nodiscard]] CompareMark CompareFiles(const CompareEntry& here, const CompareEntry& there);

// The precision of a listed server date as far as its value tells: seconds
// when it has any, the day when it is midnight (an old file's LIST line),
// minutes otherwise. A precise time that falls on a full minute is compared
// a little more loosely, never more strictly than it is.
[[nodiscard]] DatePrecision ListedDatePrecision(int64_t date);

// The name a server file is compared under: an encrypted file stands for the
// local file without its ".aes" while the profile encrypts.
[[nodiscard]] QString ComparedServerName(const QString& name, bool encryptedFile, bool encrypting);

// How many names got each mark: entries of this computer for the pairs and
// "only here", server entries for "only there".
struct CompareCounts {
  int same = 0, onlyHere = 0, onlyThere = 0, newerHere = 0, newerThere = 0, otherSize = 0, otherKind = 0;
};
[[nodiscard]] CompareCounts CountMarks(const FolderComparison& comparison);
