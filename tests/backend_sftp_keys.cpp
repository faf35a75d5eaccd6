// The SFTP login with keys against the sshd of tests/servers/start that takes
// public keys only: key files of each type and form, the default keys of
// ~/.ssh, an agent started here, passphrases, and the reasons of a refusal.
// Every case runs with a fresh HOME and without an agent unless it starts one,
// so nothing of the machine's own keys takes part.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ftp/backend/SftpSession.h"
#include "tests/support/TestServers.h"

namespace {

namespace fs = std::filesystem;
using tarnholm::backend::ErrorClass;
using tarnholm::backend::Failure;
using tarnholm::backend::LoginQuestion;
using tarnholm::backend::SftpLogin;
using tarnholm::backend::SftpSession;
using tarnholm::testing::Servers;

// Deleter that hands the session to SftpClose, so every way out of Open, including its early
// returns, ends the session it opened.
struct SessionCloser {
  void operator()(SftpSession* s) const { tarnholm::backend::SftpClose(s); }
};
using SessionPtr = std::unique_ptr<SftpSession, SessionCloser>;

// Path of one client key in the folder the test servers name; appending ".pub" to the name gives
// the public half beside it.
std::string Key(const std::string& name) { return Servers().clientKeys + "/" + name; }

// Reads the whole file as bytes; a file that cannot be opened gives an empty string, so
// StartAgentWith's search for the agent's pid fails and prints that empty text.
std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The value of one environment variable, put back when the case ends.
class EnvironmentValue {
 public:
  // The fixture's members are built before SetUp runs, so this captures the value the process had
  // before the case changed it.
  explicit EnvironmentValue(const char* name) : name_(name) {
    // A null from getenv means the variable was unset; old_ then stays empty and the destructor
    // unsets it again rather than setting it to an empty string.
    if (const char* v = std::getenv(name)) old_ = v;
  }
  ~EnvironmentValue() {
    if (old_) {
      // The overwrite flag 1 replaces whatever value the case left behind.
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  void Set(const std::string& value) { setenv(name_, value.c_str(), 1); }
  void Unset() { unsetenv(name_); }

 private:
  // Only the pointer is kept, so the name must outlive this object; the fixture passes string
  // literals.
  const char* name_;
  // Empty when the variable was unset at construction.
  std::optional<std::string> old_;
};

class SftpKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    // Port 0 means servers.env names no keys-only sshd, so every case stops here instead of
    // dialling port 0.
    ASSERT_NE(Servers().sftpKeysPort, 0) << "servers.env names no sshd for keys (tests/servers/start too old)";
    // The pid in the name keeps parallel test processes apart; cases within one process share this
    // path, which is why it is removed first.
    home_ = fs::path(::testing::TempDir()) / ("sftp-keys-home-" + std::to_string(getpid()));
    fs::remove_all(home_);
    fs::create_directories(home_ / ".ssh");
    // Pointing HOME at the fresh folder means ~/.ssh holds only the keys and config the case
    // installs.
    home.Set(home_.string());
    // Without SSH_AUTH_SOCK no agent of the machine can offer keys; StartAgentWith or a Refusal
    // row sets it again.
    agent.Unset();
  }
  void TearDown() override {
    // agentPid_ is only non-zero after StartAgentWith parsed a pid, so cases without an agent send
    // no signal.
    if (agentPid_ > 0) kill(agentPid_, SIGTERM);
    std::error_code ec;
    // The error_code overload keeps a failed cleanup from throwing out of TearDown.
    fs::remove_all(home_, ec);
  }

  // An empty keyFile gives the login no key file of its own, leaving only ~/.ssh's default keys,
  // an ssh config and the agent; trust accepts every host key question.
  SftpLogin Login(const std::string& keyFile = {}) {
    SftpLogin login;
    login.host = "127.0.0.1";
    login.port = Servers().sftpKeysPort;
    login.user = Servers().user;
    login.keyFile = keyFile;
    login.trust = [](const tarnholm::backend::TrustQuestion&) { return true; };
    return login;
  }

