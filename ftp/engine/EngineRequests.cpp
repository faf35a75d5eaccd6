#include "ftp/engine/EngineRequests.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

#include "ftp/engine/ServerJobs.h"
#include "ftp/engine/ServerTree.h"
#include "ftp/engine/TransferJob.h"
#include "ftp/engine/TransferSurvey.h"
#include "ftp/engine/TreeDelete.h"
#include "ftp/rules/Login.h"

namespace {

// Hands reports of one job to its sink on the owner's thread. Progress is
// gathered here and sent with at most one report on its way, so a run of
// many small files costs the owner one update per pass of its loop.
struct Asker;

struct Reporter {
  const JobContext& ctx;
  ReportSink sink;
  Asker* asker = nullptr;  // for the backend's questions during this job

  struct Pending {
    std::mutex mutex;
    ProgressReport progress;
    bool has = false;
    bool posted = false;
  };
  std::shared_ptr<Pending> pending = std::make_shared<Pending>();

  // change edits the gathered report under the lock.
  template <typename Change>
  void Progress(Change change) {
    std::lock_guard lock(pending->mutex);
    change(pending->progress);
    pending->has = true;
    if (std::exchange(pending->posted, true)) return;
    ctx.post([pending = pending, sink = sink] {
      EngineReport report;
      {
        std::lock_guard lock(pending->mutex);
        if (!pending->has) return;
        report = std::exchange(pending->progress, ProgressReport{});
        pending->progress.kind = std::get<ProgressReport>(report).kind;
        pending->has = false;
        pending->posted = false;
      }
      sink(report);
    });
  }

  std::function<void(int64_t)> Counter(ProgressReport::Kind kind) {
    return [this, kind](int64_t count) {
      Progress([kind, count](ProgressReport& p) {
        p.kind = kind;
        p.count = count;
      });
    };
  }

