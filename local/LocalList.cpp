/*
 * Shows either the machine's volumes (when the directory is empty) or one local directory as rows
 * of a tree widget: a ".." row, every folder, then the files that match the pattern. Each row
 * keeps its kind, name, size and date in data roles on column 0, so these stay readable whatever
 * columns are shown. Filling re-arms the directory watcher, adds the rows and sorts them. Sorting
 * takes the rows out and back and restores selection and current item. File sizes and dates follow
 * changes on disk through FollowLocalList and the sliced PollLocalFiles. The filling flag marks
 * changes made by the code, not the user, and the poll skips while it is set.
 */
#include "local/LocalList.h"

#include <QDateTime>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSet>
#include <QItemSelectionModel>
#include <QTreeWidget>
#include <QUrl>
#include <algorithm>
#include <numeric>
#include <utility>

#include "local/LocalListAccess.h"
#include "local/LocalVolumes.h"
#include "platform/LocalFile.h"
#include "state/DateFormat.h"

namespace {

// Every role is stored on column 0 only; kKindRole holds the LocalRowKind as an int.
constexpr int kKindRole = Qt::UserRole;
constexpr int kPathRole = Qt::UserRole + 1;      // mount point of a volume row
constexpr int kSizeRole = Qt::UserRole + 2;      // a file's size in bytes, as shown
constexpr int kModifiedRole = Qt::UserRole + 3;  // a file's modification time in ms, as shown
// Kept apart from the Name column's text, since that column can be removed and then its text
// belongs to another column.
constexpr int kNameRole = Qt::UserRole + 4;      // the entry's name on disk, whatever the column shows

// -1 when the column is not shown, so every caller checks for >= 0 before using it.
int ColumnIndex(const LocalListState& s, LocalColumn column) {
  return static_cast<int>(s.columns.indexOf(column));
}

// Texts go to the columns in the order of s.columns: with columns {Name, Modified}, name lands in
// column 0, the date in column 1, and size and type are dropped.
QTreeWidgetItem* NewRow(const LocalListState& s, LocalRowKind kind, const QString& name,
                        const QString& size, const QString& type, const QString& modified) {
  auto* item = new QTreeWidgetItem;
  for (int c = 0; c < s.columns.size(); ++c) {
    switch (s.columns[c]) {
      case LocalColumn::Name: item->setText(c, name); break;
      case LocalColumn::Size:
        item->setText(c, size);
        item->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
        break;
      case LocalColumn::Type: item->setText(c, type); break;
      case LocalColumn::Modified: item->setText(c, modified); break;
    }
  }
  item->setData(0, kKindRole, static_cast<int>(kind));
  item->setData(0, kNameRole, name);
  return item;
}

// A null item counts as None, which lets callers pass topLevelItem of a row out of range.
LocalRowKind KindOf(const QTreeWidgetItem* item) {
  return item ? static_cast<LocalRowKind>(item->data(0, kKindRole).toInt()) : LocalRowKind::None;
}

// A volume row answers its mount point, not its display name; OpenSelectedLocalRow turns that into
// the directory to open.
QString NameOf(const LocalListState& s, const QTreeWidgetItem* item) {
  if (!item) return QString();
  if (KindOf(item) == LocalRowKind::Volume) return item->data(0, kPathRole).toString();
  (void)s;
  return item->data(0, kNameRole).toString();
}

// Size and modification time of a file (links followed); size -1 for
// directories and missing entries. A plain stat: this runs for every row on
// every list event and in the poll for changes made in place.
struct FileStamp {
  qint64 size = -1;
  qint64 modifiedMs = 0;
};

// A failed stat or a folder gives the default {-1, 0}. Seconds and nanoseconds combine to ms: 100
// s and 250000000 ns give 100250.
FileStamp StatFile(const QString& path) {
  FileStatus info;
  if (!StatusOfPath(path, info) || info.folder) return {};
  return {info.size, info.modified * 1000 + info.modifiedNanos / 1000000};
}

// A file row shows its size in bytes and its date; both kept beside the texts.
void ShowFileStamp(const LocalListState& s, QTreeWidgetItem* item, const FileStamp& stamp) {
  // Texts are written only for shown columns, but both roles always, so sorting and the entry
  // lists work with those columns removed.
  const int sizeColumn = ColumnIndex(s, LocalColumn::Size);
  const int dateColumn = ColumnIndex(s, LocalColumn::Modified);
  if (sizeColumn >= 0) item->setText(sizeColumn, QString::number(stamp.size));
  if (dateColumn >= 0) item->setText(dateColumn, ListDateText(QDateTime::fromMSecsSinceEpoch(stamp.modifiedMs)));
  item->setData(0, kSizeRole, stamp.size);
  item->setData(0, kModifiedRole, stamp.modifiedMs);
}

// Shows the file's size and date as they are on disk now, where they changed.
void FollowFileOnDisk(const LocalListState& s, QTreeWidgetItem* item) {
  // Rows are touched only when size or date differ from the kept roles, so a poll over unchanged
  // files changes no item.
  const FileStamp stamp = StatFile(s.directory + NameOf(s, item));
  // A vanished file goes with the refill its directory's change brings.
  if (stamp.size < 0) return;
  if (item->data(0, kSizeRole).toLongLong() == stamp.size &&
      item->data(0, kModifiedRole).toLongLong() == stamp.modifiedMs) {
    return;
  }
  ShowFileStamp(s, item, stamp);
}

// All watched paths are dropped first, so at most the current directory is watched; the volume
// view watches nothing.
void Watch(LocalListState& s) {
  const QStringList watched = s.watcher->directories();
  if (!watched.isEmpty()) s.watcher->removePaths(watched);
  // Re-armed on every fill: a directory removed and made again is a new one.
  if (!s.directory.isEmpty()) (void)s.watcher->addPath(s.directory);
}

// volumeRoots is refreshed here so that CheckLocalVolumes compares against the volumes last shown.
void AddVolumeRows(LocalListState& s, QList<QTreeWidgetItem*>& rows) {
  const QVector<LocalVolume> volumes = ListLocalVolumes();
  s.volumeRoots = VolumeRoots(volumes);
  const QIcon& icon = VolumeIcon(s.fileTypes);
  for (const LocalVolume& volume : volumes) {
    QTreeWidgetItem* row = NewRow(s, LocalRowKind::Volume, volume.displayName, {}, {}, {});
    row->setData(0, kPathRole, volume.rootPath);
    row->setIcon(0, icon);
    rows << row;
  }
}

// At "/" the ".." row is ParentOfRoot, which opens the volume view instead of a parent directory.
void AddDirectoryRows(LocalListState& s, QList<QTreeWidgetItem*>& rows) {
  const QIcon& folder = FolderIcon(s.fileTypes);
  const bool root = s.directory == QLatin1String("/");
  QTreeWidgetItem* parent = NewRow(s, root ? LocalRowKind::ParentOfRoot : LocalRowKind::ParentOfDirectory,
                                   QStringLiteral(".."), {}, {}, {});
  parent->setIcon(0, folder);
  rows << parent;

  // One pass over the directory; an unreadable one yields nothing and shows
  // only the parent entry.
  QVector<QFileInfo> files;
  QDirIterator it(s.directory, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  // Looked up once, from the listed directory itself, and given to every folder row.
  const QString folderType = s.fileTypes.provider.type(QFileInfo(s.directory));
  while (it.hasNext()) {
    const QFileInfo info = it.nextFileInfo();
    if (!info.isDir()) {
      files.push_back(info);
      continue;
    }
    // Folders are listed whatever the pattern; only files are filtered below.
    QTreeWidgetItem* row = NewRow(s, LocalRowKind::Directory, info.fileName(), {}, folderType,
                                  ListDateText(info.lastModified()));
    row->setIcon(0, folder);
    rows << row;
  }

  // Each pattern in turn; a file that more than one pattern matches is listed
  // once, so that it is not uploaded twice.
  const QStringList patterns = SplitLocalPatterns(s.pattern);
  QVector<bool> taken(files.size(), false);
  for (const QString& pattern : patterns) {
    // "*" matches every name without the regular expression.
    const bool all = pattern == QLatin1String("*");
    const QRegularExpression expression(QRegularExpression::wildcardToRegularExpression(pattern),
                                        QRegularExpression::CaseInsensitiveOption);
    for (qsizetype i = 0; i < files.size(); ++i) {
      if (taken[i]) continue;
      const QFileInfo& info = files[i];
      if (!all && !expression.match(info.fileName()).hasMatch()) continue;
      taken[i] = true;
      const FileTypeInfo type = LookUpFileType(s.fileTypes, info);
      QTreeWidgetItem* row = NewRow(s, LocalRowKind::File, info.fileName(), {}, type.typeName, {});
      ShowFileStamp(s, row, {info.size(), info.lastModified().toMSecsSinceEpoch()});
      row->setIcon(0, type.icon);
      rows << row;
    }
  }
}

// Kind and name are always set; Size gives files their byte count and everything else -1. Type
// compares the shown text, and Name needs nothing more.
LocalSortKey SortKeyOf(const LocalListState& s, const QTreeWidgetItem* item, LocalColumn column,
                       int columnIndex) {
  LocalSortKey key;
  key.kind = KindOf(item);
  key.name = NameOf(s, item);
  switch (column) {
    case LocalColumn::Size:
      key.number = key.kind == LocalRowKind::File ? item->data(0, kSizeRole).toLongLong() : -1;
      break;
    case LocalColumn::Modified:
      // Read again from disk: the shown text has minutes only.
      if (key.kind == LocalRowKind::Directory || key.kind == LocalRowKind::File) {
        const QDateTime modified = QFileInfo(s.directory + key.name).lastModified();
        // A date that cannot be read, as for a vanished entry, sorts as 0.
        key.modified = modified.isValid() ? modified.toMSecsSinceEpoch() : 0;
      }
      break;
    case LocalColumn::Type: key.text = item->text(columnIndex); break;
    case LocalColumn::Name: break;
  }
  return key;
}

// With no sort column (-1 after that column was removed) the rows keep their order.
void SortRows(LocalListState& s) {
  QTreeWidget* list = s.list;
  if (s.sortColumn < 0 || s.sortColumn >= s.columns.size()) return;
  const LocalColumn column = s.columns[s.sortColumn];
  // Taking the rows out and back changes selection states; those are no user events.
  const bool wasFilling = std::exchange(s.filling, true);
  QTreeWidgetItem* current = list->currentItem();
  const QList<QTreeWidgetItem*> selectedItems = list->selectedItems();
  QList<QTreeWidgetItem*> items = list->invisibleRootItem()->takeChildren();
  QVector<LocalSortKey> keys(items.size());
  for (qsizetype i = 0; i < items.size(); ++i) keys[i] = SortKeyOf(s, items[i], column, s.sortColumn);
  QVector<qsizetype> order(items.size());
  std::iota(order.begin(), order.end(), 0);
  // An index order is sorted, not the items, so keys stay paired with their rows. Stable sorting
  // keeps rows with equal keys in their earlier order.
  std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
    return LocalRowLess(keys[a], keys[b], column, s.sortDescending);
  });
  QList<QTreeWidgetItem*> sorted;
  sorted.reserve(items.size());
  for (const qsizetype i : order) sorted << items[i];
  list->addTopLevelItems(sorted);
  // One selection call for all rows: selecting row by row is quadratic.
  const QSet<QTreeWidgetItem*> wasSelected(selectedItems.cbegin(), selectedItems.cend());
  QItemSelection selection;
  const QAbstractItemModel* model = list->model();
  const int lastColumn = list->columnCount() - 1;
  // Selected rows are merged into runs: rows 2, 3, 4 and 7 selected give the ranges 2–4 and 7–7,
  // each across all columns.
  for (int row = 0; row < sorted.size();) {
    if (!wasSelected.contains(sorted[row])) {
      ++row;
      continue;
    }
    int end = row;
    while (end + 1 < sorted.size() && wasSelected.contains(sorted[end + 1])) ++end;
    selection.select(model->index(row, 0), model->index(end, lastColumn));
    row = end + 1;
  }
  list->selectionModel()->select(selection, QItemSelectionModel::Select);
  // NoUpdate puts the current item back without changing the selection just restored.
  if (current) list->setCurrentItem(current, 0, QItemSelectionModel::NoUpdate);
  s.filling = wasFilling;
  list->header()->setSortIndicatorShown(true);
  list->header()->setSortIndicator(s.sortColumn, s.sortDescending ? Qt::DescendingOrder : Qt::AscendingOrder);
}

}  // namespace

