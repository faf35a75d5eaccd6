#pragma once
// A headless Chromium driven through the DevTools protocol over its pipe
// (--remote-debugging-pipe: the browser reads commands from fd 3 and writes
// replies and events to fd 4, each one JSON text ended by a NUL byte).

#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>

class DevToolsPipe {
 public:
  DevToolsPipe() = default;
  DevToolsPipe(const DevToolsPipe&) = delete;
  DevToolsPipe& operator=(const DevToolsPipe&) = delete;
  ~DevToolsPipe();

  // Starts the browser with its own profile in profileDir; its output goes to logFile.
  // False with error set when it cannot start.
  bool Start(const QString& program, const QString& profileDir, const QString& logFile, QString& error);

  // Sends a command (to a page's session when sessionId is set) and waits for
  // its reply. The result, or an object holding "error" when the browser
  // refused it or did not answer in time.
  QJsonObject Call(const QString& method, const QJsonObject& params = {}, const QString& sessionId = {},
                   int timeoutMs = 30000);

  // Waits for an event of that name that `match` accepts; events read
  // meanwhile stay queued for later waits. Empty object on timeout.
  QJsonObject WaitForEvent(const QString& method, const std::function<bool(const QJsonObject&)>& match,
                           int timeoutMs);

 private:
  bool ReadMessage(int timeoutMs, QJsonObject& message);
  bool TakeQueued(const QString& method, const std::function<bool(const QJsonObject&)>& match, QJsonObject& event);

  QProcess browser_;
  int toBrowser_ = -1;
  int fromBrowser_ = -1;
  int nextId_ = 1;
  QByteArray pending_;
  std::deque<QJsonObject> events_;
};

// The browser the tests drive: $TARNHOLM_CHROMIUM, else Debian's chromium.
QString ChromiumProgram();
