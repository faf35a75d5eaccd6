#pragma once
// The commands on the server: connecting and disconnecting with the connect
// button, and the server list's context menu.

#include "state/AppState.h"

// Runs on every click of the connect button; the click has already flipped the
// button. A click within one second of the last accepted one is undone. The
// connect (login, folder, listing) and the disconnect run on the engine; the
// window stays usable meanwhile and the cancel control ends a connect.
void ConnectToggle(AppState& state);

// Program end: cancels a running job, closes an open connection and ends the
// engine, waiting for both (a cancelled job ends within half a second).
void CloseConnection(AppState& state);

// The server list's context menu: rename, create directory, delete, download link.
void RenameServerEntry(AppState& state);      // item 1
void CreateServerDirectory(AppState& state);  // item 2
void DeleteServerEntries(AppState& state);    // item 3
void CopyDownloadLink(AppState& state);       // item 4
