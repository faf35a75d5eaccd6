/*
 * Answers the backend's trust and login questions on the GUI thread and keeps what the user
 * decided for later lanes. A trust question becomes a TrustIdentity and is looked up in the trust
 * file with FindTrust. A box is shown only when the identity is not Known, and a Yes goes both
 * into a run-long set and into the file. Login answers typed in a box are kept in a run-long hash
 * keyed by the question's texts, so a lane can answer the same question without asking.
 * ForgetSessionPassword wipes and empties that hash together with the session password.
 */
#include "ftp/ServerQuestions.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>

#include "ftp/rules/ErrorReasons.h"
#include "ftp/rules/Login.h"

namespace {

// Server-supplied text for a box: control characters would rearrange it.
QString Shown(const char16_t* text) {
  // A null text reads as empty, so a missing field shows as nothing.
  QString s = QString::fromUtf16(text != nullptr ? text : u"");
  for (QChar& c : s) {
    // Each control or format character becomes '?', so the text keeps its length and cannot change
    // how the box lays out the lines around it.
    if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format) c = QLatin1Char('?');
  }
  return s;
}

// Host names that could break a line of the file (or are not names at all).
bool UsableHost(const QString& host) {
  // An empty host is refused here because the loop below would pass it.
  if (host.isEmpty()) return false;
  for (const QChar c : host) {
    // Refuses the space, every code up to 0x20 and the marks ',', '#', '*', '?', '!' and '|'; '|'
    // also separates the fields of TrustKey.
    if (c.unicode() <= 0x20 || c == QLatin1Char(',') || c == QLatin1Char('#') || c == QLatin1Char('*') ||
        c == QLatin1Char('?') || c == QLatin1Char('!') || c == QLatin1Char('|') || c.category() == QChar::Other_Control)
      return false;
  }
  return true;
}

QString Describe(const TarnholmTrustQuestion& q, const QString& place) {
  // Kind 2 is a host key, and every other kind is described as a certificate. For a key, only the
  // first space-separated word of publicKey is shown as its type.
  if (q.kind == 2) {
    return QStringLiteral("Server: %1\r\nSchlüsseltyp: %2\r\nFingerabdruck: %3")
        .arg(place, Shown(q.publicKey).section(QLatin1Char(' '), 0, 0), Shown(q.fingerprint));
  }
  return QStringLiteral("Server: %1\r\nInhaber: %2\r\nAussteller: %3\r\nGültig von %4 bis %5\r\n"
                        "SHA-256-Fingerabdruck: %6\r\nGrund: %7")
      .arg(place, Shown(q.subject), Shown(q.issuer), Shown(q.validFrom), Shown(q.validUntil), Shown(q.fingerprint),
           CertificateReasonText(q.reasonCode));
}

// Only the "Versuch x von 3" text uses this; nothing here limits the tries.
constexpr int kPassphraseTries = 3;  // as the backend asks them

// A text of the login's question as the backend gave it.
QString Text(const char16_t* text) { return text != nullptr ? QString::fromUtf16(text) : QString(); }

bool Ask(AppState& state, const TarnholmTrustQuestion& q, TrustState known, const QString& oldFingerprint) {
  // Only an explicit Yes trusts; No or closing the box refuses.
  return ShowMessageBox(state.main.window, TrustQuestionBox(q, known, oldFingerprint)) == BoxAnswer::Yes;
}

}  // namespace

