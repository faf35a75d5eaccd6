/*
 * Runs a headless Chromium as a child with two pipes mapped to its fds 3 and 4, then exchanges
 * NUL-terminated JSON DevTools messages over them. Call writes a command under a fresh id and
 * reads until the reply with that id arrives, queuing events read meanwhile in events_.
 * WaitForEvent looks in that queue first and then reads, queuing the events it does not want.
 * ReadMessage keeps raw bytes in pending_ across calls, because one read may hold part of a
 * message or several. Start must succeed before Call or WaitForEvent is used.
 */
#include "tests/support/DevToolsPipe.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QStandardPaths>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

DevToolsPipe::~DevToolsPipe() {
  if (toBrowser_ >= 0) ::close(toBrowser_);  // the browser ends when its pipe closes
  // Waits up to 5 s for a clean exit after the pipe closes, then kills.
  if (browser_.state() != QProcess::NotRunning && !browser_.waitForFinished(5000)) {
    browser_.kill();
    browser_.waitForFinished(5000);
  }
  // Closed only once the browser has gone, so its last writes never meet a closed pipe.
  if (fromBrowser_ >= 0) ::close(fromBrowser_);
}

bool DevToolsPipe::Start(const QString& program, const QString& profileDir, const QString& logFile,
                         QString& error) {
  int commands[2];
  int replies[2];
  // All four ends are close-on-exec, so none leaks into the browser by its own number.
  if (::pipe2(commands, O_CLOEXEC) != 0 || ::pipe2(replies, O_CLOEXEC) != 0) {
    error = QStringLiteral("pipe failed");
    return false;
  }
  QStringList args{QStringLiteral("--headless"), QStringLiteral("--remote-debugging-pipe"),
                   QStringLiteral("--user-data-dir=") + profileDir, QStringLiteral("--no-first-run"),
                   QStringLiteral("--no-default-browser-check"), QStringLiteral("--disable-gpu"),
                   QStringLiteral("--disable-extensions"), QStringLiteral("--disable-background-networking"),
                   QStringLiteral("--disable-dev-shm-usage"), QStringLiteral("about:blank")};
  // Chromium refuses to run as root inside its sandbox.
  if (::geteuid() == 0) args.prepend(QStringLiteral("--no-sandbox"));
  browser_.setProgram(program);
  browser_.setArguments(args);
  browser_.setStandardOutputFile(logFile);
  browser_.setStandardErrorFile(logFile, QIODevice::Append);
  // The read end of the command pipe and the write end of the reply pipe belong to the child.
  const int childReads = commands[0];
  const int childWrites = replies[1];
  // The modifier runs in the child between fork and exec.
  browser_.setChildProcessModifier([childReads, childWrites] {
    // Out of the way of 3 and 4 first, so neither dup2 overwrites the other's source.
    const int in = ::fcntl(childReads, F_DUPFD_CLOEXEC, 10);
    // The copies keep close-on-exec and vanish at exec, while dup2 gives 3 and 4 without it, so
    // only those two reach the browser.
    const int out = ::fcntl(childWrites, F_DUPFD_CLOEXEC, 10);
    ::dup2(in, 3);
    ::dup2(out, 4);
  });
  browser_.start();
  ::close(commands[0]);
  ::close(replies[1]);
  // With the child's ends closed just above, a read from fromBrowser_ returns end of file once the
  // browser exits.
  toBrowser_ = commands[1];
  fromBrowser_ = replies[0];
  if (!browser_.waitForStarted(10000)) {
    error = QStringLiteral("cannot start %1: %2").arg(program, browser_.errorString());
    return false;
  }
  // The first round trip over the pipes shows the browser is really answering.
  const QJsonObject version = Call(QStringLiteral("Browser.getVersion"));
  if (version.contains(QStringLiteral("error"))) {
    error = QStringLiteral("the browser does not answer: ") +
            QString::fromUtf8(QJsonDocument(version).toJson(QJsonDocument::Compact));
    return false;
  }
  return true;
}

