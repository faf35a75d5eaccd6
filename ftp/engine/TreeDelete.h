#pragma once
// Deleting a server folder with everything below it, on the engine's
// worker, from what a walk found: the files (links among them, which are
// deleted, never followed), then the folders deepest first, then the folder
// itself. The first refusal stops it. Pure: no widgets, no application state.

#include <QString>
#include <functional>

#include "ftp/engine/Engine.h"
#include "ftp/rules/FolderTree.h"
#include "ftp/rules/JobResults.h"
#include "ftp/engine/ServerListing.h"



// folder: a name in `current` (the backend's folder, absolute, ending in "/").
// progress(done, total) now and then.
[[nodiscard]] TreeDeleteResult DeleteServerTree(const JobContext& ctx, const QString& current, const QString& folder,
                                                const FolderTree& tree,
                                                const std::function<void(int, int)>& progress = {});
