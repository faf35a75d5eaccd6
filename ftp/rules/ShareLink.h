#pragma once
// The link to the decrypt page for an encrypted server file: the page's
// address, then after "#" the file's path as seen from the page's folder and
// the key. Browsers keep what follows "#" to themselves, so the key never
// reaches a server; whoever holds the link can read every file of that key.

#include <QString>

#include "crypto/KeyText.h"  // KeyMaterial, as the key text holds it

// The path that leads from the folder `from` to `path` (both absolute, from
// ending in "/"): "sub/a.aes" below it, "../b/a.aes" beside it.
[[nodiscard]] QString RelativeServerPath(const QString& from, const QString& path);

// The 48 bytes as 96 upper-case hexadecimal digits: key, then IV.
[[nodiscard]] QString KeyHexText(const KeyMaterial& key);

// The page in pageFolder (as DownloadLink builds a file's link) + "#" + the
// path from pageFolder to folder + name, percent-encoded as DownloadLink
// does + "&" + the key.
[[nodiscard]] QString ShareLink(const QString& prefix, const QString& pageFolder, const QString& folder,
                                const QString& name, const KeyMaterial& key);
