#pragma once
// Connecting, changing directory and the server commands as the engine's
// worker runs them. Each ends with the folder listed again where the program
// shows the list afterwards. Pure: no widgets, no application state.

#include <QString>
#include <QStringList>

#include "ftp/engine/EngineRequests.h"
#include "ftp/engine/ServerListing.h"



using CountFn = std::function<void(int64_t)>;

[[nodiscard]] FolderResult ConnectAndList(const JobContext& ctx, const ConnectRequest& request, const CountFn& count);
// path: ".." or an absolute folder ending in "/".
[[nodiscard]] FolderResult ChangeFolderAndList(const JobContext& ctx, const QString& path, const QString& current,
                                               const CountFn& count);
[[nodiscard]] FolderResult ListFolder(const JobContext& ctx, const QString& current, const CountFn& count);


// (A folder is deleted with its content: TreeDelete.h.)
enum class ServerCommand { Rename, CreateDirectory, DeleteFiles };

// Rename: names {from, to} (absolute); create: {path}; deletes: bare names in
// the current folder. The folder is listed again after a success, and after a
// file delete whatever its outcome.
[[nodiscard]] CommandResult RunServerCommand(const JobContext& ctx, ServerCommand command, const QStringList& names);

// Closes the connection; never fails.
void CloseOnServer(const JobContext& ctx);