// ChooseLocalDirectory splits the typed text into directory and pattern, given the present ones,
// before the list is filled again.
void SetLocalDirectory(AppState& state, const QString& pathText) {
  LocalListState* s = LocalListStateOf(state);
  if (!s) return;
  const LocalDirectoryChoice choice = ChooseLocalDirectory(pathText, s->directory, s->pattern);
  s->directory = choice.directory;
  s->pattern = choice.pattern;
  FillLocalList(state);
}

QString LocalListDirectory(const AppState& state) {
  const LocalListState* s = LocalListStateOf(state);
  return s ? s->directory : QString();
}

// Rows are replaced, so a pending refresh is stopped and the poll starts over at row 0. Updates
// stay off through clear, add and sort, so the list is painted once.
void FillLocalList(AppState& state) {
  LocalListState* s = LocalListStateOf(state);
  if (!s) return;
  QTreeWidget* list = s->list;
  s->filling = true;
  s->refreshTimer->stop();
  s->pollRow = 0;
  list->setUpdatesEnabled(false);
  list->clear();
  Watch(*s);
  QList<QTreeWidgetItem*> rows;
  if (s->directory.isEmpty()) {
    AddVolumeRows(*s, rows);
  } else {
    AddDirectoryRows(*s, rows);
  }
  list->addTopLevelItems(rows);
  SortRows(*s);
  list->setUpdatesEnabled(true);
  s->filling = false;
}

