/*
 * Turns a comparison of a local and a server folder tree into a sync plan. BuildSyncPlan matches
 * server files under the names ComparedServerName gives and marks each entry with
 * CompareFolderEntries. It walks the local entries, then the server-only ones, and adds actions as
 * the chosen direction allows. A file changed on both sides since the last baseline becomes a
 * conflict. Folders to create go into serverFolders or localFolders rather than actions. Deletes
 * inside a folder that is deleted whole are dropped, then actions are sorted by path.
 * SettleConflict turns a file conflict into a transfer, and the text functions describe actions in
 * German.
 */
#include "ftp/rules/SyncPlan.h"

#include <QHash>
#include <QLocale>
#include <QSet>
#include <QStringList>
#include <algorithm>
#include <array>

namespace {

// Whether a folder named in `folders` holds `path`, at any depth.
bool UnderAny(const QString& path, const QSet<QString>& folders) {
  // Folders deleted whole exist only with deletes on, so most plans return here at once.
  if (folders.isEmpty()) return false;
  // Checks each ancestor prefix: "a/b/c.txt" tries "a/b", then "a". slash > 0 never tries the
  // empty prefix before a leading "/".
  for (qsizetype slash = path.lastIndexOf(u'/'); slash > 0; slash = path.lastIndexOf(u'/', slash - 1)) {
    if (folders.contains(path.left(slash))) return true;
  }
  return false;
}

// The same entries with every file's size set alike: the rule then tells
// only which date is newer, which "other size" hides.
QVector<CompareEntry> DatesOnly(QVector<CompareEntry> entries) {
  for (CompareEntry& entry : entries) entry.size = 0;
  return entries;
}

struct Pair {
  int here = -1;
  int there = -1;
};

}  // namespace

bool ChangedSince(const CompareEntry& now, const CompareEntry& then) {
  // Anything CompareFiles does not call Same counts as a change since the baseline.
  return CompareFiles(now, then) != CompareMark::Same;
}

