#pragma once
// Reading a folder's entries without following links. Paths and names here
// are the system's own bytes (as QFile::encodeName gives them), so that a
// name that is no valid text still names its file. A call that fails leaves
// the C library's error code in errno.

#include <QByteArray>
#include <cstdint>

enum class EntryKind { File, Folder, Link, Other };

struct FolderEntry {
  QByteArray name;
  EntryKind kind = EntryKind::Other;
  int64_t size = 0;
  int64_t modified = 0;  // seconds since the epoch
};

// A folder open for reading; closed when it goes.
struct OpenFolder {
  void* stream = nullptr;
  OpenFolder() = default;
  OpenFolder(const OpenFolder&) = delete;
  OpenFolder& operator=(const OpenFolder&) = delete;
  ~OpenFolder();
};

// Opens the folder at path; false when it is a link or no folder.
[[nodiscard]] bool OpenFolderNoFollow(const QByteArray& path, OpenFolder& folder);

// The next entry, "." and ".." left out, a link described itself; entries
// that went while the folder was read are passed over. False at the end.
[[nodiscard]] bool NextFolderEntry(OpenFolder& folder, FolderEntry& entry);

// The entry at path: described itself when followLinks is false, else what
// it leads to.
[[nodiscard]] bool EntryAt(const QByteArray& path, bool followLinks, FolderEntry& entry);

// The absolute path with every link, "." and ".." resolved; empty when it
// cannot be resolved.
[[nodiscard]] QByteArray CanonicalPath(const QByteArray& path);
