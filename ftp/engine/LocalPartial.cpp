/*
 * Creates owner-only temporary files with random names, either beside a download target or in a
 * staging folder, and either renames them over the target or closes and removes them. A
 * PartialFile holds the path and descriptor. A commit clears both, so the destructor's discard has
 * nothing left to remove. Otherwise the destructor deletes the file. Each new path is appended to
 * a journal file whose path is a global set by SetTransferJournal. RemoveStaleTransferFiles later
 * reads that journal, deletes the files it lists and then deletes the journal.
 */
#include "ftp/engine/LocalPartial.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringList>
#include <cerrno>
#include <mutex>

#include "platform/LocalFile.h"
#include "platform/PathChanges.h"
#include "platform/ThisProcess.h"

namespace {

// Guards the journal path and the journal file itself, so appends and the read-then-remove at
// start-up never interleave.
std::mutex g_journalMutex;
QString g_journal;

void Note(const QString& path) {
  std::lock_guard lock(g_journalMutex);
  // An empty journal path turns noting off.
  if (g_journal.isEmpty()) return;
  QFile journal(g_journal);
  // Losing a line costs only the clean-up of a file that a crash leaves behind.
  if (journal.open(QIODevice::Append)) {
    (void)journal.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    (void)journal.write(path.toUtf8() + '\n');
  }
}

QString RandomSuffix() {
  static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  QString suffix;
  // bounded(62) gives an index from 0 to 61, which covers the 62 letters and digits and never
  // reaches the terminator.
  for (int i = 0; i < 6; ++i) suffix += QLatin1Char(kChars[QRandomGenerator::global()->bounded(62)]);
  return suffix;
}

// Creates prefix + random suffix exclusively, never following a link.
bool CreateNew(const QString& prefix, PartialFile& file, int& error) {
  // Only a name collision (EEXIST) tries another name; any other errno fails at once. After 100
  // collisions the failure is reported as EEXIST.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const QString path = prefix + RandomSuffix();
    const int fd = CreateNewFile(path);
    if (fd >= 0) {
      file.path = path;
      file.fd = fd;
      Note(path);
      return true;
    }
    if (errno != EEXIST) {
      error = errno;
      return false;
    }
  }
  error = EEXIST;
  return false;
}

// Only the final name is checked, so a listed path in any folder counts when its name carries a
// marker.
bool IsOurs(const QString& path) {
  const QString name = QFileInfo(path).fileName();
  return name.contains(QLatin1String(kPartialMarker)) || name.startsWith(QLatin1String(kStagingMarker));
}

}  // namespace

PartialFile::~PartialFile() { DiscardPartialFile(*this); }

void SetTransferJournal(const QString& path) {
  std::lock_guard lock(g_journalMutex);
  g_journal = path;
}

unsigned NewFileMode() {
  // Read once: the program never changes its umask, and a folder of many
  // small files would read it for each.
  static const unsigned mode = ReadNewFileMode();
  return mode;
}

bool CreatePartialFile(const QString& target, PartialFile& file, int& error) {
  const QFileInfo info(target);
  // Names stay well inside the file system's limit with the marker added.
  const QString prefix = info.path() + QStringLiteral("/.") + info.fileName().left(120) + QLatin1String(kPartialMarker);
  return CreateNew(prefix, file, error);
}

bool CreateStagingFile(const QString& folder, PartialFile& file, int& error) {
  return CreateNew(folder + QLatin1String(kStagingMarker), file, error);
}

bool CommitPartialFile(PartialFile& file, const QString& target, int& error) {
  // Both fields are already cleared after a commit or discard, so there is nothing to commit.
  if (file.fd < 0 && file.path.isEmpty()) {
    error = EBADF;
    return false;
  }
  FileStatus existing;
  // LinkStatus does not follow a link, so a link at the target gets the umask mode, not the mode
  // of the file it points to.
  const bool replacesFile = LinkStatus(target, existing) && existing.regular;
  const unsigned mode = replacesFile ? existing.mode : NewFileMode();
  const bool moded = file.fd >= 0 ? SetFileMode(file.fd, mode) : SetPathMode(file.path, mode);
  if (!moded) {
    error = errno;
    return false;
  }
  if (file.fd >= 0 && !CloseFile(file.fd)) {
    // The descriptor is forgotten even when closing fails, so it is never closed twice; the path
    // stays, so a later discard removes the file.
    file.fd = -1;
    error = errno;
    return false;
  }
  file.fd = -1;
  if (!RenameOver(file.path, target)) {
    error = errno;
    return false;
  }
  // Clearing the path keeps the destructor from removing the file that now sits at the target.
  file.path.clear();
  return true;
}

void DiscardPartialFile(PartialFile& file) {
  if (file.fd >= 0) CloseFile(file.fd);
  file.fd = -1;
  if (!file.path.isEmpty()) RemoveFile(file.path);
  file.path.clear();
}

int RemoveStaleTransferFiles(const QString& journalPath) {
  std::lock_guard lock(g_journalMutex);
  QFile journal(journalPath);
  if (!journal.open(QIODevice::ReadOnly)) return 0;
  const QStringList lines = QString::fromUtf8(journal.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  journal.close();
  int removed = 0;
  for (const QString& path : lines) {
    FileStatus entry;
    // Only regular files of our naming; a link or anything else stays.
    if (!IsOurs(path) || !LinkStatus(path, entry) || !entry.regular) continue;
    if (RemoveFile(path)) ++removed;
  }
  (void)QFile::remove(journalPath);
  return removed;
}
