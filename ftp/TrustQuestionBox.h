#pragma once
// The questions that decide whom to trust: asked on the GUI thread while the
// engine's worker waits for the answer, remembered in the trust file.

#include <QString>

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
