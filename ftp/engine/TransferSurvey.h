#pragma once
// What the engine's worker finds out before a transfer with folders is
// planned: the local folders' content, what the server already holds in the
// target folder and below it, the server folders' content. Pure: no widgets,
// no application state.

#include <QString>
#include <QVector>
#include <functional>

#include "ftp/engine/Engine.h"
#include "ftp/engine/EngineRequests.h"
#include "ftp/rules/TransferPlan.h"




using EntryCountFn = std::function<void(int64_t)>;

// The local side of a file pick: its size and time, as the plan needs them.
[[nodiscard]] UploadSource LocalFileSource(const QString& path);

[[nodiscard]] SurveyResult SurveyUpload(const JobContext& ctx, const UploadSurveyRequest& request,
                                        int protocol, const EntryCountFn& count);
// picked: server entries of `current`; folders are walked.
[[nodiscard]] SurveyResult SurveyDownload(const JobContext& ctx, const QVector<ServerEntry>& picked,
                                          const QString& current, int protocol, const EntryCountFn& count);