SyncPlan BuildSyncPlan(const QVector<CompareEntry>& here, const QVector<SyncServerEntry>& there,
                       const SyncChoice& choice, const SyncBaseline& last) {
  QVector<CompareEntry> thereCompared;
  thereCompared.reserve(there.size());
  for (const SyncServerEntry& server : there) {
    CompareEntry entry = server.entry;
    // Folders keep their path. Files are matched under their compared name, while each action's
    // serverPath still takes the real name from there.
    if (!entry.folder) entry.path = ComparedServerName(entry.path, server.encrypted, choice.encrypting);
    thereCompared.append(entry);
  }
  const FolderComparison marks = CompareFolderEntries(here, thereCompared);
  QHash<QString, int> thereIndex;
  thereIndex.reserve(thereCompared.size());
  for (int i = 0; i < thereCompared.size(); ++i) {
    // If two server entries map to the same compared name, the first one is matched.
    if (!thereIndex.contains(thereCompared[i].path)) thereIndex.insert(thereCompared[i].path, i);
  }
  // Dates for the pairs of other size: only needed both ways.
  FolderComparison dates;
  // These date marks are read only in the OtherSize branch, and only when syncing both ways.
  if (choice.direction == SyncDirection::Both) dates = CompareFolderEntries(DatesOnly(here), DatesOnly(thereCompared));

  const bool up = choice.direction != SyncDirection::Down;
  const bool down = choice.direction != SyncDirection::Up;
  // Deleting makes the target side a mirror of the source: Down deletes local-only entries, Up
  // deletes server-only ones, and Both never deletes.
  const bool deletes = choice.deleteOnTarget && choice.direction != SyncDirection::Both;
  SyncPlan plan;
  QSet<QString> goneFolders;  // folders deleted whole: their content needs no action of its own

  // An index of -1 gives an empty server path.
  auto serverPathOf = [&](int i) { return i < 0 ? QString() : there[i].entry.path; };
  auto add = [&](SyncKind kind, int h, int t, bool folder) {
    SyncAction action;
    action.kind = kind;
    // The local path when there is a local side, otherwise the server entry's compared name.
    action.path = h >= 0 ? here[h].path : thereCompared[t].path;
    action.folder = folder;
    switch (kind) {
      case SyncKind::Upload:
        // A new file keeps its name plus ".aes" when encrypting; an old one its own server name.
        action.serverPath = t >= 0 ? serverPathOf(t) : (choice.encrypting ? action.path + ".aes" : action.path);
        action.size = here[h].size;
        break;
      case SyncKind::DeleteHere: action.serverPath = serverPathOf(t); action.size = here[h].size; break;
      case SyncKind::Download:
      case SyncKind::DeleteServer: action.serverPath = serverPathOf(t); action.size = there[t].entry.size; break;
      case SyncKind::Conflict:
        action.serverPath = serverPathOf(t);
        action.size = here[h].size;
        action.serverSize = there[t].entry.size;
        break;
    }
    // A folder delete counts 0 bytes, so the summary's byte totals hold files only.
    if (folder && kind != SyncKind::Conflict) action.size = 0;
    plan.actions.append(action);
  };

  for (int h = 0; h < here.size(); ++h) {
    const CompareEntry& entry = here[h];
    const auto match = thereIndex.constFind(entry.path);
    const int t = match == thereIndex.cend() ? -1 : *match;
    // A conflict from the baseline needs a file on both sides whose marks differ, a baseline
    // naming the same server file, and a change on both sides since then.
    if (t >= 0 && !entry.folder && !thereCompared[t].folder && marks.here[h] != CompareMark::Same) {
      const auto agreed = last.constFind(entry.path);
      if (agreed != last.cend() && agreed->there.path == there[t].entry.path &&
          ChangedSince(entry, agreed->here) && ChangedSince(there[t].entry, agreed->there)) {
        add(SyncKind::Conflict, h, t, false);
        // changedBoth selects the reason text in ConflictReasonText.
        plan.actions.last().changedBoth = true;
        continue;
      }
    }
    switch (marks.here[h]) {
      case CompareMark::Same: break;
      case CompareMark::OnlyHere:
        if (up) {
          // Folders are created, not transferred; the files inside them arrive as their own
          // uploads.
          if (entry.folder) plan.serverFolders.append(entry.path);
          else add(SyncKind::Upload, h, -1, false);
        } else if (deletes) {
          if (entry.folder) goneFolders.insert(entry.path);
          add(SyncKind::DeleteHere, h, -1, entry.folder);
        }
        break;
      case CompareMark::NewerHere:
        if (up) add(SyncKind::Upload, h, t, false);
        break;
      case CompareMark::NewerThere:
        if (down) add(SyncKind::Download, h, t, false);
        break;
      case CompareMark::OtherSize:
        // For example, when syncing both ways with the local date newer, the file is uploaded;
        // with no newer side it becomes a conflict.
        if (choice.direction == SyncDirection::Up) add(SyncKind::Upload, h, t, false);
        else if (choice.direction == SyncDirection::Down) add(SyncKind::Download, h, t, false);
        else if (dates.here[h] == CompareMark::NewerHere) add(SyncKind::Upload, h, t, false);
        else if (dates.here[h] == CompareMark::NewerThere) add(SyncKind::Download, h, t, false);
        else add(SyncKind::Conflict, h, t, false);
        break;
      // folder = true marks a file facing a folder of the same name.
      case CompareMark::OtherKind: add(SyncKind::Conflict, h, t, true); break;
      // Server-only entries are handled in the second loop.
      case CompareMark::OnlyThere: break;
    }
  }
  for (int t = 0; t < thereCompared.size(); ++t) {
    // Entries that have a local match were already handled through the local index.
    if (marks.there[t] != CompareMark::OnlyThere) continue;
    const CompareEntry& entry = thereCompared[t];
    if (down) {
      if (entry.folder) plan.localFolders.append(entry.path);
      else add(SyncKind::Download, -1, t, false);
    } else if (deletes) {
      if (entry.folder) goneFolders.insert(entry.path);
      add(SyncKind::DeleteServer, -1, t, entry.folder);
    }
  }
  // Drop deletes inside a folder that goes whole, whatever order the walk gave.
  if (!goneFolders.isEmpty()) {
    // Removes every delete whose path lies inside a folder that is deleted whole.
    plan.actions.erase(std::remove_if(plan.actions.begin(), plan.actions.end(),
                                      [&](const SyncAction& action) {
                                        return (action.kind == SyncKind::DeleteHere ||
                                                action.kind == SyncKind::DeleteServer) &&
                                               UnderAny(action.path, goneFolders);
                                      }),
                       plan.actions.end());
  }
  // Orders by QString's code-unit comparison.
  std::sort(plan.actions.begin(), plan.actions.end(),
            [](const SyncAction& a, const SyncAction& b) { return a.path < b.path; });
  // A parent's path is a prefix of its children's, so it sorts first.
  std::sort(plan.serverFolders.begin(), plan.serverFolders.end());
  std::sort(plan.localFolders.begin(), plan.localFolders.end());
  return plan;
}

