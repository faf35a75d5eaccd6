#include "ftp/ServerCommands.h"

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <chrono>

#include "ftp/rules/ErrorReasons.h"
#include "ftp/EngineSession.h"
#include "ftp/ServerList.h"
#include "ftp/ServerQuestions.h"
#include "ftp/Transfers.h"
#include "ftp/rules/KnownHosts.h"
#include "ftp/rules/Login.h"
#include "ftp/rules/QueueFile.h"
#include "ftp/queue/QueueSession.h"
#include "state/StatusLog.h"
#include "ui/MessageBox.h"

namespace {

// Milliseconds on a monotonic clock that reads 0 at its first reading.
int64_t ReadClickClock(AppState& state) {
  const int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now().time_since_epoch())
                          .count();
  if (state.connectClockOrigin < 0) state.connectClockOrigin = now;
  return now - state.connectClockOrigin;
}

// The login values of a connect, for the browsing connection and the lanes.
ConnectRequest ConnectRequestFor(const AppState& state, const QString& password) {
  ConnectRequest request;
  request.password = password;
  request.protocol = state.protocol;
  request.host = state.hostUrl;
  request.port = state.hostPort;
  request.user = state.hostUser;
  if (state.protocol == 2) request.keyFile = ResolveKeyFile(state.hostKeyFile, QDir::currentPath());
  request.hostFolder = state.hostFolder;
  // A server with several host keys then shows the one remembered.
  if (state.protocol == 2) request.keyTypes = HostKeyPreference(state.hostUrl, state.hostPort);
  return request;
}

// The queue's lanes log in as the browsing connection did, and ask nobody.
void OpenQueueFor(AppState& state) {
  QueueSetup setup;
  setup.ftp = state.ftp;
  setup.profile.connect = ConnectRequestFor(state, state.askPass != 0 ? state.sessionPass : state.hostPass);
  setup.profile.settings = TransferSettingsFor(state);
  setup.trust = &AnswerLaneTrustQuestion;
  setup.login = &AnswerLaneLoginQuestion;
  AppState* owner = &state;
  setup.refreshShownFolder = [owner] {
    if (ServerJobRunning(*owner) || owner->connection == 0) return owner->connection == 0;
    RefreshServerList(*owner);
    return true;
  };
  setup.profileName = state.profileName;
  setup.serverIdentity = ServerIdentity(state);
  setup.queueFile = QDir::current().filePath(QString::fromLatin1(kQueueFileName));
  setup.lanes = state.lanes;
  OpenTransferQueue(state, std::move(setup));
}

void Connected(AppState& state, FolderResult& r) {
  QPushButton* button = state.main.connectButton;
  if (!r.opened) {
    button->setChecked(false);
    ClearStatusMessages(state);
    state.connection = 0;
    ForgetSessionPassword(state);  // a wrong one is asked again
    if (r.cancelled) {
      AppendStatusMessage(state, QStringLiteral("Der Verbindungsaufbau wurde abgebrochen."));
      return;
    }
    const QString reason = ReasonForErrorClass(r.errorClass, state.protocol);
    ShowInfo(state.main.window, QStringLiteral("Fehler:"),
             WithReason(QStringLiteral("Es konnte keine Verbindung mit dem Server hergestellt werden."), reason));
    if (!reason.isEmpty()) AppendStatusMessage(state, reason);
    return;
  }
  state.connection = 1;
  button->setChecked(true);
  AppendStatusMessage(state, QStringLiteral("Verbunden"));
  state.hostFolder = r.folder;
  ShowConnectedLook(state, true);
  ShowServerListing(state, r.listing);
  OpenQueueFor(state);
}

void Connect(AppState& state) {
  QString password;
  if (!PasswordForConnect(state, password)) {
    state.main.connectButton->setChecked(false);
    AppendStatusMessage(state, QStringLiteral("Der Verbindungsaufbau wurde abgebrochen."));
    return;
  }
  const ConnectRequest request = ConnectRequestFor(state, password);
  WipeText(password);
  const bool started =
      RunRequest(state, QStringLiteral("Verbinden"), request, OnResult<FolderResult>(&Connected));
  if (!started) {
    state.main.connectButton->setChecked(false);
    return;
  }
  ShowJobProgress(state, QStringLiteral("Verbinden mit %1:%2 …").arg(state.hostUrl).arg(state.hostPort));
}

void Disconnected(AppState& state) {
  CloseTransferQueue(state);
  state.connection = 0;
  ForgetSessionPassword(state);
  AppendStatusMessage(state, QStringLiteral("Verbindung geschlossen"));
  state.main.serverList->clear();
  ClearServerRows(state);
  state.hostFolder = QStringLiteral("/");
  state.main.serverPath->setText(QString());
  ShowConnectedLook(state, false);
}

}  // namespace

void ConnectToggle(AppState& state) {
  QPushButton* button = state.main.connectButton;
  if (ServerJobRunning(state)) {
    button->setChecked(!button->isChecked());
    (void)RefuseWhileBusy(state);
    return;
  }
  const int64_t now = ReadClickClock(state);
  if (now > 0 && now < state.lastConnectClickMs + 1000) {
    button->setChecked(!button->isChecked());
    return;
  }
  state.lastConnectClickMs = now;

  if (button->isChecked()) {
    if (!FtpLibraryAvailable(state)) {
      button->setChecked(false);
      return;
    }
    ClearStatusMessages(state);
    Connect(state);
    return;
  }
  if (state.connection == 0) {
    ShowConnectedLook(state, false);
    return;
  }
  if (!ConfirmStopTransfers(state)) {
    button->setChecked(true);
    return;
  }
  const bool started = RunRequest(state, QStringLiteral("Trennen"), DisconnectRequest{},
                                  OnResult<CommandResult>([](AppState& s, CommandResult&) { Disconnected(s); }));
  if (!started) button->setChecked(true);
}

void CloseConnection(AppState& state) {
  CloseTransferQueue(state);
  EngineSession* session = state.engineSession.get();
  if (session != nullptr) {
    if (session->job != 0) CancelJob(*session->engine, session->job);
    if (state.connection != 0 || session->job != 0) {
      SubmitQuietly(state, DisconnectRequest{});
    }
    // Ending the engine runs the close, then drops what the cancelled job posts.
    state.engineSession.reset();
  }
  state.connection = 0;
  ForgetSessionPassword(state);
}
