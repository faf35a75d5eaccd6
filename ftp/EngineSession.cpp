#include "ftp/EngineSession.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QObject>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <algorithm>

#include <QDir>

#include "ftp/engine/LocalPartial.h"
#include "ftp/rules/ResumeRecords.h"
#include "ftp/ServerQuestions.h"
#include "ftp/queue/QueueSession.h"
#include "ftp/rules/ProgressText.h"
#include "state/StatusLog.h"
#include "ui/MessageBox.h"

namespace {

constexpr int64_t kConnectionNumber = 1;

// Commands that would start another job are disabled while one runs.
void ShowBusyLook(AppState& state, bool busy) {
  MainWindowWidgets& w = state.main;
  for (QPushButton* button : {w.uploadButton, w.downloadButton, w.connectButton, w.settingsButton}) {
    if (button != nullptr) button->setEnabled(!busy);
  }
  // Drops are refused like the arrows; the lists show it while the drag is on them.
  for (QTreeWidget* list : {w.serverList, w.localList}) {
    if (list != nullptr) list->setAcceptDrops(!busy);
  }
  // The queue's run keeps its cancel control and progress line.
  const bool transfers = TransfersPending(state);
  if (w.cancelButton != nullptr) {
    w.cancelButton->setVisible(busy || transfers);
    w.cancelButton->setEnabled(busy || transfers);
  }
  if (!busy && !transfers && w.progressText != nullptr) w.progressText->clear();
}

// A report of the running job, on the GUI thread.
void ShowProgressReport(AppState& state, const ProgressReport& report) {
  switch (report.kind) {
    case ProgressReport::Kind::Listing:
      ShowJobProgress(state, QStringLiteral("Verzeichnis wird gelesen: %1 Einträge").arg(report.count));
      break;
    case ProgressReport::Kind::Walking:
      ShowJobProgress(state, QStringLiteral("Verzeichnisse werden gelesen: %1 Einträge").arg(report.count));
      break;
    case ProgressReport::Kind::Deleting:
      ShowJobProgress(state, QStringLiteral("Löschen: %1 von %2").arg(report.count).arg(report.total),
                      static_cast<int>(report.count * 1000 / std::max<int64_t>(1, report.total)));
      break;
    case ProgressReport::Kind::Transfer:
      AppendStatusMessages(state, report.lines);
      if (report.hasFile) ShowJobProgress(state, ProgressText(report.file), ProgressBarValue(report.file));
      break;
  }
}

}  // namespace

EngineSession::~EngineSession() {
  // Whatever runs ends now rather than when it is done.
  if (engine != nullptr && job != 0) CancelJob(*engine, job);
  StopEngine(engine);
  engine = nullptr;
  // Posts still queued for the context die with it.
  delete context;
}

EngineSession* Session(AppState& state) {
  if (state.engineSession) return state.engineSession.get();
  if (state.ftp == nullptr) return nullptr;
  auto session = std::make_shared<EngineSession>();
  session->owner = &state;
  session->context = new QObject;
  QObject* context = session->context;
  session->engine = StartEngine(*state.ftp, kConnectionNumber, [context](std::function<void()> fn) {
    QMetaObject::invokeMethod(context, std::move(fn), Qt::QueuedConnection);
  });
  state.engineSession = std::move(session);
  return state.engineSession.get();
}

void StartFtpEngine(AppState& state) {
  const QString journal = QDir::current().filePath(QString::fromLatin1(kTransferJournalName));
  (void)RemoveStaleTransferFiles(journal);
  SetTransferJournal(journal);
  SetResumeRecordFile(QDir::current().filePath(QString::fromLatin1(kResumeRecordsName)));
  (void)Session(state);
}

bool ConfirmStopTransfers(AppState& state) {
  const int pending = PendingTransferCount(state);
  if (pending == 0) return true;
  return AskYesNo(state.main.window, QStringLiteral("Frage:"),
                  QStringLiteral("Es sind noch %1 Übertragungen offen.\n\nSollen sie angehalten werden? Sie werden beim "
                                 "nächsten Verbinden mit diesem Profil wieder angeboten.")
                      .arg(pending),
                  BoxIcon::Question, true);
}

