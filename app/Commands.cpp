/*
 * Turns the raw UI events of each window, and the numbers of context-menu items, into Command
 * values without running anything. Each window function first maps its close box to a command. It
 * then hands key events to KeyCommand, which scans the kKeyRoutes table. Widget events are
 * switched on the widget and, for the lists, on the event type. Any other kind of event yields
 * Command::None, so callers can run the result without checking it first.
 */
#include "app/Commands.h"

namespace {

// One key binding; widget is WidgetId::None for a key pressed with no widget named, and the match
// on it is exact.
struct KeyRoute {
  WindowId window;
  WidgetId widget;
  KeyId key;
  Command command;
};

// Searched in order and the first match wins. Escape in the queue window is listed both with
// QueueList and with WidgetId::None, so it works whether or not the list reports the key.
constexpr KeyRoute kKeyRoutes[] = {
    {WindowId::Main, WidgetId::LocalList, KeyId::Backspace, Command::LocalListUp},
    {WindowId::Main, WidgetId::LocalList, KeyId::F5, Command::RefreshLocalList},
    {WindowId::Main, WidgetId::LocalList, KeyId::Delete, Command::DeleteLocalEntries},
    {WindowId::Main, WidgetId::LocalList, KeyId::F2, Command::RenameLocalEntry},
    {WindowId::Main, WidgetId::ServerList, KeyId::Enter, Command::OpenServerEntry},
    {WindowId::Main, WidgetId::ServerList, KeyId::Backspace, Command::ServerListUp},
    {WindowId::Main, WidgetId::ServerList, KeyId::F5, Command::RefreshServerList},
    {WindowId::Main, WidgetId::ServerList, KeyId::Delete, Command::DeleteServerEntries},
    {WindowId::Main, WidgetId::ServerList, KeyId::F2, Command::RenameServerEntry},
    {WindowId::Settings, WidgetId::None, KeyId::Escape, Command::CloseSettingsWindow},
    {WindowId::Overview, WidgetId::None, KeyId::Escape, Command::CloseOverviewWindow},
    {WindowId::Main, WidgetId::None, KeyId::F6, Command::OpenQueueWindow},
    {WindowId::Main, WidgetId::None, KeyId::F9, Command::CompareFolders},
    {WindowId::Main, WidgetId::None, KeyId::F10, Command::SynchronizeFolders},
    {WindowId::Queue, WidgetId::QueueList, KeyId::Delete, Command::DeleteQueueSelection},
    {WindowId::Queue, WidgetId::QueueList, KeyId::Escape, Command::QueueWindowEscape},
    {WindowId::Queue, WidgetId::None, KeyId::Escape, Command::QueueWindowEscape},
};

}  // namespace

Command KeyCommand(const Event& event) {
  if (event.kind != EventKind::Key) return Command::None;
  for (const KeyRoute& route : kKeyRoutes) {
    // All three fields must agree. For example, F5 with WidgetId::LocalList gives
    // RefreshLocalList, while F5 with WidgetId::None matches no row and gives None.
    if (route.window == event.window && route.widget == event.widget && route.key == event.key) return route.command;
  }
  return Command::None;
}

Command MainWindowCommand(const Event& event) {
  if (event.kind == EventKind::CloseRequest) return Command::EndProgram;
  if (event.kind == EventKind::Key) return KeyCommand(event);
  // Menu choices, deactivations and other kinds end here as None; the router handles menu choices
  // separately.
  if (event.kind != EventKind::Widget) return Command::None;
  switch (event.widget) {
    case WidgetId::LocalList:
      // Every local-list event other than a drop, including right clicks, becomes FollowLocalList.
      return event.type == EventType::Drop ? Command::DropOnLocalList : Command::FollowLocalList;
    case WidgetId::ServerList:
      // The header click is tested before the drop, so a server-list event is a sort, then a drop,
      // and otherwise the general list event.
      if (event.type == EventType::HeaderClick) return Command::SortServerList;
      return event.type == EventType::Drop ? Command::DropOnServerList : Command::ServerListEvent;
    case WidgetId::SettingsButton: return Command::OpenSettingsWindow;
    case WidgetId::ExitButton: return Command::RequestQuit;
    case WidgetId::ConnectButton: return Command::ConnectToggle;
    case WidgetId::UploadButton: return Command::UploadSelected;
    case WidgetId::DownloadButton: return Command::DownloadSelected;
    case WidgetId::OverviewButton: return Command::OpenOverviewWindow;
    case WidgetId::CancelButton: return Command::CancelServerJob;
    case WidgetId::ProgressText:
      // Only a left click on the progress line opens the queue; its other event types are ignored.
      return event.type == EventType::LeftClick ? Command::OpenQueueWindow : Command::None;
    default: return Command::None;
  }
}