SyncAction SettleConflict(const SyncAction& conflict, bool takeHere) {
  // Other actions and folder conflicts come back unchanged.
  if (conflict.kind != SyncKind::Conflict || conflict.folder) return conflict;
  SyncAction settled = conflict;
  settled.kind = takeHere ? SyncKind::Upload : SyncKind::Download;
  // The size follows the side that is kept: the local size when taking here, the server size
  // otherwise.
  settled.size = takeHere ? conflict.size : conflict.serverSize;
  settled.serverSize = 0;
  return settled;
}

QString SyncKindText(SyncKind kind) {
  switch (kind) {
    case SyncKind::Upload: return QStringLiteral("Hochladen");
    case SyncKind::Download: return QStringLiteral("Herunterladen");
    case SyncKind::DeleteServer: return QStringLiteral("Löschen (Server)");
    case SyncKind::DeleteHere: return QStringLiteral("Löschen (hier)");
    case SyncKind::Conflict: return QStringLiteral("Konflikt");
  }
  return {};
}

QString ConflictReasonText(const SyncAction& conflict) {
  if (conflict.folder) return QStringLiteral("Auf der einen Seite ein Ordner, auf der anderen eine Datei");
  if (conflict.changedBoth) return QStringLiteral("Auf beiden Seiten seit der letzten Synchronisation geändert");
  return QStringLiteral("Andere Größe, aber keine Seite ist neuer");
}

QString SyncSummaryText(const QVector<SyncAction>& actions) {
  // An empty plan gives a single sentence instead of counts.
  if (actions.isEmpty()) return QStringLiteral("Beide Seiten sind gleich.");
  constexpr std::array kinds{SyncKind::Upload, SyncKind::Download, SyncKind::DeleteServer, SyncKind::DeleteHere,
                             SyncKind::Conflict};
  std::array<int, kinds.size()> counts{};
  std::array<int64_t, kinds.size()> bytes{};
  for (const SyncAction& action : actions) {
    const auto k = static_cast<size_t>(action.kind);
    ++counts[k];
    bytes[k] += action.size;
  }
  const QLocale german(QLocale::German, QLocale::Germany);
  QStringList parts;
  // Parts follow the fixed order of kinds, not the order of the actions, and kinds without actions
  // are left out.
  for (const SyncKind kind : kinds) {
    const auto k = static_cast<size_t>(kind);
    if (counts[k] == 0) continue;
    // For example "2× Hochladen (1.234.567 Bytes)", with German digit grouping.
    parts << QStringLiteral("%1× %2 (%3 Bytes)").arg(counts[k]).arg(SyncKindText(kind), german.toString(bytes[k]));
  }
  return parts.join(QStringLiteral(", "));
}