  // Logs in and, when that worked, checks the session answers.
  bool Open(const SftpLogin& login, Failure& error) {
    // SftpOpen gives null on failure with error filled in; on success the session is closed when
    // this function returns.
    SessionPtr session(tarnholm::backend::SftpOpen(login, error));
    if (!session) return false;
    std::string folder;
    // A login that succeeds still has to answer a real-path request with a non-empty folder; a
    // failure there fills the same error, so the message names whichever step failed.
    return tarnholm::backend::SftpRealPath(session.get(), ".", folder, error) && !folder.empty();
  }

  // A copy of a server key in the fresh ~/.ssh under a default name.
  void InstallDefaultKey(const std::string& name, const std::string& as) {
    // copy_file without options throws if the target exists, so each default name can be installed
    // once per case.
    fs::copy_file(Key(name), home_ / ".ssh" / as);
    // Leaves only owner read and write (0600), the mode private key files usually carry.
    fs::permissions(home_ / ".ssh" / as, fs::perms::owner_read | fs::perms::owner_write);
  }

  // An ssh-agent of this case, holding the key; SSH_AUTH_SOCK names it.
  void StartAgentWith(const std::string& keyName) {
    const fs::path socket = home_ / "agent.sock";
    const fs::path out = home_ / "agent.out";
    // -s prints Bourne-shell assignments, which are parsed below; -a puts the socket in the case's
    // home, so TearDown's remove_all deletes it.
    const std::string start = "ssh-agent -s -a '" + socket.string() + "' > '" + out.string() + "'";
    ASSERT_EQ(std::system(start.c_str()), 0);
    const std::string text = ReadText(out);
    const auto at = text.find("SSH_AGENT_PID=");
    ASSERT_NE(at, std::string::npos) << text;
    // 14 is the length of "SSH_AGENT_PID=", so atoi reads the digits right after it and stops at
    // the ";": "SSH_AGENT_PID=4242;" gives 4242.
    agentPid_ = std::atoi(text.c_str() + at + 14);
    // Set before ssh-add runs, because ssh-add finds the agent through SSH_AUTH_SOCK in the
    // environment it inherits.
    agent.Set(socket.string());
    const std::string add = "ssh-add -q '" + Key(keyName) + "' 2>/dev/null";
    ASSERT_EQ(std::system(add.c_str()), 0);
  }

  fs::path home_;
  EnvironmentValue home{"HOME"};
  EnvironmentValue agent{"SSH_AUTH_SOCK"};
  // 0 means no agent was started, so TearDown kills nothing.
  int agentPid_ = 0;
};

struct KeyCase {
  const char* name;
  const char* file;
};

class KeyFileLogin : public SftpKeys, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KeyFileLogin, LogsInWithTheProfilesKeyFile) {
  Failure error;
  // Only the profile's key file can serve here: the home is fresh and no agent is set.
  EXPECT_TRUE(Open(Login(Key(GetParam().file)), error)) << error.text;
}

// OpenSSH and PEM forms across the ed25519, ecdsa and rsa key types.
const KeyCase kKeyFiles[] = {
    {"Ed25519OpenSsh", "ed25519"},
    {"EcdsaPem", "ecdsa"},
    {"RsaOpenSsh", "rsa"},
    {"RsaPem", "rsa_pem"},
};
// The generator names each instance after its row, such as
// Types/KeyFileLogin.LogsInWithTheProfilesKeyFile/RsaPem.
INSTANTIATE_TEST_SUITE_P(Types, KeyFileLogin, ::testing::ValuesIn(kKeyFiles),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SftpKeys, DefaultKeysAreTriedInOrderPastARefusedOne) {
  // The server refuses this key under the first default name, so the login succeeds only if it
  // goes on to id_rsa.
  InstallDefaultKey("refused", "id_ed25519");
  InstallDefaultKey("rsa_pem", "id_rsa");
  Failure error;
  EXPECT_TRUE(Open(Login(), error)) << error.text;
}

TEST_F(SftpKeys, AKeyOnlyInTheAgentLogsIn) {
  // The agent_only key exists only in the agent; Login() gives no key file and ~/.ssh is empty.
  StartAgentWith("agent_only");
  Failure error;
  EXPECT_TRUE(Open(Login(), error)) << error.text;
}

