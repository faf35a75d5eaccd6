#include "platform/ThisProcess.h"

#include <unistd.h>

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
