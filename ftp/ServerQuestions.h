#pragma once
// What the connect asks the user on the GUI thread: whom to trust (asked
// while the engine's worker waits, remembered in the trust file), and what the
// login needs typed (the password of a profile that asks for it, a key's
// passphrase, a prompt of the server; never stored).

#include <QString>
#include <optional>

#include "ftp/backend/TarnholmFtp.h"
#include "ftp/rules/KnownHosts.h"
#include "state/AppState.h"
#include "ui/MessageBox.h"

// The box that asks the user about q: a question for a server not known yet,
// a warning for one whose certificate or key has changed since
// (oldFingerprint: the one remembered). Server texts are shown as plain text.
[[nodiscard]] MessageBoxRequest TrustQuestionBox(const TarnholmTrustQuestion& q, TrustState known,
                                                 const QString& oldFingerprint);

// The program's answer to one of the backend's trust questions, on the GUI
// thread: 1 to go on with the identity (known, or trusted by the user now and
// remembered), 0 to refuse it. The engine's worker waits for it meanwhile.
[[nodiscard]] int AnswerTrustQuestion(AppState& state, const TarnholmTrustQuestion& question);

// ---- The login's questions

// The password for the next connect: the stored one, or for a profile that
// asks for it the one given earlier in this session, else asked now in a
// masked box and kept for the session. False when the user cancelled the
// question (the connect is not made).
[[nodiscard]] bool PasswordForConnect(AppState& state, QString& password);

// At disconnect, and after a refused login: the next connect asks again.
void ForgetSessionPassword(AppState& state);

// The box for one of the backend's questions (texts as the backend gave them).
[[nodiscard]] InputBoxRequest LoginQuestionBox(const TarnholmAskQuestion& question);

// The program's answer to one of the login's questions, on the GUI thread:
// the text typed, or nothing when the box was cancelled. The engine's worker
// waits for it meanwhile.
[[nodiscard]] std::optional<QString> AnswerLoginQuestion(const TarnholmAskQuestion& question);

// ---- The queue's lanes: never ask, answer from what the browsing connection decided

// 1 for an identity known from the trust file or trusted by the user in this
// run of the program (also one the file could not keep), 0 otherwise.
[[nodiscard]] int AnswerLaneTrustQuestion(const TarnholmTrustQuestion& question);

// The answer the user typed for the same question at this session's
// connect; nothing for a question not asked there, or asked again after a
// wrong answer.
[[nodiscard]] std::optional<QString> AnswerLaneLoginQuestion(const TarnholmAskQuestion& question);
