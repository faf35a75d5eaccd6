/*
 * Runs every event the widgets report through one router: RouteEvent picks the window's handler,
 * which turns the event into a Command and runs it through RunCommand. A handler answers false
 * when its window is to close or the loop is to end. All of it works on one shared AppState, held
 * by reference in the sink and in deferred timer callbacks, so that state must outlive them.
 * loopLeft and quitRequested on that state make later events do nothing once the program is
 * ending.
 */
#include "app/Router.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include "app/Commands.h"
#include "app/ListKeys.h"
#include "app/Overview.h"
#include "app/ShowProfile.h"
#include "ftp/ServerCommands.h"
#include "ftp/Transfers.h"
#include "ftp/EngineSession.h"
#include "ftp/FolderMarks.h"
#include "ftp/FolderSync.h"
#include "ftp/ServerList.h"
#include "ftp/queue/QueueSession.h"
#include "ftp/queue/QueueWindow.h"
#include "local/LocalCommands.h"
#include "local/LocalList.h"
#include "settings/LoginFields.h"
#include "settings/ProfileMenu.h"
#include "settings/SettingsWindow.h"
#include "ui/ContextMenus.h"

namespace {

void LeaveEventLoop(AppState& state) {
  // Set before exit() because events already queued can still be delivered; RouteEvent drops them
  // by this flag.
  state.loopLeft = true;
  QCoreApplication::exit(0);
}

// The settings and overview windows stay in front until they are closed.
void TakeActivationBack(QWidget* window) {
  if (window == nullptr) return;
  // A zero-delay timer lets the deactivation finish before activating again. The window as context
  // drops the call if the window is destroyed first.
  QTimer::singleShot(0, window, [window] {
    // A message box of the program keeps the activation while it is shown.
    QWidget* modal = QApplication::activeModalWidget();
    if (window->isVisible() && (modal == nullptr || modal == window)) window->activateWindow();
  });
}

void RunCommand(AppState& state, Command command, const Event& event) {
  switch (command) {
    case Command::OpenOverviewWindow: OpenOverviewWindow(state, MakeEventSink(state)); break;
    case Command::CloseOverviewWindow: CloseOverviewWindow(state); break;
    case Command::RequestQuit:
      // A declined confirmation leaves everything running.
      if (!ConfirmQuitDuringJob(state)) break;
      state.quitRequested = true;
      // The next pass of the loop sees the request, as a wait period would.
      QTimer::singleShot(0, state.main.window, [&state] {
        // This empty event reaches the Main branch of RouteEvent, where quitRequested is set, so
        // the loop is left.
        RouteEvent(state, Event{EventKind::None, WindowId::Main, WidgetId::None, EventType::None, 0});
      });
      break;
    case Command::FollowLocalList:
      FollowLocalList(state);
      if (event.type == EventType::RightClick) ShowContextMenu(state.menus.local, WindowId::Main);
      break;
    case Command::ServerListEvent:
      HandleServerListEvent(state, event.type);
      if (event.type == EventType::RightClick) {
        // Runs before the menu is shown, so the share-page item's state matches the current
        // selection.
        ShowSharePageItem(state);
        ShowContextMenu(state.menus.server, WindowId::Main);
      }
      break;
    case Command::ConnectToggle: ConnectToggle(state); break;
    case Command::UploadSelected: UploadSelected(state); break;
    case Command::DownloadSelected: DownloadSelected(state); break;
    case Command::RenameServerEntry: RenameServerEntry(state); break;
    case Command::CreateServerDirectory: CreateServerDirectory(state); break;
    case Command::DeleteServerEntries: DeleteServerEntries(state); break;
    case Command::CopyDownloadLink: CopyDownloadLink(state); break;
    case Command::UploadSharePage: UploadSharePage(state); break;
    case Command::RenameLocalEntry: RenameLocalEntry(state); break;
    case Command::CreateLocalDirectory: CreateLocalDirectory(state); break;
    case Command::DeleteLocalEntries: DeleteLocalEntries(state); break;
    case Command::OpenLocalFile: OpenLocalFile(state); break;
    case Command::ShowProfileMenu: ShowContextMenu(state.menus.profile, WindowId::Settings); break;
    case Command::OpenSettingsWindow:
      // The profile must not change under a connect that is still running.
      if (!RefuseWhileBusy(state)) OpenSettingsWindow(state, MakeEventSink(state));
      break;
    case Command::CancelServerJob: CancelServerJob(state); break;
    case Command::SortServerList: SortServerListByColumn(state, event.column); break;
    case Command::DropOnServerList: UploadDropped(state, event.drop); break;
    case Command::DropOnLocalList: DownloadDropped(state, event.drop); break;
    case Command::CloseSettingsWindow: CloseSettingsWindow(state); break;
    case Command::ConfirmSettings:
      // Any other result keeps the settings window open with the entered values.
      if (ConfirmSettings(state) == ConfirmResult::Applied) {
        ApplyLaneSetting(state, state.lanes);
        ShowProfileInWindow(state);
        CloseSettingsWindow(state);
      }
      break;
    case Command::LoadProfileIntoFields: LoadProfileIntoFields(state); break;
    case Command::GenerateKey:
      // Without a random source the program ends at once, storing nothing.
      if (GenerateKey(state) == KeyGeneratorResult::Unavailable) {
        // Marking the shutdown done makes RunShutdown return at once, so no folders are stored.
        state.shutdownDone = true;
        LeaveEventLoop(state);
      }
      break;
    case Command::ChooseKeyFile: ChooseKeyFile(state); break;
    case Command::NewProfile: NewProfile(state); break;
    case Command::CloneProfile: CloneProfile(state); break;
    case Command::RenameProfile: RenameProfile(state); break;
    case Command::DeleteProfile: DeleteProfile(state); break;
    case Command::LocalListUp: GoUpLocalList(state); break;
    case Command::RefreshLocalList: RefreshLocalListByKey(state); break;
    case Command::OpenServerEntry: OpenSelectedServerEntry(state); break;
    case Command::ServerListUp: GoUpServerList(state); break;
    case Command::RefreshServerList: RefreshServerListByKey(state); break;
    case Command::OpenQueueWindow: OpenQueueWindow(state, MakeEventSink(state)); break;
    case Command::CloseQueueWindow: CloseQueueWindow(state); break;
    case Command::CancelQueueSelection: CancelSelectedTransfers(state); break;
    case Command::RemoveQueueSelection: RemoveSelectedTransfers(state); break;
    case Command::RetryQueueSelection: RetrySelectedTransfers(state); break;
    case Command::RetryFailedTransfers: RetryFailedTransfers(state); break;
    case Command::RemoveDoneTransfers: RemoveDoneTransfers(state); break;
    case Command::DeleteQueueSelection: DeleteSelectedTransfers(state); break;
    case Command::QueueWindowEscape: EscapeInQueueWindow(state); break;
    case Command::CompareFolders: ToggleFolderMarks(state); break;
    case Command::SynchronizeFolders: SynchronizeFolders(state); break;
    // None, EndProgram and the close commands handled by the callers land here and do nothing.
    default: break;
  }
}

}  // namespace