TEST_F(SftpKeys, TheAgentComesBeforeTheKeyFile) {
  StartAgentWith("agent_only");
  int asked = 0;
  SftpLogin login = Login(Key("ed25519_encrypted"));
  // The callback counts questions and declines each one; any question at all would mean the
  // encrypted key file was opened before the agent's key was offered.
  login.ask = [&](const LoginQuestion&, std::string&) { return ++asked, false; };
  Failure error;
  EXPECT_TRUE(Open(login, error)) << error.text;
  EXPECT_EQ(asked, 0) << "the key file's passphrase was asked though the agent's key served";
}

struct PassphraseCase {
  const char* name;
  const char* file;
  bool withPublicFile;  // "<key>.pub" beside it
};

class EncryptedKey : public SftpKeys, public ::testing::WithParamInterface<PassphraseCase> {
 protected:
  // The key where the case wants it: as made, or alone in its own folder.
  std::string KeyPath() {
    // With the public file, the key is used where it was made, next to its ".pub"; otherwise a
    // copy sits alone, so no public half is found beside it.
    if (GetParam().withPublicFile) return Key(GetParam().file);
    const fs::path alone = home_ / "alone";
    fs::create_directories(alone);
    fs::copy_file(Key(GetParam().file), alone / "key");
    return (alone / "key").string();
  }
};

TEST_P(EncryptedKey, RightPassphraseAfterAWrongOneLogsIn) {
  const std::string path = KeyPath();
  std::vector<int> attempts;
  SftpLogin login = Login(path);
  // Each question must be a passphrase question naming this exact path, which in the alone cases
  // is the copy's path.
  login.ask = [&](const LoginQuestion& q, std::string& answer) {
    EXPECT_EQ(q.kind, LoginQuestion::Kind::Passphrase);
    EXPECT_EQ(q.keyFile, path);
    attempts.push_back(q.attempt);
    // The first attempt gets a wrong answer and the second the right one, so a login that succeeds
    // on the first try or asks a third time breaks the expected {1, 2}.
    answer = q.attempt == 1 ? "not the passphrase" : Servers().keyPassphrase;
    return true;
  };
  Failure error;
  EXPECT_TRUE(Open(login, error)) << error.text;
  EXPECT_EQ(attempts, (std::vector<int>{1, 2}));
}

TEST_P(EncryptedKey, ThreeWrongPassphrasesEndTheLogin) {
  std::vector<int> attempts;
  SftpLogin login = Login(KeyPath());
  login.ask = [&](const LoginQuestion& q, std::string& answer) {
    attempts.push_back(q.attempt);
    answer = "wrong";
    return true;
  };
  Failure error;
  EXPECT_FALSE(Open(login, error));
  EXPECT_EQ(error.cls, ErrorClass::PassphraseWrong) << error.text;
  // Three wrong answers end the login; a fourth question would show up in attempts.
  EXPECT_EQ(attempts, (std::vector<int>{1, 2, 3}));
}

TEST_P(EncryptedKey, NoPassphraseGivenEndsTheLoginAsCancelled) {
  int asked = 0;
  SftpLogin login = Login(KeyPath());
  // Returning false gives no answer; the login must then end as Cancelled after exactly one
  // question.
  login.ask = [&](const LoginQuestion&, std::string&) { return ++asked, false; };
  Failure error;
  EXPECT_FALSE(Open(login, error));
  EXPECT_EQ(error.cls, ErrorClass::Cancelled) << error.text;
  EXPECT_EQ(asked, 1);
}

const PassphraseCase kEncrypted[] = {
    {"OpenSshWithPublicFile", "ed25519_encrypted", true},
    {"OpenSshAlone", "ed25519_encrypted", false},
    {"PemWithPublicFile", "rsa_pem_encrypted", true},
    {"PemAlone", "rsa_pem_encrypted", false},
};
INSTANTIATE_TEST_SUITE_P(Forms, EncryptedKey, ::testing::ValuesIn(kEncrypted),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SftpKeys, ARefusedKeyAsksNoPassphrase) {
  // The refused key's public half tells the server's answer before any secret.
  fs::copy_file(Key("refused"), home_ / "refused");
  // With the public half beside it, the server can refuse the key before the private part is read,
  // so no passphrase question is expected.
  fs::copy_file(Key("refused.pub"), home_ / "refused.pub");
  int asked = 0;
  SftpLogin login = Login((home_ / "refused").string());
  login.ask = [&](const LoginQuestion&, std::string&) { return ++asked, false; };
  Failure error;
  EXPECT_FALSE(Open(login, error));
  EXPECT_EQ(error.cls, ErrorClass::KeyRefused) << error.text;
  EXPECT_EQ(asked, 0);
}

