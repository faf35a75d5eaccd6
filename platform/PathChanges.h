#pragma once
// Changing which names a folder holds: renaming over, removing, making a
// folder. False leaves the C library's error code in errno, as LocalFile.h's
// calls do.

#include <QString>

// Renames from to to in one step; a file or link at to is replaced, never
// written through.
[[nodiscard]] bool RenameOver(const QString& from, const QString& to);

// Removes the file or link at path (never what a link points to).
bool RemoveFile(const QString& path);

// Makes the folder with the mode the process's mask allows; EEXIST when
// something of that name is there.
[[nodiscard]] bool MakeFolder(const QString& path);
