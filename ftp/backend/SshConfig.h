#pragma once
// What the user's ssh configuration (~/.ssh/config) says about a host alias,
// read with libssh's own parser, as OpenSSH would read it: the first value
// obtained for each keyword counts, "Host" patterns and "Match" included.

#include <string>

namespace tarnholm::backend {

struct SshHostConfig {
  std::string hostName;      // the host to connect to (the alias itself when the file names none)
  int port = 22;
  std::string user;          // empty when the file names none
  std::string identityFile;  // the last IdentityFile given for the host ("~" and "%d" expanded); empty: none
};

// False (and out untouched) when the file is missing or cannot be parsed.
[[nodiscard]] bool ReadSshHostConfig(const std::string& configFile, const std::string& host, SshHostConfig& out);

}  // namespace tarnholm::backend
