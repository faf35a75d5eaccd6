#pragma once
// One kept queue item as a JSON object, and back. Reading treats the file as
// data from anywhere: every field is checked, and paths must be absolute and
// plain (no "." or ".." steps, no NUL), local ones on this machine and server
// ones from the server's root, as the item's direction says.

#include <QJsonObject>
#include <optional>

#include "ftp/rules/TransferQueue.h"

// The item as kept: a running one is kept as waiting; error and reason only
// of a failed one.
[[nodiscard]] QJsonObject QueueItemToJson(const QueueItem& item);

// The kept item, waiting or failed, with id 0; nothing when any field is
// missing, of the wrong type, out of range, or a path is not safe to use.
[[nodiscard]] std::optional<QueueItem> QueueItemFromJson(const QJsonObject& object);
