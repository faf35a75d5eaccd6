/*
 * Counts the files and folders of a walked tree and joins relative paths with "/".
 */
#include "ftp/rules/FolderTree.h"

#include <algorithm>

int FileCount(const FolderTree& tree) {
  return static_cast<int>(std::count_if(tree.entries.begin(), tree.entries.end(),
                                        [](const TreeEntry& e) { return !e.folder; }));
}

QString JoinRelative(const QString& prefix, const QString& path) {
  return prefix.isEmpty() ? path : prefix + QLatin1Char('/') + path;
}

TreeCounts CountTree(const FolderTree& tree) {
  TreeCounts counts;
  for (const TreeEntry& entry : tree.entries) (entry.folder ? counts.folders : counts.files)++;
  // Skipped paths are counted among the files, so links and special files count as files.
  counts.files += static_cast<int>(tree.skipped.size());
  return counts;
}
