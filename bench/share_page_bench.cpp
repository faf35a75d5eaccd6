// The decrypt page against tarnholm-crypt, measured in the same run on the
// same file (default 100 MiB): the fastest of ROUNDS (default 3) counts on
// both sides, as the machine is shared and the minimum is the least disturbed.
// - tarnholm-crypt decrypt: reads the .aes file, decrypts, writes the plain file;
// - the page's decryption in headless Chromium: the .aes file already in the
//   tab (fetched before the click, handed to the page's own fetch from
//   memory), decrypted into a stand-in for the save dialog's file that drops
//   what it gets (checked for its bytes by the browser tests, not here);
// - for comparison, the page from click to saved file with the bytes coming
//   from a web server on 127.0.0.1: written into a file as it comes (the save
//   dialog's route), or held and handed over as a download.
// The page times itself from the click until the file is saved.
// Goal: the page's decryption within 3x tarnholm-crypt.
// Usage: bench_share_page [SIZE_MIB] [ROUNDS]
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <cstdio>
#include <limits>

#include "tests/support/ShareSite.h"

namespace {

double Best(int rounds, const std::function<double()>& run) {
  double best = std::numeric_limits<double>::infinity();
  for (int i = 0; i < rounds; ++i) best = std::min(best, run());
  return best;
}

[[noreturn]] void Fail(const QString& what) {
  std::fprintf(stderr, "bench_share_page: %s\n", what.toLocal8Bit().constData());
  std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const qint64 mib = argc > 1 ? QString::fromLocal8Bit(argv[1]).toLongLong() : 100;
  const int rounds = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 3;
  if (mib <= 0 || rounds <= 0) Fail(QStringLiteral("usage: bench_share_page [SIZE_MIB] [ROUNDS]"));

  ShareSite site;
  QString error;
  if (!site.Start(QStringLiteral(TARNHOLM_SHARE_PAGE), QStringLiteral(TARNHOLM_CRYPT_BIN), error)) Fail(error);
  const QString name = QStringLiteral("bench.bin");
  const QByteArray plain = site.AddEncryptedFile(name, mib * 1024 * 1024, error);
  if (plain.isEmpty()) Fail(error);
  const QString hash = QString::fromLatin1(QCryptographicHash::hash(plain, QCryptographicHash::Sha256).toHex());

  QTemporaryDir out;
  const double crypt = Best(rounds, [&] {
    const QString target = out.filePath(QStringLiteral("plain.bin"));
    QFile::remove(target);
    QElapsedTimer clock;
    clock.start();
    QProcess process;
    process.start(QStringLiteral(TARNHOLM_CRYPT_BIN), {QStringLiteral("decrypt"), site.EncryptedPath(name), target,
                                                      QStringLiteral("--key-file"), site.KeyFile()});
    if (!process.waitForFinished(600000) || process.exitCode() != 0) Fail(QStringLiteral("tarnholm-crypt failed"));
    const double ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    QFile result(target);
    if (!result.open(QIODevice::ReadOnly) || result.readAll() != plain) Fail(QStringLiteral("tarnholm-crypt's output differs"));
    return ms;
  });

  const QString fragment = QStringLiteral("files/") + name + QStringLiteral(".aes&") + site.KeyHex();
  const double stream = Best(rounds, [&] {
    const PageRun run = site.Open(fragment, SaveRoute::Stream);
    if (run.state != QStringLiteral("done") || run.savedHash != hash) Fail(QStringLiteral("the page failed: ") + run.status);
    return static_cast<double>(run.elapsedMs);
  });
  // The page's own fetch answers from memory once the file has been fetched:
  // a byte stream that copies straight into the page's buffers, as the
  // network does. The stand-in save dialog's file drops what it is given.
  const QString fromMemory = QStringLiteral(
      "(() => {"
      "  const fetchFromServer = window.fetch.bind(window);"
      "  let held = null;"
      "  window.fetchAhead = async (url) => {"
      "    held = new Uint8Array(await (await fetchFromServer(url)).arrayBuffer());"
      "  };"
      "  window.fetch = (input, init) => {"
      "    if (!held || (init && init.method === 'HEAD')) return fetchFromServer(input, init);"
      "    let at = 0;"
      "    const body = new ReadableStream({type: 'bytes', autoAllocateChunkSize: 1 << 20, pull(c) {"
      "      const view = c.byobRequest.view;"
      "      const n = Math.min(view.byteLength, held.length - at);"
      "      if (n === 0) { c.close(); c.byobRequest.respond(0); return; }"
      "      view.set(held.subarray(at, at + n));"
      "      at += n;"
      "      c.byobRequest.respond(n);"
      "    }});"
      "    return Promise.resolve(new Response(body, {headers: {'Content-Length': String(held.length)}}));"
      "  };"
      "  window.showSaveFilePicker = async () => ({createWritable: async () => ({"
      "    write: async () => {}, close: async () => {}, abort: async () => {}})});"
      "})();");
  const QString fetchAhead = QStringLiteral("fetchAhead('files/%1.aes')").arg(name);
  const double decrypt = Best(rounds, [&] {
    const PageRun run = site.Open(fragment, SaveRoute::Stream, 120000, fromMemory, fetchAhead);
    if (run.state != QStringLiteral("done")) Fail(QStringLiteral("the page failed: ") + run.status);
    return static_cast<double>(run.elapsedMs);
  });
  const double download = Best(rounds, [&] {
    const PageRun run = site.Open(fragment, SaveRoute::Download);
    if (run.state != QStringLiteral("done") || run.saved != plain) Fail(QStringLiteral("the page failed: ") + run.status);
    return static_cast<double>(run.elapsedMs);
  });

  std::printf("file: %lld MiB, best of %d rounds\n", static_cast<long long>(mib), rounds);
  std::printf("tarnholm-crypt decrypt:                        %8.0f ms\n", crypt);
  std::printf("page decryption (file in the tab):             %8.0f ms  ratio %.2fx\n", decrypt, decrypt / crypt);
  std::printf("page from the web server, into a file:         %8.0f ms  ratio %.2fx\n", stream, stream / crypt);
  std::printf("page from the web server, to download:         %8.0f ms  ratio %.2fx\n", download, download / crypt);
  std::printf("goal: decryption within 3x tarnholm-crypt: %s (%.2fx)\n", decrypt / crypt <= 3.0 ? "met" : "MISSED",
              decrypt / crypt);
  return 0;
}
