/*
 * Checks how events become commands for the main and settings windows and how context-menu item
 * numbers map to commands, then checks the built main window, its three context menus, the
 * overview window and the end of the event loop through real widget clicks. Routing tests feed
 * hand-built Event values to MainWindowCommand, SettingsWindowCommand and MenuCommand and compare
 * each result with a table row. Widget tests each build their own TestWindow and read the widgets
 * through program.state. The menu tests call BuildContextMenus before they read
 * program.state.menus.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTreeWidget>

#include "app/Commands.h"
#include "tests/app_test_support.h"
#include "ui/ContextMenus.h"

namespace {

// Builds a widget event with 0 in the last slot, the slot the menu-choice row sets to 3; button
// rows leave the type at EventType::None.
Event WidgetEvent(WindowId window, WidgetId widget, EventType type = EventType::None) {
  return Event{EventKind::Widget, window, widget, type, 0};
}

// Five passes over the Qt event queue let work queued by a click, and anything that work queues in
// turn, be delivered before the test checks the result.
void ProcessPendingEvents() {
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

// Left and double click on the local list give the same command. The path field, a menu choice and
// a kind-None event all give Command::None, because menu choices are settled by MenuCommand alone.
// F9 and F10 arrive as key events that name no widget.
TEST(Routing, MainWindowTable) {
  const struct {
    const char* name;
    Event event;
    Command expected;
  } cases[] = {
      {"close box ends the program", {EventKind::CloseRequest, WindowId::Main}, Command::EndProgram},
      {"local list left click", WidgetEvent(WindowId::Main, WidgetId::LocalList, EventType::LeftClick), Command::FollowLocalList},
      {"local list double click", WidgetEvent(WindowId::Main, WidgetId::LocalList, EventType::DoubleClick), Command::FollowLocalList},
      {"server list right click", WidgetEvent(WindowId::Main, WidgetId::ServerList, EventType::RightClick), Command::ServerListEvent},
      {"settings button", WidgetEvent(WindowId::Main, WidgetId::SettingsButton), Command::OpenSettingsWindow},
      {"exit button", WidgetEvent(WindowId::Main, WidgetId::ExitButton), Command::RequestQuit},
      {"connect button", WidgetEvent(WindowId::Main, WidgetId::ConnectButton), Command::ConnectToggle},
      {"upload button", WidgetEvent(WindowId::Main, WidgetId::UploadButton), Command::UploadSelected},
      {"download button", WidgetEvent(WindowId::Main, WidgetId::DownloadButton), Command::DownloadSelected},
      {"overview button", WidgetEvent(WindowId::Main, WidgetId::OverviewButton), Command::OpenOverviewWindow},
      {"path field is ignored", WidgetEvent(WindowId::Main, WidgetId::LocalPath), Command::None},
      {"menu choice is left to the menu handler", {EventKind::MenuChoice, WindowId::Main, WidgetId::None, EventType::None, 3}, Command::None},
      {"timeout", {EventKind::None, WindowId::Main}, Command::None},
      {"F9 compares the shown folders", {EventKind::Key, WindowId::Main, WidgetId::None, EventType::None, 0, KeyId::F9},
       Command::CompareFolders},
      {"F10 synchronises them", {EventKind::Key, WindowId::Main, WidgetId::None, EventType::None, 0, KeyId::F10},
       Command::SynchronizeFolders},
  };
  for (const auto& c : cases) {
    // SCOPED_TRACE adds the row's name to any failure, so a failing row is named rather than
    // counted.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MainWindowCommand(c.event), c.expected);
  }
}

// The close box and Abbrechen give the same command. On the profile list only a left click loads a
// profile and only a right click opens its menu; a double click and a deactivation of the window
// give None.
TEST(Routing, SettingsWindowTable) {
  const struct {
    const char* name;
    Event event;
    Command expected;
  } cases[] = {
      {"close box stores nothing", {EventKind::CloseRequest, WindowId::Settings}, Command::CloseSettingsWindow},
      {"Abbrechen has the same effect", WidgetEvent(WindowId::Settings, WidgetId::SettingsCancel), Command::CloseSettingsWindow},
      {"Ok confirms", WidgetEvent(WindowId::Settings, WidgetId::SettingsOk), Command::ConfirmSettings},
      {"left click loads the profile", WidgetEvent(WindowId::Settings, WidgetId::ProfileList, EventType::LeftClick), Command::LoadProfileIntoFields},
      {"right click shows menu 2", WidgetEvent(WindowId::Settings, WidgetId::ProfileList, EventType::RightClick), Command::ShowProfileMenu},
      {"double click is ignored", WidgetEvent(WindowId::Settings, WidgetId::ProfileList, EventType::DoubleClick), Command::None},
      {"key generator button", WidgetEvent(WindowId::Settings, WidgetId::KeyGenerateButton), Command::GenerateKey},
      {"deactivation", {EventKind::Deactivation, WindowId::Settings}, Command::None},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SettingsWindowCommand(c.event), c.expected);
  }
}

// MenuCommand takes only the number, so the numbering alone tells the menus apart: 1 to 7 for the
// server menu, 11 to 16 for the local menu and 21 to 24 for the profile menu. Compare and
// synchronise appear in both file menus (6 and 15, 7 and 16) and give the same commands as F9 and
// F10. Numbers in the gaps or beyond, such as 0, 8, 10, 17, 20 and 25, give None.
TEST(Routing, MenuItemsDecideAlone) {
  const std::pair<int, Command> cases[] = {
      {1, Command::RenameServerEntry},  {2, Command::CreateServerDirectory}, {3, Command::DeleteServerEntries},
      {4, Command::CopyDownloadLink},   {11, Command::RenameLocalEntry},     {12, Command::CreateLocalDirectory},
      {13, Command::DeleteLocalEntries}, {14, Command::OpenLocalFile},      {21, Command::NewProfile},
      {22, Command::CloneProfile},      {23, Command::RenameProfile},       {24, Command::DeleteProfile},
      {0, Command::None},               {5, Command::UploadSharePage},      {10, Command::None},
      {6, Command::CompareFolders},     {15, Command::CompareFolders},      {20, Command::None},
      {7, Command::SynchronizeFolders}, {16, Command::SynchronizeFolders},  {17, Command::None},
      {8, Command::None},               {25, Command::None},
  };
  for (const auto& [item, expected] : cases) {
    SCOPED_TRACE(item);
    EXPECT_EQ(MenuCommand(item), expected);
  }
}

// Equal minimum and maximum sizes fix the window at 840×420, and the missing maximize hint removes
// the button that would enlarge it. Each geometry is x, y, width and height inside the window. The
// local list ends at x 360 and the server list starts at 470; the download button (370 to 410),
// the upload button (420 to 460) and the key indicator (382 to 448) sit in that gap.
TEST(MainWindow, WidgetsAtTheirPlaces) {
  TestWindow program;
  const MainWindowWidgets& w = program.state.main;
  EXPECT_EQ(w.window->size(), QSize(840, 420));
  EXPECT_EQ(w.window->minimumSize(), w.window->maximumSize());
  EXPECT_FALSE(w.window->windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_EQ(w.window->windowTitle(), QStringLiteral("Tarnholm"));

  const struct {
    const char* name;
    QWidget* widget;
    QRect geometry;
  } places[] = {
      {"local list", w.localList, {40, 90, 320, 190}},        {"server list", w.serverList, {470, 90, 330, 190}},
      {"settings button", w.settingsButton, {40, 370, 110, 25}}, {"exit button", w.exitButton, {690, 370, 110, 25}},
      {"local path", w.localPath, {40, 60, 320, 25}},         {"server path", w.serverPath, {470, 60, 330, 25}},
      {"local caption", w.localCaption, {40, 15, 320, 40}},   {"server caption", w.serverCaption, {470, 15, 330, 40}},
      {"progress bar", w.progressBar, {40, 300, 760, 15}},    {"connect button", w.connectButton, {690, 330, 110, 25}},
      {"key indicator", w.keyIndicator, {382, 100, 66, 30}},  {"upload button", w.uploadButton, {420, 170, 40, 100}},
      {"download button", w.downloadButton, {370, 170, 40, 100}}, {"message area", w.messageArea, {170, 330, 500, 70}},
      {"overview button", w.overviewButton, {40, 330, 110, 25}},
  };
  for (const auto& p : places) {
    SCOPED_TRACE(p.name);
    EXPECT_EQ(p.widget->geometry(), p.geometry);
  }

  EXPECT_EQ(w.settingsButton->text(), QStringLiteral("Einstellungen"));
  EXPECT_EQ(w.exitButton->text(), QStringLiteral("Beenden"));
  EXPECT_EQ(w.connectButton->text(), QStringLiteral("Verbinden"));
  EXPECT_EQ(w.overviewButton->text(), QStringLiteral("Übersicht"));
  EXPECT_TRUE(w.connectButton->isCheckable());
  EXPECT_FALSE(w.connectButton->isChecked());
  EXPECT_EQ(w.localCaption->text(), QStringLiteral("PC"));
  EXPECT_EQ(w.serverCaption->text(), QStringLiteral("FTP-Server"));
  for (const QLabel* caption : {w.localCaption, w.serverCaption}) {
    EXPECT_EQ(caption->font().family(), QStringLiteral("Arial"));
    EXPECT_EQ(caption->font().pointSize(), 18);
    EXPECT_EQ(caption->alignment(), Qt::AlignCenter);
  }
  EXPECT_TRUE(w.localPath->isReadOnly());
  EXPECT_TRUE(w.serverPath->isReadOnly());
  EXPECT_TRUE(w.messageArea->isReadOnly());
  EXPECT_EQ(w.progressBar->minimum(), 0);
  EXPECT_EQ(w.progressBar->maximum(), 1000);
  // Extended selection of whole rows lets several server entries be marked at once.
  EXPECT_EQ(w.serverList->selectionMode(), QAbstractItemView::ExtendedSelection);
  EXPECT_EQ(w.serverList->selectionBehavior(), QAbstractItemView::SelectRows);
}

// The 0 entries line up with separators: the caption loop skips separators and collects 7, 6 and 4
// captions, one for each non-zero number in the server, local and profile lists. So these lists
// also fix where the separators sit.
TEST(MainWindow, ContextMenusAndTheirItemNumbers) {
  TestWindow program;
  BuildContextMenus(program.state.menus, MakeEventSink(program.state));
  const ContextMenus& m = program.state.menus;
  EXPECT_EQ(MenuItemNumbers(m.server), (QList<int>{1, 2, 3, 0, 4, 5, 0, 6, 7}));
  EXPECT_EQ(MenuItemNumbers(m.local), (QList<int>{11, 12, 13, 0, 14, 0, 15, 16}));
  EXPECT_EQ(MenuItemNumbers(m.profile), (QList<int>{21, 22, 23, 24}));
  QStringList captions;
  for (const QMenu* menu : {m.server, m.local, m.profile}) {
    for (const QAction* action : menu->actions()) {
      if (!action->isSeparator()) captions << action->text();
    }
  }
  EXPECT_EQ(captions, (QStringList{"Umbenennen", "Verzeichnis erstellen", "Löschen", "Downloadlink kopieren",
                                   "Entschlüsselungsseite hochladen", "Vergleichen", "Synchronisieren",
                                   "Umbenennen", "Verzeichnis erstellen", "Löschen", "Öffnen", "Vergleichen",
                                   "Synchronisieren",
                                   "Neu", "Klonen",
                                   "Umbenennen", "Löschen"}));
}

// The item for the decrypt page shows only for a profile with a download-link
// prefix and encryption with a valid key; a right click decides anew.
TEST(MainWindow, SharePageItemFollowsTheProfile) {
  TestWindow program;
  AppState& s = program.state;
  BuildContextMenus(s.menus, MakeEventSink(s));
  QAction* item = nullptr;
  // Item 5 is found by its data number rather than its position, so added separators do not move
  // it. If several actions carry 5, the last one wins.
  for (QAction* action : s.menus.server->actions()) {
    if (action->data().toInt() == 5) item = action;
  }
  // ASSERT stops the test here, so the loop below never reads a null action.
  ASSERT_NE(item, nullptr);
  const struct {
    const char* name;
    int useCipher;
    bool keyInvalid;
    const char* prefix;
    bool shown;
  } cases[] = {{"encryption on", 1, false, "h.example/dl", true},
               {"encryption off", 0, false, "h.example/dl", false},
               {"key text invalid", 1, true, "h.example/dl", false},
               {"no prefix", 1, false, "", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    s.useCipher = c.useCipher;
    s.keyTextInvalid = c.keyInvalid;
    s.dnLdFolder = QString::fromUtf8(c.prefix);
    // The right click goes through RouteEvent, the same path a real event takes, so the visibility
    // decision runs before isVisible is read.
    RouteEvent(s, WidgetEvent(WindowId::Main, WidgetId::ServerList, EventType::RightClick));
    EXPECT_EQ(item->isVisible(), c.shown);
    // Hiding the menu that popped up returns it to its resting state before the next row.
    s.menus.server->hide();
  }
}

// The click only sets quitRequested. loopLeft turns true in a later pass over the event queue,
// which ProcessPendingEvents supplies.
TEST(EventLoop, ExitButtonEndsTheLoopOnTheNextPass) {
  TestWindow program;
  program.state.main.exitButton->click();
  EXPECT_TRUE(program.state.quitRequested);
  ProcessPendingEvents();
  EXPECT_TRUE(program.state.loopLeft);
}

// A close request ends the loop within the close call itself and never sets quitRequested, unlike
// the exit button.
TEST(EventLoop, CloseBoxEndsTheLoopAtOnce) {
  TestWindow program;
  program.state.main.window->show();
  program.state.main.window->close();
  EXPECT_TRUE(program.state.loopLeft);
  EXPECT_FALSE(program.state.quitRequested);
}

// An ignored widget and a kind-None event go straight to RouteEvent and must both leave loopLeft
// false.
TEST(EventLoop, OtherEventsKeepTheLoopRunning) {
  TestWindow program;
  RouteEvent(program.state, WidgetEvent(WindowId::Main, WidgetId::LocalPath));
  RouteEvent(program.state, Event{EventKind::None, WindowId::None});
  EXPECT_FALSE(program.state.loopLeft);
}

// A second click reuses the open window, as shown by pointer equality, instead of opening another.
// The text is 1957 characters long. Its 26 line feeds make 27 lines, and the last line has no line
// feed after it.
TEST(OverviewWindow, OpensOnceWithItsText) {
  TestWindow program;
  AppState& state = program.state;
  state.main.window->show();
  state.main.overviewButton->click();
  ASSERT_NE(state.overview, nullptr);
  OverviewWindow* first = state.overview;
  state.main.overviewButton->click();
  EXPECT_EQ(state.overview, first);

  EXPECT_EQ(OverviewText().size(), 1957);
  EXPECT_EQ(OverviewText().count(QLatin1Char('\n')), 26);
  EXPECT_FALSE(OverviewText().endsWith(QLatin1Char('\n')));
  EXPECT_EQ(first->text->text(), OverviewText());
  EXPECT_EQ(first->window->windowTitle(), QStringLiteral("Tarnholm"));
  EXPECT_EQ(first->window->size(), QSize(480, 420));
  EXPECT_EQ(first->textArea->geometry(), QRect(20, 20, 450, 360));
  EXPECT_EQ(first->closeButton->geometry(), QRect(350, 380, 100, 25));
  EXPECT_EQ(first->closeButton->text(), QStringLiteral("Abbrechen"));
}

// Either way of closing puts state.overview back to null without ending the main loop, so a
// further click creates a new window. Each pass builds its own TestWindow, so the two ways share
// no state.
TEST(OverviewWindow, ClosedByItsButtonOrItsCloseBox) {
  for (bool byButton : {true, false}) {
    SCOPED_TRACE(byButton ? "button" : "close box");
    TestWindow program;
    AppState& state = program.state;
    state.main.window->show();
    state.main.overviewButton->click();
    ASSERT_NE(state.overview, nullptr);
    if (byButton) {
      state.overview->closeButton->click();
    } else {
      state.overview->window->close();
    }
    EXPECT_EQ(state.overview, nullptr);
    EXPECT_FALSE(state.loopLeft);
    state.main.overviewButton->click();
    EXPECT_NE(state.overview, nullptr) << "a closed overview opens again";
  }
}

}  // namespace
