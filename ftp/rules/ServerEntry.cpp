/*
 * Builds the server list's rows: a new ".." parent row, then the listed directories, then the
 * files; any other listed kind is left out.
 */
#include "ftp/rules/ServerEntry.h"

QVector<ServerEntry> ServerRows(const QVector<ServerEntry>& listed) {
  QVector<ServerEntry> rows;
  rows.reserve(listed.size() + 1);
  rows.append(ServerEntry{QStringLiteral(".."), 0, -1, kParentRow});
  for (const ServerEntry& e : listed) {
    if (e.kind == kDirectoryRow) rows.append(e);
  }
  for (const ServerEntry& e : listed) {
    if (e.kind == kFileRow || e.kind == kEncryptedFileRow) rows.append(e);
  }
  return rows;
}
