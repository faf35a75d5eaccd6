#pragma once
// What the last synchronisation of two folders left alike, so that the next
// one can tell a file changed on both sides since from one changed on one
// side only. Kept per server by absolute paths in a small owner-only file
// beside ftp.ini, so that folders synchronised on their own and with their
// parent share what they know; losing it costs only that distinction.
// Callable from any thread.

#include <QString>
#include <QVector>

#include "ftp/rules/SyncPlan.h"

inline constexpr const char* kSyncRecordsName = ".tarnholm-sync";

// Which two folders of which server a record is about.
struct SyncPair {
  QString server;      // protocol, host, port and user
  QString localRoot;   // ends with "/"
  QString serverRoot;  // ends with "/"
};

// The record after a run, from what the walks before it saw: a file alike on
// both sides then is recorded as it was; one that arrived is recorded as its
// source was, its copy the same (with the source's date only when times are
// kept); any other file on both sides keeps its old record, so a conflict
// left unsettled stays one. Files on one side only are not recorded.
[[nodiscard]] SyncBaseline NextSyncBaseline(const QVector<CompareEntry>& here, const QVector<SyncServerEntry>& there,
                                            bool encrypting, const SyncBaseline& last,
                                            const QVector<SyncAction>& arrived, bool keepTimes);

// What `file` records of the files below both folders of the pair; empty
// when there is none or the file is unreadable.
[[nodiscard]] SyncBaseline LoadSyncBaseline(const QString& file, const SyncPair& pair);

// Replaces what `file` records below both folders of the pair with
// `baseline`; the rest stays. False when the file could not be written.
bool SaveSyncBaseline(const QString& file, const SyncPair& pair, const SyncBaseline& baseline);
