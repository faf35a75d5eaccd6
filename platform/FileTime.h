#pragma once
// A local file's modification time, set from what another place says it is:
// transfers give the copy the time of the original.

#include <QString>
#include <cstdint>

// Sets the modification time of the file at path (a link itself, never its
// target) to secondsUtc since the epoch; the access time stays. False with
// the error code in errno.
[[nodiscard]] bool SetFileModifiedTime(const QString& path, int64_t secondsUtc);

// Local wall-clock fields counted as seconds since 1970-01-01 00:00:00 (as a
// listing's date value holds them) as seconds since the epoch in UTC, read in
// this computer's time zone; -1 for a negative value or one the zone cannot place.
[[nodiscard]] int64_t LocalFieldsToUtc(int64_t fields);
