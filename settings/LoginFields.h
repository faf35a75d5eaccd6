#pragma once
// The settings window's login fields beyond user and password: the SFTP key
// file with its chooser, and the switch that asks for the password at
// connect instead of storing it. They sit in the gaps of the window's fixed
// layout; the key file field is enabled for SFTP only, the password field
// only while the password is stored.

#include <QString>
#include <cstdint>

#include "settings/SettingsWindow.h"
#include "state/AppState.h"
#include "ui/Event.h"

// Creates the widgets (called while the window is built); the chooser
// reports WidgetId::KeyFileChooser to sink.
void CreateLoginFields(SettingsWindow& window, const EventSink& sink);

// The tooltips of these fields, set with the window's own.
void SetLoginFieldTooltips(SettingsWindow& window);

void PutLoginFields(SettingsWindow& window, const QString& hostKeyFile, int32_t askPass);

// "Ok": the fields into the state. A profile that asks for its password
// keeps none: the password field's text is dropped.
void TakeLoginFields(AppState& state, const SettingsWindow& window);

// Opens the chooser over the window; the file chosen goes into the field,
// relative to the folder of ftp.ini when it lies inside it (so a key on the
// stick travels with it).
void ChooseKeyFile(AppState& state);

// The file the chooser names for `chosen`: relative to folder when inside it.
[[nodiscard]] QString KeyFileFieldText(const QString& chosen, const QString& folder);
