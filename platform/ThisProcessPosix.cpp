#include "platform/ThisProcess.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include <QByteArray>
#include <QFile>
#include <QString>

int64_t ProcessNumber() { return static_cast<int64_t>(::getpid()); }

unsigned ReadNewFileMode() {
  unsigned mask = 022;
  QFile status(QStringLiteral("/proc/self/status"));
  if (status.open(QIODevice::ReadOnly | QIODevice::Text)) {
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
      if (!line.startsWith("Umask:")) continue;
      bool ok = false;
      const unsigned value = line.mid(6).trimmed().toUInt(&ok, 8);
      if (ok) mask = value;
      break;
    }
  }
  return 0666u & ~mask;
}

void LowerThisThreadPriority() {
#ifdef __linux__
  // On Linux each thread has a nice value of its own; elsewhere it is the
  // whole process's, which must not change.
  constexpr int kSteps = 5;  // about a third of a normal thread's share
  constexpr int kLowest = 19;
  const auto thread = static_cast<id_t>(::syscall(SYS_gettid));
  errno = 0;
  const int now = ::getpriority(PRIO_PROCESS, thread);
  if (errno == 0) (void)::setpriority(PRIO_PROCESS, thread, std::min(now + kSteps, kLowest));
#endif
}