// Keeps state.localFolder and the path field on this list's directory, then checks every file row
// at once, unlike the sliced poll.
void FollowLocalList(AppState& state) {
  LocalListState* s = LocalListStateOf(state);
  if (!s) return;
  if (s->directory != state.localFolder) {
    state.localFolder = s->directory;
    if (state.main.localPath) state.main.localPath->setText(state.localFolder);
  }
  if (s->directory.isEmpty()) return;
  QTreeWidget* list = s->list;
  // Starting at row 1 passes over the first row, taken to be the ".." entry.
  for (int row = 1; row < list->topLevelItemCount(); ++row) {
    QTreeWidgetItem* item = list->topLevelItem(row);
    if (KindOf(item) == LocalRowKind::File) FollowFileOnDisk(*s, item);
  }
}

// Goes on from pollRow. A list that shrank since the last tick starts over at 0.
void PollLocalFiles(AppState& state) {
  LocalListState* s = LocalListStateOf(state);
  if (!s || s->filling || s->directory.isEmpty()) return;
  QTreeWidget* list = s->list;
  const int count = list->topLevelItemCount();
  if (s->pollRow >= count) s->pollRow = 0;
  QElapsedTimer spent;
  spent.start();
  while (s->pollRow < count) {
    QTreeWidgetItem* item = list->topLevelItem(s->pollRow++);
    if (KindOf(item) == LocalRowKind::File) FollowFileOnDisk(*s, item);
    // A large or slow folder is looked at in slices; the next tick goes on here.
    if (s->pollRow % 64 == 0 && spent.elapsed() >= kLocalPollSliceMs) return;
  }
  s->pollRow = 0;
}

