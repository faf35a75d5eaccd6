/*
 * Implements LocalFile.h on POSIX: QString paths become the system's own bytes, and each call maps
 * onto open, stat, read, write and their relatives. Handles are plain descriptors the caller owns
 * and closes with CloseFile. Take fills FileStatus the same way from every stat variant.
 */
#include "platform/LocalFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>

namespace {

QByteArray Native(const QString& path) { return QFile::encodeName(path); }

void Take(const struct stat& info, FileStatus& status) {
  status.regular = S_ISREG(info.st_mode);
  status.folder = S_ISDIR(info.st_mode);
  status.link = S_ISLNK(info.st_mode);
  // Compared with the effective user, which decides what the process may do with the file.
  status.ours = info.st_uid == ::geteuid();
  status.size = static_cast<int64_t>(info.st_size);
  status.modified = static_cast<int64_t>(info.st_mtim.tv_sec);
  status.modifiedNanos = static_cast<int64_t>(info.st_mtim.tv_nsec);
  // 07777 keeps the setuid, setgid and sticky bits along with the nine permission bits.
  status.mode = static_cast<unsigned>(info.st_mode & 07777);
  status.device = static_cast<uint64_t>(info.st_dev);
  status.node = static_cast<uint64_t>(info.st_ino);
  // For example 2 s and 5 ns become 2000000005.
  status.changedNanos = int64_t{info.st_ctim.tv_sec} * 1000000000 + info.st_ctim.tv_nsec;
}

}  // namespace

int OpenFileForReading(const QString& path) { return ::open(Native(path).constData(), O_RDONLY | O_CLOEXEC); }

int CreateNewFile(const QString& path) {
  // O_EXCL with O_CREAT fails on any existing name, a link included; 0600 is further reduced by
  // the process's mask.
  return ::open(Native(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
}

int OpenFileToContinue(const QString& path) {
  return ::open(Native(path).constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
}

int CreateOrEmptyFile(const QString& path) {
  // O_TRUNC empties an existing file; the 0600 mode applies only when the file is created.
  return ::open(Native(path).constData(), O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
}

bool StatusOfFile(int file, FileStatus& status) {
  struct stat info {};
  if (::fstat(file, &info) != 0) return false;
  Take(info, status);
  return true;
}

bool StatusOfPath(const QString& path, FileStatus& status) {
  struct stat info {};
  if (::stat(Native(path).constData(), &info) != 0) return false;
  Take(info, status);
  return true;
}

bool LinkStatus(const QString& path, FileStatus& status) {
  struct stat info {};
  if (::lstat(Native(path).constData(), &info) != 0) return false;
  Take(info, status);
  return true;
}

int64_t ReadFromFile(int file, void* buffer, int64_t capacity, int& error) {
  for (;;) {
    // A read interrupted by a signal before any data came returns -1 with EINTR and is simply
    // repeated.
    const ssize_t got = ::read(file, buffer, static_cast<size_t>(capacity));
    if (got >= 0) return got;
    if (errno != EINTR) {
      error = errno;
      return -1;
    }
  }
}

int64_t ReadFromFileAt(int file, void* buffer, int64_t n, int64_t at) {
  // No retry here: a short count or an interruption is returned to the caller as it comes.
  return ::pread(file, buffer, static_cast<size_t>(n), static_cast<off_t>(at));
}

bool WriteToFile(int file, const void* data, int64_t n) {
  const auto* bytes = static_cast<const char*>(data);
  while (n > 0) {
    // write may take only part of the bytes; the loop continues from there, so n = 10 with put = 4
    // leaves 6 to write.
    const ssize_t put = ::write(file, bytes, static_cast<size_t>(n));
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes += put;
    n -= put;
  }
  return true;
}

bool WriteToFileAt(int file, const void* data, int64_t n, int64_t at) {
  const auto* bytes = static_cast<const char*>(data);
  while (n > 0) {
    const ssize_t put = ::pwrite(file, bytes, static_cast<size_t>(n), static_cast<off_t>(at));
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes += put;
    n -= put;
    // The position moves with the pointer, as pwrite leaves the file's own position alone.
    at += put;
  }
  return true;
}

// lseek returns the new offset, so success means it equals at; its -1 on failure never matches a
// non-negative at.
bool SetFilePosition(int file, int64_t at) { return ::lseek(file, static_cast<off_t>(at), SEEK_SET) == at; }

bool TruncateFile(int file, int64_t size) { return ::ftruncate(file, static_cast<off_t>(size)) == 0; }

bool SetFileMode(int file, unsigned mode) { return ::fchmod(file, static_cast<mode_t>(mode)) == 0; }

bool SetPathMode(const QString& path, unsigned mode) {
  return ::chmod(Native(path).constData(), static_cast<mode_t>(mode)) == 0;
}

// Offset 0 and length 0 cover the whole file; the advice is only a hint and its result is ignored.
void AdviseSequential(int file) { (void)::posix_fadvise(file, 0, 0, POSIX_FADV_SEQUENTIAL); }

bool CloseFile(int file) { return ::close(file) == 0; }
