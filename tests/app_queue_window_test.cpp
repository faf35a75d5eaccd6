// The queue window as the user meets it, through the program's routing
// against the scripted backend: opened by F6 and by a click on the progress
// line, the items with their states, following the queue while its lanes
// move the files, and what its buttons and keys do to the selected items.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <functional>

#include "app/Commands.h"
#include "ftp/ServerCommands.h"
#include "ftp/ServerList.h"
#include "ftp/queue/QueueSession.h"
#include "ftp/queue/QueueWindow.h"
#include "tests/fake_server_window.h"
#include "ui/Images.h"

namespace {

// Builds a widget event with no event type and a zero value, the form used for the queue window's
// buttons in the routing table and in the tests' Route calls; the progress-line cases below spell
// out their click type instead, because there a right click must route to nothing.
Event Button(WindowId window, WidgetId widget) { return Event{EventKind::Widget, window, widget, EventType::None, 0}; }

// Checks the state column text item by item; the per cent is cut, not rounded: 429 of 1000 bytes
// gives "läuft 42 %", not 43, more than the size gives 100, a size of 0 gives 0, and 1 of 5
// tebibytes (sizes above the 32-bit range) gives 20.
TEST(QueueStateTexts, SayWhatTheItemDoes) {
  // Only state, size, folder flag and moved bytes are set; every other field keeps its default, so
  // error and reason start empty.
  auto item = [](QueueState state, int64_t size, int64_t moved, bool folder = false) {
    QueueItem q;
    q.state = state;
    q.item.size = size;
    q.item.folder = folder;
    q.moved = moved;
    return q;
  };
  QueueItem failed = item(QueueState::Failed, 10, 0);
  failed.error = QStringLiteral("Die Datei konnte nicht hochgeladen werden.");
  // The reason holds a line break; the expected text below joins it with a space, so the state
  // cell stays on one line.
  failed.reason = QStringLiteral("Der Server hat die\nDatei abgelehnt.");
  // The copy keeps the error text; with the reason cleared, the expected text ends after the error
  // with no separator.
  QueueItem failedWithoutReason = failed;
  failedWithoutReason.reason.clear();
  const struct {
    const char* name;
    QueueItem item;
    QString expected;
  } cases[] = {
      {"waiting", item(QueueState::Waiting, 100, 0), QStringLiteral("wartet")},
      {"running, part moved", item(QueueState::Running, 1000, 429), QStringLiteral("läuft 42 %")},
      {"running, nothing moved yet", item(QueueState::Running, 1000, 0), QStringLiteral("läuft 0 %")},
      {"running, all moved", item(QueueState::Running, 1000, 1000), QStringLiteral("läuft 100 %")},
      {"running, more than the listing said", item(QueueState::Running, 10, 20), QStringLiteral("läuft 100 %")},
      {"running, an empty file", item(QueueState::Running, 0, 0), QStringLiteral("läuft 0 %")},
      {"running, a large file", item(QueueState::Running, int64_t{5} << 40, int64_t{1} << 40),
       QStringLiteral("läuft 20 %")},
      {"a folder being made", item(QueueState::Running, 0, 0, true), QStringLiteral("läuft")},
      {"done", item(QueueState::Done, 100, 100), QStringLiteral("fertig")},
      {"failed, on one line with its reason", failed,
       QStringLiteral("fehlgeschlagen: Die Datei konnte nicht hochgeladen werden. Der Server hat die Datei abgelehnt.")},
      {"failed without a reason", failedWithoutReason,
       QStringLiteral("fehlgeschlagen: Die Datei konnte nicht hochgeladen werden.")},
      {"cancelled", item(QueueState::Cancelled, 100, 50), QStringLiteral("abgebrochen")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case goes straight through QueueStateText, with no window involved.
    EXPECT_EQ(QueueStateText(c.item), c.expected);
  }
}

// Checks the routing tables alone: each event must become exactly its command, and events the
// window does not act on, such as a right click on the progress line or a deactivation, must
// become Command::None.
TEST(QueueWindowRouting, EventsBecomeTheirCommands) {
  const struct {
    const char* name;
    Event event;
    Command expected;
  } cases[] = {
      {"click on the progress line",
       {EventKind::Widget, WindowId::Main, WidgetId::ProgressText, EventType::LeftClick, 0},
       Command::OpenQueueWindow},
      {"right click on the progress line",
       {EventKind::Widget, WindowId::Main, WidgetId::ProgressText, EventType::RightClick, 0},
       Command::None},
      {"F6 in the main window", {EventKind::Key, WindowId::Main, WidgetId::None, EventType::None, 0, KeyId::F6},
       Command::OpenQueueWindow},
      {"close box", {EventKind::CloseRequest, WindowId::Queue}, Command::CloseQueueWindow},
      {"Schließen", Button(WindowId::Queue, WidgetId::QueueClose), Command::CloseQueueWindow},
      {"Abbrechen", Button(WindowId::Queue, WidgetId::QueueCancel), Command::CancelQueueSelection},
      {"Entfernen", Button(WindowId::Queue, WidgetId::QueueRemove), Command::RemoveQueueSelection},
      {"Wiederholen", Button(WindowId::Queue, WidgetId::QueueRetry), Command::RetryQueueSelection},
      {"Alle wiederholen", Button(WindowId::Queue, WidgetId::QueueRetryAll), Command::RetryFailedTransfers},
      {"Erledigte entfernen", Button(WindowId::Queue, WidgetId::QueueRemoveDone), Command::RemoveDoneTransfers},
      {"Delete in the list",
       {EventKind::Key, WindowId::Queue, WidgetId::QueueList, EventType::None, 0, KeyId::Delete},
       Command::DeleteQueueSelection},
      {"Escape in the list", {EventKind::Key, WindowId::Queue, WidgetId::QueueList, EventType::None, 0, KeyId::Escape},
       Command::QueueWindowEscape},
      {"Escape elsewhere in the window",
       {EventKind::Key, WindowId::Queue, WidgetId::None, EventType::None, 0, KeyId::Escape},
       Command::QueueWindowEscape},
      {"deactivation", {EventKind::Deactivation, WindowId::Queue}, Command::None},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Main-window events go through the main window's table and all others through the queue
    // window's, so F6 and the progress line are checked where they arrive.
    const Command seen = c.event.window == WindowId::Main ? MainWindowCommand(c.event) : QueueWindowCommand(c.event);
    EXPECT_EQ(seen, c.expected);
  }
}

// Runs the queue window against the fixture's scripted fake server and the program state; the
// helpers below drive it the way a user would, through routed buttons, key clicks and selections.
class QueueWindowTest : public FakeServerWindowTest {
 protected:
  // Closes any queue window a test left open before the base fixture tears down; it is called even
  // when the test already closed it, as the Escape and retry tests do.
  void TearDown() override {
    CloseQueueWindow(state);
    FakeServerWindowTest::TearDown();
  }

  // Both accessors dereference state.queueWindow, so they may only be used while the window is
  // open.
  QueueWindowWidgets& Widgets() const { return state.queueWindow->widgets; }
  QTreeWidget* List() const { return state.queueWindow->widgets.list; }

  // Files of distinct sizes (100, 200, ... bytes), shown in the local list.
  void MakeLocal(const QStringList& names) {
    int seed = 0;
    for (const QString& name : names) {
      ++seed;
      ASSERT_TRUE(WriteBytes(local + name, Pattern(100 * seed, seed)));
    }
    SortLocalListByColumn(state, 0);  // files by name: the queue takes them in this order
    SetLocalDirectory(state, local);
    FollowLocalList(state);
  }
  void Upload(const QStringList& names) {
    // Rows are selected in the local list's order, not in the order of names, so the queue takes
    // the files in list order.
    state.main.localList->clearSelection();
    for (int row = 0; row < LocalRowCount(state); ++row) {
      if (names.contains(LocalRowName(state, row))) state.main.localList->topLevelItem(row)->setSelected(true);
    }
    Route(Button(WindowId::Main, WidgetId::UploadButton));
  }
  // Lets queued reports arrive until the condition holds (or gives up).
  bool WaitFor(const std::function<bool()>& condition) {
    for (int i = 0; i < 1000 && !condition(); ++i) {
      QApplication::processEvents();
      QTest::qWait(5);
    }
    return condition();
  }
  int ItemsIn(QueueState queueState) {
    // -1 while there is no runner, so a wait for a count of zero or more does not succeed before a
    // queue exists.
    QueueRunner* runner = TransferQueueRunner(state);
    return runner == nullptr ? -1 : static_cast<int>(QueueIdsIn(runner->queue, queueState).size());
  }
  // Uploads the files with their sends held at the gate: the first two run
  // on the two lanes, the rest wait.
  void UploadHeld(const QStringList& names) {
    // Small chunks and held sends keep the first items running, so waiting items can still be
    // acted on; the wait below needs both lanes busy before the test goes on.
    fake.setChunk(25);
    fake.hold("Send");
    Upload(names);
    // The lanes log in and start their items through queued reports.
    ASSERT_TRUE(WaitFor([this] { return ItemsIn(QueueState::Running) == 2 && fake.waitHeld(0) == 1; }));
  }
  // F6 goes to the local list, one of the main window's widgets; the opening test also tries a
  // button.
  void PressF6() { QTest::keyClick(state.main.localList, Qt::Key_F6); }
  // Each row as "<server path>|<state>".
  QStringList Rows() const {
    // Rows come in the list's top-level order, which the expectations take to be the queue's
    // order.
    QStringList rows;
    for (int r = 0; r < List()->topLevelItemCount(); ++r) {
      const QTreeWidgetItem* row = List()->topLevelItem(r);
      rows << row->text(kQueueServer) + QLatin1Char('|') + row->text(kQueueState);
    }
    return rows;
  }
  // Returns the first row with that server path, or null; tests use null to show that an item left
  // the list.
  QTreeWidgetItem* RowOf(const QString& serverPath) const {
    for (int r = 0; r < List()->topLevelItemCount(); ++r) {
      if (List()->topLevelItem(r)->text(kQueueServer) == serverPath) return List()->topLevelItem(r);
    }
    return nullptr;
  }
  void SelectRows(const QStringList& serverPaths) {
    // The selection is cleared first, so an empty list leaves nothing selected, as the retry-all
    // case needs; the ASSERT_NE below ends only this helper, not the test.
    List()->clearSelection();
    for (const QString& path : serverPaths) {
      QTreeWidgetItem* row = RowOf(path);
      ASSERT_NE(row, nullptr) << path.toStdString();
      row->setSelected(true);
    }
  }
  // Lets the run end: its lanes finish whatever waits.
  void Finish() {
    // Releasing the held sends lets the lanes move the rest, and Settle lets their reports reach
    // the window before rows are checked.
    fake.release();
    Settle();
  }
};

// For each way of opening: the window must start closed, open visible with its title, leave the
// main window taking input, show the not-connected note with an empty list, and a second open must
// raise the same window rather than make a new one.
TEST_F(QueueWindowTest, OpensByF6AndByAClickOnTheProgressLineAndAgainOnlyRaises) {
  const struct {
    const char* name;
    std::function<void()> open;
  } ways[] = {
      {"F6 in a list of the main window", [this] { PressF6(); }},
      {"F6 on a button of the main window", [this] { QTest::keyClick(state.main.settingsButton, Qt::Key_F6); }},
      {"a click on the progress line", [this] { QTest::mouseClick(state.main.progressText, Qt::LeftButton); }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.name);
    ASSERT_EQ(state.queueWindow, nullptr);
    way.open();
    ASSERT_NE(state.queueWindow, nullptr);
    QWidget* window = Widgets().window;
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Warteschlange"));
    EXPECT_TRUE(state.main.window->isEnabled()) << "the main window goes on taking input";
    // Not connected: no queue, and a line says so.
    EXPECT_EQ(List()->topLevelItemCount(), 0);
    EXPECT_TRUE(Widgets().note->isVisibleTo(window));
    EXPECT_EQ(Widgets().note->text(),
              QStringLiteral("Nicht verbunden: ohne Verbindung zum Server gibt es keine Warteschlange."));
    // With no queue there is nothing to cancel, so the cancel button is off while close stays on.
    EXPECT_FALSE(Widgets().cancelButton->isEnabled());
    EXPECT_TRUE(Widgets().closeButton->isEnabled());

    way.open();
    EXPECT_EQ(state.queueWindow->widgets.window, window) << "opened again, the same window";
    // The close button closes it, so the next way starts again from no window.
    Route(Button(WindowId::Queue, WidgetId::QueueClose));
    EXPECT_EQ(state.queueWindow, nullptr);
  }
  // A right click on the progress line is no click that opens it.
  QTest::mouseClick(state.main.progressText, Qt::RightButton);
  EXPECT_EQ(state.queueWindow, nullptr);
  // The close box only closes the window.
  PressF6();
  ASSERT_NE(state.queueWindow, nullptr);
  // Closing the widget directly, as the close box does, must take the same path as the close
  // button and clear state.queueWindow.
  Widgets().window->close();
  EXPECT_EQ(state.queueWindow, nullptr);
}

// Connected with an empty queue the note says so; after four held uploads the rows show direction,
// both paths, size and lane, two items on the two lanes and two waiting with no lane.
TEST_F(QueueWindowTest, ListsEveryItemWithItsStateAndFollowsTheRun) {
  MakeLocal({"a.txt", "b.txt", "c.txt", "d.txt"});
  Connect();
  PressF6();
  ASSERT_NE(state.queueWindow, nullptr);
  EXPECT_EQ(Widgets().note->text(), QStringLiteral("Die Warteschlange ist leer."));
  EXPECT_TRUE(Widgets().note->isVisibleTo(Widgets().window));
  // Closed here so the window is opened afresh once the uploads are queued.
  CloseQueueWindow(state);

  UploadHeld({"a.txt", "b.txt", "c.txt", "d.txt"});
  PressF6();
  ASSERT_NE(state.queueWindow, nullptr);
  EXPECT_FALSE(Widgets().note->isVisibleTo(Widgets().window));
  ASSERT_EQ(List()->topLevelItemCount(), 4);
  QStringList lanes;
  for (int r = 0; r < 4; ++r) {
    const QTreeWidgetItem* row = List()->topLevelItem(r);
    // Row r is expected to be the r-th file of a to d, since the queue keeps the local list's
    // order, and its size 100 × (r + 1) matches MakeLocal.
    const QString name = QStringLiteral("abcd").mid(r, 1) + QStringLiteral(".txt");
    SCOPED_TRACE(name.toStdString());
    EXPECT_EQ(row->text(kQueueDirection), QStringLiteral("Hochladen"));
    EXPECT_EQ(row->text(kQueueLocal), local + name);
    EXPECT_EQ(row->text(kQueueServer), QLatin1Char('/') + name);
    EXPECT_EQ(row->text(kQueueSize), QString::number(100 * (r + 1)));
    lanes << row->text(kQueueLane);
  }
  // Either lane may take a.txt first, so both orders of lanes 1 and 2 are accepted.
  EXPECT_TRUE((lanes.mid(0, 2) == QStringList{"1", "2"}) || (lanes.mid(0, 2) == QStringList{"2", "1"}))
      << lanes.join(QLatin1Char(' ')).toStdString();
  EXPECT_EQ(lanes.mid(2), (QStringList{"", ""})) << "waiting items run on no lane";
  EXPECT_TRUE(RowOf("/a.txt")->text(kQueueState).startsWith(QStringLiteral("läuft ")));
  EXPECT_EQ(Rows().mid(2), (QStringList{"/c.txt|wartet", "/d.txt|wartet"}));

  // The timer brings the per cent of running items up to date (set again
  // each pass, should a late report of the lane come in between).
  QueueRunner* runner = TransferQueueRunner(state);
  ASSERT_NE(runner, nullptr);
  // The queue's first item is a.txt, which has 100 bytes, so 42 moved bytes must show as "läuft 42
  // %".
  const int64_t first = runner->queue.items.front().id;
  EXPECT_TRUE(WaitFor([&] {
    FindQueueItem(runner->queue, first)->moved = 42;
    return RowOf("/a.txt")->text(kQueueState) == QStringLiteral("läuft 42 %");
  })) << RowOf("/a.txt")->text(kQueueState).toStdString();

  Finish();
  // Done items stay in the list with their state and lose their lane number.
  EXPECT_EQ(Rows(), (QStringList{"/a.txt|fertig", "/b.txt|fertig", "/c.txt|fertig", "/d.txt|fertig"}));
  for (int r = 0; r < 4; ++r) EXPECT_TRUE(List()->topLevelItem(r)->text(kQueueLane).isEmpty());

  // A download: the server path is its source, the local one its target.
  ASSERT_TRUE(WriteBytes(server + "z.bin", "1234567"));
  fake.Add(QStringLiteral("z.bin"), 7, 0, 1);
  RefreshServerList(state);
  Settle();
  // Only the z.bin row stays selected, so the download button queues just that file.
  for (int r = 0; r < state.main.serverList->topLevelItemCount(); ++r) {
    QTreeWidgetItem* item = state.main.serverList->topLevelItem(r);
    item->setSelected(item->text(0) == QStringLiteral("z.bin"));
  }
  Route(Button(WindowId::Main, WidgetId::DownloadButton));
  Settle();
  // The download is appended as the fifth row after the four finished uploads, which stay until
  // removed.
  ASSERT_EQ(List()->topLevelItemCount(), 5);
  const QTreeWidgetItem* row = List()->topLevelItem(4);
  EXPECT_EQ(row->text(kQueueDirection), QStringLiteral("Herunterladen"));
  EXPECT_EQ(row->text(kQueueServer), QStringLiteral("/z.bin"));
  EXPECT_EQ(row->text(kQueueLocal), local + QStringLiteral("z.bin"));
  EXPECT_EQ(row->text(kQueueSize), QStringLiteral("7"));
  EXPECT_EQ(row->text(kQueueState), QStringLiteral("fertig"));
  EXPECT_EQ(ReadBytes(local + "z.bin"), QByteArray("1234567"));
}

// Uploading a folder queues the folder itself before its file; the folder row has no size and the
// folder icon, the file row its 5 bytes and the file icon, with the icons compared by cache key
// against the program's images.
TEST_F(QueueWindowTest, AFolderShowsAsAFolderWithoutASize) {
  ASSERT_TRUE(QDir().mkpath(local + "Fotos"));
  ASSERT_TRUE(WriteBytes(local + "Fotos/p.jpg", "12345"));
  MakeLocal({});
  fake.listFromRoot(1);  // folders made on the server are folders on disk
  Connect();
  PressF6();
  ASSERT_NE(state.queueWindow, nullptr);
  Upload({"Fotos"});
  Settle();
  ASSERT_EQ(Rows(), (QStringList{"/Fotos|fertig", "/Fotos/p.jpg|fertig"}));
  const QTreeWidgetItem* folder = List()->topLevelItem(0);
  const QTreeWidgetItem* file = List()->topLevelItem(1);
  EXPECT_EQ(folder->text(kQueueLocal), local + "Fotos");
  EXPECT_TRUE(folder->text(kQueueSize).isEmpty());
  EXPECT_EQ(file->text(kQueueSize), QStringLiteral("5"));
  EXPECT_EQ(folder->icon(kQueueLocal).cacheKey(), LoadProgramImages().folder.cacheKey());
  EXPECT_EQ(file->icon(kQueueLocal).cacheKey(), LoadProgramImages().file.cacheKey());
  EXPECT_EQ(ReadBytes(server + "Fotos/p.jpg"), QByteArray("12345"));
}

// With a and b held on the lanes, cancelling c leaves d waiting; once released, d is sent and c
// never is, and cancelling does not close the window.
TEST_F(QueueWindowTest, CancellingOneWaitingItemLetsTheOthersGoOn) {
  MakeLocal({"a.txt", "b.txt", "c.txt", "d.txt"});
  Connect();
  UploadHeld({"a.txt", "b.txt", "c.txt", "d.txt"});
  PressF6();
  ASSERT_NE(state.queueWindow, nullptr);
  SelectRows({"/c.txt"});
  Route(Button(WindowId::Queue, WidgetId::QueueCancel));
  EXPECT_EQ(RowOf("/c.txt")->text(kQueueState), QStringLiteral("abgebrochen"));
  EXPECT_EQ(RowOf("/d.txt")->text(kQueueState), QStringLiteral("wartet"));

  Finish();
  EXPECT_EQ(Rows(), (QStringList{"/a.txt|fertig", "/b.txt|fertig", "/c.txt|abgebrochen", "/d.txt|fertig"}));
  EXPECT_TRUE(QFile::exists(server + "d.txt"));
  EXPECT_FALSE(QFile::exists(server + "c.txt"));
  EXPECT_EQ(fake.Log().filter(QStringLiteral("Send - /c.txt")).size(), 0);
  ASSERT_NE(state.queueWindow, nullptr) << "the window stays open";
}

// Busy lanes take their next items ahead of time; one removed or cancelled
// meanwhile is never sent, and the lane goes on with the rest.
TEST_F(QueueWindowTest, ItemsTakenAheadByABusyLaneAndThenRemovedOrCancelledAreNeverSent) {
  MakeLocal({"a.txt", "b.txt", "c.txt", "d.txt", "e.txt", "f.txt"});
  Connect();
  UploadHeld({"a.txt", "b.txt", "c.txt", "d.txt", "e.txt", "f.txt"});
  PressF6();
  ASSERT_NE(state.queueWindow, nullptr);
  const TransferQueue& queue = TransferQueueRunner(state)->queue;
  // Looks an item up by its server target and reports whether a lane holds it; an unknown path
  // counts as not held.
  auto held = [&queue](const char* path) {
    for (const QueueItem& item : queue.items) {
      if (item.item.target == QLatin1String(path)) return item.heldBy != 0;
    }
    return false;
  };
  ASSERT_TRUE(held("/c.txt") && held("/d.txt")) << "each of the two busy lanes holds the next item";
  EXPECT_EQ(RowOf("/c.txt")->text(kQueueState), QStringLiteral("wartet"));
  SelectRows({"/c.txt"});
  Route(Button(WindowId::Queue, WidgetId::QueueRemove));
  SelectRows({"/d.txt"});
  Route(Button(WindowId::Queue, WidgetId::QueueCancel));
  // A removed item leaves the list at once; the cancelled d stays, shown as cancelled.
  EXPECT_EQ(RowOf("/c.txt"), nullptr);

  Finish();
  EXPECT_EQ(Rows(), (QStringList{"/a.txt|fertig", "/b.txt|fertig", "/d.txt|abgebrochen", "/e.txt|fertig",
                                 "/f.txt|fertig"}));
  EXPECT_EQ(fake.Log().filter(QStringLiteral("Send - /c.txt")).size(), 0);
  EXPECT_EQ(fake.Log().filter(QStringLiteral("Send - /d.txt")).size(), 0);
  EXPECT_FALSE(QFile::exists(server + "c.txt"));
  EXPECT_FALSE(QFile::exists(server + "d.txt"));
}

// Each case builds the same run, with b and e failed, d cancelled, a and c done, then presses a
// retry button; Wiederholen takes failed and cancelled items from the selection and skips done
// ones, Alle wiederholen takes only failed ones and needs no selection.
TEST_F(QueueWindowTest, RetryingFailedItemsSendsThemAgain) {
  const QString failedText = QStringLiteral("fehlgeschlagen: Die Datei konnte nicht hochgeladen werden.");
  const struct {
    const char* name;
    QStringList selected;  // server paths
    WidgetId button;
    QStringList sentAgain;  // in the queue's order
  } cases[] = {
      {"Wiederholen: the selected failed one", {"/b.txt"}, WidgetId::QueueRetry, {"/b.txt"}},
      {"Wiederholen ignores what is done", {"/a.txt"}, WidgetId::QueueRetry, {}},
      {"Wiederholen: failed and cancelled ones among others", {"/a.txt", "/b.txt", "/c.txt", "/d.txt"},
       WidgetId::QueueRetry, {"/b.txt", "/d.txt"}},
      {"Alle wiederholen: every failed one, without a selection", {}, WidgetId::QueueRetryAll, {"/b.txt", "/e.txt"}},
  };
  MakeLocal({"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"});
  Connect();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // b fails at once and c takes its lane; a and c are held, d is cancelled
    // while it waits, e fails once they go on (the fake fails one path at a time).
    fake.Fail("Send", QStringLiteral("/b.txt"));
    UploadHeld({"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"});
    // b's failure must have come in, with c already moved onto the freed lane, before e is made
    // the failing path.
    ASSERT_TRUE(WaitFor([this] { return ItemsIn(QueueState::Failed) == 1 && ItemsIn(QueueState::Running) == 2; }));
    fake.Fail("Send", QStringLiteral("/e.txt"));
    PressF6();
    ASSERT_NE(state.queueWindow, nullptr);
    SelectRows({"/d.txt"});
    Route(Button(WindowId::Queue, WidgetId::QueueCancel));
    Finish();
    ASSERT_EQ(Rows(), (QStringList{"/a.txt|fertig", "/b.txt|" + failedText, "/c.txt|fertig", "/d.txt|abgebrochen",
                                   "/e.txt|" + failedText}));

    // Failing only the path "-", which none of these uploads has, lets every retried send succeed.
    fake.Fail("Send", QStringLiteral("-"));
    // Only sends logged after this count belong to the retry; each log line reads "Send - <path>",
    // so the third word is the path.
    const qsizetype sendsBefore = fake.Log().filter(QStringLiteral("Send - ")).size();
    SelectRows(c.selected);
    Route(Button(WindowId::Queue, c.button));
    Settle();
    QStringList sent;
    for (const QString& line : fake.Log().filter(QStringLiteral("Send - ")).mid(sendsBefore)) {
      sent << line.split(QLatin1Char(' '))[2];
    }
    sent.sort();  // two lanes: either may start first
    EXPECT_EQ(sent, c.sentAgain);
    for (const QString& path : c.sentAgain) {
      EXPECT_EQ(RowOf(path)->text(kQueueState), QStringLiteral("fertig")) << path.toStdString();
      EXPECT_EQ(ReadBytes(server + path.mid(1)), ReadBytes(local + path.mid(1))) << path.toStdString();
    }
    // The next case starts from an empty queue and a server without the files.
    List()->selectAll();
    Route(Button(WindowId::Queue, WidgetId::QueueRemove));
    ASSERT_EQ(List()->topLevelItemCount(), 0);
    for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"}) QFile::remove(server + name);
    CloseQueueWindow(state);
  }
}

// Erledigte entfernen takes out only done items, so the failed b stays; Entfernen on b, c and d
// takes out b but keeps c and d while they run, and once they are done the queue itself ends
// empty, not just the list.
TEST_F(QueueWindowTest, ErledigteEntfernenAndEntfernenTakeOutOnlyWhatDoesNotRun) {
  MakeLocal({"a.txt", "b.txt", "c.txt", "d.txt"});
  Connect();
  fake.Fail("Send", QStringLiteral("/b.txt"));
  Upload({"a.txt", "b.txt"});
  Settle();
  fake.Fail("Send", QStringLiteral("-"));
  UploadHeld({"c.txt", "d.txt"});
  PressF6();
  ASSERT_NE(state.queueWindow, nullptr);
  ASSERT_EQ(List()->topLevelItemCount(), 4);

  Route(Button(WindowId::Queue, WidgetId::QueueRemoveDone));
  EXPECT_EQ(Rows().size(), 3);
  EXPECT_EQ(RowOf("/a.txt"), nullptr);
  EXPECT_NE(RowOf("/b.txt"), nullptr) << "a failed item is not done";

  // Running items stay; the failed one goes.
  SelectRows({"/b.txt", "/c.txt", "/d.txt"});
  Route(Button(WindowId::Queue, WidgetId::QueueRemove));
  ASSERT_EQ(Rows().size(), 2);
  EXPECT_TRUE(Rows()[0].startsWith(QStringLiteral("/c.txt|läuft "))) << Rows()[0].toStdString();
  EXPECT_TRUE(Rows()[1].startsWith(QStringLiteral("/d.txt|läuft "))) << Rows()[1].toStdString();

  Finish();
  EXPECT_EQ(Rows(), (QStringList{"/c.txt|fertig", "/d.txt|fertig"}));
  Route(Button(WindowId::Queue, WidgetId::QueueRemoveDone));
  EXPECT_TRUE(Rows().isEmpty());
  EXPECT_EQ(Widgets().note->text(), QStringLiteral("Die Warteschlange ist leer."));
  EXPECT_TRUE(Widgets().note->isVisibleTo(Widgets().window));
  ASSERT_NE(TransferQueueRunner(state), nullptr);
  EXPECT_TRUE(TransferQueueRunner(state)->queue.items.empty());
}

// Many rows go in one pass; the rest keep their selection.
TEST_F(QueueWindowTest, RemovingManyDoneItemsKeepsTheSelectionOfTheRest) {
  QStringList many;
  // Two zero-padded digits make the 80 names sort as f00 to f79, ahead of the x files, so those
  // three are the last rows.
  for (int i = 0; i < 80; ++i) many << QStringLiteral("f%1.txt").arg(i, 2, 10, QLatin1Char('0'));
  MakeLocal(many + QStringList{"x1.txt", "x2.txt", "x3.txt"});
  Connect();
  Upload(many);
  Settle();
  UploadHeld({"x1.txt", "x2.txt", "x3.txt"});
  PressF6();
  ASSERT_NE(state.queueWindow, nullptr);
  ASSERT_EQ(List()->topLevelItemCount(), 83);
  SelectRows({"/x3.txt"});
  // Makes x3 the current item without touching the selection, so the test can check both survive
  // the removal of the 80 done rows.
  List()->setCurrentItem(RowOf("/x3.txt"), 0, QItemSelectionModel::NoUpdate);

  Route(Button(WindowId::Queue, WidgetId::QueueRemoveDone));
  ASSERT_EQ(Rows().size(), 3);
  EXPECT_EQ(Rows()[2], QStringLiteral("/x3.txt|wartet"));
  // The selection is still read from the queue after the removal: one item, and the window's row
  // map holds only the three rows left.
  EXPECT_EQ(SelectedQueueIds(state).size(), 1);
  EXPECT_EQ(List()->currentItem(), RowOf("/x3.txt"));
  EXPECT_EQ(state.queueWindow->rows.size(), 3);

  // The selection still acts: Escape cancels the item.
  QTest::keyClick(List(), Qt::Key_Escape);
  EXPECT_EQ(Rows()[2], QStringLiteral("/x3.txt|abgebrochen"));
  Finish();
  EXPECT_EQ(Rows().mid(0, 2), (QStringList{"/x1.txt|fertig", "/x2.txt|fertig"}));
}

// Steps run in order on the waiting items while a and b stay running: Escape cancels, Delete on a
// cancelled item removes it, Delete on a waiting one cancels and removes it; with no selection
// Escape closes the window.
TEST_F(QueueWindowTest, DeleteAndEscapeActOnTheSelectionAndEscapeWithoutOneCloses) {
  MakeLocal({"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"});
  Connect();
  UploadHeld({"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"});
  PressF6();
  ASSERT_NE(state.queueWindow, nullptr);
  const struct {
    const char* name;
    QStringList selected;
    Qt::Key key;
    QStringList rowsAfter;  // the waiting ones; a and b run throughout
  } steps[] = {
      {"Escape cancels the selected waiting item", {"/c.txt"}, Qt::Key_Escape,
       {"/c.txt|abgebrochen", "/d.txt|wartet", "/e.txt|wartet"}},
      {"Delete removes a cancelled item", {"/c.txt"}, Qt::Key_Delete, {"/d.txt|wartet", "/e.txt|wartet"}},
      {"Delete cancels a waiting item, then removes it", {"/d.txt"}, Qt::Key_Delete, {"/e.txt|wartet"}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    SelectRows(step.selected);
    QTest::keyClick(List(), step.key);
    ASSERT_NE(state.queueWindow, nullptr);
    // The first two rows are a and b, which run throughout, so only the rows after them are
    // compared.
    EXPECT_EQ(Rows().mid(2), step.rowsAfter);
  }
  EXPECT_EQ(ItemsIn(QueueState::Running), 2);

  // Without a selection Escape closes the window, and the queue goes on.
  List()->clearSelection();
  QTest::keyClick(List(), Qt::Key_Escape);
  EXPECT_EQ(state.queueWindow, nullptr);
  Finish();
  // Closing the window does not stop the queue: a, b and e finish, and neither c nor d ever
  // reaches the server.
  EXPECT_EQ(ItemsIn(QueueState::Done), 3);
  for (const char* name : {"a.txt", "b.txt", "e.txt"}) EXPECT_TRUE(QFile::exists(server + name)) << name;
  for (const char* name : {"c.txt", "d.txt"}) EXPECT_FALSE(QFile::exists(server + name)) << name;

  // Escape on a button of the window closes it as well.
  PressF6();
  ASSERT_NE(state.queueWindow, nullptr);
  // Escape on one of the window's buttons is routed as the list's Escape, and with nothing
  // selected it closes the window.
  QTest::keyClick(Widgets().removeDoneButton, Qt::Key_Escape);
  EXPECT_EQ(state.queueWindow, nullptr);
}

// A disconnect empties the open window and shows the not-connected note; after reconnecting, the
// window follows the new, empty queue and shows only items uploaded since.
TEST_F(QueueWindowTest, ADisconnectEmptiesTheWindowAndTheNextConnectFillsItAgain) {
  MakeLocal({"a.txt"});
  Connect();
  Upload({"a.txt"});
  Settle();
  PressF6();
  ASSERT_NE(state.queueWindow, nullptr);
  ASSERT_EQ(Rows(), QStringList{"/a.txt|fertig"});

  // Shifts the recorded last connect click a second into the past before clicking the connect
  // button again, which here ends the connection.
  state.lastConnectClickMs -= 1000;
  state.main.connectButton->click();
  Settle();
  ASSERT_EQ(state.connection, 0);
  ASSERT_TRUE(WaitFor([this] { return List()->topLevelItemCount() == 0; }));
  EXPECT_EQ(Widgets().note->text(),
            QStringLiteral("Nicht verbunden: ohne Verbindung zum Server gibt es keine Warteschlange."));
  EXPECT_FALSE(Widgets().removeDoneButton->isEnabled());
  // With no connection and the button disabled, routing the command anyway must leave the window
  // as it is.
  Route(Button(WindowId::Queue, WidgetId::QueueRemoveDone));  // nothing to act on: no harm

  Connect();
  // Reconnecting is asynchronous, so the test waits until the remove-done button comes back on.
  ASSERT_TRUE(WaitFor([this] { return Widgets().removeDoneButton->isEnabled(); }));
  EXPECT_EQ(Widgets().note->text(), QStringLiteral("Die Warteschlange ist leer."));
  Upload({"a.txt"});
  Settle();
  EXPECT_EQ(Rows(), QStringList{"/a.txt|fertig"}) << "the new queue's items follow";
}

}  // namespace
