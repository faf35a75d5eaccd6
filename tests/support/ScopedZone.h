#pragma once
// This computer's time zone for the length of a test, by a POSIX rule such
// as "IST-5:30" (no zone files needed); the zone before comes back after.

#include <QByteArray>
#include <QtGlobal>
#include <ctime>

class ScopedZone {
 public:
  explicit ScopedZone(const char* rule) : old_(qgetenv("TZ")), had_(qEnvironmentVariableIsSet("TZ")) {
    qputenv("TZ", rule);
    tzset();
  }
  ~ScopedZone() {
    if (had_) {
      qputenv("TZ", old_);
    } else {
      qunsetenv("TZ");
    }
    tzset();
  }
  ScopedZone(const ScopedZone&) = delete;
  ScopedZone& operator=(const ScopedZone&) = delete;

 private:
  QByteArray old_;
  bool had_;
};
