#pragma once
// The settings window's field for how many transfers run at once: a small
// number field in the free row above the key, read when the window opens and
// stored with the other program-wide settings on "Ok".

#include "settings/SettingsWindow.h"
#include "state/AppState.h"

// Creates the caption and the field (called while the window is built).
void CreateLanesField(SettingsWindow& window);

// The field's tooltip, set with the window's own.
void SetLanesFieldTooltip(SettingsWindow& window);

void PutLanesField(SettingsWindow& window, int32_t lanes);

// "Ok": the field into the state.
void TakeLanesField(AppState& state, const SettingsWindow& window);