MessageBoxRequest TrustQuestionBox(const TarnholmTrustQuestion& q, TrustState known, const QString& oldFingerprint) {
  // For example, host h and port 990 give "h:990".
  const QString place = QStringLiteral("%1:%2").arg(Shown(q.host)).arg(q.port);
  const QString what = q.kind == 2 ? QStringLiteral("Schlüssel") : QStringLiteral("Zertifikat");
  MessageBoxRequest request;
  request.buttons = BoxButtons::YesNo;
  // A changed identity gets a warning whose default button is No, so Enter refuses; every other
  // state gets the plain question.
  if (known == TrustState::Changed) {
    request.title = QStringLiteral("Achtung:");
    request.icon = BoxIcon::Warning;
    request.defaultNo = true;
    // Every %1 takes the same word; oldFingerprint comes from the trust file and is not passed
    // through Shown.
    request.text = QStringLiteral("Der Server zeigt einen anderen %1 als beim letzten Mal!\r\n"
                                  "Jemand könnte die Verbindung abhören und Ihr Passwort lesen.\r\n\r\n"
                                  "Bisheriger Fingerabdruck: %2\r\nNeuer Fingerabdruck: %3\r\n\r\n%4\r\n\r\n"
                                  "Nur wenn Sie sicher wissen, dass der Server einen neuen %1 hat: "
                                  "Den neuen %1 übernehmen und verbinden?")
                       .arg(what, oldFingerprint, Shown(q.fingerprint), Describe(q, place));
  } else {
    request.title = QStringLiteral("Frage:");
    request.icon = BoxIcon::Question;
    request.text = QStringLiteral("Die Identität des Servers konnte nicht bestätigt werden.\r\n\r\n%1\r\n\r\n"
                                  "Dem %2 vertrauen und verbinden?")
                       .arg(Describe(q, place), what);
  }
  return request;
}

namespace {

// Identities the user trusted in this run, for the lanes of the same server.
QSet<QString>& TrustedThisRun() {
  // Static, so it lasts the whole run and is shared by the browsing connection and every lane;
  // nothing here removes entries.
  static QSet<QString> trusted;
  return trusted;
}

QString TrustKey(const TrustIdentity& id) {
  // For example, host h, port 22, type t and key K give "h|22|t|K".
  return QStringLiteral("%1|%2|%3|%4").arg(id.host).arg(id.port).arg(id.type, id.key);
}

// What the user typed at this session's connect, by question.
QHash<QString, QString>& LoginAnswers() {
  // Static for the run; only ForgetSessionPassword empties it.
  static QHash<QString, QString> answers;
  return answers;
}

QString LoginKey(const TarnholmAskQuestion& q) {
  // A passphrase is keyed by its key file alone, so each lane asking for the same file finds it. A
  // server prompt is keyed by name, instruction and prompt together.
  if (q.kind == 1) return QStringLiteral("1|") + Text(q.keyFile);
  return QStringLiteral("2|%1|%2|%3").arg(Text(q.name), Text(q.instruction), Text(q.prompt));
}

// The identity a trust question is about; false for a question that is not
// one the program can trust.
bool IdentityOf(const TarnholmTrustQuestion& q, TrustIdentity& id) {
  // Fields are filled before the checks, so id may be partly set when false is returned.
  id.host = QString::fromUtf16(q.host);
  id.port = static_cast<int>(q.port);
  id.hostKey = q.kind == 2;
  id.fingerprint = QString::fromUtf16(q.fingerprint);
  if (id.hostKey) {
    // Exactly two words, type and key; a key line with a third word is refused.
    const QStringList parts = QString::fromUtf16(q.publicKey).split(QLatin1Char(' '));
    if (parts.size() != 2) return false;
    id.type = parts[0];
    id.key = parts[1];
  } else {
    // A certificate is identified by its fingerprint under the fixed type kCertificateType.
    id.type = QString::fromLatin1(kCertificateType);
    id.key = id.fingerprint;
  }
  // The kind is checked last, after the fields are read; a key with a space would not stay one
  // word of TrustKey.
  return (q.kind == 1 || q.kind == 2) && UsableHost(id.host) && !id.key.isEmpty() &&
         !id.key.contains(QLatin1Char(' '));
}

}  // namespace

int AnswerLaneTrustQuestion(const TarnholmTrustQuestion& q) {
  TrustIdentity id;
  if (!IdentityOf(q, id)) return 0;
  // The run-long set comes first, so an identity the file could not keep still lets lanes go on.
  if (TrustedThisRun().contains(TrustKey(id))) return 1;
  TrustLines lines;
  (void)ReadTrustFile(TrustFilePath(), &lines);
  QString oldFingerprint;
  // A changed identity answers 0 here, like an unknown one.
  return FindTrust(lines, id, &oldFingerprint) == TrustState::Known ? 1 : 0;
}

