#pragma once
// The decrypt page on the server: putting it there from the server list's
// menu, and offering its link for an encrypted file in place of the plain
// download link.

#include <QString>

#include "state/AppState.h"

// Whether the server list's menu offers the page: the profile has a
// download-link prefix and encryption with a valid key.
[[nodiscard]] bool SharePageOffered(const AppState& state);

// Shows or hides the menu's item for the page before the menu opens.
void ShowSharePageItem(AppState& state);

// Asks for the server folder (preset: the shown one) and uploads the page
// there under its fixed name, unencrypted, replacing an older copy only once
// the new one is complete. The page is written to a private temporary file
// for the upload and removed afterwards.
void UploadSharePage(AppState& state);

// The link "Downloadlink kopieren" offers for the encrypted file `name` of
// the shown folder: the page's link with the key, after one question per run
// (and key) that says what such a link gives away; plainLink when the user
// says No or the profile has no usable key.
[[nodiscard]] QString OfferShareLink(AppState& state, const QString& name, const QString& plainLink);

// The folder whose page the link leads to: the shown folder when it lists the
// page, else where this run put it under the same prefix, else "/".
[[nodiscard]] QString SharePageFolder(const AppState& state);

inline const QString kShareLinkQuestion = QStringLiteral(
    "Der Link zur Entschlüsselungsseite enthält den Schlüssel dieses Profils.\n"
    "Wer den Link hat, kann jede Datei lesen, die mit diesem Schlüssel verschlüsselt wurde, nicht nur diese.\n\n"
    "Link mit Schlüssel erstellen? (Nein: der einfache Downloadlink)");
