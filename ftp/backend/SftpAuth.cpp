#include "ftp/backend/SftpAuth.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ftp/backend/KeyFiles.h"
#include "ftp/backend/SftpInternal.h"

namespace tarnholm::backend {
namespace {

// Servers send at most a handful of keyboard-interactive rounds; more means
// the answers are not what they want.
constexpr int kMaxInteractiveRounds = 8;
// A wrong passphrase is asked again, up to this many times in all.
constexpr int kPassphraseTries = 3;

using KeyPtr = std::unique_ptr<ssh_key_struct, decltype(&ssh_key_free)>;

// What the methods tried so far tell, for the reason of a failed login.
struct AuthState {
  AuthState(SftpSession& s, const SftpLogin& l) : session(s), login(l), ssh(s.ssh.get()) {}
  SftpSession& session;
  const SftpLogin& login;
  ssh_session ssh;
  int methods = 0;
  bool secretTried = false;  // a password or keyboard-interactive answers went out
  bool keyRefused = false;
  bool passphraseWrong = false;
  std::string passphraseKey;
  bool passphraseDeclined = false;  // the user gave none for a key the server would take
  bool agentUnreachable = false;
  KeyFileForm unreadable = KeyFileForm::Missing;  // of the first key that could not be read
  std::string unreadablePath;
  bool cancelled = false;
};

// True when something listens on the agent's socket.
bool AgentAnswers(const char* path) {
  sockaddr_un address{};
  if (std::strlen(path) >= sizeof(address.sun_path)) return false;
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, path);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool ok = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
  close(fd);
  return ok;
}

// A libssh failure that left the connection standing is one refusal more
// (an agent that broke off, a key type the server does not know).
int Settle(AuthState& a, int rc) {
  if (rc == SSH_AUTH_ERROR && ssh_is_connected(a.ssh) == 1 && !CancelRequested(a.login.cancel)) {
    return SSH_AUTH_DENIED;
  }
  return rc;
}

// Asks the user while the connect waits; the watchdog, which guards
// against a stalled server, sleeps meanwhile.
bool Ask(AuthState& a, const LoginQuestion& q, std::string& answer) {
  if (!a.login.ask) return false;
  DisarmWatchdog(a.session.watchdog);
  const bool answered = a.login.ask(q, answer);
  ArmWatchdog(a.session.watchdog, a.session.noAnswerSeconds);
  if (CancelRequested(a.login.cancel)) {
    a.cancelled = true;
    return false;
  }
  return answered;
}

void NoteUnreadable(AuthState& a, KeyFileForm form, const std::string& path) {
  if (!a.unreadablePath.empty()) return;
  a.unreadable = form;
  a.unreadablePath = path;
}

int TryAgent(AuthState& a) {
  const char* socketPath = std::getenv("SSH_AUTH_SOCK");
  if (socketPath == nullptr || *socketPath == '\0') return SSH_AUTH_DENIED;
  if (!AgentAnswers(socketPath)) {
    a.agentUnreachable = true;
    return SSH_AUTH_DENIED;
  }
  const int rc = Settle(a, ssh_userauth_agent(a.ssh, nullptr));
  if (rc == SSH_AUTH_DENIED) a.keyRefused = true;
  return rc;
}

// The public half, from "<path>.pub" or from the private file itself (an
// OpenSSH key carries it unencrypted); null when neither gives it.
KeyPtr PublicHalf(const std::string& path) {
  ssh_key key = nullptr;
  if (ssh_pki_import_pubkey_file((path + ".pub").c_str(), &key) == SSH_OK) return KeyPtr(key, &ssh_key_free);
  key = nullptr;
  if (ssh_pki_import_pubkey_file(path.c_str(), &key) == SSH_OK) return KeyPtr(key, &ssh_key_free);
  return KeyPtr(nullptr, &ssh_key_free);
}

// The private key, asking for its passphrase when it has one. Null when it
// could not be read or the user gave up.
KeyPtr PrivateKey(AuthState& a, const std::string& path, KeyFileForm form) {
  ssh_key key = nullptr;
  if (!IsEncrypted(form)) {
    if (ssh_pki_import_privkey_file(path.c_str(), nullptr, nullptr, nullptr, &key) == SSH_OK) {
      return KeyPtr(key, &ssh_key_free);
    }
    NoteUnreadable(a, KeyFileForm::Unknown, path);
    return KeyPtr(nullptr, &ssh_key_free);
  }
  for (int attempt = 1; attempt <= kPassphraseTries; ++attempt) {
    LoginQuestion q;
    q.kind = LoginQuestion::Kind::Passphrase;
    q.keyFile = path;
    q.attempt = attempt;
    std::string passphrase;
    if (!Ask(a, q, passphrase)) {
      a.passphraseDeclined = true;
      break;  // skipped, as OpenSSH does with an empty answer
    }
    key = nullptr;
    const int rc = ssh_pki_import_privkey_file(path.c_str(), passphrase.c_str(), nullptr, nullptr, &key);
    std::fill(passphrase.begin(), passphrase.end(), '\0');
    if (rc == SSH_OK) return KeyPtr(key, &ssh_key_free);
    if (attempt == kPassphraseTries) {
      a.passphraseWrong = true;
      a.passphraseKey = path;
    }
  }
  return KeyPtr(nullptr, &ssh_key_free);
}

int TryKeyFile(AuthState& a, const std::string& path) {
  const KeyFileForm form = KeyFileFormAt(path);
  switch (form) {
    case KeyFileForm::OpenSsh:
    case KeyFileForm::OpenSshEncrypted:
    case KeyFileForm::Pem:
    case KeyFileForm::PemEncrypted: break;
    default: NoteUnreadable(a, form, path); return SSH_AUTH_DENIED;
  }
  // The public half first: a key the server will not take asks no passphrase.
  if (const KeyPtr publicKey = PublicHalf(path)) {
    const int rc = Settle(a, ssh_userauth_try_publickey(a.ssh, nullptr, publicKey.get()));
    if (rc == SSH_AUTH_DENIED) a.keyRefused = true;
    if (rc != SSH_AUTH_SUCCESS) return rc;
  }
  const KeyPtr privateKey = PrivateKey(a, path, form);
  if (!privateKey) return SSH_AUTH_DENIED;
  const int rc = Settle(a, ssh_userauth_publickey(a.ssh, nullptr, privateKey.get()));
  if (rc == SSH_AUTH_DENIED) a.keyRefused = true;
  return rc;
}

bool IsPasswordPrompt(const char* prompt) {
  std::string text = prompt != nullptr ? prompt : "";
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text.find("password") != std::string::npos || text.find("passwort") != std::string::npos;
}

// A prompt that asks for the password gets it; every other one (a one-time
// code, say) is shown to the user. Without anyone to ask, the password
// answers everything, as servers with keyboard-interactive alone expect.
int TryInteractive(AuthState& a) {
  int rc = ssh_userauth_kbdint(a.ssh, nullptr, nullptr);
  for (int round = 0; rc == SSH_AUTH_INFO && round < kMaxInteractiveRounds; ++round) {
    const int prompts = ssh_userauth_kbdint_getnprompts(a.ssh);
    for (int i = 0; i < prompts; ++i) {
      char echo = 0;
      const char* prompt = ssh_userauth_kbdint_getprompt(a.ssh, static_cast<unsigned>(i), &echo);
      std::string answer;
      if (!a.login.ask || (IsPasswordPrompt(prompt) && !a.login.password.empty())) {
        answer = a.login.password;
      } else {
        LoginQuestion q;
        q.kind = LoginQuestion::Kind::ServerPrompt;
        const char* name = ssh_userauth_kbdint_getname(a.ssh);
        const char* instruction = ssh_userauth_kbdint_getinstruction(a.ssh);
        q.name = name != nullptr ? name : "";
        q.instruction = instruction != nullptr ? instruction : "";
        q.prompt = prompt != nullptr ? prompt : "";
        q.echo = echo != 0;
        if (!Ask(a, q, answer)) return a.cancelled ? SSH_AUTH_ERROR : SSH_AUTH_DENIED;
      }
      a.secretTried = true;
      const int set = ssh_userauth_kbdint_setanswer(a.ssh, static_cast<unsigned>(i), answer.c_str());
      std::fill(answer.begin(), answer.end(), '\0');
      if (set < 0) return SSH_AUTH_ERROR;
    }
    rc = ssh_userauth_kbdint(a.ssh, nullptr, nullptr);
  }
  return rc == SSH_AUTH_INFO ? SSH_AUTH_DENIED : rc;
}

int TryPassword(AuthState& a) {
  a.secretTried = true;
  return ssh_userauth_password(a.ssh, nullptr, a.login.password.c_str());
}

bool Refused(AuthState& a, Failure& error) {
  const std::string user = " for user " + a.login.user;
  if (!(a.methods & (SSH_AUTH_METHOD_PUBLICKEY | SSH_AUTH_METHOD_PASSWORD | SSH_AUTH_METHOD_INTERACTIVE))) {
    return Fail(error, ErrorClass::MethodUnsupported,
                "authentication: the server offers no method this client has (publickey, keyboard-interactive, "
                "password)" + user);
  }
  if (a.secretTried) return Fail(error, ErrorClass::LoginRefused, "authentication: access denied" + user);
  if (a.passphraseWrong) {
    return Fail(error, ErrorClass::PassphraseWrong, "authentication: wrong passphrase for key " + a.passphraseKey);
  }
  if (!a.unreadablePath.empty() && a.unreadable != KeyFileForm::Missing) {
    const bool putty = a.unreadable == KeyFileForm::Putty;
    return Fail(error, putty ? ErrorClass::KeyPutty : ErrorClass::KeyUnreadable,
                "authentication: cannot read key file " + a.unreadablePath +
                    (putty ? " (PuTTY format)" : " (unknown format)"));
  }
  if (a.passphraseDeclined && !a.keyRefused) {
    // The user ended it: the one key that might have served stayed locked.
    return Fail(error, ErrorClass::Cancelled, "authentication: no passphrase given");
  }
  if (a.keyRefused) return Fail(error, ErrorClass::KeyRefused, "authentication: no key accepted" + user);
  if (a.agentUnreachable) {
    return Fail(error, ErrorClass::AgentUnreachable, "authentication: the agent of SSH_AUTH_SOCK does not answer");
  }
  if (!a.unreadablePath.empty()) {
    return Fail(error, ErrorClass::KeyUnreadable, "authentication: cannot read key file " + a.unreadablePath);
  }
  return Fail(error, ErrorClass::NoKey, "authentication: the server accepts keys only, and there is none" + user);
}

}  // namespace

