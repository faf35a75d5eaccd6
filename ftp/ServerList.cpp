/*
 * Keeps the server list's rows as records in ServerListState and feeds them to the tree widget in
 * timed slices, so only the first shownRows records have widget rows at any moment.
 * ShowServerListing is the entry point after a job: it runs a one-shot hook, sorts and stores the
 * records, and starts FillSlice, which repeats through the event loop until every row is in and
 * then ends the server job if no job is running. Selection, sorting and navigation look records up
 * by widget row, which works because records and widget rows share one order. ShowConnectionLost
 * resets records, folder and connect button when a job finds the connection gone.
 */
#include "ftp/ServerList.h"

#include <QElapsedTimer>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <algorithm>

#include "ftp/rules/ErrorReasons.h"
#include "ftp/rules/ErrorClasses.h"
#include "ftp/EngineSession.h"
#include "state/DateFormat.h"
#include "state/StatusLog.h"
#include "ui/Images.h"

namespace {

// Column 0 carries the row kind under this role; RowKindOfServerItem reads it back.
constexpr int kKindRole = Qt::UserRole;
// The widget takes rows for about this long per pass of the event loop.
constexpr int64_t kFillSliceMs = 10;

QTreeWidgetItem* MakeItem(const ServerEntry& e, const ProgramImages& images) {
  // Size and date are filled only for files; directories and the parent row show just their name,
  // and the stored kind also picks the icon.
  const bool file = e.kind == kFileRow || e.kind == kEncryptedFileRow;
  auto* item = new QTreeWidgetItem(
      {e.name, file ? QString::number(e.size) : QString(),
       file ? ListDateText(e.date) : QString()});
  item->setData(0, kKindRole, e.kind);
  item->setIcon(0, e.kind == kEncryptedFileRow ? images.encryptedFile : e.kind == kFileRow ? images.file : images.folder);
  item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
  return item;
}

void FillSlice(AppState& state) {
  ServerListState* records = state.serverListState.get();
  if (records == nullptr) return;
  QTreeWidget* list = state.main.serverList;
  const ProgramImages& images = LoadProgramImages();
  QElapsedTimer slice;
  slice.start();
  const int total = static_cast<int>(records->rows.size());
  // Rows go in batches of 64 until 10 ms have passed; the time is checked only between batches, so
  // each pass adds at least one. If a pass manages 20 batches (1,280 rows), 5,000 rows take four
  // passes.
  while (records->shownRows < total && slice.elapsed() < kFillSliceMs) {
    const int end = std::min(total, records->shownRows + 64);
    QList<QTreeWidgetItem*> items;
    items.reserve(end - records->shownRows);
    for (int row = records->shownRows; row < end; ++row) items << MakeItem(records->rows[row], images);
    list->addTopLevelItems(items);
    // While names to reselect are pending, every new row's selection is set from them, selected or
    // not.
    if (!records->reselect.isEmpty()) {
      for (QTreeWidgetItem* item : items) item->setSelected(records->reselect.contains(item->text(0)));
    }
    records->shownRows = end;
  }
  if (records->shownRows < total) {
    // The leftover rows are taken on the next pass of the event loop; with the widget as context,
    // the call is dropped if the widget is gone.
    QTimer::singleShot(0, state.main.serverList, [&state] { FillSlice(state); });
    return;
  }
  // Once full, the fill flag drops, the pending names are forgotten, and the server job ends here
  // unless a job is still running.
  if (state.engineSession) state.engineSession->listFilling = false;
  records->reselect.clear();
  if (!state.engineSession || state.engineSession->job == 0) EndServerJob(state);
}

void ShowSortIndicator(QTreeWidget* list, const ServerSort& sort) {
  // A column of -1 hides the indicator.
  list->header()->setSortIndicatorShown(sort.column >= 0);
  if (sort.column >= 0) {
    list->header()->setSortIndicator(sort.column, sort.descending ? Qt::DescendingOrder : Qt::AscendingOrder);
  }
}

void ShowRows(AppState& state, QVector<ServerEntry> rows) {
  // The widget is emptied even without a session; the records are stored only while one exists.
  state.main.serverList->clear();
  if (Session(state) == nullptr) return;
  ServerListState* records = &ServerListOf(state);
  // The records are sorted before they are stored, so a widget row's index is also its record's
  // index, which ServerRowAt relies on.
  SortServerRows(rows, records->sort);
  ShowSortIndicator(state.main.serverList, records->sort);
  records->rows = std::move(rows);
  records->shownRows = 0;
  // The flag stays true until FillSlice has added the last row.
  Session(state)->listFilling = true;
  // A long list starts on the next pass: emptying a long one took this one.
  if (records->rows.size() > 1000) {
    QTimer::singleShot(0, state.main.serverList, [&state] { FillSlice(state); });
  } else {
    FillSlice(state);
  }
}

void ChangeFolder(AppState& state, const QString& path, const QString& name) {
  const QString current = state.hostFolder;
  (void)RunRequest(
      state, QStringLiteral("Verzeichniswechsel"), ChangeFolderRequest{path, current},
      OnResult<FolderResult>([name](AppState& s, FolderResult& r) {
        // A refused change keeps folder and list: a lost connection goes through
        // ShowConnectionLost, a cancel says nothing, and a refusal writes its reason only when one
        // is known.
        if (!r.changed) {
          if (r.listing.lost) {
            ShowConnectionLost(s);
          } else if (!r.cancelled) {
            const QString reason = ReasonForErrorClass(r.errorClass, s.protocol);
            if (!reason.isEmpty()) AppendStatusMessage(s, reason);
          }
          return;
        }
        // The folder comes from the server's reply and is set before ShowServerListing, which
        // writes hostFolder into the path field.
        s.hostFolder = r.folder;
        AppendStatusMessage(s, name.isEmpty() ? QStringLiteral("Wechsel in das übergeordnete Verzeichnis")
                                              : QStringLiteral("Wechsel in das Verzeichnis ''") + name +
                                                    QStringLiteral("''"));
        ShowServerListing(s, r.listing);
      }));
}

}  // namespace

