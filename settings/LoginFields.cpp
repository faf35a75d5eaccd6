/*
 * Builds the key file field, its chooser button and the ask-for-password switch in the settings
 * window, and keeps their enabled state in step with the protocol choice and the switch through
 * FollowChoices. Put shows stored values, Take copies them back on Ok. The chooser button only
 * reports an event; ChooseKeyFile then opens a non-blocking dialog whose selection is written into
 * the field, made relative where possible.
 */
#include "settings/LoginFields.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

constexpr int kSftpEntry = 1;  // position of "SFTP" in the protocol list

// Enabled as the protocol and the switch say.
void FollowChoices(SettingsWindow& w) {
  // Key file widgets are enabled only while the protocol list has its SFTP entry selected.
  const bool sftp = w.protocol->currentIndex() == kSftpEntry;
  w.hostKeyFileLabel->setEnabled(sftp);
  w.hostKeyFile->setEnabled(sftp);
  w.hostKeyFileChooser->setEnabled(sftp);
  // While the password is asked for at connect time, no password can be typed in here.
  w.hostPass->setEnabled(!w.askPass->isChecked());
}

}  // namespace

void CreateLoginFields(SettingsWindow& w, const EventSink& sink) {
  QWidget* window = w.window;
  // Between the password (y 237) and the download-link row (y 287).
  w.hostKeyFileLabel = new QLabel(QStringLiteral("SSH-Schlüsseldatei:"), window);
  w.hostKeyFileLabel->setGeometry(10, 265, 200, 20);
  w.hostKeyFileLabel->setTextFormat(Qt::PlainText);
  w.hostKeyFileLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  w.hostKeyFile = new QLineEdit(window);
  w.hostKeyFile->setGeometry(220, 262, 200, 20);
  w.hostKeyFile->setPlaceholderText(QStringLiteral("Agent und ~/.ssh"));
  w.hostKeyFileChooser = new QPushButton(QStringLiteral("…"), window);
  w.hostKeyFileChooser->setGeometry(425, 262, 25, 20);
  // Below the tooltips switch, above the buttons.
  w.askPass = new QCheckBox(QStringLiteral(" Passwort beim Verbinden abfragen"), window);
  w.askPass->setGeometry(510, 330, 320, 25);

  // The lambdas capture a pointer to the window record; using the window as context disconnects
  // them when the window is destroyed.
  SettingsWindow* self = &w;
  QObject::connect(w.protocol, &QComboBox::currentIndexChanged, window, [self] { FollowChoices(*self); });
  QObject::connect(w.askPass, &QCheckBox::toggled, window, [self] { FollowChoices(*self); });
  // The sink is copied into the lambda, so it stays valid after this call returns.
  QObject::connect(w.hostKeyFileChooser, &QPushButton::clicked, window, [sink] {
    sink(Event{EventKind::Widget, WindowId::Settings, WidgetId::KeyFileChooser, EventType::None, 0});
  });
}

void SetLoginFieldTooltips(SettingsWindow& w) {
  w.hostKeyFile->setToolTip(QStringLiteral(
      "nur SFTP: privater SSH-Schlüssel (OpenSSH- oder PEM-Format); ein relativer Pfad gilt ab dem Ordner der "
      "ftp.ini. Vorher werden der SSH-Agent, danach die Schlüssel in ~/.ssh versucht"));
  w.hostKeyFileChooser->setToolTip(QStringLiteral("SSH-Schlüsseldatei auswählen"));
  w.askPass->setToolTip(QStringLiteral(
      "das Passwort wird nicht gespeichert, sondern bei jedem Verbinden abgefragt und nur bis zum Trennen behalten"));
}

void PutLoginFields(SettingsWindow& w, const QString& hostKeyFile, int32_t askPass) {
  w.hostKeyFile->setText(hostKeyFile);
  w.askPass->setChecked(askPass != 0);
  // A profile that asks for its password shows no stored one.
  if (askPass != 0) w.hostPass->clear();
  // Needed because setting the values above does not emit the signals when the widget already
  // holds them.
  FollowChoices(w);
}

void TakeLoginFields(AppState& state, const SettingsWindow& w) {
  state.hostKeyFile = w.hostKeyFile->text().trimmed();
  state.askPass = w.askPass->isChecked() ? 1 : 0;
  // A password that is asked for is not kept in the state either.
  if (state.askPass != 0) state.hostPass.clear();
  // Every Ok drops the password given for the current session, so it is asked for again.
  state.sessionPass.clear();
}

QString KeyFileFieldText(const QString& chosen, const QString& folder) {
  const QString relative = QDir(folder).relativeFilePath(chosen);
  // With folder /a, /a/k/id becomes "k/id"; /b/id gives "../b/id", which starts with ".." and so
  // stays absolute as chosen.
  if (relative.startsWith(QStringLiteral("..")) || QDir::isAbsolutePath(relative)) return chosen;
  return relative;
}

void ChooseKeyFile(AppState& state) {
  if (state.settings == nullptr) return;
  SettingsWindow& w = *state.settings;
  // Without field text the dialog starts in the home folder's .ssh.
  QString start = QDir::home().filePath(QStringLiteral(".ssh"));
  // A relative field text is taken against the process's current folder.
  if (!w.hostKeyFile->text().isEmpty()) start = QDir::current().absoluteFilePath(w.hostKeyFile->text());
  // Window-modal without a loop of its own: the window goes with its chooser.
  auto* dialog = new QFileDialog(w.window, QStringLiteral("SSH-Schlüsseldatei auswählen"), start);
  dialog->setObjectName(QStringLiteral("keyFileChooser"));
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  dialog->setFileMode(QFileDialog::ExistingFile);
  // The dialog deletes itself once closed, so nothing here keeps or frees it.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  // The field is the connection's context, so the lambda stops being called if the field is
  // destroyed first.
  QObject::connect(dialog, &QFileDialog::fileSelected, w.hostKeyFile, [field = w.hostKeyFile](const QString& chosen) {
    // Made relative to the process's current folder at the moment of choosing.
    field->setText(KeyFileFieldText(chosen, QDir::currentPath()));
  });
  // open() shows the dialog window-modal and returns at once; the choice arrives later through
  // fileSelected.
  dialog->open();
}
