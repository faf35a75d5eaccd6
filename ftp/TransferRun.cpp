/*
 * Prepares transfers on the GUI side and hands them to the transfer queue. ConfirmTransferPlan
 * reports what a plan leaves out, asks about overwriting and resuming, and edits the plan's items,
 * so it is run before the items are started. StartTransferEach refreshes the queue runner's
 * settings from the state on every start, so lanes send with the key and folders current then.
 * Failures are told apart by ShowFailure: a lost connection, a cancel or an error with its reason.
 */
#include "ftp/Transfers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProgressBar>
#include <QSet>

#include "ftp/rules/ErrorReasons.h"
#include "ftp/EngineSession.h"
#include "ftp/rules/ResumePlan.h"
#include "ftp/rules/ResumeRecords.h"
#include "ftp/rules/TransferMessages.h"
#include "ftp/ServerList.h"
#include "ftp/queue/QueueSession.h"
#include "state/StatusLog.h"
#include "ui/MessageBox.h"

namespace {

QString Quoted(const QStringList& names) {
  QStringList quoted;
  // For example, a and b give ''a'', ''b''.
  for (const QString& name : names) quoted << QStringLiteral("''") + name + QStringLiteral("''");
  return quoted.join(QStringLiteral(", "));
}

// A job's failure as the user hears of it: the lost connection, the cancel,
// or the message with its German reason.
void ShowFailure(AppState& state, const JobOutcome& outcome, TransferDirection direction) {
  // A lost connection shows its error first, if there is one, then the lost-connection notice; a
  // cancel is only logged.
  if (outcome.lost) {
    if (!outcome.error.isEmpty()) {
      ShowInfo(state.main.window, QStringLiteral("Fehler:"), WithReason(outcome.error, outcome.reason));
    }
    ShowConnectionLost(state);
    return;
  }
  if (outcome.cancelled) {
    AppendStatusMessage(state, direction == TransferDirection::Upload
                                   ? QStringLiteral("Der Upload wurde abgebrochen.")
                                   : QStringLiteral("Der Download wurde abgebrochen."));
    return;
  }
  ShowInfo(state.main.window, QStringLiteral("Fehler:"), WithReason(outcome.error, outcome.reason));
}

// Asks about one existing file; several files also offer the answers for all.
BoxAnswer AskOverwrite(AppState& state, const QString& name, bool several) {
  MessageBoxRequest request{QStringLiteral("Frage:"), OverwriteQuestion(name),
                            several ? BoxButtons::YesNoAll : BoxButtons::YesNo};
  return ShowMessageBox(state.main.window, request);
}

// Large files go through resume files; where an interrupted transfer left
// one that fits, the user says whether to go on. No removes what it left.
void AskAboutResumes(AppState& state, QVector<TransferItem>& items, TransferDirection direction) {
  const bool upload = direction == TransferDirection::Upload;
  // Resume questions only make sense when the session can resume.
  const bool resumable = state.ftp != nullptr && state.ftp->Resumes();
  for (const ResumeQuestion& question : PlanResumes(items, upload, ServerIdentity(state), resumable)) {
    TransferItem& item = items[question.item];
    // Yes continues from the resume file as it is.
    if (AskYesNo(state.main.window, QStringLiteral("Frage:"), ResumeQuestionText(question))) {
      item.resume = ResumeStep::Continue;
      continue;
    }
    ResumeRecord record;
    record.upload = upload;
    record.server = ServerIdentity(state);
    // Server and local paths swap with the direction: an upload's source is local.
    record.serverPath = upload ? item.target : item.source;
    record.localPath = upload ? item.source : item.target;
    DropResumeRecord(record);
    // Here it goes at once; on the server the run removes it before it starts
    // afresh under a new name.
    if (upload) {
      // An upload keeps the old server partial as leftover and starts a new resume file name.
      item.leftover = item.partial;
      item.partial = ServerResumeFile(item.target);
    } else {
      (void)QFile::remove(item.partial);
    }
  }
}

}  // namespace

QString ServerIdentity(const AppState& state) {
  return QStringLiteral("%1|%2|%3|%4").arg(state.protocol).arg(state.hostUrl).arg(state.hostPort).arg(state.hostUser);
}

void ShowSurveyFailure(AppState& state, const SurveyResult& result, TransferDirection direction) {
  ShowFailure(state, OutcomeOf(result), direction);
}

QString OverwriteQuestion(const QString& name) {
  return QStringLiteral("''") + name +
         QStringLiteral("''\n\nDiese Datei existiert bereits im Zielverzeichnis.\nSoll sie überschrieben werden?");
}

