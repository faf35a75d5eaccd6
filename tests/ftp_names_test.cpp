/*
 * Table-driven checks of the server name rules: the extension and the encrypted-name test, which
 * names count as one listable path component, how a left-out name is shown with its controls
 * spelled as <U+XXXX>, and the parent of a folder path that ends in a slash.
 */
#include <gtest/gtest.h>

#include "ftp/rules/ServerNames.h"

namespace {

// Only the part after the last dot counts as the extension, and ".aes" is matched by case, so
// "Backup.AES" is not encrypted. A trailing dot, a space in the extension, a slash or backslash
// before the dot, or a name that is only ".aes" gives no extension.
TEST(ServerNames, ExtensionRule) {
  const struct {
    const char* name;
    const char* extension;
    bool encrypted;
  } cases[] = {
      {"data.aes", "aes", true},      {"Backup.AES", "AES", false}, {"x.aes.txt", "txt", false},
      {".aes", "", false},            {"a.b/c", "", false},         {"a. b", "", false},
      {"report.pdf.aes", "aes", true}, {"noext", "", false},        {"a/.aes", "", false},
      {"a\\.aes", "", false},         {"trailing.", "", false},     {"x.tar.gz", "gz", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FileExtension(QString::fromUtf8(c.name)), QString::fromUtf8(c.extension));
    EXPECT_EQ(IsEncryptedFileName(QString::fromUtf8(c.name)), c.encrypted);
  }
}

// The boundary rows fix the edges of each refused range: U+0080 and U+009F are refused but U+00A0
// passes, U+2029 passes while U+202A is refused, and U+2066 through U+2069 are refused while
// U+206A passes.
TEST(ServerNames, OnlySinglePathComponentsAreListed) {
  const struct {
    const char* why;
    QString name;
    bool listable;
  } cases[] = {
      {"plain", QStringLiteral("Bericht 2018.pdf"), true},
      {"umlauts", QStringLiteral("Übersicht.txt"), true},
      {"dot file", QStringLiteral(".profile"), true},
      {"three dots", QStringLiteral("..."), true},
      {"current directory", QStringLiteral("."), false},
      {"parent directory", QStringLiteral(".."), false},
      {"empty", QString(), false},
      {"slash", QStringLiteral("../../etc/passwd"), false},
      {"backslash", QStringLiteral("..\\boot.ini"), false},
      {"line feed", QStringLiteral("a\nb"), false},
      {"escape", QStringLiteral("a\x1b[31m"), false},
      {"delete character", QStringLiteral("a\x7f"), false},
      {"first C1 control", QString::fromUtf16(u"a\u0080b"), false},
      {"next line (C1)", QString::fromUtf16(u"a\u0085b"), false},
      {"last C1 control", QString::fromUtf16(u"a\u009Fb"), false},
      {"no-break space after the C1 range", QString::fromUtf16(u"a\u00A0b"), true},
      {"left-to-right embedding", QString::fromUtf16(u"a\u202Ab"), false},
      {"right-to-left override", QString::fromUtf16(u"report\u202Efdp.exe"), false},
      {"before the direction controls", QString::fromUtf16(u"a\u2029b"), true},
      {"left-to-right isolate", QString::fromUtf16(u"a\u2066b"), false},
      {"pop directional isolate", QString::fromUtf16(u"a\u2069b"), false},
      {"after the isolates", QString::fromUtf16(u"a\u206Ab"), true},
      {"right-to-left text itself", QString::fromUtf16(u"\u05E9\u05DC\u05D5\u05DD.txt"), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(IsListableName(c.name), c.listable);
  }
}

// Both C1 controls such as U+0085 and C0 controls such as ESC are written out as <U+XXXX> with
// four upper-case hex digits; slashes and dots are left as they are.
TEST(ServerNames, NamesLeftOutAreShownWithoutTheirControls) {
  EXPECT_EQ(VisibleServerName(QString::fromUtf16(u"report\u202Efdp.exe")), QStringLiteral("report<U+202E>fdp.exe"));
  EXPECT_EQ(VisibleServerName(QString::fromUtf16(u"a\u0085\x1b[31m")), QStringLiteral("a<U+0085><U+001B>[31m"));
  EXPECT_EQ(VisibleServerName(QStringLiteral("../a/b.txt")), QStringLiteral("../a/b.txt"));
}

// Every folder and every parent ends in a slash, the root is its own parent, and spaces in folder
// names are kept.
TEST(ServerNames, ParentFolder) {
  const std::pair<const char*, const char*> cases[] = {
      {"/", "/"}, {"/a/", "/"}, {"/a/b/", "/a/"}, {"/a b/c d/", "/a b/"}, {"/x/y/z/", "/x/y/"},
  };
  for (const auto& [folder, parent] : cases) {
    SCOPED_TRACE(folder);
    EXPECT_EQ(ParentServerFolder(QString::fromUtf8(folder)), QString::fromUtf8(parent));
  }
}

}  // namespace