bool HandleMainWindowEvent(AppState& state, const Event& event) {
  const Command command = MainWindowCommand(event);
  // EndProgram is not passed to RunCommand. A confirmed quit answers false, so RouteEvent leaves
  // the loop; a declined one answers true and the program runs on.
  if (command == Command::EndProgram) return !ConfirmQuitDuringJob(state);
  RunCommand(state, command, event);
  return true;
}

bool HandleSettingsWindowEvent(AppState& state, const Event& event) {
  // The caller closes the window through RunCommand, so the close box and the cancel button share
  // one path.
  if (event.kind == EventKind::CloseRequest) return false;
  RunCommand(state, SettingsWindowCommand(event), event);
  return true;
}

bool HandleOverviewWindowEvent(AppState&, const Event& event) {
  // False for the close box and for Escape; both lead RouteEvent to close the window.
  return OverviewWindowCommand(event) != Command::CloseOverviewWindow;
}

bool HandleQueueWindowEvent(AppState& state, const Event& event) {
  const Command command = QueueWindowCommand(event);
  // Covers both the close box and the close button; the caller closes the window.
  if (command == Command::CloseQueueWindow) return false;
  RunCommand(state, command, event);
  return true;
}

void HandleMenuChoice(AppState& state, const Event& event) {
  RunCommand(state, MenuCommand(event.menuItem), event);
}

void RouteEvent(AppState& state, const Event& event) {
  // The key generator's own loop drops every event of the other windows.
  if (state.loopLeft || KeyGeneratorRunning()) return;
  switch (event.window) {
    case WindowId::Main:
      // Once a quit is requested, any main-window event ends the loop without being handled,
      // including the one posted by RequestQuit.
      if (state.quitRequested || !HandleMainWindowEvent(state, event)) {
        LeaveEventLoop(state);
        return;
      }
      break;
    case WindowId::Settings:
      if (state.settings != nullptr) {
        if (!HandleSettingsWindowEvent(state, event)) {
          RunCommand(state, Command::CloseSettingsWindow, event);
        } else if (event.kind == EventKind::Deactivation && state.settings != nullptr) {
          TakeActivationBack(state.settings->window);
        }
      }
      break;
    case WindowId::Overview:
      if (state.overview != nullptr) {
        if (!HandleOverviewWindowEvent(state, event)) {
          CloseOverviewWindow(state);
        } else if (event.kind == EventKind::Deactivation) {
          TakeActivationBack(state.overview->window);
        }
      }
      break;
    case WindowId::Queue:
      // A window of its own beside the main window: it does not keep the activation.
      if (state.queueWindow != nullptr && !HandleQueueWindowEvent(state, event)) CloseQueueWindow(state);
      break;
    case WindowId::None: break;
  }
  // Runs after the window switch without conflict, because every window handler maps a menu-choice
  // event to None. A main-window event that left the loop returned earlier and never gets here.
  if (event.kind == EventKind::MenuChoice) HandleMenuChoice(state, event);
  // The overview's own handler maps this widget event to None, so its close button is handled only
  // here.
  if (event.kind == EventKind::Widget && event.widget == WidgetId::OverviewClose && state.overview != nullptr) {
    CloseOverviewWindow(state);
  }
}

EventSink MakeEventSink(AppState& state) {
  // Captures state by reference: the sink must not be called after the AppState is gone.
  return [&state](const Event& event) { RouteEvent(state, event); };
}
