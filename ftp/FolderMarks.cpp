/*
 * Compares the folder shown in the local list with the one shown in the server list and marks the
 * rows that differ in both lists. CompareShownFolders turns each side's rows into CompareEntry
 * values and lets CompareFolderEntries classify them. It paints the marks and keeps the server
 * side's marks in state.folderMarks, keyed by the listed name. WatchLists then hooks both list
 * models: a local reset, a server reset without a connection, or the next server listing calls
 * DropMarks, and server rows inserted again get their stored marks back. The FolderMarks object
 * holds these connections and disconnects them when it is destroyed.
 */
#include "ftp/FolderMarks.h"

#include <QAbstractItemModel>
#include <QDateTime>
#include <QTreeWidget>

#include "ftp/EngineSession.h"
#include "ftp/ServerList.h"
#include "ftp/rules/FolderCompare.h"
#include "local/LocalList.h"
#include "state/DateFormat.h"
#include "state/StatusLog.h"

namespace {

// Same maps to None, so rows that compare equal stay unmarked; the final return covers a value
// outside the listed enumerators.
RowMark RowMarkFor(CompareMark mark) {
  switch (mark) {
    case CompareMark::Same: return RowMark::None;
    case CompareMark::OnlyHere: return RowMark::OnlyHere;
    case CompareMark::OnlyThere: return RowMark::OnlyThere;
    case CompareMark::NewerHere: return RowMark::NewerHere;
    case CompareMark::NewerThere: return RowMark::NewerThere;
    case CompareMark::OtherSize: return RowMark::OtherSize;
    case CompareMark::OtherKind: return RowMark::OtherKind;
  }
  return RowMark::None;
}

// A local file's time as a date value: its wall-clock fields here, as the
// server's listing gives its own; -1 outside the values' range.
int64_t LocalDateValue(int64_t modifiedMs) {
  // A time of zero or below counts as unknown and gives -1, the same date a folder gets.
  if (modifiedMs <= 0) return -1;
  // Converting to local time first makes the fields the wall-clock ones here, which is what a
  // server listing shows for its own files.
  const QDateTime local = QDateTime::fromMSecsSinceEpoch(modifiedMs).toLocalTime();
  const QDate d = local.date();
  const QTime t = local.time();
  return MakeDateValue(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second());
}

QVector<CompareEntry> LocalCompareEntries(const QVector<LocalEntry>& rows) {
  QVector<CompareEntry> entries;
  entries.reserve(rows.size());
  for (const LocalEntry& row : rows) {
    // Every kind other than File is compared as a folder, with size 0 and date -1, so for folders
    // only the name and the kind count.
    const bool folder = row.kind != LocalRowKind::File;
    // The entries keep the rows' order, because CompareShownFolders paints comparison index i on
    // list row i + 1.
    entries.append({row.name, folder, folder ? 0 : row.size, folder ? -1 : LocalDateValue(row.modifiedMs),
                    DatePrecision::Seconds});
  }
  return entries;
}

QVector<CompareEntry> ServerCompareEntries(const QVector<ServerEntry>& rows, bool encrypting) {
  QVector<CompareEntry> entries;
  entries.reserve(rows.size());
  for (const ServerEntry& row : rows) {
    const bool folder = row.kind == kDirectoryRow;
    // The precision is derived from the listed date itself rather than fixed, unlike the local
    // side's Seconds.
    entries.append({ComparedServerName(row.name, row.kind == kEncryptedFileRow, encrypting), folder,
                    folder ? 0 : row.size, folder ? -1 : row.date, ListedDatePrecision(row.date)});
  }
  return entries;
}

QString CountsLine(const CompareCounts& c) {
  QString line = QStringLiteral("Vergleich: %1 gleich, %2 nur hier, %3 nur auf dem Server, %4 hier neuer, "
                                "%5 auf dem Server neuer, %6 mit anderer Größe")
                     .arg(c.same)
                     .arg(c.onlyHere)
                     .arg(c.onlyThere)
                     .arg(c.newerHere)
                     .arg(c.newerThere)
                     .arg(c.otherSize);
  // The kind-mismatch count is added to the line only when it is above zero.
  if (c.otherKind > 0) line += QStringLiteral(", %1 hier Ordner und dort Datei oder umgekehrt").arg(c.otherKind);
  return line;
}

// Takes the marks off both lists but `resetting`, whose rows are going
// anyway, and forgets them.
void DropMarks(AppState& state, const QTreeWidget* resetting) {
  // With no comparison shown this returns at once, so each model reset can call it cheaply.
  if (!state.folderMarks) return;
  for (QTreeWidget* list : {state.main.localList, state.main.serverList}) {
    // The list that is being reset is skipped, because its rows and their marks are about to go
    // anyway.
    if (list != resetting) ClearRowMarks(list);
  }
  // Resetting the pointer destroys FolderMarks once no other owner holds it, and its destructor
  // disconnects the watchers.
  state.folderMarks.reset();
  // Clearing the hook keeps a later listing from calling DropMarks for marks that are already
  // gone.
  if (state.serverListState) state.serverListState->beforeNextListing = nullptr;
}

// Rows the server list shows again (sorted, or in slices) get their marks back.
void MarkShownServerRows(AppState& state, int first, int last) {
  if (!state.folderMarks) return;
  QTreeWidget* list = state.main.serverList;
  // The range is inclusive at both ends, as rowsInserted reports it.
  for (int row = first; row <= last; ++row) {
    QTreeWidgetItem* item = list->topLevelItem(row);
    if (item == nullptr) continue;
    // The lookup uses the text of column 0, which must equal the listed name used as the key at
    // insert time; two rows with the same name share one mark.
    const auto mark = state.folderMarks->server.constFind(item->text(0));
    if (mark != state.folderMarks->server.cend()) ShowRowMark(item, mark->mark, mark->tooltip);
  }
}

void WatchLists(AppState& state) {
  // Precondition: state.folderMarks is already set; CompareShownFolders calls this only after
  // creating it.
  FolderMarks& marks = *state.folderMarks;
  QTreeWidget* local = state.main.localList;
  QTreeWidget* server = state.main.serverList;
  // The local list fills itself afresh for a new folder, a refresh and a change on disk.
  marks.connections << QObject::connect(local->model(), &QAbstractItemModel::modelAboutToBeReset, local,
                                        [&state, local] { DropMarks(state, local); });
  // The server list is emptied for a sort as well; only without a connection do the marks go with it.
  marks.connections << QObject::connect(server->model(), &QAbstractItemModel::modelAboutToBeReset, server,
                                        [&state, server] {
                                          // With a connection, a reset is a re-sort whose rows
                                          // come back through rowsInserted, so the marks are kept.
                                          // Passing `server` spares it a second clearing.
                                          if (state.connection == 0) DropMarks(state, server);
                                        });
  // A new listing, of this folder or another, makes the marks stale.
  ServerListOf(state).beforeNextListing = [&state] { DropMarks(state, nullptr); };
  // The lambdas hold `state` by reference; they stay connected only as long as FolderMarks lives.
  marks.connections << QObject::connect(server->model(), &QAbstractItemModel::rowsInserted, server,
                                        [&state](const QModelIndex& parent, int first, int last) {
                                          // Only top-level rows are re-marked; inserts under a
                                          // valid parent index are ignored.
                                          if (!parent.isValid()) MarkShownServerRows(state, first, last);
                                        });
}

void CompareShownFolders(AppState& state) {
  if (state.connection == 0) {
    AppendStatusMessage(state, QStringLiteral("Vergleichen geht nur mit einer Verbindung zum Server."));
    return;
  }
  if (LocalListDirectory(state).isEmpty()) {
    AppendStatusMessage(state, QStringLiteral("Vergleichen geht nur, wenn links ein Verzeichnis geöffnet ist."));
    return;
  }
  const ServerListState* records = state.serverListState.get();
  // When shownRows is below rows.size(), the list is still being filled in slices, and some server
  // entries would have no row to mark.
  if (records == nullptr || records->shownRows < records->rows.size()) {
    AppendStatusMessage(state, QStringLiteral("Die Dateien auf dem Server werden noch angezeigt. Bitte gleich "
                                              "noch einmal vergleichen."));
    return;
  }
  const QVector<LocalEntry> localRows = LocalRowEntries(state);
  // Dropping the first record makes serverRows[i] the entry shown on list row i + 1.
  const QVector<ServerEntry> serverRows = ServerRowRecords(state).mid(1);  // without ".."
  const QVector<CompareEntry> here = LocalCompareEntries(localRows);
  const QVector<CompareEntry> there = ServerCompareEntries(serverRows, state.useCipher != 0);
  const FolderComparison comparison = CompareFolderEntries(here, there);

  // A fresh FolderMarks replaces any earlier one; through ToggleFolderMarks this only runs when no
  // marks are shown.
  state.folderMarks = std::make_shared<FolderMarks>();
  QTreeWidget* local = state.main.localList;
  for (int i = 0; i < comparison.here.size(); ++i) {
    const RowMark mark = RowMarkFor(comparison.here[i]);
    // Local marks are painted but not stored, because any refill of the local list drops them
    // instead of restoring them.
    if (mark != RowMark::None) ShowRowMark(local->topLevelItem(i + 1), mark, FolderMarkText(mark, here[i].folder));
  }
  QTreeWidget* server = state.main.serverList;
  for (int i = 0; i < comparison.there.size(); ++i) {
    const RowMark mark = RowMarkFor(comparison.there[i]);
    if (mark == RowMark::None) continue;
    // Another kind on the server: a folder here when the server has a file.
    const FolderMarks::Mark shown{mark, FolderMarkText(mark, !there[i].folder)};
    // The key is the name as listed, not the compared name, so MarkShownServerRows finds it by the
    // row's text.
    state.folderMarks->server.insert(serverRows[i].name, shown);
    ShowRowMark(server->topLevelItem(i + 1), shown.mark, shown.tooltip);
  }
  // This must come after the marks exist, since WatchLists dereferences state.folderMarks.
  WatchLists(state);
  AppendStatusMessage(state, CountsLine(CountMarks(comparison)));
}

}  // namespace

