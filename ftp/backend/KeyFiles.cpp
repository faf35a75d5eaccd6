#include "ftp/backend/KeyFiles.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace tarnholm::backend {
namespace {

// Key files are a few KiB; anything far beyond is no key.
constexpr std::streamsize kMaxKeyFileBytes = 1 << 20;

bool Contains(const std::string& text, const char* what) { return text.find(what) != std::string::npos; }

int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// The first bytes of the base64 body between the OpenSSH armour lines.
std::string DecodeStart(const std::string& body, size_t maxBytes) {
  std::string out;
  int bits = 0;
  unsigned value = 0;
  for (char c : body) {
    const int v = Base64Value(c);
    if (v < 0) {
      if (c == '=') break;
      continue;  // line breaks and blanks
    }
    value = (value << 6) | static_cast<unsigned>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((value >> bits) & 0xff));
      if (out.size() >= maxBytes) break;
    }
  }
  return out;
}

// "openssh-key-v1\0", then the cipher name as a length-prefixed string:
// "none" for a key without passphrase.
bool OpenSshKeyEncrypted(const std::string& text) {
  static const char kBegin[] = "-----BEGIN OPENSSH PRIVATE KEY-----";
  const size_t start = text.find(kBegin) + sizeof(kBegin) - 1;
  const std::string bytes = DecodeStart(text.substr(start), 64);
  static const std::string kMagic("openssh-key-v1\0", 15);
  if (bytes.compare(0, kMagic.size(), kMagic) != 0 || bytes.size() < kMagic.size() + 4) return false;
  size_t length = 0;
  for (size_t i = 0; i < 4; ++i) length = (length << 8) | static_cast<unsigned char>(bytes[kMagic.size() + i]);
  return bytes.compare(kMagic.size() + 4, length, "none") != 0 || length != 4;
}

}  // namespace

KeyFileForm KeyFileFormOf(const std::string& text) {
  if (text.compare(0, 20, "PuTTY-User-Key-File-") == 0) return KeyFileForm::Putty;
  if (Contains(text, "-----BEGIN OPENSSH PRIVATE KEY-----")) {
    return OpenSshKeyEncrypted(text) ? KeyFileForm::OpenSshEncrypted : KeyFileForm::OpenSsh;
  }
  if (Contains(text, "-----BEGIN ENCRYPTED PRIVATE KEY-----")) return KeyFileForm::PemEncrypted;
  if (Contains(text, "-----BEGIN RSA PRIVATE KEY-----") || Contains(text, "-----BEGIN EC PRIVATE KEY-----") ||
      Contains(text, "-----BEGIN PRIVATE KEY-----")) {
    return Contains(text, "Proc-Type: 4,ENCRYPTED") ? KeyFileForm::PemEncrypted : KeyFileForm::Pem;
  }
  if (text.compare(0, 4, "ssh-") == 0 || text.compare(0, 6, "ecdsa-") == 0) return KeyFileForm::PublicOnly;
  return KeyFileForm::Unknown;
}

KeyFileForm KeyFileFormAt(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return KeyFileForm::Missing;
  std::string text(static_cast<size_t>(kMaxKeyFileBytes), '\0');
  in.read(text.data(), kMaxKeyFileBytes);
  text.resize(static_cast<size_t>(in.gcount()));
  if (in.bad()) return KeyFileForm::Missing;
  return KeyFileFormOf(text);
}

std::string UserSshFolder() {
  const char* home = std::getenv("HOME");
  std::string folder = home != nullptr ? home : "";
  if (folder.empty()) {
    if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr) folder = pw->pw_dir;
  }
  return folder.empty() ? std::string() : folder + "/.ssh";
}

std::vector<std::string> DefaultKeyFiles(const std::string& folder) {
  std::vector<std::string> files;
  if (folder.empty()) return files;
  for (const char* name : {"id_ed25519", "id_ecdsa", "id_rsa"}) {
    const std::string path = folder + "/" + name;
    if (access(path.c_str(), R_OK) == 0) files.push_back(path);
  }
  return files;
}

}  // namespace tarnholm::backend
