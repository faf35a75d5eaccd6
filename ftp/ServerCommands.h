#pragma once
// The commands on the server: connecting and disconnecting with the connect
// button, and the server list's context menu.

#include <QString>

#include "state/AppState.h"

// Runs on every click of the connect button; the click has already flipped the
// button. A click within one second of the last accepted one is undone. The
// connect (login, folder, listing) and the disconnect run on the engine; the
// window stays usable meanwhile and the cancel control ends a connect.
void ConnectToggle(AppState& state);

// Program end: cancels a running job, closes an open connection and ends the
// engine, waiting for both (a cancelled job ends within half a second).
void CloseConnection(AppState& state);

// The server list's context menu: rename, create directory, delete, download
// link (item 5, the decrypt page, comes below).
void RenameServerEntry(AppState& state);      // item 1
void CreateServerDirectory(AppState& state);  // item 2
void DeleteServerEntries(AppState& state);    // item 3
void CopyDownloadLink(AppState& state);       // item 4

// The decrypt page on the server: putting it there from the server list's
// menu, and offering its link for an encrypted file in place of the plain
// download link.

// Whether the server list's menu offers the page: the profile has a
// download-link prefix and encryption with a valid key.
[[nodiscard]] bool SharePageOffered(const AppState& state);

// Shows or hides the menu's item for the page before the menu opens.
void ShowSharePageItem(AppState& state);

// Item 5: asks for the server folder (preset: the shown one) and uploads the
// page there under its fixed name, unencrypted, replacing an older copy only
// once the new one is complete. The page is written to a private temporary
// file for the upload and removed afterwards.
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
