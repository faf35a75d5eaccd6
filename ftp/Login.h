#pragma once
// What the login needs beyond the profile's stored fields: the key file
// resolved against the folder of ftp.ini, the password of a profile that asks
// for it at connect (kept for the session only), and the backend's questions
// (a key's passphrase, a server's prompt), asked in an input box on the GUI
// thread while the worker waits, as the trust questions are. No answer is
// ever stored.

#include <QString>
#include <cstdint>

#include "ftp/backend/TarnholmFtp.h"
#include "state/AppState.h"
#include "ui/MessageBox.h"

// The profile's key file as the backend takes it: "~/" is the home folder, a
// relative path is taken from folder (the folder of ftp.ini); empty stays
// empty.
[[nodiscard]] QString ResolveKeyFile(const QString& stored, const QString& folder);

// The password for the next connect: the stored one, or for a profile that
// asks for it the one given earlier in this session, else asked now. False
// when the user cancelled the question (the connect is not made).
[[nodiscard]] bool PasswordForConnect(AppState& state, QString& password);

// At disconnect, and after a refused login: the next connect asks again.
void ForgetSessionPassword(AppState& state);

// The box for one of the backend's questions (texts as the backend gave them).
[[nodiscard]] InputBoxRequest LoginQuestionBox(const TarnholmAskQuestion& question);

// The backend's ask callback (user: the FtpSession): asks on the GUI thread
// while the worker waits; a cancelled job or an empty answer declines.
int ForwardAskQuestion(void* session, const TarnholmAskQuestion* question, char16_t* answer, int64_t capacity);
