/*
 * Builds the two status texts about an unwritable ftp.ini: a fixed note for start-up, and an
 * end-of-run note naming the profile and its two folders.
 */
#include "settings/UnstoredSettings.h"

QString SettingsReadOnlyNote() {
  return QStringLiteral("Die Datei 'ftp.ini' ist schreibgeschützt: Änderungen an Einstellungen und "
                        "Verzeichnissen werden nicht gespeichert.");
}

QString FoldersNotStoredNote(const AppState& state) {
  return QStringLiteral("Die Datei 'ftp.ini' konnte nicht geschrieben werden. Nicht gespeichert wurden die "
                        "Verzeichnisse des Profils '%1': lokal '%2', Server '%3'.")
      .arg(state.profileName, state.localFolder, state.hostFolder);
}
