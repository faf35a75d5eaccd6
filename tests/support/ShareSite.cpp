/*
 * Stands up a local site for the decrypt page and drives a headless Chromium against it over
 * DevTools. Start makes the folders, copies the page, writes the fixed key as text, and starts
 * Python's web server and then the browser. AddEncryptedFile needs the crypt program and key file
 * that Start sets up, and Open needs its origin. Open loads the page in a fresh tab, clicks save
 * and collects the result from the origin's private storage or from a per-call download folder.
 */
#include "tests/support/ShareSite.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QThread>

#include <cstring>
#include <random>

namespace {

// A fixed key: byte i is 0x11 * i + 7, written as the key generator writes it.
QByteArray SiteKey() {
  // The char cast keeps only the low byte of each product; 48 bytes give KeyHex its 96 digits.
  QByteArray key(48, '\0');
  for (int i = 0; i < 48; ++i) key[i] = static_cast<char>(0x11 * i + 7);
  return key;
}

// Each byte becomes two upper-case hex digits, with spaces between: bytes 0x0A and 0xFF give "0A
// FF". This is the key file's text, which tarnholm-crypt reads through --key-file.
QString KeyText(const QByteArray& key) {
  QStringList values;
  for (const char byte : key) values << QString::asprintf("%02X", static_cast<uint8_t>(byte));
  return values.join(u' ');
}

// Seeded with n, so one size always yields the same bytes. Whole words are copied in host byte
// order, and each tail byte takes the low byte of one draw: n = 20 fills 16 bytes from two draws
// and the last 4 from four more.
QByteArray PseudoRandom(qint64 n) {
  QByteArray bytes(n, '\0');
  std::mt19937_64 generator(static_cast<uint64_t>(n));
  qint64 i = 0;
  for (; i + 8 <= n; i += 8) {
    const uint64_t word = generator();
    std::memcpy(bytes.data() + i, &word, 8);
  }
  for (; i < n; ++i) bytes[i] = static_cast<char>(generator());
  return bytes;
}

// What the save dialog's stand-in hands the page, and what the page's own
// AES needs gone; added before the page's script runs.
QString RouteScript(SaveRoute route) {
  // Both non-stream routes hide showSaveFilePicker; OwnAes also makes crypto.subtle read as
  // undefined.
  const QString noPicker = QStringLiteral("Object.defineProperty(window, 'showSaveFilePicker', {value: undefined});");
  switch (route) {
    case SaveRoute::Download: return noPicker;
    case SaveRoute::OwnAes:
      return noPicker + QStringLiteral("Object.defineProperty(Crypto.prototype, 'subtle', {get() { return undefined; }});");
    // Records the suggested name and always returns the origin private file named saved, which
    // kSavedHash reads.
    case SaveRoute::Stream:
      return QStringLiteral(
          "window.showSaveFilePicker = async (options) => {"
          "  window.savedName = options.suggestedName;"
          "  const folder = await navigator.storage.getDirectory();"
          "  return folder.getFileHandle('saved', {create: true});"
          "};");
  }
  return {};
}

// Runs after a Stream save: hashes the saved file, deletes it so the next Stream run cannot see
// it, and returns name, size and hex SHA-256 as one JSON string.
const char* kSavedHash = R"((async () => {
  const folder = await navigator.storage.getDirectory();
  const file = await (await folder.getFileHandle('saved')).getFile();
  const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', await file.arrayBuffer()));
  await folder.removeEntry('saved');
  return JSON.stringify({name: window.savedName, size: file.size,
                         hash: Array.from(digest, (b) => b.toString(16).padStart(2, '0')).join('')});
})())";

// returnByValue brings the value back as JSON, awaitPromise waits for async expressions, and
// userGesture supplies the user activation that showSaveFilePicker requires.
QJsonObject Evaluate(DevToolsPipe& browser, const QString& session, const QString& expression, bool gesture = false,
                     bool await = false) {
  return browser.Call(QStringLiteral("Runtime.evaluate"),
                      {{"expression", expression}, {"returnByValue", true}, {"userGesture", gesture},
                       {"awaitPromise", await}},
                      session, 120000);
}

QString EvaluateText(DevToolsPipe& browser, const QString& session, const QString& expression) {
  // A result that is not a string, as after a thrown exception, reads as empty.
  return Evaluate(browser, session, expression).value("result").toObject().value("value").toString();
}

}  // namespace

// Stops only the web server: terminate, kill after 5 seconds, then wait again for the exit.
ShareSite::~ShareSite() {
  if (server_.state() != QProcess::NotRunning) {
    server_.terminate();
    if (!server_.waitForFinished(5000)) server_.kill();
    server_.waitForFinished(5000);
  }
}

