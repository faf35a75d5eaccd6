#pragma once
// Reading and writing local files through a handle of the system's own. A
// call that fails answers false or -1 and leaves the C library's error code
// in errno, which ReasonForLocalError turns into words; another system's
// implementation maps its own codes onto those.

#include <QString>
#include <cstdint>

inline constexpr int kNoFile = -1;

// What the system knows of a file or folder.
struct FileStatus {
  bool regular = false;
  bool folder = false;
  bool link = false;           // only from LinkStatus: the link itself
  bool ours = false;           // owned by the user the program runs as
  int64_t size = 0;
  int64_t modified = 0;        // seconds since the epoch
  int64_t modifiedNanos = 0;   // within that second
  unsigned mode = 0;           // permission bits
  uint64_t device = 0;         // device and node together name the file
  uint64_t node = 0;
  int64_t changedNanos = 0;    // the status change time in ns since the epoch: no copy tool can set it back
};

// Opens for reading, links followed. A handle, or kNoFile.
[[nodiscard]] int OpenFileForReading(const QString& path);

// Creates path new and owner-only for writing; never through a link, never
// over anything that is there (then EEXIST). A handle, or kNoFile.
[[nodiscard]] int CreateNewFile(const QString& path);

// Opens an existing file for reading and writing, not through a link.
[[nodiscard]] int OpenFileToContinue(const QString& path);

// Opens for reading and writing, not through a link: created owner-only when
// missing, emptied when there.
[[nodiscard]] int CreateOrEmptyFile(const QString& path);

[[nodiscard]] bool StatusOfFile(int file, FileStatus& status);
// Links followed.
[[nodiscard]] bool StatusOfPath(const QString& path, FileStatus& status);
// A link described itself, not followed.
[[nodiscard]] bool LinkStatus(const QString& path, FileStatus& status);

// Bytes read (0 at the end), or -1 with the error code in error. An
// interrupting signal does not end it.
[[nodiscard]] int64_t ReadFromFile(int file, void* buffer, int64_t capacity, int& error);

// One read of up to n bytes at position at: how many came, or -1.
[[nodiscard]] int64_t ReadFromFileAt(int file, void* buffer, int64_t n, int64_t at);

// Writes all n bytes at the current position, or at position at; an
// interrupting signal does not end it.
[[nodiscard]] bool WriteToFile(int file, const void* data, int64_t n);
[[nodiscard]] bool WriteToFileAt(int file, const void* data, int64_t n, int64_t at);

// Reading and writing go on from position at.
[[nodiscard]] bool SetFilePosition(int file, int64_t at);

// Cuts the file (or lengthens it with zeros) to size bytes.
[[nodiscard]] bool TruncateFile(int file, int64_t size);

// Sets the permission bits, of an open file or of the file at path.
[[nodiscard]] bool SetFileMode(int file, unsigned mode);
[[nodiscard]] bool SetPathMode(const QString& path, unsigned mode);

// The file will be read from start to end once: the system may read ahead.
void AdviseSequential(int file);

// False when the last write could not be completed on closing; the handle is
// gone either way.
bool CloseFile(int file);