struct RefusalCase {
  const char* name;
  const char* keyText;   // written as the profile's key file; null: no key file
  const char* agentSocket;  // SSH_AUTH_SOCK; null: unset
  ErrorClass expected;
};

class Refusal : public SftpKeys, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(Refusal, SaysWhyNoKeyServed) {
  const RefusalCase& c = GetParam();
  std::string keyFile;
  if (c.keyText != nullptr) {
    // The temporary ofstream writes and closes within this statement, before Open reads the file.
    keyFile = (home_ / "profile-key").string();
    std::ofstream(keyFile) << c.keyText;
  }
  // Nothing creates this socket in the fresh home, so the agent named there cannot be reached.
  if (c.agentSocket != nullptr) agent.Set((home_ / c.agentSocket).string());
  Failure error;
  EXPECT_FALSE(Open(Login(keyFile), error));
  EXPECT_EQ(error.cls, c.expected) << error.text;
}

// Rows cover no key anywhere, an agent socket without an agent, a PuTTY header, text in no key
// form, and a public key line given as the private key.
const RefusalCase kRefusals[] = {
    {"NoKeyAnywhere", nullptr, nullptr, ErrorClass::NoKey},
    {"AgentSocketWithoutAgent", nullptr, "no-agent.sock", ErrorClass::AgentUnreachable},
    {"PuttyKeyFile", "PuTTY-User-Key-File-3: ssh-ed25519\nEncryption: none\nComment: k\nPublic-Lines: 2\n",
     nullptr, ErrorClass::KeyPutty},
    {"KeyFileOfUnknownForm", "this is no key\n", nullptr, ErrorClass::KeyUnreadable},
    {"PublicKeyGivenAsPrivate", "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIA== k\n", nullptr, ErrorClass::KeyUnreadable},
};
INSTANTIATE_TEST_SUITE_P(Reasons, Refusal, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SftpKeys, MissingKeyFileIsNamedWhenNothingElseServes) {
  Failure error;
  // Nothing else can serve: the home is fresh and no agent is set, so the missing file is reported
  // as KeyUnreadable, not NoKey.
  EXPECT_FALSE(Open(Login((home_ / "no-such-key").string()), error));
  EXPECT_EQ(error.cls, ErrorClass::KeyUnreadable) << error.text;
}

TEST_F(SftpKeys, PasswordServerIgnoresKeysAndTakesThePassword) {
  // The default key is in place, yet the password-only server must still take the password below.
  InstallDefaultKey("ed25519", "id_ed25519");
  SftpLogin login = Login();
  login.port = Servers().sftpPort;  // password only
  login.password = Servers().password;
  Failure error;
  EXPECT_TRUE(Open(login, error)) << error.text;
  // The same login with a wrong password must fail as LoginRefused, even though a key is present
  // in ~/.ssh.
  login.password = "wrong";
  EXPECT_FALSE(Open(login, error));
  EXPECT_EQ(error.cls, ErrorClass::LoginRefused) << error.text;
}

struct AliasCase {
  const char* name;
  bool passwordServerPort;  // the port given is the password server's, not 22
  const char* user;         // given; empty: the configuration's
  bool loggedIn;
};

class ConfigAlias : public SftpKeys, public ::testing::WithParamInterface<AliasCase> {};

// The alias names the keys-only server, its user and a key in ~/.ssh under a
// name of no default; what the login gives itself wins over the file.
TEST_P(ConfigAlias, FillsWhatTheLoginLeavesAtItsDefaults) {
  const AliasCase& c = GetParam();
  // alias_key has no default name, so only the config's IdentityFile line can lead to it.
  InstallDefaultKey("ecdsa", "alias_key");
  const fs::path config = home_ / ".ssh" / "config";
  // The "elsewhere" block comes first with port 1; if its settings leaked into the alias, the
  // login would fail.
  std::ofstream(config) << "Host elsewhere\n  Port 1\n\nHost tarnholm-alias\n  HostName 127.0.0.1\n  Port "
                        << Servers().sftpKeysPort << "\n  User " << Servers().user
                        << "\n  IdentityFile ~/.ssh/alias_key\n";
  SftpLogin login = Login();
  login.host = "tarnholm-alias";
  // 22 is the value the config's Port may replace; the password server's port is given explicitly
  // and has to win, which the password below lets succeed.
  login.port = c.passwordServerPort ? Servers().sftpPort : 22;
  // An empty user takes the config's User; "no-such-user" replaces it, so that row expects no
  // login.
  login.user = c.user;
  login.password = Servers().password;
  login.sshConfig = config.string();
  Failure error;
  EXPECT_EQ(Open(login, error), c.loggedIn) << error.text;
}