bool ShareSite::Start(const QString& page, const QString& crypt, QString& error) {
  crypt_ = crypt;
  keyHex_ = QString::fromLatin1(SiteKey().toHex().toUpper());
  // www is published by the server; plain keeps the unencrypted copies out of its reach.
  if (!dir_.isValid() || !QDir(dir_.path()).mkpath(QStringLiteral("www/files")) ||
      !QDir(dir_.path()).mkpath(QStringLiteral("plain")) || !QDir(dir_.path()).mkpath(QStringLiteral("profile"))) {
    error = QStringLiteral("cannot make the site's folders");
    return false;
  }
  if (!QFile::copy(page, dir_.filePath(QStringLiteral("www/tarnholm-share.html")))) {
    error = QStringLiteral("cannot copy the page ") + page;
    return false;
  }
  QFile key(KeyFile());
  if (!key.open(QIODevice::WriteOnly) || key.write(KeyText(SiteKey()).toLatin1()) < 0) {
    error = QStringLiteral("cannot write the key file");
    return false;
  }
  key.close();

  // Python's own web server, on a port of the system's choice; it prints the
  // port on its output and one line per request on its error output.
  server_.setProgram(QStringLiteral("python3"));
  // Port 0 lets the system choose a free port; -u keeps the port announcement from sitting in
  // Python's buffer.
  server_.setArguments({QStringLiteral("-u"), QStringLiteral("-m"), QStringLiteral("http.server"), QStringLiteral("0"),
                        QStringLiteral("--bind"), QStringLiteral("127.0.0.1"), QStringLiteral("--directory"),
                        dir_.filePath(QStringLiteral("www"))});
  server_.setStandardErrorFile(dir_.filePath(QStringLiteral("server.log")));
  server_.start();
  QDeadlineTimer deadline(15000);
  QByteArray announced;
  // Output accumulates across reads because the line may arrive in pieces; a failing
  // waitForReadyRead, as when python3 exits, also ends the loop.
  static const QRegularExpression portLine(QStringLiteral("port (\\d+)"));
  while (!deadline.hasExpired() && server_.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
    announced += server_.readAllStandardOutput();
    const QRegularExpressionMatch m = portLine.match(QString::fromUtf8(announced));
    if (m.hasMatch()) {
      origin_ = QStringLiteral("http://127.0.0.1:") + m.captured(1);
      break;
    }
  }
  if (origin_.isEmpty()) {
    error = QStringLiteral("the web server did not start: ") + QString::fromUtf8(announced);
    return false;
  }

  const QString chromium = ChromiumProgram();
  if (chromium.isEmpty()) {
    error = QStringLiteral("chromium is not installed");
    return false;
  }
  return browser_.Start(chromium, dir_.filePath(QStringLiteral("profile")), dir_.filePath(QStringLiteral("browser.log")),
                        error);
}

QString ShareSite::PlainPath(const QString& name) const { return dir_.filePath(QStringLiteral("plain/") + name); }
QString ShareSite::EncryptedPath(const QString& name) const {
  return dir_.filePath(QStringLiteral("www/files/") + name + QStringLiteral(".aes"));
}
QString ShareSite::KeyFile() const { return dir_.filePath(QStringLiteral("key.txt")); }

// The plain copy goes to disk first because tarnholm-crypt reads it there. n of 0 returns empty
// bytes on success, so only error tells a failure.
QByteArray ShareSite::AddEncryptedFile(const QString& name, qint64 n, QString& error) {
  const QByteArray plain = PseudoRandom(n);
  QFile file(PlainPath(name));
  if (!file.open(QIODevice::WriteOnly) || file.write(plain) != plain.size()) {
    error = QStringLiteral("cannot write ") + file.fileName();
    return {};
  }
  file.close();
  QProcess crypt;
  crypt.start(crypt_, {QStringLiteral("encrypt"), PlainPath(name), EncryptedPath(name), QStringLiteral("--key-file"),
                       KeyFile()});
  if (!crypt.waitForFinished(120000) || crypt.exitStatus() != QProcess::NormalExit || crypt.exitCode() != 0) {
    error = QStringLiteral("tarnholm-crypt failed: ") + QString::fromLocal8Bit(crypt.readAllStandardError());
    return {};
  }
  return plain;
}

