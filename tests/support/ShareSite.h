#pragma once
// A web server on 127.0.0.1 serving the decrypt page and .aes files made by
// tarnholm-crypt, and a headless Chromium that opens the page's links. Shared
// by the browser tests and the page's benchmark.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>

#include "tests/support/DevToolsPipe.h"

// How the page is made to save: as a download (browsers that cannot write a
// file as it comes), into a file the page streams into (a stand-in for the
// save dialog hands it one of the origin's private files), or as a download
// with the page's own AES because the browser's is not there.
enum class SaveRoute { Download, Stream, OwnAes };

struct PageRun {
  QString state;      // "done", "error", or what the page showed when the wait ended
  QString status;     // the page's status line
  QString name;       // the shown file name
  QString limit;      // what the page says about the sizes it can take
  QByteArray saved;   // Download, OwnAes: the saved file's bytes
  QString savedName;  // the name it was saved under
  QString savedHash;  // Stream: SHA-256 (hex) of the file the page wrote
  qint64 savedSize = -1;
  qint64 elapsedMs = -1;  // the page's own time from the click until saved
};

class ShareSite {
 public:
  // page: the decrypt page; crypt: tarnholm-crypt. Fails (error set) when the
  // server or the browser does not start.
  bool Start(const QString& page, const QString& crypt, QString& error);

  // A file of n pseudo-random bytes (seeded by n) encrypted by tarnholm-crypt
  // under the site's key as files/<name>.aes; returns the plain bytes.
  QByteArray AddEncryptedFile(const QString& name, qint64 n, QString& error);
  // Plain bytes served as they are.
  bool AddRawFile(const QString& relativePath, const QByteArray& bytes);
  // The plain file of AddEncryptedFile, on disk, for the benchmark.
  [[nodiscard]] QString PlainPath(const QString& name) const;
  [[nodiscard]] QString EncryptedPath(const QString& name) const;
  [[nodiscard]] QString KeyFile() const;

  // Opens the page with fragment and saves through route. extraScript runs
  // before the page's own script; beforeSave (a promise) once the page is
  // ready, before the click.
  PageRun Open(const QString& fragment, SaveRoute route, int timeoutMs = 120000, const QString& extraScript = {},
               const QString& beforeSave = {});

  [[nodiscard]] QString KeyHex() const { return keyHex_; }  // 96 upper-case hex digits
  [[nodiscard]] QString Origin() const { return origin_; }
  // What the web server logged: one line per request.
  [[nodiscard]] QString ServerLog() const;
  DevToolsPipe& Browser() { return browser_; }

  ~ShareSite();

 private:
  QTemporaryDir dir_;
  QProcess server_;
  DevToolsPipe browser_;
  QString origin_;
  QString keyHex_;
  QString crypt_;
  int downloads_ = 0;
};
