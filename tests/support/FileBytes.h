#pragma once
// Test files' bytes without the program's windows: a pattern that shows
// swapped or shifted blocks, and whole-file reads and writes.

#include <QByteArray>
#include <QFile>
#include <QString>

namespace tarnholm::testing {

inline QByteArray Pattern(qint64 size, int seed = 0) {
  QByteArray bytes(size, Qt::Uninitialized);
  for (qint64 i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + seed * 17 + (i >> 12)) & 0xff);
  return bytes;
}

[[nodiscard]] inline bool WriteBytes(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// "<missing>" for a file that cannot be read, which no test writes.
[[nodiscard]] inline QByteArray ReadBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

}  // namespace tarnholm::testing
