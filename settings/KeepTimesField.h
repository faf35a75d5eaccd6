#pragma once
// The settings window's switch for whether transferred files keep their
// original's modification time: a check box below the left column's last field,
// read when the window opens and stored with the other program-wide settings
// on "Ok".

#include "settings/SettingsWindow.h"
#include "state/AppState.h"

// Creates the check box (called while the window is built).
void CreateKeepTimesField(SettingsWindow& window);

// The check box's tooltip, set with the window's own.
void SetKeepTimesFieldTooltip(SettingsWindow& window);

void PutKeepTimesField(SettingsWindow& window, int32_t keepTimes);

// "Ok": the check box into the state.
void TakeKeepTimesField(AppState& state, const SettingsWindow& window);
