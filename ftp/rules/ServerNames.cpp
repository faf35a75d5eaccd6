/*
 * Rules for names and folders the server reports. IsControl is shared by IsListableName and
 * VisibleServerName, so the characters that keep a name out of the list are the same ones that get
 * escaped when the name is shown.
 */
#include "ftp/rules/ServerNames.h"

#include <QUrl>

QString FileExtension(const QString& name) {
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  // No dot, or a dot at index 0 as in ".profile", gives no extension.
  if (dot <= 0) return QString();
  const QChar before = name[dot - 1];
  // "dir/.hidden" has no extension, as its dot starts the last component.
  if (before == QLatin1Char('/') || before == QLatin1Char('\\')) return QString();
  const QString extension = name.mid(dot + 1);
  for (const QChar c : extension) {
    if (c == QLatin1Char(' ') || c == QLatin1Char('/') || c == QLatin1Char('\\')) return QString();
  }
  return extension;
}

bool IsEncryptedFileName(const QString& name) { return FileExtension(name) == QLatin1String("aes"); }

namespace {

bool IsControl(char16_t c) {
  // C0 controls, DEL with the C1 range, the embedding and override controls (U+202A to U+202E) and
  // the isolates (U+2066 to U+2069).
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

}  // namespace

bool IsListableName(const QString& name) {
  if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) return false;
  for (const QChar c : name) {
    if (c == QLatin1Char('/') || c == QLatin1Char('\\') || IsControl(c.unicode())) return false;
  }
  return true;
}

QString VisibleServerName(const QString& name) {
  QString visible;
  visible.reserve(name.size());
  for (const QChar c : name) {
    if (IsControl(c.unicode())) {
      // U+202E becomes "<U+202E>", and 0x1 becomes "<U+0001>" by padding to four digits.
      visible += QStringLiteral("<U+") +
                 QString::number(c.unicode(), 16).toUpper().rightJustified(4, QLatin1Char('0')) +
                 QLatin1Char('>');
    } else {
      visible += c;
    }
  }
  return visible;
}

QString ParentServerFolder(const QString& folder) {
  // Search the last "/" before the trailing one and keep the text up to it.
  const qsizetype slash = folder.size() >= 2 ? folder.lastIndexOf(QLatin1Char('/'), folder.size() - 2) : -1;
  return slash < 0 ? folder : folder.left(slash + 1);
}

QString NormalizeServerFolder(const QString& folder) {
  QString normal = folder;
  while (normal.endsWith(QLatin1Char('/'))) normal.chop(1);
  if (!normal.startsWith(QLatin1Char('/'))) normal.prepend(QLatin1Char('/'));
  if (normal != QLatin1String("/")) normal.append(QLatin1Char('/'));
  return normal;
}

QString DownloadLink(const QString& prefix, const QString& folder, const QString& name) {
  // Only "/" is kept as it is; e.g. a blank becomes %20 and non-ASCII text becomes its UTF-8 bytes
  // percent-encoded.
  return prefix + QString::fromLatin1(QUrl::toPercentEncoding(folder + name, "/"));
}
