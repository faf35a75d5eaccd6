/*
 * Builds the settings window's keep-times check box and moves its state between the window and
 * AppState.
 */
#include "settings/KeepTimesField.h"

#include <QCheckBox>

void CreateKeepTimesField(SettingsWindow& w) {
  // Below the last field of the left column, in line with the fields.
  w.keepTimes = new QCheckBox(QStringLiteral(" Änderungszeit übernehmen"), w.window);
  w.keepTimes->setGeometry(220, 375, 230, 25);
}

void SetKeepTimesFieldTooltip(SettingsWindow& w) {
  w.keepTimes->setToolTip(QStringLiteral(
      "hoch- und heruntergeladene Dateien erhalten die Änderungszeit des Originals statt der Zeit der Übertragung"));
}

// Any nonzero stored value shows as checked.
void PutKeepTimesField(SettingsWindow& w, int32_t keepTimes) { w.keepTimes->setChecked(keepTimes != 0); }

void TakeKeepTimesField(AppState& state, const SettingsWindow& w) {
  // Stored as exactly 1 or 0 whatever value was read before.
  state.keepTimes = w.keepTimes->isChecked() ? 1 : 0;
}
