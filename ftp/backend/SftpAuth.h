#pragma once
// The SFTP login, in OpenSSH's order: "none", the agent (SSH_AUTH_SOCK), the
// login's key file, the default keys in ~/.ssh (id_ed25519, id_ecdsa,
// id_rsa), keyboard-interactive, password. Each method is tried only when the
// server lists it; a partial success goes on with what the server lists next.

#include <string>

#include "ftp/backend/Failure.h"
#include "ftp/backend/SftpSession.h"

namespace tarnholm::backend {

// On failure the class says why: LoginRefused (password or answers refused),
// KeyRefused, NoKey, PassphraseWrong, KeyUnreadable, KeyPutty,
// AgentUnreachable, MethodUnsupported, Cancelled (also when the user gave no
// passphrase for the only key) or ConnectionLost.
// identityFile: the ssh configuration's key for the host, tried after the
// login's key file; empty: none.
[[nodiscard]] bool Authenticate(SftpSession& session, const SftpLogin& login, const std::string& identityFile,
                                Failure& error);

}  // namespace tarnholm::backend