bool Authenticate(SftpSession& session, const SftpLogin& login, const std::string& identityFile, Failure& error) {
  AuthState a(session, login);
  // "none" both tries for an open door and makes the server list its methods.
  int rc = ssh_userauth_none(a.ssh, nullptr);
  std::vector<std::string> keyFiles;
  for (const std::string* path : {&login.keyFile, &identityFile}) {
    if (!path->empty()) keyFiles.push_back(*path);
  }
  for (const std::string& path : DefaultKeyFiles(UserSshFolder())) {
    if (std::find(keyFiles.begin(), keyFiles.end(), path) == keyFiles.end()) keyFiles.push_back(path);
  }
  // Steps in order; a partial success lists the methods anew and goes on.
  enum Step { Agent, Keys, Interactive, Password, Done };
  int step = Agent;
  size_t nextKey = 0;
  while (rc != SSH_AUTH_SUCCESS && rc != SSH_AUTH_ERROR && step != Done) {
    if (rc == SSH_AUTH_PARTIAL || a.methods == 0) a.methods = ssh_userauth_list(a.ssh, nullptr);
    rc = SSH_AUTH_DENIED;
    const bool keys = (a.methods & SSH_AUTH_METHOD_PUBLICKEY) != 0;
    switch (step) {
      case Agent:
        if (keys) rc = TryAgent(a);
        step = Keys;
        break;
      case Keys:
        if (keys && nextKey < keyFiles.size()) {
          rc = TryKeyFile(a, keyFiles[nextKey++]);
        } else {
          step = Interactive;
        }
        break;
      case Interactive:
        if (a.methods & SSH_AUTH_METHOD_INTERACTIVE) rc = TryInteractive(a);
        step = Password;
        break;
      case Password:
        if (a.methods & SSH_AUTH_METHOD_PASSWORD) rc = TryPassword(a);
        step = Done;
        break;
      default: break;
    }
    if (a.cancelled) return Fail(error, ErrorClass::Cancelled, "authentication: cancelled");
  }
  if (rc == SSH_AUTH_SUCCESS) return true;
  if (rc == SSH_AUTH_ERROR) return SshFail(session, "authentication", ErrorClass::ConnectionLost, error);
  return Refused(a, error);
}

}  // namespace tarnholm::backend
