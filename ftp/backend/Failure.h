#pragma once
// Why an operation failed: a class the caller can act on, and an English text
// for the message buffer. Each layer fills it once, where the library's own
// code (CURLcode, FTP reply, SFTP status, errno) is still known; the values
// are those of TarnholmErrorClass.

#include <cstdint>
#include <string>

namespace tarnholm::backend {

enum class ErrorClass : int64_t {
  None = 0,
  LoginRefused = 1,
  HostUnknown = 2,
  Refused = 3,
  Timeout = 4,
  WrongProtocol = 5,
  TrustRefused = 6,
  NotFound = 7,
  Permission = 8,
  DiskFull = 9,
  Cancelled = 10,
  ConnectionLost = 11,
  ListingTooLarge = 12,
  Callback = 13,
  ReplaceRefused = 14,
  KeyRefused = 15,         // the server took none of the keys offered
  NoKey = 16,              // the server takes keys only, and there was none
  PassphraseWrong = 17,    // a key's passphrase was wrong three times
  KeyUnreadable = 18,      // a key file in a form that cannot be read
  KeyPutty = 19,           // a key file in PuTTY's form, to be converted
  AgentUnreachable = 20,   // SSH_AUTH_SOCK names no agent that answers
  MethodUnsupported = 21,  // the server asks for a login method we lack
  Unsupported = 22,        // the server cannot do what was asked (set a file's time)
  Other = 99,
};

struct Failure {
  ErrorClass cls = ErrorClass::None;
  std::string text;
};

// Records why and gives false, so that a failing path reads
// `return Fail(error, ErrorClass::NotFound, "...");`.
inline bool Fail(Failure& failure, ErrorClass cls, std::string text) {
  failure.cls = cls;
  failure.text = std::move(text);
  return false;
}

}  // namespace tarnholm::backend