// Headers and widths of the kept columns are saved before any shifting. Then each row's texts and
// icons move one column left over the removed one; roles on column 0 stay.
void RemoveLocalListColumn(AppState& state, int column) {
  LocalListState* s = LocalListStateOf(state);
  if (!s || column < 0 || column >= s->columns.size()) return;
  QTreeWidget* list = s->list;
  const int count = static_cast<int>(s->columns.size());
  QStringList headers;
  QVector<int> widths;
  for (int c = 0; c < count; ++c) {
    if (c == column) continue;
    headers << list->headerItem()->text(c);
    widths << list->columnWidth(c);
  }
  for (int row = 0; row < list->topLevelItemCount(); ++row) {
    QTreeWidgetItem* item = list->topLevelItem(row);
    for (int c = column; c + 1 < count; ++c) {
      item->setText(c, item->text(c + 1));
      item->setIcon(c, item->icon(c + 1));
    }
  }
  s->columns.removeAt(column);
  list->setColumnCount(count - 1);
  list->setHeaderLabels(headers);
  for (int c = 0; c < widths.size(); ++c) list->setColumnWidth(c, widths[c]);
  // The sort column is dropped with its column and its indicator hidden. A later one moves down:
  // with sort column 3, removing column 1 makes it 2.
  if (s->sortColumn == column) {
    s->sortColumn = -1;
    list->header()->setSortIndicatorShown(false);
  } else if (s->sortColumn > column) {
    --s->sortColumn;
  }
}

