/*
 * Sorts server rows by first putting them in fixed groups, then comparing within a group with the
 * local list's LocalRowLess on a LocalSortKey built from each entry. ClickedSort works out the
 * sort state that follows a header click.
 */
#include "ftp/rules/ServerSort.h"

#include <algorithm>

#include "local/LocalListCore.h"

namespace {

LocalSortKey KeyOf(const ServerEntry& e) {
  LocalSortKey key;
  const bool file = e.kind == kFileRow || e.kind == kEncryptedFileRow;
  // Any kind that is neither the parent row nor a file is sorted as a directory.
  key.kind = e.kind == kParentRow ? LocalRowKind::ParentOfDirectory
             : file               ? LocalRowKind::File
                                  : LocalRowKind::Directory;
  key.name = e.name;
  // Directories get -1, so sorting by size never sets them apart.
  key.number = file ? e.size : -1;
  key.modified = e.date;
  return key;
}

LocalColumn LocalColumnOf(int column) {
  switch (static_cast<ServerColumn>(column)) {
    case ServerColumn::Size: return LocalColumn::Size;
    case ServerColumn::Date: return LocalColumn::Modified;
    case ServerColumn::Name: break;
  }
  // Any other value falls back to Name; SortServerRows has already refused columns outside 0 to 2.
  return LocalColumn::Name;
}

// Parent entry, folders, files: the same in both directions.
int GroupOf(const ServerEntry& e) { return e.kind == kParentRow ? 0 : e.kind == kDirectoryRow ? 1 : 2; }

}  // namespace

ServerSort ClickedSort(const ServerSort& current, int column) {
  if (column == current.column) return {column, !current.descending};
  return {column, false};
}

void SortServerRows(QVector<ServerEntry>& rows, const ServerSort& sort) {
  // Column -1 (or any value out of range) leaves the listing's order untouched.
  if (sort.column < 0 || sort.column > 2) return;
  const LocalColumn column = LocalColumnOf(sort.column);
  std::stable_sort(rows.begin(), rows.end(), [&](const ServerEntry& a, const ServerEntry& b) {
    const int ga = GroupOf(a), gb = GroupOf(b);
    // Groups are compared before descending is applied, so a reversed sort never moves folders
    // below files.
    if (ga != gb) return ga < gb;
    return LocalRowLess(KeyOf(a), KeyOf(b), column, sort.descending);
  });
}