// Disconnecting here stops the lambdas, which hold `state` by reference, from running after the
// marks are gone.
FolderMarks::~FolderMarks() {
  for (const QMetaObject::Connection& connection : connections) QObject::disconnect(connection);
}

void ToggleFolderMarks(AppState& state) {
  // A second use of the command removes the marks instead of comparing again.
  if (state.folderMarks) {
    ClearFolderMarks(state);
    AppendStatusMessage(state, QStringLiteral("Die Markierungen des Vergleichs sind entfernt."));
    return;
  }
  CompareShownFolders(state);
}

// Passing nullptr spares neither list, so both lose their marks.
void ClearFolderMarks(AppState& state) { DropMarks(state, nullptr); }

QString FolderMarkText(RowMark mark, bool folderHere) {
  switch (mark) {
    case RowMark::OnlyHere: return QStringLiteral("Nur hier vorhanden");
    case RowMark::OnlyThere: return QStringLiteral("Nur auf dem Server vorhanden");
    case RowMark::NewerHere: return QStringLiteral("Hier neuer");
    case RowMark::NewerThere: return QStringLiteral("Auf dem Server neuer");
    case RowMark::OtherSize: return QStringLiteral("Andere Größe");
    case RowMark::OtherKind:
      return folderHere ? QStringLiteral("Hier ein Ordner, auf dem Server eine Datei")
                        : QStringLiteral("Hier eine Datei, auf dem Server ein Ordner");
    // None has no text, so its tooltip is the empty string.
    case RowMark::None: break;
  }
  return {};
}