// Clicking the sort column again flips direction; another column starts ascending.
void SortLocalListByColumn(AppState& state, int column) {
  LocalListState* s = LocalListStateOf(state);
  if (!s || column < 0 || column >= s->columns.size()) return;
  if (s->sortColumn == column) {
    s->sortDescending = !s->sortDescending;
  } else {
    s->sortColumn = column;
    s->sortDescending = false;
  }
  SortRows(*s);
}

// From "/" this goes to the volume view (empty directory); in the volume view nothing changes and
// the answer is false.
bool OpenLocalParent(AppState& state) {
  LocalListState* s = LocalListStateOf(state);
  if (!s || s->directory.isEmpty()) return false;
  s->directory = s->directory == QLatin1String("/") ? QString() : ParentDirectoryText(s->directory);
  FillLocalList(state);
  return true;
}

// Only the first selected row counts. File rows and a missing row answer false without a refill.
bool OpenSelectedLocalRow(AppState& state) {
  LocalListState* s = LocalListStateOf(state);
  if (!s) return false;
  const int row = FirstSelectedLocalRow(state);
  if (row < 0) return false;
  const QTreeWidgetItem* item = s->list->topLevelItem(row);
  switch (KindOf(item)) {
    case LocalRowKind::ParentOfDirectory: s->directory = ParentDirectoryText(s->directory); break;
    case LocalRowKind::ParentOfRoot: s->directory.clear(); break;
    // Names are joined to s.directory directly everywhere, so the trailing slash added here is
    // needed.
    case LocalRowKind::Directory: s->directory += NameOf(*s, item) + QLatin1Char('/'); break;
    case LocalRowKind::Volume: s->directory = DirectoryText(NameOf(*s, item)); break;
    case LocalRowKind::File:
    case LocalRowKind::None: return false;
  }
  FillLocalList(state);
  return true;
}

// Only file rows give paths; the ".." row, folders and the volume view give none.
QStringList SelectedLocalFiles(const AppState& state) {
  QStringList paths;
  const LocalListState* s = LocalListStateOf(state);
  if (!s || s->directory.isEmpty()) return paths;
  const QTreeWidget* list = s->list;
  for (int row = 1; row < list->topLevelItemCount(); ++row) {
    const QTreeWidgetItem* item = list->topLevelItem(row);
    if (item->isSelected() && KindOf(item) == LocalRowKind::File) paths << s->directory + NameOf(*s, item);
  }
  return paths;
}

