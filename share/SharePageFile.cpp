/*
 * Returns the decrypt page's bytes from the Qt resources, or empty bytes if it cannot be opened.
 */
#include "share/SharePageFile.h"

#include <QFile>

QByteArray SharePageBytes() {
  QFile page(QStringLiteral(":/share/tarnholm-share.html"));
  return page.open(QIODevice::ReadOnly) ? page.readAll() : QByteArray();
}