QJsonObject DevToolsPipe::Call(const QString& method, const QJsonObject& params, const QString& sessionId,
                               int timeoutMs) {
  // Ids rise from 1, so each reply can be matched to its own command.
  const int id = nextId_++;
  QJsonObject command{{QStringLiteral("id"), id}, {QStringLiteral("method"), method},
                      {QStringLiteral("params"), params}};
  if (!sessionId.isEmpty()) command.insert(QStringLiteral("sessionId"), sessionId);
  QByteArray bytes = QJsonDocument(command).toJson(QJsonDocument::Compact);
  // The NUL byte is what ends one message on this pipe.
  bytes.append('\0');
  // Loops because a pipe write may take only part of the bytes.
  for (qsizetype sent = 0; sent < bytes.size();) {
    const ssize_t n = ::write(toBrowser_, bytes.constData() + sent, static_cast<size_t>(bytes.size() - sent));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return {{QStringLiteral("error"), QStringLiteral("write to the browser failed")}};
    sent += n;
  }
  // One deadline covers all reads: with 30000 ms and 12000 spent on events, the next read waits at
  // most 18000.
  QDeadlineTimer deadline(timeoutMs);
  while (!deadline.hasExpired()) {
    QJsonObject message;
    if (!ReadMessage(static_cast<int>(deadline.remainingTime()), message)) break;
    // Events carry no id and read as -1, which no command uses.
    if (message.value(QStringLiteral("id")).toInt(-1) == id) {
      if (message.contains(QStringLiteral("error"))) return {{QStringLiteral("error"), message.value("error")}};
      return message.value(QStringLiteral("result")).toObject();
    }
    // A message with neither this id nor a method, such as a late reply to a command that timed
    // out, is dropped.
    if (message.contains(QStringLiteral("method"))) events_.push_back(message);
  }
  // Also reached when ReadMessage fails because the browser has gone.
  return {{QStringLiteral("error"), QStringLiteral("no reply to ") + method}};
}

QJsonObject DevToolsPipe::WaitForEvent(const QString& method, const std::function<bool(const QJsonObject&)>& match,
                                       int timeoutMs) {
  QJsonObject event;
  // Call or an earlier wait may already have read the event.
  if (TakeQueued(method, match, event)) return event;
  QDeadlineTimer deadline(timeoutMs);
  while (!deadline.hasExpired()) {
    QJsonObject message;
    if (!ReadMessage(static_cast<int>(deadline.remainingTime()), message)) break;
    // Call waits for its own replies, so a reply seen here belongs to a command that timed out; it
    // is dropped.
    if (!message.contains(QStringLiteral("method"))) continue;
    if (message.value(QStringLiteral("method")).toString() == method &&
        match(message.value(QStringLiteral("params")).toObject())) {
      return message.value(QStringLiteral("params")).toObject();
    }
    events_.push_back(message);
  }
  // Empty on timeout and when the browser has gone.
  return {};
}

bool DevToolsPipe::TakeQueued(const QString& method, const std::function<bool(const QJsonObject&)>& match,
                              QJsonObject& event) {
  // Oldest first; only the first match is removed, and the function returns before the invalidated
  // iterator is used.
  for (auto it = events_.begin(); it != events_.end(); ++it) {
    if (it->value(QStringLiteral("method")).toString() != method) continue;
    const QJsonObject params = it->value(QStringLiteral("params")).toObject();
    if (!match(params)) continue;
    event = params;
    events_.erase(it);
    return true;
  }
  return false;
}

bool DevToolsPipe::ReadMessage(int timeoutMs, QJsonObject& message) {
  QDeadlineTimer deadline(timeoutMs);
  for (;;) {
    // A whole message may already be buffered from an earlier read, so no poll is needed.
    const qsizetype end = pending_.indexOf('\0');
    if (end >= 0) {
      // Text that does not parse gives an empty object, which Call and WaitForEvent both pass
      // over.
      message = QJsonDocument::fromJson(pending_.left(end)).object();
      // Drops the message and its NUL; any following bytes stay for the next call.
      pending_.remove(0, end + 1);
      return true;
    }
    pollfd pfd{fromBrowser_, POLLIN, 0};
    const int wait = static_cast<int>(deadline.remainingTime());
    if (wait <= 0) return false;
    const int ready = ::poll(&pfd, 1, wait);
    if (ready < 0 && errno == EINTR) continue;
    // Zero means the time ran out with nothing to read.
    if (ready <= 0) return false;
    char buffer[65536];
    const ssize_t n = ::read(fromBrowser_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;  // the browser has gone
    // A partial message stays buffered until its NUL arrives.
    pending_.append(buffer, n);
  }
}

// TARNHOLM_CHROMIUM wins; otherwise chromium is looked up on PATH, giving an empty string when
// absent.
QString ChromiumProgram() {
  const QString chosen = qEnvironmentVariable("TARNHOLM_CHROMIUM");
  if (!chosen.isEmpty()) return chosen;
  return QStandardPaths::findExecutable(QStringLiteral("chromium"));
}