// Files and folders become local file URLs. With none selected the answer is null; otherwise the
// new QMimeData goes to the caller.
QMimeData* LocalDragData(const AppState& state) {
  const LocalListState* s = LocalListStateOf(state);
  if (!s || s->directory.isEmpty()) return nullptr;
  QList<QUrl> urls;
  const QTreeWidget* list = s->list;
  for (int row = 1; row < list->topLevelItemCount(); ++row) {
    const QTreeWidgetItem* item = list->topLevelItem(row);
    const LocalRowKind kind = KindOf(item);
    if (item->isSelected() && (kind == LocalRowKind::File || kind == LocalRowKind::Directory)) {
      urls << QUrl::fromLocalFile(s->directory + NameOf(*s, item));
    }
  }
  if (urls.isEmpty()) return nullptr;
  auto* mime = new QMimeData;
  mime->setUrls(urls);
  return mime;
}

int LocalRowCount(const AppState& state) {
  const LocalListState* s = LocalListStateOf(state);
  return s ? s->list->topLevelItemCount() : 0;
}

// Row 0 is included, so the ".." row can be the answer.
int FirstSelectedLocalRow(const AppState& state) {
  const LocalListState* s = LocalListStateOf(state);
  if (!s) return -1;
  const QTreeWidget* list = s->list;
  for (int row = 0; row < list->topLevelItemCount(); ++row) {
    if (list->topLevelItem(row)->isSelected()) return row;
  }
  return -1;
}

LocalRowKind LocalRowKindAt(const AppState& state, int row) {
  const LocalListState* s = LocalListStateOf(state);
  return s ? KindOf(s->list->topLevelItem(row)) : LocalRowKind::None;
}

bool IsLocalRowSelected(const AppState& state, int row) {
  const LocalListState* s = LocalListStateOf(state);
  const QTreeWidgetItem* item = s ? s->list->topLevelItem(row) : nullptr;
  return item && item->isSelected();
}

QString LocalRowName(const AppState& state, int row) {
  const LocalListState* s = LocalListStateOf(state);
  return s ? NameOf(*s, s->list->topLevelItem(row)) : QString();
}

// Values come straight from the roles; a folder row never had kSizeRole set, so its size reads as
// 0.
QVector<LocalEntry> SelectedLocalEntries(const AppState& state) {
  QVector<LocalEntry> entries;
  const LocalListState* s = LocalListStateOf(state);
  if (!s || s->directory.isEmpty()) return entries;
  for (int row = 1; row < s->list->topLevelItemCount(); ++row) {
    const QTreeWidgetItem* item = s->list->topLevelItem(row);
    if (!item->isSelected()) continue;
    entries.append({item->data(0, kNameRole).toString(), KindOf(item), item->data(0, kSizeRole).toLongLong(),
                    item->data(0, kModifiedRole).toLongLong()});
  }
  return entries;
}

QVector<LocalEntry> LocalRowEntries(const AppState& state) {
  QVector<LocalEntry> entries;
  const LocalListState* s = LocalListStateOf(state);
  if (!s || s->directory.isEmpty()) return entries;
  entries.reserve(s->list->topLevelItemCount());
  for (int row = 1; row < s->list->topLevelItemCount(); ++row) {
    const QTreeWidgetItem* item = s->list->topLevelItem(row);
    entries.append({item->data(0, kNameRole).toString(), KindOf(item), item->data(0, kSizeRole).toLongLong(),
                    item->data(0, kModifiedRole).toLongLong()});
  }
  return entries;
}

// Empty when the row does not exist or the column is not shown.
QString LocalRowText(const AppState& state, int row, LocalColumn column) {
  const LocalListState* s = LocalListStateOf(state);
  if (!s) return QString();
  const QTreeWidgetItem* item = s->list->topLevelItem(row);
  const int index = ColumnIndex(*s, column);
  return item && index >= 0 ? item->text(index) : QString();
}

// The new roots are stored before the early return, so the next check compares against them.
// ShowVolumeView also clears the directory before the refill.
void CheckLocalVolumes(AppState& state) {
  LocalListState* s = LocalListStateOf(state);
  if (!s) return;
  const QStringList roots = VolumeRoots(ListLocalVolumes());
  const VolumeChange change = DecideVolumeChange(s->volumeRoots, roots, s->directory);
  s->volumeRoots = roots;
  if (change == VolumeChange::None) return;
  if (change == VolumeChange::ShowVolumeView) s->directory.clear();
  FillLocalList(state);
}
