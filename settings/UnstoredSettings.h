#pragma once
// What the user is told when ftp.ini cannot take this run's changes: at the
// start, that nothing will be stored; at the end, which folders were lost.

#include "state/AppState.h"

#include <QString>

// The status line at start-up for a settings file that cannot be written.
[[nodiscard]] QString SettingsReadOnlyNote();

// Names the current profile's folders that the end of the run could not store.
[[nodiscard]] QString FoldersNotStoredNote(const AppState& state);
