#pragma once
// What a login needs beyond the profile's stored fields, as plain decisions:
// where the profile's key file is, and how a secret typed for a login leaves
// memory.

#include <QString>

// The profile's key file as the backend takes it: "~/" is the home folder, a
// relative path is taken from folder (the folder of ftp.ini), so a key on the
// stick travels with it; empty stays empty.
[[nodiscard]] QString ResolveKeyFile(const QString& stored, const QString& folder);

// Overwrites a password, passphrase or answer before its memory is given
// back, and empties it. A copy that shares the text is left as it is; the last
// holder wipes the text itself.
void WipeText(QString& text);
