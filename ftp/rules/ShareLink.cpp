/*
 * Builds the link to the decrypt page: the page's download link, then after "#" the file's path
 * relative to the page's folder, and after "&" the key as hex text.
 */
#include "ftp/rules/ShareLink.h"

#include <QStringList>
#include <QUrl>

#include "ftp/rules/ServerNames.h"
#include "share/SharePageFile.h"

QString RelativeServerPath(const QString& from, const QString& path) {
  const QStringList base = from.split(u'/', Qt::SkipEmptyParts);
  const QStringList target = path.split(u'/', Qt::SkipEmptyParts);
  qsizetype common = 0;
  // The file's own name never counts as a shared folder.
  while (common < base.size() && common + 1 < target.size() && base[common] == target[common]) ++common;
  QStringList steps;
  for (qsizetype i = common; i < base.size(); ++i) steps << QStringLiteral("..");
  steps << target.mid(common);
  return steps.join(u'/');
}

QString KeyHexText(const KeyMaterial& key) {
  // Two upper-case hex digits per byte, in the order of the bytes.
  return QString::fromLatin1(
      QByteArray(reinterpret_cast<const char*>(key.data()), static_cast<qsizetype>(key.size())).toHex().toUpper());
}

QString ShareLink(const QString& prefix, const QString& pageFolder, const QString& folder, const QString& name,
                  const KeyMaterial& key) {
  const QString path = RelativeServerPath(pageFolder, folder + name);
  // toPercentEncoding turns a "&" in the path into %26, so the "&" before the key cannot be
  // confused with the path.
  return DownloadLink(prefix, pageFolder, kSharePageName) + u'#' +
         QString::fromLatin1(QUrl::toPercentEncoding(path, "/")) + u'&' + KeyHexText(key);
}
