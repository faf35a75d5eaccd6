/*
 * Implements the folder walk on POSIX. OpenFolderNoFollow fills an OpenFolder, then
 * NextFolderEntry is called repeatedly on it, and the destructor closes the stream. Each entry is
 * described through Take from a stat record.
 */
#include "platform/FolderWalk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

namespace {

DIR* Stream(OpenFolder& folder) { return static_cast<DIR*>(folder.stream); }

void Take(const QByteArray& name, const struct stat& info, FolderEntry& entry) {
  entry.name = name;
  // A link can only be reported here because callers stat without following links.
  entry.kind = S_ISDIR(info.st_mode)   ? EntryKind::Folder
               : S_ISREG(info.st_mode) ? EntryKind::File
               : S_ISLNK(info.st_mode) ? EntryKind::Link
                                       : EntryKind::Other;
  entry.size = static_cast<int64_t>(info.st_size);
  entry.modified = static_cast<int64_t>(info.st_mtim.tv_sec);
}

}  // namespace

OpenFolder::~OpenFolder() {
  if (stream != nullptr) ::closedir(Stream(*this));
}

bool OpenFolderNoFollow(const QByteArray& path, OpenFolder& folder) {
  // O_NOFOLLOW makes the open fail on a link and O_DIRECTORY on anything but a folder, so neither
  // is ever entered.
  const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  DIR* dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
  if (dir == nullptr) {
    // close may overwrite errno, so the code saves the opening failure's code and puts it back.
    const int error = errno;
    if (fd >= 0) ::close(fd);
    errno = error;
    return false;
  }
  folder.stream = dir;
  return true;
}

bool NextFolderEntry(OpenFolder& folder, FolderEntry& entry) {
  while (const dirent* d = ::readdir(Stream(folder))) {
    const QByteArray name(d->d_name);
    if (name == "." || name == "..") continue;
    struct stat info {};
    // The name is looked up relative to the open folder's descriptor, so it refers to this folder
    // even if its path changes meanwhile; a failed lookup skips the entry.
    if (::fstatat(::dirfd(Stream(folder)), name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    Take(name, info, entry);
    return true;
  }
  return false;
}

bool EntryAt(const QByteArray& path, bool followLinks, FolderEntry& entry) {
  struct stat info {};
  if ((followLinks ? ::stat(path.constData(), &info) : ::lstat(path.constData(), &info)) != 0) return false;
  // With no slash lastIndexOf gives -1, so mid(0) takes the whole path as the name.
  const qsizetype slash = path.lastIndexOf('/');
  Take(path.mid(slash + 1), info, entry);
  return true;
}

QByteArray CanonicalPath(const QByteArray& path) {
  // realpath allocates its result when given nullptr; the unique_ptr frees it with free on every
  // return path.
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.constData(), nullptr), &std::free);
  return real ? QByteArray(real.get()) : QByteArray();
}
