#pragma once
// Transferred files keep their original's modification time, so that a later
// comparison by time sees them as the same: an upload's server file gets the
// local file's time, a download's local file the server file's. A time that
// cannot be set costs the file nothing; it stays transferred.

#include <QString>
#include <cstdint>

#include "ftp/engine/TransferJob.h"

// The line for the log when the server cannot set times; said once per connection.
inline const QString kServerCannotSetTimes = QStringLiteral(
    "Der Server kann die Änderungszeit von Dateien nicht setzen; hochgeladene Dateien tragen die Zeit der "
    "Übertragung.");

// After item's upload is complete on the server: its time becomes the local
// file's. Notes through events when it cannot.
void KeepServerFileTime(const JobContext& ctx, const TransferItem& item, const TransferEvents& events, int index);

// After item's download is in place: the local file gets the server file's
// exact time, or the listing's date (item.date) where the server does not say.
void KeepLocalFileTime(const JobContext& ctx, const TransferItem& item);

// A connection opened anew on conn: its server is asked again, and says so again.
void ForgetFileTimeRefusal(int64_t conn);
