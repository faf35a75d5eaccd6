// The decrypt page in a real browser: Chromium, headless, opens the page's
// links on a web server of 127.0.0.1 and saves files that tarnholm-crypt
// encrypted; what it saves must be the original, byte for byte.

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QUrl>

#include "tests/support/ShareSite.h"

namespace {

// Each test gets a fresh SharePage whose ShareSite is started in SetUp, adds files to the site,
// and opens the page with a fragment through one of three SaveRoute values. It then compares the
// returned PageRun with the plaintext that AddEncryptedFile gave back, and usually ends by
// checking the server log with ExpectLogWithoutKey.
constexpr qint64 kMiB = 1024 * 1024;

class SharePage : public ::testing::Test {
 protected:
  ShareSite site;

  // A failed ASSERT here stops the test before its body runs, so no test uses a site that did not
  // start; Start fills error with the reason.
  void SetUp() override {
    QString error;
    ASSERT_TRUE(site.Start(QStringLiteral(TARNHOLM_SHARE_PAGE), QStringLiteral(TARNHOLM_CRYPT_BIN), error))
        << error.toStdString();
  }

  // Fragment("one-block.bin", k) gives "files/one-block.bin.aes&" followed by k: the path on the
  // server, then the key in hex.
  QString Fragment(const QString& name, const QString& keyHex) const {
    return QStringLiteral("files/") + name + QStringLiteral(".aes&") + keyHex;
  }

  // Neither the key nor anything of the fragment ever reaches the server.
  void ExpectLogWithoutKey() const {
    const QString log = site.ServerLog();
    // The page must show up in the log, or the checks below would pass on an empty log.
    EXPECT_TRUE(log.contains(QStringLiteral("GET /tarnholm-share.html "))) << log.toStdString();
    EXPECT_FALSE(log.contains(site.KeyHex(), Qt::CaseInsensitive)) << log.toStdString();
    // The first 16 hex digits are checked too, so a leaked part of the key is caught, not only the
    // whole key.
    EXPECT_FALSE(log.contains(site.KeyHex().left(16), Qt::CaseInsensitive)) << log.toStdString();
    EXPECT_FALSE(log.contains(u'#')) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral(".aes&"))) << log.toStdString();
  }
};

// name labels the trace and becomes the file's name; n is its length in bytes.
struct Length {
  const char* name;
  qint64 n;
};

// Whole blocks, a partial last block after one and after several, and sizes
// that cross the page's slices of 8 MiB: one whose stolen end reaches back
// over a slice's end, and one of many slices.
constexpr Length kLengths[] = {
    {"one-block", 16},  {"one-and-a-byte", 17}, {"two-blocks-less-one", 31}, {"two-blocks", 32},
    {"two-blocks-and-a-byte", 33}, {"page-and-five", 4096 + 5}, {"mebibyte-and-three", kMiB + 3},
    {"two-slices-and-a-byte", 16 * kMiB + 17}, {"hundred-mebibytes", 100 * kMiB},
};

TEST_F(SharePage, DownloadedFileEqualsTheOriginal) {
  // Each length gets its own file name, so no run reads a file left by another.
  for (const Length& c : kLengths) {
    SCOPED_TRACE(c.name);
    QString error;
    const QString name = QString::fromLatin1(c.name) + QStringLiteral(".bin");
    const QByteArray plain = site.AddEncryptedFile(name, c.n, error);
    ASSERT_EQ(plain.size(), c.n) << error.toStdString();
    const PageRun run = site.Open(Fragment(name, site.KeyHex()), SaveRoute::Download);
    EXPECT_EQ(run.state, QStringLiteral("done")) << run.status.toStdString();
    EXPECT_EQ(run.name, name);
    EXPECT_TRUE(run.limit.contains(QStringLiteral("bis 1 GiB"))) << "held in memory: the page names its limit";
    EXPECT_EQ(run.savedName, name) << "saved without .aes";
    EXPECT_EQ(run.saved.size(), plain.size());
    EXPECT_TRUE(run.saved == plain) << "the saved bytes differ from the original";
  }
  // The log is checked once, after all runs, so it covers every request of the loop.
  ExpectLogWithoutKey();
  // The largest file must have been fetched by its plain path, without the fragment.
  EXPECT_TRUE(site.ServerLog().contains(QStringLiteral("GET /files/hundred-mebibytes.bin.aes ")));
}

TEST_F(SharePage, StreamsIntoTheChosenFile) {
  // Picks 16, 17, 33, 1 MiB + 3, 16 MiB + 17 and 100 MiB: a whole block, partial last blocks, and
  // sizes across the 8 MiB slices.
  for (const Length& c : {kLengths[0], kLengths[1], kLengths[4], kLengths[6], kLengths[7], kLengths[8]}) {
    SCOPED_TRACE(c.name);
    QString error;
    const QString name = QString::fromLatin1(c.name) + QStringLiteral(".dat");
    const QByteArray plain = site.AddEncryptedFile(name, c.n, error);
    ASSERT_EQ(plain.size(), c.n) << error.toStdString();
    const PageRun run = site.Open(Fragment(name, site.KeyHex()), SaveRoute::Stream);
    EXPECT_EQ(run.state, QStringLiteral("done")) << run.status.toStdString();
    EXPECT_EQ(run.savedName, name) << "offered without .aes";
    EXPECT_TRUE(run.limit.isEmpty()) << "streaming: no limit to name";
    // The stream route is checked by savedSize and a lowercase SHA-256 hex digest, as
    // QByteArray::toHex gives it, not by the bytes.
    EXPECT_EQ(run.savedSize, c.n);
    EXPECT_EQ(run.savedHash,
              QString::fromLatin1(QCryptographicHash::hash(plain, QCryptographicHash::Sha256).toHex()));
  }
  ExpectLogWithoutKey();
}