std::optional<QString> AnswerLaneLoginQuestion(const TarnholmAskQuestion& q) {
  // A passphrase asked again means the kept one was wrong, so the lane gets nothing rather than
  // the same answer.
  if (q.kind == 1 && q.attempt > 1) return std::nullopt;
  const auto it = LoginAnswers().constFind(LoginKey(q));
  if (it == LoginAnswers().constEnd()) return std::nullopt;
  return std::optional<QString>(*it);
}

int AnswerTrustQuestion(AppState& state, const TarnholmTrustQuestion& q) {
  TrustIdentity id;
  if (!IdentityOf(q, id)) return 0;

  const QString path = TrustFilePath();
  // A file that cannot be read asks as for a server not known yet.
  TrustLines lines;
  (void)ReadTrustFile(path, &lines);
  QString oldFingerprint;
  const TrustState known = FindTrust(lines, id, &oldFingerprint);
  // Known identities are not added to TrustedThisRun; lanes find them in the file themselves.
  if (known == TrustState::Known) return 1;
  if (!Ask(state, q, known, oldFingerprint)) return 0;
  // Inserted before storing, so lanes accept the identity even when StoreTrust fails.
  TrustedThisRun().insert(TrustKey(id));
  // A file that cannot be read or written costs only the memory of this
  // answer; it is never written from less than all its lines.
  (void)StoreTrust(path, id);
  return 1;
}

bool PasswordForConnect(AppState& state, QString& password) {
  // askPass 0: the profile's stored password, with no box.
  if (state.askPass == 0) {
    password = state.hostPass;
    return true;
  }
  // Asked once per session; the kept password is reused until ForgetSessionPassword.
  if (state.sessionPass.isEmpty()) {
    InputBoxRequest box;
    box.title = QStringLiteral("Passwort");
    box.prompt = QStringLiteral("Passwort für %1 auf %2:").arg(state.hostUser, state.hostUrl);
    box.masked = true;
    state.sessionPass = ShowInputBox(box);
    // An empty entry counts as cancel, and sessionPass stays empty, so the next connect asks
    // again.
    if (state.sessionPass.isEmpty()) return false;
  }
  password = state.sessionPass;
  return true;
}

void ForgetSessionPassword(AppState& state) {
  WipeText(state.sessionPass);
  for (QString& answer : LoginAnswers()) WipeText(answer);
  LoginAnswers().clear();
}

InputBoxRequest LoginQuestionBox(const TarnholmAskQuestion& q) {
  InputBoxRequest box;
  box.masked = true;
  if (q.kind == 1) {
    // Only the key's file name is shown, not its folder.
    const QString file = QFileInfo(Text(q.keyFile)).fileName();
    box.title = QStringLiteral("Passphrase");
    // For example, attempt 2 shows "Versuch 2 von 3"; attempt 1 or less is the first question.
    box.prompt = q.attempt <= 1
                     ? QStringLiteral("Passphrase für den Schlüssel „%1“:").arg(file)
                     : QStringLiteral("Die Passphrase war falsch. Passphrase für „%1“ (Versuch %2 von %3):")
                           .arg(file)
                           .arg(q.attempt)
                           .arg(kPassphraseTries);
    return box;
  }
  const QString name = Text(q.name).trimmed();
  const QString instruction = Text(q.instruction).trimmed();
  // A blank name falls back to a fixed title; an instruction goes on a line above the prompt.
  box.title = name.isEmpty() ? QStringLiteral("Anmeldung am Server") : name;
  box.prompt = instruction.isEmpty() ? Text(q.prompt) : instruction + QLatin1Char('\n') + Text(q.prompt);
  // Only a server prompt can unmask: echo 0 masks, any other value shows the typed text.
  box.masked = q.echo == 0;
  return box;
}

std::optional<QString> AnswerLoginQuestion(const TarnholmAskQuestion& question) {
  QString text = ShowInputBox(LoginQuestionBox(question));
  if (text.isEmpty()) return std::nullopt;  // "Abbrechen", Escape or the close box
  // Kept for the lanes of this session, wiped at disconnect.
  LoginAnswers().insert(LoginKey(question), text);
  return std::optional<QString>(std::move(text));
}
