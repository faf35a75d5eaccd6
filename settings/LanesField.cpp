/*
 * Builds the settings window's field for simultaneous transfers with its caption, shows a stored
 * value and takes the chosen one back into AppState.
 */
#include "settings/LanesField.h"

#include <QLabel>
#include <QSpinBox>
#include <algorithm>

#include "settings/SettingsStore.h"

void CreateLanesField(SettingsWindow& w) {
  QWidget* window = w.window;
  // Between the version line and the key's caption, ending where the key field ends.
  w.lanesLabel = new QLabel(QStringLiteral("Gleichzeitige Übertragungen:"), window);
  w.lanesLabel->setGeometry(510, 52, 220, 20);
  w.lanesLabel->setTextFormat(Qt::PlainText);
  w.lanesLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  w.lanes = new QSpinBox(window);
  w.lanes->setGeometry(735, 52, 55, 20);
  // The spin box itself keeps every entered value within kLanesMin..kLanesMax.
  w.lanes->setRange(kLanesMin, kLanesMax);
  // Lets the caption hand focus to the spin box.
  w.lanesLabel->setBuddy(w.lanes);
}

void SetLanesFieldTooltip(SettingsWindow& w) {
  w.lanes->setToolTip(QStringLiteral(
      "wie viele Dateien zugleich übertragen werden, jede über eine eigene Verbindung zum Server (1 bis 10)"));
}

// A stored value outside the range, for example one below kLanesMin, is shown as the nearest
// bound.
void PutLanesField(SettingsWindow& w, int32_t lanes) { w.lanes->setValue(std::clamp(lanes, kLanesMin, kLanesMax)); }

// The spin box's range already holds the value within bounds, so no clamping is needed here.
void TakeLanesField(AppState& state, const SettingsWindow& w) { state.lanes = w.lanes->value(); }