Command SettingsWindowCommand(const Event& event) {
  if (event.kind == EventKind::CloseRequest) return Command::CloseSettingsWindow;
  if (event.kind == EventKind::Key) return KeyCommand(event);
  if (event.kind != EventKind::Widget) return Command::None;
  switch (event.widget) {
    case WidgetId::SettingsCancel: return Command::CloseSettingsWindow;
    case WidgetId::SettingsOk: return Command::ConfirmSettings;
    case WidgetId::KeyGenerateButton: return Command::GenerateKey;
    case WidgetId::KeyFileChooser: return Command::ChooseKeyFile;
    case WidgetId::ProfileList:
      if (event.type == EventType::LeftClick) return Command::LoadProfileIntoFields;
      if (event.type == EventType::RightClick) return Command::ShowProfileMenu;
      return Command::None;
    default: return Command::None;
  }
}

Command MenuCommand(int menuItem) {
  // Items 1 to 7 belong to the server menu, 11 to 16 to the local menu and 21 to 24 to the profile
  // menu. Items 6 and 15, and 7 and 16, lead to the same command. Any other number, including 0,
  // gives None.
  switch (menuItem) {
    case 1: return Command::RenameServerEntry;
    case 2: return Command::CreateServerDirectory;
    case 3: return Command::DeleteServerEntries;
    case 4: return Command::CopyDownloadLink;
    case 5: return Command::UploadSharePage;
    case 6: return Command::CompareFolders;
    case 7: return Command::SynchronizeFolders;
    case 11: return Command::RenameLocalEntry;
    case 12: return Command::CreateLocalDirectory;
    case 13: return Command::DeleteLocalEntries;
    case 14: return Command::OpenLocalFile;
    case 15: return Command::CompareFolders;
    case 16: return Command::SynchronizeFolders;
    case 21: return Command::NewProfile;
    case 22: return Command::CloneProfile;
    case 23: return Command::RenameProfile;
    case 24: return Command::DeleteProfile;
    default: return Command::None;
  }
}

Command OverviewWindowCommand(const Event& event) {
  if (event.kind == EventKind::CloseRequest) return Command::CloseOverviewWindow;
  // Non-key events also pass here, and KeyCommand returns None for them, so only Escape with
  // WidgetId::None yields CloseOverviewWindow.
  return KeyCommand(event);
}

Command QueueWindowCommand(const Event& event) {
  if (event.kind == EventKind::CloseRequest) return Command::CloseQueueWindow;
  // Keys first, so Delete or Escape in the queue list never reaches the widget switch.
  if (event.kind == EventKind::Key) return KeyCommand(event);
  if (event.kind != EventKind::Widget) return Command::None;
  switch (event.widget) {
    case WidgetId::QueueCancel: return Command::CancelQueueSelection;
    case WidgetId::QueueRemove: return Command::RemoveQueueSelection;
    case WidgetId::QueueRetry: return Command::RetryQueueSelection;
    case WidgetId::QueueRetryAll: return Command::RetryFailedTransfers;
    case WidgetId::QueueRemoveDone: return Command::RemoveDoneTransfers;
    case WidgetId::QueueClose: return Command::CloseQueueWindow;
    default: return Command::None;
  }
}
