// The keys people expect: real key presses on the real widgets become key
// events, the routing tables turn them into commands, and the commands do in
// the program what their menu item or double click does.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTreeWidget>
#include <functional>

#include "app/Commands.h"
#include "ftp/ServerCommands.h"
#include "ftp/EngineSession.h"
#include "settings/SettingsWindowWidgets.h"
#include "tests/fake_ftp/FakeControls.h"
#include "tests/local_test_support.h"
#include "tests/settings_window_support.h"
#include "ui/MainWindow.h"
#include "ui/OverviewWindowWidgets.h"
#include "ui/QueueWindowWidgets.h"

namespace {

// The three windows with a sink that only records.
struct RecordedWindows {
  // Holds the main window whose list and path widgets the key cases press on; the settings,
  // overview and queue windows are created as its children.
  AppState state;
  // Every event any of the four windows emits, in arrival order; the key tests scan it for the
  // last Key event.
  std::vector<Event> events;
  SettingsWindow* settings = nullptr;
  OverviewWindow* overview = nullptr;
  QueueWindowWidgets queue;
  // The main window is built first because the other three take state.main.window as their parent.
  RecordedWindows() {
    // The sink only appends, so no command ever runs and a key press can be checked for the event
    // it raises without any side effect.
    const EventSink sink = [this](const Event& event) { events.push_back(event); };
    CreateMainWindow(state.main, sink);
    settings = CreateSettingsWindow(state.main.window, sink);
    overview = CreateOverviewWindow(state.main.window, sink);
    CreateQueueWindowWidgets(queue, state.main.window, sink);
  }
  // The child windows are torn down through their own functions before the main window they were
  // created under is deleted.
  ~RecordedWindows() {
    DestroySettingsWindow(settings);
    DestroyOverviewWindow(overview);
    DestroyQueueWindowWidgets(queue);
    delete state.main.window;
  }
};

// Sends an event to the routing table of the window it came from, so each table answers only for
// its own window; an F5 Key event from Main/LocalList goes to MainWindowCommand and yields
// RefreshLocalList, and an event from WindowId::None falls out of the switch to Command::None.
Command CommandOf(const Event& event) {
  switch (event.window) {
    case WindowId::Main: return MainWindowCommand(event);
    case WindowId::Settings: return SettingsWindowCommand(event);
    case WindowId::Overview: return OverviewWindowCommand(event);
    case WindowId::Queue: return QueueWindowCommand(event);
    case WindowId::None: break;
  }
  return Command::None;
}

// One row of the key table, named through SCOPED_TRACE so a failing row shows which key and widget
// it was.
struct KeyCase {
  const char* name;
  // A function rather than a widget pointer, because the widgets only exist once each case has
  // built its own RecordedWindows.
  std::function<QWidget*(const RecordedWindows&)> widget;
  Qt::Key key;
  Qt::KeyboardModifiers modifiers;
  Command expected;  // None: the key is no event of the program
};

// Plain functions, so the common targets fit the std::function field without a lambda.
QWidget* LocalList(const RecordedWindows& w) { return w.state.main.localList; }
QWidget* ServerList(const RecordedWindows& w) { return w.state.main.serverList; }

TEST(Keys, PressesBecomeTheCommandsOfTheirWidget) {
  const KeyCase cases[] = {
      {"F5 in the local list", LocalList, Qt::Key_F5, {}, Command::RefreshLocalList},
      {"Backspace in the local list", LocalList, Qt::Key_Backspace, {}, Command::LocalListUp},
      {"Delete in the local list", LocalList, Qt::Key_Delete, {}, Command::DeleteLocalEntries},
      {"F2 in the local list", LocalList, Qt::Key_F2, {}, Command::RenameLocalEntry},
      {"Enter in the local list is the list's own", LocalList, Qt::Key_Return, {}, Command::None},
      {"Enter in the server list", ServerList, Qt::Key_Return, {}, Command::OpenServerEntry},
      {"keypad Enter in the server list", ServerList, Qt::Key_Enter, Qt::KeypadModifier, Command::OpenServerEntry},
      {"Backspace in the server list", ServerList, Qt::Key_Backspace, {}, Command::ServerListUp},
      {"F5 in the server list", ServerList, Qt::Key_F5, {}, Command::RefreshServerList},
      {"Delete in the server list", ServerList, Qt::Key_Delete, {}, Command::DeleteServerEntries},
      {"F2 in the server list", ServerList, Qt::Key_F2, {}, Command::RenameServerEntry},
      {"Shift+Delete is another key", ServerList, Qt::Key_Delete, Qt::ShiftModifier, Command::None},
      {"Escape on the profile list", [](const RecordedWindows& w) { return w.settings->profileList; }, Qt::Key_Escape, {},
       Command::CloseSettingsWindow},
      {"Escape in a settings field", [](const RecordedWindows& w) { return w.settings->hostUrl; }, Qt::Key_Escape, {},
       Command::CloseSettingsWindow},
      {"Escape in the key field", [](const RecordedWindows& w) { return w.settings->cipherCode; }, Qt::Key_Escape, {},
       Command::CloseSettingsWindow},
      {"Escape in the lanes field", [](const RecordedWindows& w) { return w.settings->lanes; }, Qt::Key_Escape, {},
       Command::CloseSettingsWindow},
      {"Escape in the overview", [](const RecordedWindows& w) { return w.overview->closeButton; }, Qt::Key_Escape, {},
       Command::CloseOverviewWindow},
      {"Escape in the main window closes nothing", [](const RecordedWindows& w) { return w.state.main.localPath; },
       Qt::Key_Escape, {}, Command::None},
      {"F6 in the local list", LocalList, Qt::Key_F6, {}, Command::OpenQueueWindow},
      {"F6 in the server list", ServerList, Qt::Key_F6, {}, Command::OpenQueueWindow},
      {"F6 in a path field", [](const RecordedWindows& w) { return w.state.main.serverPath; }, Qt::Key_F6, {},
       Command::OpenQueueWindow},
      {"Shift+F6 is another key", LocalList, Qt::Key_F6, Qt::ShiftModifier, Command::None},
      {"Delete in the queue list", [](const RecordedWindows& w) { return w.queue.list; }, Qt::Key_Delete, {},
       Command::DeleteQueueSelection},
      {"Escape in the queue list", [](const RecordedWindows& w) { return w.queue.list; }, Qt::Key_Escape, {},
       Command::QueueWindowEscape},
      {"Escape on a button of the queue window", [](const RecordedWindows& w) { return w.queue.retryButton; },
       Qt::Key_Escape, {}, Command::QueueWindowEscape},
      {"Delete on a button of the queue window is no event",
       [](const RecordedWindows& w) { return w.queue.removeButton; }, Qt::Key_Delete, {}, Command::None},
  };
  // Each case builds fresh windows, so events recorded by an earlier case cannot leak into this
  // one.
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    RecordedWindows windows;
    // The key goes to the given widget itself, so the routing depends on which widget had the key,
    // not on focus.
    QTest::keyClick(c.widget(windows), c.key, c.modifiers);
    Command seen = Command::None;
    // Only Key events count, and the last one wins; if none arrives, seen stays None, which is
    // what the rows expecting None check, e.g. Enter in the local list or Shift+Delete in the
    // server list.
    for (const Event& event : windows.events) {
      if (event.kind == EventKind::Key) seen = CommandOf(event);
    }
    EXPECT_EQ(seen, c.expected);
  }
}

