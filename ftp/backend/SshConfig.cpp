/*
 * Reads what an ssh configuration file sets for a host by letting libssh parse it into a scratch
 * session and reading the options back. The user and identity libssh holds before parsing are
 * taken first, so that values from the system are not reported as the file's. The scratch session
 * is freed on every return.
 */
#include "ftp/backend/SshConfig.h"

#include <libssh/libssh.h>
#include <unistd.h>

#include <memory>

#include "ftp/backend/KeyFiles.h"

namespace tarnholm::backend {
namespace {

struct SessionFree {
  void operator()(ssh_session s) const { ssh_free(s); }
};

// Empty when the get fails or the option is unset; libssh's copy is freed once copied.
std::string Option(ssh_session s, ssh_options_e option) {
  char* value = nullptr;
  if (ssh_options_get(s, option, &value) != SSH_OK || value == nullptr) return {};
  std::string text = value;
  ssh_string_free_char(value);
  return text;
}

// "~/" and "%d/" stand for the home folder, as in OpenSSH's IdentityFile.
std::string ExpandHome(const std::string& path) {
  const std::string sshFolder = UserSshFolder();
  // When the folder is "/home/a/.ssh", home is "/home/a" and "~/keys/id" becomes
  // "/home/a/keys/id".
  const std::string home = sshFolder.size() > 5 ? sshFolder.substr(0, sshFolder.size() - 5) : std::string();
  if (path.rfind("~/", 0) == 0 || path.rfind("%d/", 0) == 0) return home + path.substr(path.find('/'));
  return path;
}

}  // namespace

bool ReadSshHostConfig(const std::string& configFile, const std::string& host, SshHostConfig& out) {
  // Returns before libssh is touched, leaving out as it was.
  if (configFile.empty() || access(configFile.c_str(), R_OK) != 0) return false;
  std::unique_ptr<ssh_session_struct, SessionFree> scratch(ssh_new());
  if (!scratch) return false;
  // Zero keeps libssh from reading its default config files, so only configFile is parsed.
  const int noConfig = 0;
  // The user name libssh would take from the system must not pass for one the file gives.
  if (ssh_options_set(scratch.get(), SSH_OPTIONS_PROCESS_CONFIG, &noConfig) != SSH_OK ||
      ssh_options_set(scratch.get(), SSH_OPTIONS_HOST, host.c_str()) != SSH_OK) {
    return false;
  }
  const std::string systemUser = Option(scratch.get(), SSH_OPTIONS_USER);
  const std::string defaultIdentity = Option(scratch.get(), SSH_OPTIONS_IDENTITY);
  // Parsed only after the defaults were captured; the comparisons below then keep just values that
  // differ from them.
  if (ssh_options_parse_config(scratch.get(), configFile.c_str()) != SSH_OK) return false;
  SshHostConfig config;
  config.hostName = Option(scratch.get(), SSH_OPTIONS_HOST);
  if (config.hostName.empty()) config.hostName = host;
  unsigned int port = 22;
  // A port outside 1..65535 or a failed get leaves the default 22.
  if (ssh_options_get_port(scratch.get(), &port) == SSH_OK && port > 0 && port < 65536) {
    config.port = static_cast<int>(port);
  }
  const std::string user = Option(scratch.get(), SSH_OPTIONS_USER);
  if (user != systemUser) config.user = user;
  const std::string identity = Option(scratch.get(), SSH_OPTIONS_IDENTITY);
  if (identity != defaultIdentity) config.identityFile = ExpandHome(identity);
  // out is written only on success, and as a whole.
  out = config;
  return true;
}

}  // namespace tarnholm::backend
