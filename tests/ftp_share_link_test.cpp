// The decrypt page's link and the page as the program carries it.

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QRegularExpression>

#include "ftp/rules/ServerNames.h"
#include "ftp/rules/ShareLink.h"
#include "share/SharePageFile.h"

namespace {

// Byte i is (i × 0x15 + 0x0A) cut to 8 bits, for example 0x0A, 0x1F, 0x34, so the key's byte order
// shows in its hex text.
KeyMaterial CountingKey() {
  KeyMaterial key{};
  for (size_t i = 0; i < key.size(); ++i) key[i] = static_cast<uint8_t>(i * 0x15 + 0x0A);
  return key;
}

// Each expected link is the prefix, the page folder, the page name, "#", the file's path relative
// to the page folder, "&" and the hex key.
TEST(ShareLinks, PathFromThePageAndKeyBehindTheHash) {
  const QString hex = KeyHexText(CountingKey());
  const struct {
    const char* name;
    const char* pageFolder;
    const char* folder;
    const char* file;
    const char* link;  // before "&" and the key
  } cases[] = {
      {"page and file at the top", "/", "/", "a.txt.aes", "h.example/dl/tarnholm-share.html#a.txt.aes"},
      {"file below the page", "/", "/sub/deeper/", "a.aes", "h.example/dl/tarnholm-share.html#sub/deeper/a.aes"},
      {"page beside the file", "/sub/", "/sub/", "a.aes", "h.example/dl/sub/tarnholm-share.html#a.aes"},
      {"file in a sibling folder", "/a/b/", "/a/c/", "x.aes", "h.example/dl/a/b/tarnholm-share.html#../c/x.aes"},
      {"file above the page", "/a/b/", "/", "x.aes", "h.example/dl/a/b/tarnholm-share.html#../../x.aes"},
      {"folder named as the file's first part", "/x.aes/", "/", "x.aes",
       "h.example/dl/x.aes/tarnholm-share.html#../x.aes"},
      {"blanks, umlauts and URL characters", "/Mit Leer/", "/Mit Leer/Ä/", "a#b&c%d?.aes",
       "h.example/dl/Mit%20Leer/tarnholm-share.html#%C3%84/a%23b%26c%25d%3F.aes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Percent-encoding applies before and after "#": a blank becomes %20, Ä becomes its UTF-8
    // bytes %C3%84, and "#", "&", "%" and "?" in names are encoded too. The "x.aes" folder case
    // shows that the relative path compares whole path parts, not text prefixes.
    const QString link = ShareLink(QStringLiteral("h.example/dl"), QString::fromUtf8(c.pageFolder),
                                   QString::fromUtf8(c.folder), QString::fromUtf8(c.file), CountingKey());
    // The key text follows a literal "&" at the very end.
    EXPECT_EQ(link, QString::fromUtf8(c.link) + u'&' + hex);
    // Exactly one "#" and one "&": what the page splits on.
    EXPECT_EQ(link.count(u'#'), 1);
    EXPECT_EQ(link.count(u'&'), 1);
  }
}

// With the page at the top, the path behind "#" is the plain link's path.
TEST(ShareLinks, EncodedAsThePlainLink) {
  // With the page at "/", the part before "#" equals the plain link to the page. The part after
  // it, up to "&", equals the plain link without the prefix and the slash after it, which is why
  // prefix.size() + 1 characters are cut off.
  const QString prefix = QStringLiteral("https://h.example/download");
  for (const char* folder : {"/", "/Ordner mit Ä/", "/a/b c/"}) {
    SCOPED_TRACE(folder);
    const QString name = QStringLiteral("Bericht 1 (März).pdf.aes");
    const QString plain = DownloadLink(prefix, QString::fromUtf8(folder), name);
    const QString link = ShareLink(prefix, QStringLiteral("/"), QString::fromUtf8(folder), name, CountingKey());
    EXPECT_EQ(link.section(u'#', 0, 0), DownloadLink(prefix, QStringLiteral("/"), kSharePageName));
    EXPECT_EQ(link.section(u'#', 1).section(u'&', 0, 0), plain.mid(prefix.size() + 1));
  }
}

// 48 bytes give 96 uppercase hex digits, two per byte. Byte 31 sits at characters 62–63 and byte
// 32 at 64–65, so "FF10" shows that the first 32 bytes and the last 16 follow each other with no
// separator.
TEST(ShareLinks, KeyAsHexKeyThenIv) {
  KeyMaterial key{};
  key[0] = 0x00;
  key[1] = 0x0A;
  key[31] = 0xFF;
  key[32] = 0x10;
  key[47] = 0xA5;
  const QString hex = KeyHexText(key);
  ASSERT_EQ(hex.size(), 96);
  EXPECT_TRUE(hex.startsWith(QStringLiteral("000A00")));
  EXPECT_EQ(hex.mid(62, 4), QStringLiteral("FF10"));
  EXPECT_TRUE(hex.endsWith(QStringLiteral("00A5")));
}

TEST(RelativeServerPaths, Steps) {
  // Each case gives the folder to start from (with a trailing slash), the target path and the
  // expected relative path. "/ab/" against "/a/x" gives "../a/x": a shared text prefix is not a
  // shared folder.
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"/", "/a", "a"},         {"/", "/a/b", "a/b"},          {"/a/", "/a/b", "b"},
      {"/a/", "/b", "../b"},    {"/a/b/", "/a/c/d", "../c/d"}, {"/ab/", "/a/x", "../a/x"},
  };
  for (const auto& [from, path, expected] : cases) {
    EXPECT_EQ(RelativeServerPath(QString::fromUtf8(from), QString::fromUtf8(path)), QString::fromUtf8(expected))
        << from << " " << path;
  }
}