// Feeds hand-built events straight to CommandOf, with no widgets, to show that a table matches on
// window, widget and event kind together.
TEST(Keys, TablesAnswerOnlyForTheirWindowAndWidget) {
  const struct {
    const char* name;
    Event event;
    Command expected;
  } cases[] = {
      {"F5 of the local list", {EventKind::Key, WindowId::Main, WidgetId::LocalList, EventType::None, 0, KeyId::F5},
       Command::RefreshLocalList},
      {"F5 of a button", {EventKind::Key, WindowId::Main, WidgetId::ExitButton, EventType::None, 0, KeyId::F5},
       Command::None},
      {"Escape of the main window", {EventKind::Key, WindowId::Main, WidgetId::None, EventType::None, 0, KeyId::Escape},
       Command::None},
      {"Escape of the settings window",
       {EventKind::Key, WindowId::Settings, WidgetId::None, EventType::None, 0, KeyId::Escape},
       Command::CloseSettingsWindow},
      {"a widget event is no key", {EventKind::Widget, WindowId::Main, WidgetId::LocalList, EventType::None, 0, KeyId::F5},
       Command::FollowLocalList},
  };
  // The last row differs from the first only in its kind: as a Widget event the same ids map to
  // FollowLocalList, so the kind is checked before the key.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CommandOf(c.event), c.expected);
  }
}

