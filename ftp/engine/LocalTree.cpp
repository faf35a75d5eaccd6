/*
 * Walks a local folder depth first into a flat FolderTree. Each folder contributes its files
 * first, sorted by path, then each subfolder, sorted by name, followed at once by everything
 * beneath it. Walker keeps the canonical root, against which links are checked, and accumulates
 * the result. The first unreadable folder or passed bound stops the whole walk and records where
 * it stopped.
 */
#include "ftp/engine/LocalTree.h"

#include <QFile>
#include <algorithm>
#include <cerrno>

#include "platform/FolderWalk.h"

namespace {

QByteArray Native(const QString& path) { return QFile::encodeName(path); }

// The added "/" keeps root "/a/b" from matching "/a/bc/x"; a root that already ends with "/" (only
// "/") is used as it is.
bool Inside(const QByteArray& path, const QByteArray& root) {
  return path.startsWith(root.endsWith('/') ? root : root + '/');
}

struct Walker {
  QByteArray root;          // canonical path of the chosen folder
  LocalWalk result;

  // The entries of one folder, files first, each group by name.
  bool Walk(const QByteArray& folder, const QString& relative, int depth) {
    // The entry count is checked only on entering a folder, so it can pass kMaxTreeEntries by what
    // one folder adds; error stays 0 here.
    if (depth > kMaxFolderDepth || result.tree.entries.size() > kMaxTreeEntries) {
      result.failedPath = QFile::decodeName(folder);
      return false;
    }
    OpenFolder dir;
    if (!OpenFolderNoFollow(folder, dir)) {
      result.error = errno;
      result.failedPath = QFile::decodeName(folder);
      return false;
    }
    QVector<TreeEntry> files;
    QVector<QByteArray> folders;
    QStringList skipped;
    FolderEntry info;
    while (NextFolderEntry(dir, info)) {
      const QByteArray& name = info.name;
      const QString path = JoinRelative(relative, QFile::decodeName(name));
      // A link to a folder arrives as Link, not Folder, so it is never descended into.
      if (info.kind == EntryKind::Folder) {
        folders << name;
      } else if (info.kind == EntryKind::File) {
        files.append({path, false, info.size, info.modified});
      } else if (info.kind == EntryKind::Link && LinkToFileInside(folder + '/' + name, info)) {
        files.append({path, false, info.size, info.modified});
      } else {
        skipped << path;
      }
    }
    // Skipped names are sorted per folder and appended in walk order.
    skipped.sort();
    result.tree.skipped += skipped;
    const auto byPath = [](const TreeEntry& a, const TreeEntry& b) { return a.path < b.path; };
    std::sort(files.begin(), files.end(), byPath);
    std::sort(folders.begin(), folders.end());
    result.tree.entries += files;
    for (const QByteArray& name : folders) {
      const QString path = JoinRelative(relative, QFile::decodeName(name));
      FolderEntry info;
      const QByteArray full = folder + '/' + name;
      // A folder whose status cannot be read gets date -1, but it is still walked.
      const int64_t date = EntryAt(full, false, info) ? info.modified : -1;
      result.tree.entries.append({path, true, 0, date});
      // One failure anywhere below ends the walk; each level returns false without listing its
      // remaining folders.
      if (!Walk(full, path, depth + 1)) return false;
    }
    return true;
  }

  // A link whose target is a regular file inside the chosen folder; info
  // then describes the target.
  bool LinkToFileInside(const QByteArray& link, FolderEntry& info) {
    // Resolves every link in the chain; empty for a dangling one.
    const QByteArray target = CanonicalPath(link);
    FolderEntry resolved;
    if (target.isEmpty() || !Inside(target, root) || !EntryAt(target, true, resolved) ||
        resolved.kind != EntryKind::File) {
      return false;
    }
    info.size = resolved.size;
    info.modified = resolved.modified;
    return true;
  }
};

}  // namespace

LocalWalk WalkLocalFolder(const QString& folder) {
  Walker walker;
  QByteArray native = Native(folder);
  while (native.size() > 1 && native.endsWith('/')) native.chop(1);
  walker.root = CanonicalPath(native);
  if (walker.root.isEmpty()) {
    walker.result.error = errno;
    walker.result.failedPath = folder;
    return walker.result;
  }
  // The chosen folder itself may be a link the user picked; nothing below it is followed.
  walker.result.ok = walker.Walk(walker.root, QString(), 1);
  return walker.result;
}
