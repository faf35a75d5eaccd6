#pragma once
// What synchronising a local tree with a server tree does: which files go up,
// which come down, what is deleted on the target side and where both sides
// changed. Built from the two walked trees with the folder comparison's rule,
// so the preview and the marks of F9 agree. Pure.

#include <QHash>
#include <QString>
#include <QVector>
#include <cstdint>

#include "ftp/rules/FolderCompare.h"

enum class SyncDirection { Up, Down, Both };

struct SyncChoice {
  SyncDirection direction = SyncDirection::Up;
  bool deleteOnTarget = false;  // one way only: remove what the source lacks
  bool encrypting = false;      // the profile encrypts: "x.aes" stands for "x"
};

// A server entry of the walked tree under its real relative path.
struct SyncServerEntry {
  CompareEntry entry;
  bool encrypted = false;  // the listing marks it as an encrypted file
};

enum class SyncKind { Upload, Download, DeleteServer, DeleteHere, Conflict };

struct SyncAction {
  SyncKind kind = SyncKind::Upload;
  QString path;        // relative path on this computer
  QString serverPath;  // relative path on the server (".aes" kept)
  bool folder = false; // deletes: the whole folder goes; conflicts: a file against a folder
  int64_t size = 0;    // bytes of the file that moves or goes; the local file's for conflicts
  int64_t serverSize = 0;  // conflicts: the server file's bytes
  bool changedBoth = false;  // conflicts: both sides changed since the last synchronisation
};

struct SyncPlan {
  QVector<SyncAction> actions;       // sorted by path, deletes of folders cover their content
  QVector<QString> serverFolders;    // to create on the server, parents first
  QVector<QString> localFolders;     // to create here, parents first
};

// How both sides of a file looked when the last synchronisation of the same
// two folders left them alike.
struct SyncAgreed {
  CompareEntry here;   // path: relative here
  CompareEntry there;  // path: relative on the server (".aes" kept); date -1 when not known
};
using SyncBaseline = QHash<QString, SyncAgreed>;  // by the relative path here

// Whether a side's file is no longer what the record saw: another kind or
// size, or another date where both dates are known (at the coarser precision).
[[nodiscard]] bool ChangedSince(const CompareEntry& now, const CompareEntry& then);

// Linear in the number of entries apart from sorting the result. A file that
// differs and changed on both sides since `last` is a conflict, whatever the
// direction: neither side's change is overwritten unasked.
[[nodiscard]] SyncPlan BuildSyncPlan(const QVector<CompareEntry>& here, const QVector<SyncServerEntry>& there,
                                     const SyncChoice& choice, const SyncBaseline& last = {});

// A file conflict the user settled: this computer's side goes up, or the
// server's comes down. A conflict of a file with a folder stays as it is.
[[nodiscard]] SyncAction SettleConflict(const SyncAction& conflict, bool takeHere);

[[nodiscard]] QString SyncKindText(SyncKind kind);

// Why a conflict is one, for its row's tooltip.
[[nodiscard]] QString ConflictReasonText(const SyncAction& conflict);

// "2× Hochladen (1.234 Bytes), 1× Löschen (Server)", or "Beide Seiten sind
// gleich." for an empty plan.
[[nodiscard]] QString SyncSummaryText(const QVector<SyncAction>& actions);