// This is Base64 of SHA-256 over the UTF-8 bytes, the form that 'sha256-…' sources in a content
// security policy use.
QString Base64Sha256(const QString& text) {
  return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toBase64());
}

// The page the program uploads is the page of the source tree, and its
// content security policy lets exactly its own script and style run.
TEST(SharePageFile, SelfContainedWithItsOwnHashes) {
  // The bytes that the program carries must equal, byte for byte, the file named by the
  // TARNHOLM_SHARE_PAGE build definition.
  const QByteArray bytes = SharePageBytes();
  QFile source(QStringLiteral(TARNHOLM_SHARE_PAGE));
  ASSERT_TRUE(source.open(QIODevice::ReadOnly));
  EXPECT_TRUE(bytes == source.readAll()) << "the program carries another page than the source tree's";

  const QString page = QString::fromUtf8(bytes);
  // The capture ends at the first double quote, so the policy itself may not contain one.
  const QRegularExpression csp(QStringLiteral("http-equiv=\"Content-Security-Policy\" content=\"([^\"]*)\""));
  const QString policy = csp.match(page).captured(1);
  ASSERT_FALSE(policy.isEmpty());
  // Directives are split on exactly "; ", so a different separator makes the contains checks below
  // fail.
  const QStringList directives = policy.split(QStringLiteral("; "));
  EXPECT_TRUE(directives.contains(QStringLiteral("default-src 'none'"))) << policy.toStdString();
  EXPECT_TRUE(directives.contains(QStringLiteral("connect-src 'self'"))) << policy.toStdString();
  EXPECT_FALSE(policy.contains(QStringLiteral("unsafe"))) << policy.toStdString();

  // The greedy pattern with DotMatchesEverything spans from the first opening tag to the last
  // closing one; the counts further down make sure it is the only block.
  const QRegularExpression script(QStringLiteral("<script>(.*)</script>"), QRegularExpression::DotMatchesEverythingOption);
  const QRegularExpression style(QStringLiteral("<style>(.*)</style>"), QRegularExpression::DotMatchesEverythingOption);
  EXPECT_TRUE(directives.contains(QStringLiteral("script-src 'sha256-%1'").arg(Base64Sha256(script.match(page).captured(1)))))
      << "after a change of the script, put its hash into the policy: " << policy.toStdString();
  EXPECT_TRUE(directives.contains(QStringLiteral("style-src 'sha256-%1'").arg(Base64Sha256(style.match(page).captured(1)))))
      << "after a change of the style, put its hash into the policy: " << policy.toStdString();
  // One script and one style, nothing loaded from elsewhere, no inline handlers.
  EXPECT_EQ(page.count(QStringLiteral("<script")), 1);
  EXPECT_EQ(page.count(QStringLiteral("<style")), 1);
  // Any src or href attribute after whitespace would load something from outside the page, which
  // default-src 'none' would block.
  EXPECT_FALSE(page.contains(QRegularExpression(QStringLiteral("\\s(src|href)=")))) << "no resource of its own";
  EXPECT_FALSE(page.contains(QRegularExpression(QStringLiteral("\\son[a-z]+=")))) << "no inline handler";
  EXPECT_FALSE(page.contains(QRegularExpression(QStringLiteral("\\sstyle=")))) << "no inline style";
}

}  // namespace
