#pragma once
// What the window's tests against the test servers share: the four
// protocols with their ports, and a tree's content as text, decrypted where
// the server holds the file cipher.

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QStringList>

#include "crypto/FileCipher.h"
#include "tests/support/TestServers.h"
#include "tests/transfer_test_support.h"

struct Protocol {
  const char* name;
  int number;
  int (*port)();
};

inline const Protocol kProtocols[] = {
    {"FTP", 1, [] { return tarnholm::testing::Servers().ftpPort; }},
    {"SFTP", 2, [] { return tarnholm::testing::Servers().sftpPort; }},
    {"FTPS_implicit", 3, [] { return tarnholm::testing::Servers().ftpsImplicitPort; }},
    {"FTPS_explicit", 4, [] { return tarnholm::testing::Servers().ftpPort; }},
};

// The plain bytes of a file the server holds as the file cipher.
inline QByteArray Decrypted(const QByteArray& cipherText) {
  QByteArray plain(cipherText.size(), '\0');
  const KeyMaterial key = TestKey();
  (void)DecryptBuffer(reinterpret_cast<const uint8_t*>(cipherText.constData()),
                      reinterpret_cast<uint8_t*>(plain.data()), plain.size(), key.data(), 256, key.data() + 32);
  return plain;
}

// Every file and folder below dir, sorted: "path/" for a folder,
// "path=<sha256>" for a file. With cipher, a file must be named name + ".aes"
// and is listed under name with the hash of what it decrypts to.
inline QStringList TreeOf(const QString& dir, bool cipher = false) {
  QStringList tree;
  QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    QString relative = QDir(dir).relativeFilePath(path);
    if (it.fileInfo().isDir()) {
      tree << relative + QLatin1Char('/');
      continue;
    }
    QByteArray bytes = ReadBytes(path);
    if (cipher) {
      if (!relative.endsWith(QStringLiteral(".aes"))) {
        tree << relative + QStringLiteral("=<not encrypted>");
        continue;
      }
      relative.chop(4);
      bytes = Decrypted(bytes);
    }
    tree << relative + QLatin1Char('=') + QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
  }
  tree.sort();
  return tree;
}
