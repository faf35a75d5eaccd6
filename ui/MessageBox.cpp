/*
 * Shows the program's modal message and input boxes, or hands each request to a test responder
 * when one is installed. The responders live in function-local statics set through the Set
 * functions. While one holds a callable, the matching Show function returns its answer and builds
 * no widget. Otherwise a box is built on the stack, runs its own loop in exec and is destroyed on
 * return.
 */
#include "ui/MessageBox.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

namespace {

MessageBoxResponder& Responder() {
  // Created on first use and empty until a responder is set, so boxes are shown by default.
  static MessageBoxResponder responder;
  return responder;
}

InputBoxResponder& InputResponder() {
  static InputBoxResponder responder;
  return responder;
}

QMessageBox::Icon ToQtIcon(BoxIcon icon) {
  switch (icon) {
    case BoxIcon::Question: return QMessageBox::Question;
    case BoxIcon::Warning: return QMessageBox::Warning;
    case BoxIcon::Error: return QMessageBox::Critical;
    case BoxIcon::Information: return QMessageBox::Information;
    case BoxIcon::None: break;
  }
  return QMessageBox::NoIcon;
}

}  // namespace

void SetMessageBoxResponder(MessageBoxResponder responder) { Responder() = std::move(responder); }
void SetInputBoxResponder(InputBoxResponder responder) { InputResponder() = std::move(responder); }

BoxAnswer ShowMessageBox(QWidget* owner, const MessageBoxRequest& request) {
  if (Responder()) return Responder()(request);

  // Built with no buttons; the ones wanted are added below according to request.buttons.
  QMessageBox box(ToQtIcon(request.icon), request.title, QString(), QMessageBox::NoButton, owner);
  box.setObjectName(QStringLiteral("messageBox"));
  // Names of files and captions from the settings are shown as they are, never as markup.
  box.setTextFormat(Qt::PlainText);
  box.setText(request.text);
  box.setWindowModality(Qt::ApplicationModal);
  if (request.buttons == BoxButtons::Ok) {
    box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.exec();
    // An Ok box has one button, so its answer is Ok however it was closed.
    return BoxAnswer::Ok;
  }
  QPushButton* yes = box.addButton(QStringLiteral("Ja"), QMessageBox::YesRole);
  QPushButton* yesToAll =
      request.buttons == BoxButtons::YesNoAll ? box.addButton(QStringLiteral("Ja, alle"), QMessageBox::YesRole) : nullptr;
  QPushButton* no = box.addButton(QStringLiteral("Nein"), QMessageBox::NoRole);
  QPushButton* noToAll =
      request.buttons == BoxButtons::YesNoAll ? box.addButton(QStringLiteral("Nein, keine"), QMessageBox::NoRole) : nullptr;
  yes->setObjectName(QStringLiteral("boxYes"));
  no->setObjectName(QStringLiteral("boxNo"));
  if (yesToAll != nullptr) yesToAll->setObjectName(QStringLiteral("boxYesToAll"));
  if (noToAll != nullptr) noToAll->setObjectName(QStringLiteral("boxNoToAll"));
  box.setDefaultButton(request.defaultNo ? no : yes);
  // Escape is the plain No: it never answers for the files still to come.
  box.setEscapeButton(no);
  box.exec();
  const QAbstractButton* clicked = box.clickedButton();
  if (clicked == yes) return BoxAnswer::Yes;
  // The null checks keep a box closed without a button (clickedButton null) from matching an
  // absent all-button, which is also null.
  if (clicked != nullptr && clicked == yesToAll) return BoxAnswer::YesToAll;
  if (clicked != nullptr && clicked == noToAll) return BoxAnswer::NoToAll;
  // No, Escape (the escape button is No) and anything else unmatched all answer No.
  return BoxAnswer::No;
}

void ShowInfo(QWidget* owner, const QString& title, const QString& text) {
  (void)ShowMessageBox(owner, {title, text, BoxButtons::Ok, BoxIcon::None, false});
}

bool AskYesNo(QWidget* owner, const QString& title, const QString& text, BoxIcon icon, bool defaultNo) {
  // This form builds a YesNo box, so YesToAll cannot come from the shown box; anything but Yes
  // counts as false.
  return ShowMessageBox(owner, {title, text, BoxButtons::YesNo, icon, defaultNo}) == BoxAnswer::Yes;
}

QString ShowInputBox(const InputBoxRequest& request) {
  if (InputResponder()) return InputResponder()(request);

  // No parent: the dialog is centred on the primary screen, not on a window.
  QDialog dialog(nullptr, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  dialog.setObjectName(QStringLiteral("inputBox"));
  dialog.setWindowTitle(request.title);
  dialog.setWindowModality(Qt::ApplicationModal);
  dialog.setFixedSize(300, 130);

  auto* prompt = new QLabel(&dialog);
  prompt->setObjectName(QStringLiteral("inputPrompt"));
  prompt->setTextFormat(Qt::PlainText);
  prompt->setText(request.prompt);
  prompt->setGeometry(10, 10, 280, 40);
  prompt->setWordWrap(true);
  auto* field = new QLineEdit(request.preset, &dialog);
  field->setObjectName(QStringLiteral("inputField"));
  field->setGeometry(10, 55, 280, 25);
  // The cursor starts after the preset, so typing extends it.
  field->setCursorPosition(static_cast<int>(request.preset.size()));
  if (request.masked) field->setEchoMode(QLineEdit::Password);
  auto* ok = new QPushButton(QStringLiteral("OK"), &dialog);
  ok->setObjectName(QStringLiteral("inputOk"));
  ok->setGeometry(120, 92, 80, 28);
  // OK is the default button, so Enter in the field accepts the dialog.
  ok->setDefault(true);
  QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
  auto* cancel = new QPushButton(QStringLiteral("Abbrechen"), &dialog);
  cancel->setObjectName(QStringLiteral("inputCancel"));
  cancel->setGeometry(210, 92, 80, 28);
  cancel->setAutoDefault(false);
  QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);

  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    // 150 and 65 are half of the 300 by 130 fixed size, which centres the dialog on the available
    // area.
    dialog.move(screen->availableGeometry().center() - QPoint(150, 65));
  }
  field->setFocus();
  // "Abbrechen", Escape and the close box reject the dialog: the answer is then empty.
  return dialog.exec() == QDialog::Accepted ? field->text() : QString();
}
