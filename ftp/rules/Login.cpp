/*
 * Resolves stored key file paths and wipes secret text from memory.
 */
#include "ftp/rules/Login.h"

#include <openssl/crypto.h>

#include <QDir>

QString ResolveKeyFile(const QString& stored, const QString& folder) {
  const QString path = stored.trimmed();
  if (path.isEmpty()) return QString();
  if (path == QLatin1String("~") || path.startsWith(QLatin1String("~/"))) {
    return QDir::cleanPath(QDir::homePath() + path.mid(1));
  }
  return QDir::cleanPath(QDir(folder).absoluteFilePath(path));
}

void WipeText(QString& text) {
  // Detaching first gives this string its own buffer, so the cleanse cannot reach text that
  // another copy still shares.
  text.detach();
  OPENSSL_cleanse(text.data(), static_cast<size_t>(text.size()) * sizeof(QChar));
  text.clear();
}