const QString kIni = QStringLiteral(
    "[Global]\nselProfile = A\nTextLocal = PC\nTextHost = FTP-Server\nOverwrite = 0\nTooltipsOff = 0\n"
    "AppPathForTemp = 1\n\n[A]\nLocalFolder = $DIR\nHostFolder = /\nProtocol = 1\nHostURL = 127.0.0.1\n"
    "HostPort = 21\n");

// Clears the selection and selects the one exact-name row; an ASSERT here ends only this helper on
// failure, so the calling test goes on with whatever selection is left.
void SelectOnly(QTreeWidget* list, const QString& name) {
  list->clearSelection();
  const QList<QTreeWidgetItem*> rows = list->findItems(name, Qt::MatchExactly);
  ASSERT_EQ(rows.size(), 1) << name.toStdString();
  rows[0]->setSelected(true);
}

TEST(Keys, LocalListKeysGoUpRefreshDeleteAndRename) {
  SettingsProgram program(kIni);
  AppState& state = program.state;
  QTreeWidget* list = state.main.localList;
  ASSERT_TRUE(QDir(program.dir).mkdir(QStringLiteral("sub")));
  ASSERT_TRUE(WriteFile(program.dir + QStringLiteral("a.txt"), 3));
  // Starting inside sub/ gives Backspace a parent folder to go up to.
  SetLocalDirectory(state, program.dir + QStringLiteral("sub/"));

  // Backspace goes up to program.dir, and the list, state.localFolder and the path field must all
  // show the new folder.
  QTest::keyClick(list, Qt::Key_Backspace);
  EXPECT_EQ(LocalListDirectory(state), program.dir);
  EXPECT_EQ(state.localFolder, program.dir) << "LocalFolder follows the list";
  EXPECT_EQ(state.main.localPath->text(), program.dir);

  // Read again at once, before the watcher would notice.
  ASSERT_TRUE(WriteFile(program.dir + QStringLiteral("neu.txt"), 1));
  // F5 must read the folder at once, so neu.txt appears without waiting for the folder watcher.
  QTest::keyClick(list, Qt::Key_F5);
  EXPECT_EQ(list->findItems(QStringLiteral("neu.txt"), Qt::MatchExactly).size(), 1);

  // The scripted prompt answers the rename with "b.txt".
  InputScript input({QStringLiteral("b.txt")});
  SelectOnly(list, QStringLiteral("a.txt"));
  QTest::keyClick(list, Qt::Key_F2);
  // F2 with one selected row asks for the new name exactly once.
  ASSERT_EQ(input.asked.size(), 1);
  EXPECT_EQ(input.asked[0].title, QStringLiteral("Datei umbenennen"));
  EXPECT_TRUE(QFileInfo::exists(program.dir + QStringLiteral("b.txt")));

  // The list is read again so the renamed row can be selected by its new name.
  QTest::keyClick(list, Qt::Key_F5);
  SelectOnly(list, QStringLiteral("b.txt"));
  // Delete asks one "Frage:" box before removing the file.
  QTest::keyClick(list, Qt::Key_Delete);
  ASSERT_EQ(program.boxes.asked.size(), 1u);
  EXPECT_EQ(program.boxes.asked[0].title, QStringLiteral("Frage:"));
  EXPECT_FALSE(QFileInfo::exists(program.dir + QStringLiteral("b.txt")));

  // Up from "/" is the volume view, and there is no level above it.
  SetLocalDirectory(state, QStringLiteral("/"));
  // Up from "/" leads to the volume view, shown as an empty directory; the second Backspace proves
  // the view has no level above it.
  QTest::keyClick(list, Qt::Key_Backspace);
  EXPECT_EQ(LocalListDirectory(state), QString());
  QTest::keyClick(list, Qt::Key_Backspace);
  EXPECT_EQ(LocalListDirectory(state), QString());
}