QString StagingFolder(bool appPathForTemp) {
  // The canonical temp path is empty when it cannot be resolved, which falls back to the plain
  // temp path.
  QString folder = appPathForTemp ? QDir::currentPath() : QFileInfo(QDir::tempPath()).canonicalFilePath();
  if (folder.isEmpty()) folder = QDir::tempPath();
  // Always ends in '/'.
  if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
  return folder;
}

bool ConfirmTransferPlan(AppState& state, TransferPlan& plan, TransferDirection direction) {
  if (!plan.skipped.isEmpty()) {
    AppendStatusMessage(state, (direction == TransferDirection::Upload
                                    ? QStringLiteral("Nicht hochgeladen (Verknüpfungen und Sonderdateien): ")
                                    : QStringLiteral("Nicht heruntergeladen (Verknüpfungen): ")) +
                                   Quoted(plan.skipped));
  }
  if (!plan.unusable.isEmpty()) {
    AppendStatusMessage(state, QStringLiteral("Nicht heruntergeladen (unbrauchbare Namen vom Server): ") +
                                   Quoted(plan.unusable));
  }
  if (!plan.tooShort.isEmpty()) {
    AppendStatusMessage(state, QStringLiteral("Nicht hochgeladen (für die Verschlüsselung kürzer als 16 Byte): ") +
                                   Quoted(plan.tooShort));
  }
  const bool several = PlannedFileCount(plan.items) > 1;
  // With a refusal, only the questions before it are asked, then the refusal is shown and false
  // returned whatever the answers.
  const qsizetype asked = plan.refusal.isEmpty() ? plan.questions.size() : plan.questionsBeforeRefusal;
  QSet<int> keep;  // items left as they are at the target
  QStringList kept;
  bool yesToAll = false;
  bool noToAll = false;
  // Yes to all ends the loop; after No to all, each remaining question is kept without a box.
  for (qsizetype i = 0; i < asked && !yesToAll; ++i) {
    const PlanQuestion& question = plan.questions[i];
    const BoxAnswer answer = noToAll ? BoxAnswer::NoToAll : AskOverwrite(state, question.name, several);
    // A single No cancels the whole transfer.
    if (answer == BoxAnswer::No) return false;
    yesToAll = answer == BoxAnswer::YesToAll;
    noToAll = answer == BoxAnswer::NoToAll;
    if (noToAll) {
      keep.insert(question.item);
      kept << question.name;
    }
  }
  if (!plan.refusal.isEmpty()) {
    ShowInfo(state.main.window, QStringLiteral("Fehler:"), plan.refusal);
    return false;
  }
  if (!keep.isEmpty()) {
    QVector<TransferItem> items;
    // Kept indices refer to plan.items before the removal, so all are removed in one pass.
    for (int i = 0; i < plan.items.size(); ++i) {
      if (!keep.contains(i)) items.append(plan.items[i]);
    }
    plan.items = items;
    AppendStatusMessage(state, QStringLiteral("Nicht überschrieben: ") + Quoted(kept));
  }
  // Resumes are asked only for the items that remain.
  AskAboutResumes(state, plan.items, direction);
  return true;
}

TransferSettings TransferSettingsFor(const AppState& state) {
  TransferSettings settings;
  settings.key = state.keyMaterial;
  settings.protocol = state.protocol;
  settings.stagingFolder = StagingFolder(state.appPathForTemp != 0);
  settings.server = ServerIdentity(state);
  settings.keepTimes = state.keepTimes != 0;
  return settings;
}

void StartTransfer(AppState& state, TransferDirection direction, const QVector<TransferItem>& items,
                   std::function<void(bool)> whenDone) {
  BatchArrivals each;
  if (whenDone) {
    // True only when no item failed; an empty list counts as complete.
    each = [whenDone = std::move(whenDone)](const QVector<bool>& arrived) {
      whenDone(!arrived.contains(false));
    };
  }
  StartTransferEach(state, direction, items, std::move(each));
}

void StartTransferEach(AppState& state, TransferDirection direction, const QVector<TransferItem>& items,
                       std::function<void(const QVector<bool>&)> whenDone) {
  // What the lanes send with: the key and folders as they are now.
  if (QueueRunner* runner = TransferQueueRunner(state)) {
    runner->profile.settings = TransferSettingsFor(state);
    runner->profile.settings.listAfter = false;
  }
  const QueueDirection way = direction == TransferDirection::Upload ? QueueDirection::Upload : QueueDirection::Download;
  // A failed enqueue still calls whenDone, with false for every item, so callers such as
  // UploadSharePage's can clean up.
  if (!EnqueueTransfers(state, way, items, whenDone) && whenDone) whenDone(QVector<bool>(items.size(), false));
}