bool ShareSite::AddRawFile(const QString& relativePath, const QByteArray& bytes) {
  // Folders are not created; the path must lie in one that exists, such as files/.
  QFile file(dir_.filePath(QStringLiteral("www/") + relativePath));
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QString ShareSite::ServerLog() const {
  QFile log(dir_.filePath(QStringLiteral("server.log")));
  return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}

PageRun ShareSite::Open(const QString& fragment, SaveRoute route, int timeoutMs, const QString& extraScript,
                        const QString& beforeSave) {
  PageRun run;
  // A fresh saved-N folder per call, so the one-file check below sees only this call's download;
  // eventsEnabled turns on the downloadProgress events waited for below.
  const QString folder = dir_.filePath(QStringLiteral("saved-%1").arg(++downloads_));
  QDir().mkpath(folder);
  (void)browser_.Call(QStringLiteral("Browser.setDownloadBehavior"),
                      {{"behavior", "allow"}, {"downloadPath", folder}, {"eventsEnabled", true}});
  // A blank tab, then a flattened attach so its commands share the pipe, tagged with the session
  // id.
  const QString target =
      browser_.Call(QStringLiteral("Target.createTarget"), {{"url", "about:blank"}}).value("targetId").toString();
  const QString session = browser_.Call(QStringLiteral("Target.attachToTarget"), {{"targetId", target}, {"flatten", true}})
                              .value("sessionId")
                              .toString();
  // Without a session the run ends as "no page", with the other fields at their defaults.
  // Otherwise the route script is registered before navigating, so it runs ahead of the page's own
  // script.
  if (session.isEmpty()) {
    run.state = QStringLiteral("no page");
    return run;
  }
  (void)browser_.Call(QStringLiteral("Page.enable"), {}, session);
  (void)browser_.Call(QStringLiteral("Page.addScriptToEvaluateOnNewDocument"), {{"source", RouteScript(route) + extraScript}}, session);
  (void)browser_.Call(QStringLiteral("Page.navigate"),
                      {{"url", origin_ + QStringLiteral("/tarnholm-share.html#") + fragment}}, session);

  // Polls data-state every 20 ms, one evaluate round trip each, until one of states appears or ms
  // pass.
  const auto waitFor = [&](const QStringList& states, int ms) {
    QDeadlineTimer deadline(ms);
    QString state;
    while (!deadline.hasExpired()) {
      state = EvaluateText(browser_, session, QStringLiteral("document.documentElement.dataset.state || ''"));
      if (states.contains(state)) break;
      QThread::msleep(20);
    }
    return state;
  };
  // Only a page that got ready within 15 seconds is clicked; an error skips the save.
  run.state = waitFor({QStringLiteral("ready"), QStringLiteral("error")}, 15000);
  if (run.state == QStringLiteral("ready")) {
    if (!beforeSave.isEmpty()) (void)Evaluate(browser_, session, beforeSave, false, true);
    (void)Evaluate(browser_, session, QStringLiteral("document.getElementById('save').click()"), true);
    run.state = waitFor({QStringLiteral("done"), QStringLiteral("error")}, timeoutMs);
  }
  run.status = EvaluateText(browser_, session, QStringLiteral("document.getElementById('status').textContent"));
  run.name = EvaluateText(browser_, session, QStringLiteral("document.getElementById('name').textContent"));
  run.limit = EvaluateText(browser_, session, QStringLiteral("document.getElementById('limit').textContent"));
  run.elapsedMs = EvaluateText(browser_, session, QStringLiteral("document.documentElement.dataset.elapsed || '-1'"))
                      .toLongLong();

  // A Stream save never touches the download folder: only the hash, name and size come back from
  // the page.
  if (run.state == QStringLiteral("done") && route == SaveRoute::Stream) {
    const QJsonObject saved =
        QJsonDocument::fromJson(Evaluate(browser_, session, QString::fromUtf8(kSavedHash), false, true)
                                    .value("result").toObject().value("value").toString().toUtf8())
            .object();
    run.savedName = saved.value("name").toString();
    run.savedHash = saved.value("hash").toString();
    run.savedSize = saved.value("size").toInteger(-1);
  } else if (run.state == QStringLiteral("done")) {
    // Waits up to 60 seconds for the first download event that is no longer in progress, that is,
    // completed or canceled.
    const QJsonObject done = browser_.WaitForEvent(
        QStringLiteral("Browser.downloadProgress"),
        [](const QJsonObject& p) { return p.value("state").toString() != QStringLiteral("inProgress"); }, 60000);
    const QStringList files = QDir(folder).entryList(QDir::Files);
    // Anything but one completed file leaves saved empty and savedSize at -1.
    if (done.value("state").toString() == QStringLiteral("completed") && files.size() == 1) {
      run.savedName = files.first();
      QFile file(QDir(folder).filePath(files.first()));
      if (file.open(QIODevice::ReadOnly)) run.saved = file.readAll();
      run.savedSize = run.saved.size();
      file.close();
      file.remove();
    }
  }
  (void)browser_.Call(QStringLiteral("Target.closeTarget"), {{"targetId", target}});
  return run;
}