const AliasCase kAliases[] = {
    {"AliasGivesHostPortUserAndKey", false, "", true},
    {"GivenPortWins", true, "", true},  // the password server, with the file's user
    {"GivenUserWins", false, "no-such-user", false},
};
INSTANTIATE_TEST_SUITE_P(SshConfig, ConfigAlias, ::testing::ValuesIn(kAliases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SftpKeys, HostsTheConfigurationDoesNotNameAreReachedAsGiven) {
  const fs::path config = home_ / ".ssh" / "config";
  std::ofstream(config) << "Host other\n  HostName 192.0.2.1\n  Port 1\n";
  InstallDefaultKey("ed25519", "id_ed25519");
  SftpLogin login = Login();
  login.sshConfig = config.string();
  Failure error;
  EXPECT_TRUE(Open(login, error)) << error.text;
}

// The server asks "Password: " and then a one-time code: the password answers
// the first prompt, the user the second, as typed or masked as the server says.
struct PromptCase {
  const char* name;
  bool passwordGiven;
  bool rightCode;
  size_t asked;  // questions put to the user
  bool loggedIn;
};

class ServerPrompts : public SftpKeys, public ::testing::WithParamInterface<PromptCase> {};

TEST_P(ServerPrompts, OtherPromptsThanThePasswordAreAskedAndAnswered) {
  const PromptCase& c = GetParam();
  // Port 0 means no prompting server was started, so the case stops here.
  ASSERT_NE(Servers().sftpPromptPort, 0) << "servers.env names no prompting server";
  SftpLogin login = Login();
  login.port = Servers().sftpPromptPort;
  // An empty password counts as none given, so the server's "Password: " prompt goes to ask.
  login.password = c.passwordGiven ? Servers().password : "";
  std::vector<LoginQuestion> asked;
  login.ask = [&](const LoginQuestion& q, std::string& answer) {
    asked.push_back(q);
    if (q.prompt == "Password: ") {
      answer = Servers().password;
    } else {
      // "000000x" is never the code, so that row must end as LoginRefused.
      answer = c.rightCode ? Servers().oneTimeCode : "000000x";
    }
    return true;
  };
  Failure error;
  EXPECT_EQ(Open(login, error), c.loggedIn) << error.text;
  if (!c.loggedIn) {
    EXPECT_EQ(error.cls, ErrorClass::LoginRefused) << error.text;
  }
  // An ASSERT, because front() and back() below would be invalid on an empty vector.
  ASSERT_EQ(asked.size(), c.asked);
  if (!c.passwordGiven) {
    EXPECT_EQ(asked.front().prompt, "Password: ");
    EXPECT_FALSE(asked.front().echo);
  }
  // In every row the last question is the code prompt: it is the only question when the password
  // is stored, and the second when it is asked.
  const LoginQuestion& code = asked.back();
  EXPECT_EQ(code.kind, LoginQuestion::Kind::ServerPrompt);
  EXPECT_EQ(code.prompt, "Verification code: ");
  EXPECT_TRUE(code.echo);
  EXPECT_EQ(code.name, "Zweiter Faktor");
  EXPECT_EQ(code.instruction, "Der Code aus der App.");
}

// Stored password: one question. Asked password: two. Wrong code: one question, then refused.
const PromptCase kPrompts[] = {
    {"StoredPasswordThenCode", true, true, 1, true},
    {"AskedPasswordThenCode", false, true, 2, true},
    {"WrongCode", true, false, 1, false},
};
INSTANTIATE_TEST_SUITE_P(OneTimeCode, ServerPrompts, ::testing::ValuesIn(kPrompts),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