ServerListState::~ServerListState() = default;

ServerListState& ServerListOf(AppState& state) {
  if (!state.serverListState) state.serverListState = std::make_shared<ServerListState>();
  return *state.serverListState;
}

void SortServerListByColumn(AppState& state, int column) {
  // Only columns 0 to 2 sort, and only with a session.
  if (Session(state) == nullptr || column < 0 || column > 2) return;
  ServerListState* records = &ServerListOf(state);
  records->sort = ClickedSort(records->sort, column);
  // A list still being filled is sorted in full when it is shown again: the
  // records are all there, only the widget is behind.
  if (records->rows.isEmpty()) {
    ShowSortIndicator(state.main.serverList, records->sort);
    return;
  }
  // The selection is remembered by name, so every row carrying a remembered name is selected again
  // after the resort.
  QSet<QString> selected;
  for (const QTreeWidgetItem* item : state.main.serverList->selectedItems()) selected.insert(item->text(0));
  // ShowRows gets a copy, since it moves its argument into these same records.
  ShowRows(state, records->rows);
  // Set after ShowRows: a short list filled at once has already cleared it, and the loop below
  // selects those rows; a long list fills later and reads the names from here.
  records->reselect = selected;
  // The rows shown at once (a short list) need their selection now.
  for (int row = 0; row < state.main.serverList->topLevelItemCount(); ++row) {
    QTreeWidgetItem* item = state.main.serverList->topLevelItem(row);
    item->setSelected(selected.contains(item->text(0)));
  }
  // Only a fill still in progress keeps the names.
  if (!state.engineSession->listFilling) records->reselect.clear();
}

void ShowConnectedLook(AppState& state, bool connected) {
  const ProgramImages& images = LoadProgramImages();
  state.main.connectButton->setText(connected ? QStringLiteral("trennen") : QStringLiteral("verbinden"));
  state.main.downloadButton->setIcon(connected ? images.downloadConnected : images.downloadDisconnected);
  state.main.uploadButton->setIcon(connected ? images.uploadConnected : images.uploadDisconnected);
}

// A null item reads as kind 0.
int RowKindOfServerItem(const QTreeWidgetItem* item) { return item == nullptr ? 0 : item->data(0, kKindRole).toInt(); }

int CurrentServerRow(const AppState& state) {
  const QTreeWidget* list = state.main.serverList;
  int first = -1;
  for (const QModelIndex& index : list->selectionModel()->selectedRows()) {
    // The smallest selected index, not the focused row; -1 with nothing selected.
    if (first < 0 || index.row() < first) first = index.row();
  }
  return first;
}

const ServerEntry* ServerRowAt(const AppState& state, int row) {
  // Only rows the widget already holds count, so a row past shownRows gives null while a long list
  // is still filling.
  if (!state.serverListState || row < 0 || row >= state.serverListState->shownRows) return nullptr;
  return &state.serverListState->rows[row];
}