// Escape must behave like the cancel button: the edited host is not taken over and the settings
// file keeps its bytes.
TEST(Keys, EscapeClosesTheSettingsAndTheOverviewWindow) {
  SettingsProgram program(kIni);
  AppState& state = program.state;
  // The file content is taken before the window opens, so any write made while it is open or
  // closing shows up.
  const QByteArray before = program.FileBytes();
  program.OpenSettings();
  ASSERT_NE(state.settings, nullptr);
  state.settings->hostUrl->setText(QStringLiteral("changed.example"));
  QTest::keyClick(state.settings->hostUrl, Qt::Key_Escape);
  EXPECT_EQ(state.settings, nullptr);
  EXPECT_EQ(state.hostUrl, QStringLiteral("127.0.0.1")) << "nothing taken over, as with \"Abbrechen\"";
  EXPECT_EQ(program.FileBytes(), before);

  // The overview is opened by routing its button's widget event, as a click would.
  program.Route(EventKind::Widget, WindowId::Main, WidgetId::OverviewButton);
  ASSERT_NE(state.overview, nullptr);
  QTest::keyClick(state.overview->window, Qt::Key_Escape);
  EXPECT_EQ(state.overview, nullptr);
  // Closing the overview with Escape must not end the program's loop.
  EXPECT_FALSE(state.loopLeft);
}

TEST(Keys, ServerListKeysOpenGoUpRefreshDeleteAndRename) {
  FakeControls fake;
  // A null reset means the fake library did not load, and its error string says why.
  ASSERT_NE(fake.reset, nullptr) << fake.library.errorString().toStdString();
  fake.reset();
  fake.Add(QStringLiteral("sub"), 0, -1, 2);
  fake.Add(QStringLiteral("f.txt"), 5, -1, 1);
  SettingsProgram program(kIni);
  AppState& state = program.state;
  // Swaps the loaded FTP library for the fake one, so the connection talks to the entries added
  // above.
  UnloadFtpLibrary(state);
  ASSERT_TRUE(LoadFtpLibrary(state, QStringLiteral("fake-ftp")));
  QTreeWidget* list = state.main.serverList;
  auto hasRow = [list](const QString& name) { return !list->findItems(name, Qt::MatchExactly).isEmpty(); };

  // Not connected, the keys find nothing to act on.
  QTest::keyClick(list, Qt::Key_F5);
  QTest::keyClick(list, Qt::Key_Backspace);
  EXPECT_EQ(list->topLevelItemCount(), 0);

  // The connection runs as a server job, so the test polls until the listing shows the sub row.
  state.main.connectButton->click();
  ASSERT_TRUE(WaitUntil([&] { return hasRow(QStringLiteral("sub")); }));

  SelectOnly(list, QStringLiteral("sub"));
  // Return on a directory row opens it; the host folder is kept with a trailing slash.
  QTest::keyClick(list, Qt::Key_Return);
  EXPECT_TRUE(WaitUntil([&] { return state.hostFolder == QStringLiteral("/sub/"); }));
  QTest::keyClick(list, Qt::Key_Backspace);
  EXPECT_TRUE(WaitUntil([&] { return state.hostFolder == QStringLiteral("/"); }));

  // later.txt is added after the listing, so only the F5 refresh can show it.
  fake.Add(QStringLiteral("later.txt"), 1, -1, 1);
  QTest::keyClick(list, Qt::Key_F5);
  EXPECT_TRUE(WaitUntil([&] { return hasRow(QStringLiteral("later.txt")); }));

  // The rename prompt gets an empty answer; only the question itself is checked.
  InputScript input({QString()});
  SelectOnly(list, QStringLiteral("f.txt"));
  QTest::keyClick(list, Qt::Key_F2);
  ASSERT_TRUE(WaitUntil([&] { return !input.asked.isEmpty(); }));
  EXPECT_EQ(input.asked[0].title, QStringLiteral("Datei umbenennen"));

  // Earlier boxes are cleared so the first recorded one is the delete question for the still
  // selected f.txt.
  program.boxes.asked.clear();
  QTest::keyClick(list, Qt::Key_Delete);
  ASSERT_TRUE(WaitUntil([&] { return !program.boxes.asked.empty(); }));
  EXPECT_EQ(program.boxes.asked[0].title, QStringLiteral("Frage:"));
  EXPECT_TRUE(program.boxes.asked[0].text.contains(QStringLiteral("\"f.txt\"")));

  // The connection is closed before its library is unloaded.
  CloseConnection(state);
  UnloadFtpLibrary(state);
}

}  // namespace