bool ConfirmQuitDuringJob(AppState& state) {
  if (!ConfirmStopTransfers(state)) return false;
  if (!ServerJobRunning(state)) return true;
  return AskYesNo(state.main.window, QStringLiteral("Frage:"),
                  QStringLiteral("Es läuft noch: %1\n\nSoll der Vorgang abgebrochen und Tarnholm beendet werden?")
                      .arg(state.engineSession->jobLabel),
                  BoxIcon::Question, true);
}

bool ServerJobRunning(const AppState& state) {
  return state.engineSession && (state.engineSession->job != 0 || state.engineSession->listFilling);
}

bool RefuseWhileBusy(AppState& state) {
  if (!ServerJobRunning(state)) return false;
  AppendStatusMessage(state, QStringLiteral("Bitte warten: \"%1\" läuft noch (oder abbrechen).")
                                 .arg(state.engineSession->jobLabel));
  return true;
}

bool RunRequest(AppState& state, const QString& label, EngineRequest request, ResultHandler done) {
  if (ServerJobRunning(state)) return false;
  EngineSession* session = Session(state);
  if (session == nullptr) return false;
  session->jobLabel = label;
  ShowBusyLook(state, true);
  ShowJobProgress(state, label + QStringLiteral(" …"));
  AppState* owner = &state;
  session->job = SubmitRequest(*session->engine, std::move(request), [owner, done](EngineReport& report) {
    if (auto* progress = std::get_if<ProgressReport>(&report)) {
      ShowProgressReport(*owner, *progress);
    } else if (auto* question = std::get_if<QuestionReport>(&report)) {
      question->answer(AnswerTrustQuestion(*owner, question->question));
    } else if (auto* login = std::get_if<LoginQuestionReport>(&report)) {
      login->answer(AnswerLoginQuestion(login->question));
    } else {
      EndServerJob(*owner);
      done(*owner, std::get<ResultReport>(report));
    }
  });
  return true;
}

void SubmitQuietly(AppState& state, EngineRequest request) {
  if (state.engineSession) (void)SubmitRequest(*state.engineSession->engine, std::move(request), {});
}

void EndServerJob(AppState& state) {
  if (!state.engineSession) return;
  state.engineSession->job = 0;
  if (!state.engineSession->listFilling) ShowBusyLook(state, false);
}

void CancelServerJob(AppState& state) {
  if (!state.engineSession || state.engineSession->job == 0) {
    CancelAllTransfers(state);
    return;
  }
  const FtpFunctions& ftp = *state.ftp;
  CancelJob(*state.engineSession->engine, state.engineSession->job);
  ShowJobProgress(state, state.engineSession->jobLabel + QStringLiteral(" wird abgebrochen …"));
  if (ftp.CancelFTPEx == nullptr && ftp.SetFTPProgressCallbackEx == nullptr) {
    AppendStatusMessage(state, QStringLiteral("Diese FTP-Bibliothek kann nicht mitten in einem Vorgang abbrechen; "
                                              "er endet nach dem laufenden Schritt."));
  }
}

void WaitForServerJob(AppState& state) {
  for (;;) {
    // Every change of the job's state comes as an event: sleeping until the
    // next one misses none and loses no time between them.
    while (ServerJobRunning(state)) {
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::ExcludeUserInputEvents);
    }
    // The queue's run ends with a listing of the shown folder, a job again.
    WaitForTransfers(state);
    if (!ServerJobRunning(state)) return;
  }
}

void ShowJobProgress(AppState& state, const QString& text, int barValue) {
  if (state.main.progressText != nullptr) state.main.progressText->setText(text);
  if (barValue >= 0 && state.main.progressBar != nullptr) state.main.progressBar->setValue(barValue);
}
