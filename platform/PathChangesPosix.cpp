/*
 * Maps renaming, removing and folder creation directly onto the POSIX calls, with paths in the
 * system's encoding.
 */
#include "platform/PathChanges.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <cstdio>

bool RenameOver(const QString& from, const QString& to) {
  return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

bool RemoveFile(const QString& path) { return ::unlink(QFile::encodeName(path).constData()) == 0; }

// 0777 is reduced by the process's mask, e.g. to 0755 under mask 022.
bool MakeFolder(const QString& path) { return ::mkdir(QFile::encodeName(path).constData(), 0777) == 0; }
