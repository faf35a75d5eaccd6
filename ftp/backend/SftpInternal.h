#pragma once
// Shared by the Sftp*.cpp files only: the session record and the one place
// where libssh failures become an error class.

#include <libssh/libssh.h>
#include <libssh/sftp.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <string>

#include "ftp/backend/Cancel.h"
#include "ftp/backend/Failure.h"
#include "ftp/backend/SftpWatchdog.h"

namespace tarnholm::backend {

struct SshSessionDeleter {
  void operator()(ssh_session s) const {
    // libssh 0.10 closes the socket it was handed when the server hangs up,
    // but at a disconnect only forgets it: what it holds then is closed
    // here, once.
    const socket_t held = ssh_get_fd(s);
    ssh_disconnect(s);
    ssh_free(s);
    if (held != SSH_INVALID_SOCKET) ::close(held);
  }
};
struct SftpChannelDeleter {
  void operator()(sftp_session s) const { sftp_free(s); }
};
struct SftpFileDeleter {
  void operator()(sftp_file f) const { sftp_close(f); }
};
struct SftpDirDeleter {
  void operator()(sftp_dir d) const { sftp_closedir(d); }
};
struct SftpAttributesDeleter {
  void operator()(sftp_attributes a) const { sftp_attributes_free(a); }
};

using SshSessionPtr = std::unique_ptr<ssh_session_struct, SshSessionDeleter>;
using SftpChannelPtr = std::unique_ptr<sftp_session_struct, SftpChannelDeleter>;
using SftpFilePtr = std::unique_ptr<sftp_file_struct, SftpFileDeleter>;
using SftpDirPtr = std::unique_ptr<sftp_dir_struct, SftpDirDeleter>;
using SftpAttributesPtr = std::unique_ptr<sftp_attributes_struct, SftpAttributesDeleter>;

// The session's socket, which the watchdog shuts down on a stall. libssh
// works on a duplicate (SSH_OPTIONS_FD; see SshSessionDeleter).
struct SocketOwner {
  int fd = -1;
  SocketOwner() = default;
  SocketOwner(const SocketOwner&) = delete;
  SocketOwner& operator=(const SocketOwner&) = delete;
  ~SocketOwner();
};

struct SftpSession {
  // Declared first so it is closed last, after libssh let go of it.
  SocketOwner socket;
  // The channel lives inside it.
  SshSessionPtr ssh;
  SftpChannelPtr sftp;
  std::string hostKeyType;
  std::string hostKeyFingerprint;
  // No operation may go this long without an answer from the server.
  int noAnswerSeconds = 30;
  // The time of the file a receive just read, from the attributes it asked
  // for anyway: the next question for that file's time costs no round trip.
  // Any other call forgets it.
  std::string receivedPath;
  int64_t receivedTime = -1;
  CancelToken* cancel = nullptr;
  // Declared after the channel so that its thread ends before the socket goes away.
  SftpWatchdog watchdog;
  // Declared last: unregistered before the watchdog it nudges goes.
  std::optional<WakeRegistration> wake;
};

// A cancelled operation may finish by itself this long before the watchdog
// ends it by closing the connection.
inline constexpr std::chrono::milliseconds kCancelGrace{250};

// At the start of every operation: false (Cancelled, or ConnectionLost for a
// session the watchdog has closed) when it must not touch the server.
[[nodiscard]] bool Usable(SftpSession* session, Failure& error);
// The connection and the SFTP channel still stand.
[[nodiscard]] bool SessionAlive(SftpSession* session);

// Failures of the SSH layer (connect, key exchange, log-in): the cancel
// request and the watchdog explain them first, else otherwise with libssh's text.
bool SshFail(SftpSession& session, const char* what, ErrorClass otherwise, Failure& error);

// "<what> <path>: <reason>" with the class that fits: a cancel request, the
// watchdog, a dead session, or the SFTP status of the server's answer.
bool SftpFail(SftpSession* session, const char* what, const std::string& path, Failure& error);

// The same for a status the caller read from the server's answer itself,
// with the text the server sent along (may be empty).
bool SftpStatusFail(const char* what, const std::string& path, int status, const std::string& serverText,
                    Failure& error);

}  // namespace tarnholm::backend
