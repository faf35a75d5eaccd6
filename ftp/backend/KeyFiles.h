#pragma once
// The user's private key files as the SFTP login finds them: which form a
// file has (read from its text, so an unreadable one can be named) and where
// the default keys live. No libssh here: the login decides what to do.

#include <string>
#include <vector>

namespace tarnholm::backend {

enum class KeyFileForm {
  Missing,          // no such file, or not readable
  OpenSsh,          // "-----BEGIN OPENSSH PRIVATE KEY-----", no passphrase
  OpenSshEncrypted,
  Pem,              // PKCS#1, SEC1 or PKCS#8 PEM, no passphrase
  PemEncrypted,     // "Proc-Type: 4,ENCRYPTED" or an encrypted PKCS#8
  Putty,            // "PuTTY-User-Key-File-2/3": must be converted first
  PublicOnly,       // a public key ("ssh-ed25519 AAAA..."), not a private one
  Unknown,
};

// The form of a key file's text.
[[nodiscard]] KeyFileForm KeyFileFormOf(const std::string& text);
// The form of the file at path (Missing when it cannot be read).
[[nodiscard]] KeyFileForm KeyFileFormAt(const std::string& path);

[[nodiscard]] inline bool IsEncrypted(KeyFileForm form) {
  return form == KeyFileForm::OpenSshEncrypted || form == KeyFileForm::PemEncrypted;
}

// The folder of the user's ssh files: $HOME/.ssh (the password database's
// home when HOME is unset).
[[nodiscard]] std::string UserSshFolder();

// The default keys OpenSSH tries, in its order, that exist in folder:
// id_ed25519, id_ecdsa, id_rsa.
[[nodiscard]] std::vector<std::string> DefaultKeyFiles(const std::string& folder);

}  // namespace tarnholm::backend