// Without https the browser offers no AES of its own; the page's takes over.
TEST_F(SharePage, OwnAesWithoutTheBrowsersCryptography) {
  // The first seven lengths, all at most 1 MiB + 3, so none of them crosses a slice.
  for (const Length& c : {kLengths[0], kLengths[1], kLengths[2], kLengths[3], kLengths[4], kLengths[5], kLengths[6]}) {
    SCOPED_TRACE(c.name);
    QString error;
    const QString name = QString::fromLatin1(c.name);
    const QByteArray plain = site.AddEncryptedFile(name, c.n, error);
    ASSERT_EQ(plain.size(), c.n) << error.toStdString();
    const PageRun run = site.Open(Fragment(name, site.KeyHex()), SaveRoute::OwnAes);
    EXPECT_EQ(run.state, QStringLiteral("done")) << run.status.toStdString();
    EXPECT_TRUE(run.limit.contains(QStringLiteral("eigenem Code"))) << "the page says it is slower";
    EXPECT_TRUE(run.saved == plain) << "the saved bytes differ from the original";
  }
  ExpectLogWithoutKey();
}

// As with the program: a wrong key is not noticed, it gives other bytes of the same length.
TEST_F(SharePage, WrongKeyGivesOtherBytesWithoutFailing) {
  QString error;
  const QByteArray plain = site.AddEncryptedFile(QStringLiteral("letter.txt"), 4096 + 5, error);
  ASSERT_FALSE(plain.isEmpty()) << error.toStdString();
  QString wrong = site.KeyHex();
  // Only the first hex digit changes, so the key keeps its length: "a3…" becomes "03…", and "0f…"
  // becomes "1f…".
  wrong[0] = wrong[0] == u'0' ? u'1' : u'0';
  // Both the download route and the page's own AES must give wrong bytes of the right length.
  for (const SaveRoute route : {SaveRoute::Download, SaveRoute::OwnAes}) {
    const PageRun run = site.Open(Fragment(QStringLiteral("letter.txt"), wrong), route);
    EXPECT_EQ(run.state, QStringLiteral("done")) << run.status.toStdString();
    EXPECT_EQ(run.saved.size(), plain.size());
    EXPECT_NE(run.saved, plain);
  }
}

TEST_F(SharePage, BrokenLinksEndWithAMessage) {
  // 15 bytes is one short of a block; plain.txt lacks the .aes ending the page asks for.
  ASSERT_TRUE(site.AddRawFile(QStringLiteral("files/tiny.aes"), QByteArray(15, 'x')));
  ASSERT_TRUE(site.AddRawFile(QStringLiteral("files/plain.txt"), QByteArray(64, 'x')));
  const QString key = site.KeyHex();
  const struct {
    const char* name;
    QString fragment;
    const char* message;
  } cases[] = {
      {"file not on the server", QStringLiteral("files/missing.aes&") + key, "HTTP 404"},
      {"no key", QStringLiteral("files/tiny.aes"), "keine verschlüsselte Datei mit gültigem Schlüssel"},
      {"key one digit short", QStringLiteral("files/tiny.aes&") + key.left(95), "gültigem Schlüssel"},
      {"not an .aes file", QStringLiteral("files/plain.txt&") + key, "gültigem Schlüssel"},
      {"another origin", QStringLiteral("http://example.invalid/x.aes&") + key, "gültigem Schlüssel"},
      {"shorter than a block", QStringLiteral("files/tiny.aes&") + key, "kürzer als 16 Byte"},
  };
  // In every case the run must end in "error" with the case's message, and nothing may be saved.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const PageRun run = site.Open(c.fragment, SaveRoute::Download, 20000);
    EXPECT_EQ(run.state, QStringLiteral("error"));
    EXPECT_TRUE(run.status.contains(QString::fromUtf8(c.message))) << run.status.toStdString();
    EXPECT_TRUE(run.saved.isEmpty());
  }
}

// Names with blanks and umlauts come percent-encoded, as the program writes them.
TEST_F(SharePage, PercentEncodedNames) {
  QString error;
  const QString name = QStringLiteral("Bericht März 100%.pdf");
  const QByteArray plain = site.AddEncryptedFile(name, 100, error);
  ASSERT_FALSE(plain.isEmpty()) << error.toStdString();
  // "/" stays as it is, while blanks become %20, "ä" becomes %C3%A4 and "%" becomes %25, giving
  // "files/Bericht%20M%C3%A4rz%20100%25.pdf.aes".
  const QString path = QString::fromLatin1(QUrl::toPercentEncoding(QStringLiteral("files/") + name + ".aes", "/"));
  const PageRun run = site.Open(path + u'&' + site.KeyHex(), SaveRoute::Download);
  EXPECT_EQ(run.state, QStringLiteral("done")) << run.status.toStdString();
  // The saved name must be the decoded one, with blanks and umlaut, without ".aes".
  EXPECT_EQ(run.savedName, name);
  EXPECT_TRUE(run.saved == plain);
}

}  // namespace
