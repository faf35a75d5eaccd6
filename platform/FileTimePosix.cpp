/*
 * Sets a file's modification time through the system call and turns wall-clock field values into
 * real UTC seconds using this computer's zone.
 */
#include "platform/FileTime.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <QFile>
#include <cerrno>
#include <ctime>

bool SetFileModifiedTime(const QString& path, int64_t secondsUtc) {
  // The first slot is the access time, kept by UTIME_OMIT; the second sets whole seconds with zero
  // nanoseconds.
  const struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(secondsUtc), 0}};
  return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

int64_t LocalFieldsToUtc(int64_t fields) {
  if (fields < 0) return -1;
  const auto asUtc = static_cast<time_t>(fields);
  struct tm wall {};
  // gmtime_r splits the value into calendar fields without any zone shift; mktime then reads those
  // fields as local time.
  if (gmtime_r(&asUtc, &wall) == nullptr) return -1;
  wall.tm_isdst = -1;  // the zone decides whether summer time held then
  // mktime may legitimately return -1 for the second before the epoch, so -1 counts as failure
  // only when errno was set by the call.
  errno = 0;
  const time_t utc = ::mktime(&wall);
  return utc == static_cast<time_t>(-1) && errno != 0 ? -1 : static_cast<int64_t>(utc);
}