QVector<ServerEntry> SelectedServerRows(const AppState& state) {
  QList<int> rows;
  for (const QModelIndex& index : state.main.serverList->selectionModel()->selectedRows()) rows << index.row();
  // Sorted so the records come in list order; row 0 ("..") and rows not yet shown are dropped.
  std::sort(rows.begin(), rows.end());
  QVector<ServerEntry> picked;
  for (int row : rows) {
    const ServerEntry* entry = ServerRowAt(state, row);
    if (row >= 1 && entry != nullptr) picked.append(*entry);
  }
  return picked;
}

QVector<ServerEntry> ServerRowRecords(const AppState& state) {
  if (!state.serverListState) return {};
  // Only the shown rows, so a search of these records misses rows a long list has not added yet.
  return state.serverListState->rows.mid(0, state.serverListState->shownRows);
}

void ShowServerListing(AppState& state, const ListingResult& listing) {
  if (state.serverListState && state.serverListState->beforeNextListing) {
    // The hook is moved out and cleared before it runs, so it runs once; a hook it installs itself
    // stays for the next listing.
    const auto hook = std::move(state.serverListState->beforeNextListing);
    state.serverListState->beforeNextListing = nullptr;
    hook();
  }
  // The rows are shown even for a failed listing; what follows explains the failure.
  state.main.serverPath->setText(state.hostFolder);
  ShowRows(state, listing.rows);
  if (!listing.leftOut.isEmpty()) {
    QStringList quoted;
    for (const QString& name : listing.leftOut) quoted << QStringLiteral("''") + name + QStringLiteral("''");
    AppendStatusMessage(state, QStringLiteral("Nicht angezeigt (unbrauchbare Namen vom Server): ") +
                                   quoted.join(QStringLiteral(", ")));
  }
  if (listing.ok) return;
  // A lost connection reports and resets; a cancel gets its own line instead of an error reason.
  if (listing.lost) {
    ShowConnectionLost(state);
    return;
  }
  if (listing.errorClass == kFtpErrorCancelled) {
    AppendStatusMessage(state, QStringLiteral("Das Lesen des Verzeichnisses wurde abgebrochen."));
    return;
  }
  const QString reason = ReasonForErrorClass(listing.errorClass, state.protocol);
  AppendStatusMessage(state, WithReason(QStringLiteral("Das Verzeichnis konnte nicht gelesen werden."), reason));
}

void ClearServerRows(AppState& state) {
  if (!state.serverListState) return;
  state.serverListState->rows.clear();
  state.serverListState->shownRows = 0;
}

void ShowConnectionLost(AppState& state) {
  AppendStatusMessage(state, QStringLiteral("Die Verbindung zum Server ist verloren gegangen."));
  // The connected state is dropped on this side at once; the folder falls back to "/", and the
  // request at the end has the backend close what it still holds.
  state.connection = 0;
  ClearServerRows(state);
  state.main.serverList->clear();
  state.hostFolder = QStringLiteral("/");
  state.main.serverPath->setText(QString());
  state.main.connectButton->setChecked(false);
  ShowConnectedLook(state, false);
  // The backend still holds what is left of the connection.
  SubmitQuietly(state, DisconnectRequest{});
}

void RefreshServerList(AppState& state) {
  // Refused while busy or disconnected; the listing is shown whatever its outcome, so
  // ShowServerListing reports any failure.
  if (RefuseWhileBusy(state) || state.connection == 0 || !FtpLibraryAvailable(state)) return;
  const QString current = state.hostFolder;
  (void)RunRequest(state, QStringLiteral("Verzeichnis lesen"), ListRequest{current},
                   OnResult<FolderResult>([](AppState& s, FolderResult& r) { ShowServerListing(s, r.listing); }));
}

void HandleServerListEvent(AppState& state, EventType type) {
  // Only double clicks act, and only while idle, connected and with state.ftp set.
  if (type != EventType::DoubleClick || RefuseWhileBusy(state) || state.connection == 0 || state.ftp == nullptr) return;
  const ServerEntry* entry = ServerRowAt(state, CurrentServerRow(state));
  if (entry == nullptr) return;
  // Row 0 is allowed here, unlike in the commands: the parent row goes up with "..", a directory
  // opens by its absolute path, e.g. "/pub/" + "docs" + "/", and a file does nothing.
  if (entry->kind == kParentRow) {
    ChangeFolder(state, QStringLiteral(".."), QString());
  } else if (entry->kind == kDirectoryRow) {
    ChangeFolder(state, state.hostFolder + entry->name + QLatin1Char('/'), entry->name);
  }
}