  template <typename Result>
  void Finish(Result result) {
    auto report = std::make_shared<EngineReport>(ResultReport{OutcomeOf(result), std::move(result)});
    ctx.post([sink = sink, report] { sink(*report); });
  }
};

// ---- Questions: the worker waits while the owner decides ----------------

// The owner's answer to one question: a trust decision or a typed text.
struct Answer {
  std::mutex mutex;
  std::condition_variable answered;
  bool done = false;
  int value = 0;
  std::optional<QString> text;
  ~Answer() {
    if (text) WipeText(*text);  // also when the worker stopped waiting for it
  }
};

// Whom the backend's questions on one connection go to: the owner of the job
// that runs there. The backend keeps the callbacks for later handshakes (a
// reconnect, say), so this lives as long as the process.
struct Asker {
  std::mutex mutex;
  const JobContext* ctx = nullptr;  // the running job; null between jobs
  ReportSink sink;
};

Asker& AskerFor(int64_t conn) {
  static std::mutex mutex;
  static std::map<int64_t, Asker> askers;  // nodes stay where they are
  std::lock_guard lock(mutex);
  return askers[conn];
}

// Copies the question's texts into texts of the report's own: the worker may
// stop waiting before the owner has answered.
template <std::size_t kFields>
std::shared_ptr<const std::vector<std::u16string>> OwnTexts(const char16_t** (&fields)[kFields]) {
  auto texts = std::make_shared<std::vector<std::u16string>>();
  for (const char16_t** field : fields) texts->emplace_back(*field != nullptr ? *field : u"");
  for (std::size_t i = 0; i < texts->size(); ++i) *fields[i] = (*texts)[i].c_str();
  return texts;
}

QuestionReport CopyQuestion(const TarnholmTrustQuestion& in) {
  QuestionReport report;
  report.question = in;  // every field, also those a newer backend appends
  const char16_t** fields[] = {&report.question.host,      &report.question.fingerprint,
                               &report.question.publicKey, &report.question.subject,
                               &report.question.issuer,    &report.question.validFrom,
                               &report.question.validUntil, &report.question.reason};
  report.texts = OwnTexts(fields);
  return report;
}

LoginQuestionReport CopyQuestion(const TarnholmAskQuestion& in) {
  LoginQuestionReport report;
  report.question = in;
  const char16_t** fields[] = {&report.question.keyFile, &report.question.name, &report.question.instruction,
                               &report.question.prompt};
  report.texts = OwnTexts(fields);
  return report;
}

// Hands the report (whose answer function fills answer) to the owner of the
// job that runs on the asker's connection and waits for the answer. False
// between jobs and when the job is cancelled first (a cancelled job asks
// nothing more).
bool AskAndWait(Asker* asker, const std::shared_ptr<EngineReport>& report, Answer& answer) {
  const JobContext* ctx = nullptr;
  ReportSink sink;
  {
    std::lock_guard lock(asker->mutex);
    ctx = asker->ctx;
    sink = asker->sink;
  }
  if (ctx == nullptr || ctx->Cancelled()) return false;
  ctx->post([sink, report] { sink(*report); });
  std::unique_lock lock(answer.mutex);
  while (!answer.done) {
    if (ctx->Cancelled()) return false;
    answer.answered.wait_for(lock, std::chrono::milliseconds(50));
  }
  return true;
}

// The backend's trust callback: a cancelled or ending job answers No.
int AskOwner(void* user, const TarnholmTrustQuestion* question) {
  auto* asker = static_cast<Asker*>(user);
  if (asker == nullptr || question == nullptr) return 0;
  const auto answer = std::make_shared<Answer>();
  auto report = std::make_shared<EngineReport>(CopyQuestion(*question));
  std::get<QuestionReport>(*report).answer = [answer](int value) {
    std::lock_guard lock(answer->mutex);
    answer->value = value;
    answer->done = true;
    answer->answered.notify_all();
  };
  if (!AskAndWait(asker, report, *answer)) return 0;
  std::lock_guard lock(answer->mutex);
  return answer->value;
}

// The backend's ask callback: the text the owner's user typed, written into
// the backend's buffer and wiped here. A cancel, an empty text, one too long,
// and a cancelled or ending job decline.
int AskOwnerForText(void* user, const TarnholmAskQuestion* question, char16_t* out, int64_t capacity) {
  auto* asker = static_cast<Asker*>(user);
  if (asker == nullptr || question == nullptr || out == nullptr || capacity < 1) return 0;
  const auto answer = std::make_shared<Answer>();
  auto report = std::make_shared<EngineReport>(CopyQuestion(*question));
  std::get<LoginQuestionReport>(*report).answer = [answer](std::optional<QString> text) {
    std::lock_guard lock(answer->mutex);
    answer->text = std::move(text);
    answer->done = true;
    answer->answered.notify_all();
  };
  if (!AskAndWait(asker, report, *answer)) return 0;
  std::lock_guard lock(answer->mutex);
  if (!answer->text) return 0;
  QString& text = *answer->text;
  const bool fits = !text.isEmpty() && text.size() < capacity;
  if (fits) {
    std::copy_n(reinterpret_cast<const char16_t*>(text.utf16()), text.size(), out);
    out[text.size()] = u'\0';
  }
  WipeText(text);
  return fits ? 1 : 0;
}

// The job's owner hears the questions while it runs.
struct AskerScope {
  Asker& asker;
  AskerScope(Asker& a, const JobContext& ctx, const ReportSink& sink) : asker(a) {
    std::lock_guard lock(asker.mutex);
    asker.ctx = &ctx;
    asker.sink = sink;
  }
  ~AskerScope() {
    std::lock_guard lock(asker.mutex);
    asker.ctx = nullptr;
    asker.sink = nullptr;
  }
};

// ---- One function per kind of request -----------------------------------

void Run(Reporter& r, ConnectRequest request) {
  request.trust = &AskOwner;
  request.trustUser = r.asker;
  request.ask = &AskOwnerForText;
  request.askUser = r.asker;
  r.Finish(ConnectAndList(r.ctx, request, r.Counter(ProgressReport::Kind::Listing)));
}

void Run(Reporter& r, const DisconnectRequest&) {
  CloseOnServer(r.ctx);
  CommandResult result;
  result.ok = true;
  r.Finish(result);
}

void Run(Reporter& r, const ListRequest& request) {
  r.Finish(ListFolder(r.ctx, request.current, r.Counter(ProgressReport::Kind::Listing)));
}

void Run(Reporter& r, const ChangeFolderRequest& request) {
  r.Finish(ChangeFolderAndList(r.ctx, request.path, request.current, r.Counter(ProgressReport::Kind::Listing)));
}

void Run(Reporter& r, const CreateFolderRequest& request) {
  r.Finish(RunServerCommand(r.ctx, ServerCommand::CreateDirectory, {request.path}));
}

void Run(Reporter& r, const RenameRequest& request) {
  r.Finish(RunServerCommand(r.ctx, ServerCommand::Rename, {request.from, request.to}));
}

void Run(Reporter& r, const DeleteRequest& request) {
  r.Finish(RunServerCommand(r.ctx, ServerCommand::DeleteFiles, request.names));
}

void Run(Reporter& r, const TreeWalkRequest& request) {
  ServerWalk walk = WalkServerFolder(r.ctx, request.folder, request.current, r.Counter(ProgressReport::Kind::Walking));
  if (walk.ok && request.alsoOnWorker) request.alsoOnWorker();
  r.Finish(std::move(walk));
}

void Run(Reporter& r, const TreeDeleteRequest& request) {
  r.Finish(DeleteServerTree(r.ctx, request.current, request.folder, request.tree, [&r](int done, int total) {
    r.Progress([done, total](ProgressReport& p) {
      p.kind = ProgressReport::Kind::Deleting;
      p.count = done;
      p.total = total;
    });
  }));
}

void Run(Reporter& r, const UploadSurveyRequest& request) {
  r.Finish(SurveyUpload(r.ctx, request, request.protocol, r.Counter(ProgressReport::Kind::Walking)));
}

void Run(Reporter& r, const DownloadSurveyRequest& request) {
  r.Finish(SurveyDownload(r.ctx, request.picked, request.current, request.protocol,
                          r.Counter(ProgressReport::Kind::Walking)));
}

// Where each item stands in the run: which file it is and the bytes before it.
struct RunFigures {
  QVector<int> fileIndex;
  QVector<int64_t> bytesBefore;
  int files = 0;
  int64_t bytes = 0;
  explicit RunFigures(const QVector<TransferItem>& items) {
    for (const TransferItem& item : items) {
      fileIndex << files;
      bytesBefore << bytes;
      if (item.folder) continue;
      ++files;
      bytes += std::max<int64_t>(0, item.size);
    }
  }
};

TransferEvents TransferReports(Reporter& r, const QVector<TransferItem>& items, bool upload) {
  const auto figures = std::make_shared<RunFigures>(items);
  const int64_t startedMs = MonotonicMs();
  TransferEvents events;
  events.started = [&r, &items, upload, figures](int index) {
    const TransferItem& item = items[index];
    const QString line = (upload ? QStringLiteral("Upload ''") : QStringLiteral("Download ''")) + item.name +
                         (item.folder ? QStringLiteral("/''") : QStringLiteral("''"));
    r.Progress([&](ProgressReport& p) {
      p.kind = ProgressReport::Kind::Transfer;
      p.lines << line;
      if (item.folder) return;
      p.file = ProgressSnapshot{item.name, 0, item.size, 0, figures->fileIndex[index], figures->files,
                                figures->bytesBefore[index], figures->bytes};
      p.hasFile = true;
    });
  };
  events.note = [&r](int, const QString& text) {
    r.Progress([&](ProgressReport& p) {
      p.kind = ProgressReport::Kind::Transfer;
      p.lines << text;
    });
  };
  events.progress = [&r, &items, figures, startedMs](int index, int64_t done, int64_t total) {
    r.Progress([&](ProgressReport& p) {
      p.kind = ProgressReport::Kind::Transfer;
      p.file = ProgressSnapshot{items[index].name,          done,
                                total,                      MonotonicMs() - startedMs,
                                figures->fileIndex[index],  figures->files,
                                figures->bytesBefore[index] + done, figures->bytes};
      p.hasFile = true;
    });
  };
  return events;
}

void Run(Reporter& r, const UploadRequest& request) {
  r.Finish(RunUploads(r.ctx, request.items, request.settings, TransferReports(r, request.items, true)));
}

void Run(Reporter& r, const DownloadRequest& request) {
  r.Finish(RunDownloads(r.ctx, request.items, request.settings, TransferReports(r, request.items, false)));
}

}  // namespace

int64_t SubmitRequest(Engine& engine, EngineRequest request, ReportSink sink) {
  return SubmitJob(engine, [request = std::move(request), sink = std::move(sink)](JobContext& ctx) {
    Reporter reporter{ctx, sink ? sink : [](EngineReport&) {}};
    Asker& asker = AskerFor(ctx.conn);
    reporter.asker = &asker;
    const AskerScope scope(asker, ctx, reporter.sink);
    std::visit([&reporter](const auto& r) { Run(reporter, r); }, request);
  });
}
