/*
 * Gives the backend one SFTP session over libssh: SftpOpen resolves an ssh-config alias, opens the
 * TCP socket itself and hands libssh a duplicate, checks the host key through the caller's trust
 * callback, authenticates and starts the SFTP channel. The SftpSession built there is shared state
 * for every later call: its watchdog shuts the socket down when the server stalls or a cancel
 * outlasts its grace, and its cancel token is checked first by Usable. Each operation calls
 * Usable, then holds a WatchdogGuard across its server round trips, and on failure turns the
 * libssh or SFTP error into a Failure through SshFail or SftpFail. SftpClose must be the last
 * call.
 */
#include "ftp/backend/SftpSession.h"

#include <fcntl.h>
#include <unistd.h>

#include "ftp/backend/HostKeyOrder.h"
#include "ftp/backend/SftpAuth.h"
#include "ftp/backend/SftpInternal.h"
#include "ftp/backend/SshConfig.h"
#include "ftp/backend/TcpConnect.h"
#include "ftp/backend/Timeouts.h"

namespace tarnholm::backend {
namespace {

// Maps an SFTP status code to the text that SftpFail and SftpStatusFail put after the path; any
// code not listed reads "unknown status".
const char* StatusText(int status) {
  switch (status) {
    case SSH_FX_OK: return "ok";
    case SSH_FX_EOF: return "end of file";
    case SSH_FX_NO_SUCH_FILE: return "no such file";
    case SSH_FX_PERMISSION_DENIED: return "permission denied";
    case SSH_FX_FAILURE: return "failure";
    case SSH_FX_BAD_MESSAGE: return "bad message";
    case SSH_FX_NO_CONNECTION: return "no connection";
    case SSH_FX_CONNECTION_LOST: return "connection lost";
    case SSH_FX_OP_UNSUPPORTED: return "operation unsupported";
    case SSH_FX_INVALID_HANDLE: return "invalid handle";
    case SSH_FX_NO_SUCH_PATH: return "no such path";
    case SSH_FX_FILE_ALREADY_EXISTS: return "file already exists";
    case SSH_FX_WRITE_PROTECT: return "write protected";
    case SSH_FX_NO_MEDIA: return "no media";
    case 14: return "no space on the file system";
    case 15: return "quota exceeded";
    default: return "unknown status";
  }
}

// Picks the error class for a status; end of file, generic failure, bad message, unsupported
// operation and any unknown code all fall to Other.
ErrorClass ClassOfStatus(int status) {
  switch (status) {
    case SSH_FX_NO_SUCH_FILE:
    case SSH_FX_NO_SUCH_PATH: return ErrorClass::NotFound;
    case SSH_FX_PERMISSION_DENIED:
    case SSH_FX_WRITE_PROTECT: return ErrorClass::Permission;
    case 14:  // SSH_FX_NO_SPACE_ON_FILESYSTEM (version 5 on, sent by some servers anyway)
    case 15:  // SSH_FX_QUOTA_EXCEEDED
      return ErrorClass::DiskFull;
    case SSH_FX_NO_CONNECTION:
    case SSH_FX_CONNECTION_LOST: return ErrorClass::ConnectionLost;
    default: return ErrorClass::Other;
  }
}

// The one place that decides whether the server's host key is trusted. The
// library keeps no known-hosts file, so the caller is asked about every key;
// it answers from what it remembers or asks the user.
[[nodiscard]] bool CheckHostKey(SftpSession& session, const SftpLogin& login, Failure& error) {
  // The key is fetched after ssh_connect, so it is the one the key exchange just used; keyOwner
  // frees it on every return below.
  ssh_session ssh = session.ssh.get();
  ssh_key key = nullptr;
  if (ssh_get_server_publickey(ssh, &key) != SSH_OK) return SshFail(session, "host key", ErrorClass::Other, error);
  std::unique_ptr<ssh_key_struct, decltype(&ssh_key_free)> keyOwner(key, &ssh_key_free);
  unsigned char* hash = nullptr;
  size_t hashLen = 0;
  if (ssh_get_publickey_hash(key, SSH_PUBLICKEY_HASH_SHA256, &hash, &hashLen) != 0) {
    return SshFail(session, "host key fingerprint", ErrorClass::Other, error);
  }
  // The fingerprint is made from the SHA256 hash, and the hash is freed right after because only
  // the formatted text is kept.
  char* fingerprint = ssh_get_fingerprint_hash(SSH_PUBLICKEY_HASH_SHA256, hash, hashLen);
  ssh_clean_pubkey_hash(&hash);
  char* base64 = nullptr;
  if (fingerprint == nullptr || ssh_pki_export_pubkey_base64(key, &base64) != SSH_OK) {
    ssh_string_free_char(fingerprint);
    return Fail(error, ErrorClass::Other, "host key fingerprint: out of memory");
  }
  session.hostKeyFingerprint = fingerprint;
  ssh_string_free_char(fingerprint);
  // The base64 blob is copied into a std::string before libssh's buffer is freed; together with
  // the type it forms "<type> <blob>", the key as a known-hosts line gives it.
  const std::string blob = base64;
  ssh_string_free_char(base64);
  const char* type = ssh_key_type_to_char(ssh_key_type(key));
  session.hostKeyType = type != nullptr ? type : "unknown";

  // Without a trust callback no key can be accepted, so the login stops here before the server
  // sees any credential.
  if (!login.trust) {
    return Fail(error, ErrorClass::TrustRefused,
                "host key " + session.hostKeyFingerprint + " not verified: nobody to ask");
  }
  TrustQuestion q;
  // The question names login.host and login.port as the caller gave them, not the HostName an
  // ssh-config alias resolved to.
  q.host = login.host;
  q.port = login.port;
  q.kind = TrustKind::HostKey;
  q.fingerprint = session.hostKeyFingerprint;
  q.publicKey = session.hostKeyType + " " + blob;
  if (!login.trust(q)) {
    return Fail(error, ErrorClass::TrustRefused, "host key " + session.hostKeyFingerprint + " refused");
  }
  return true;
}

bool SetOptions(SftpSession& session, const SftpLogin& login, Failure& error) {
  ssh_session ssh = session.ssh.get();
  // libssh takes the port as an unsigned int and the timeout as a long, both by address, so local
  // copies of the right types are made first.
  const unsigned int portValue = static_cast<unsigned int>(login.port);
  const long timeout = session.noAnswerSeconds;
  const int noConfig = 0;
  const std::string algorithms = HostKeyAlgorithms(login.preferredKeyTypes);
  if (ssh_options_set(ssh, SSH_OPTIONS_HOST, login.host.c_str()) != SSH_OK ||
      ssh_options_set(ssh, SSH_OPTIONS_PORT, &portValue) != SSH_OK ||
      ssh_options_set(ssh, SSH_OPTIONS_USER, login.user.c_str()) != SSH_OK ||
      ssh_options_set(ssh, SSH_OPTIONS_TIMEOUT, &timeout) != SSH_OK ||
      // The user's own ssh configuration must not redirect or reconfigure us.
      ssh_options_set(ssh, SSH_OPTIONS_PROCESS_CONFIG, &noConfig) != SSH_OK ||
      (!algorithms.empty() && ssh_options_set(ssh, SSH_OPTIONS_HOSTKEYS, algorithms.c_str()) != SSH_OK)) {
    return Fail(error, ErrorClass::Other, std::string("connect options: ") + ssh_get_error(ssh));
  }
  return true;
}

}  // namespace

// The cancel request and a fired watchdog are checked before libssh's text, since either one ends
// libssh's wait and would otherwise show up only as a socket error.
bool SshFail(SftpSession& s, const char* what, ErrorClass otherwise, Failure& error) {
  std::string text = std::string(what) + ": ";
  if (CancelRequested(s.cancel)) return Fail(error, ErrorClass::Cancelled, text + "cancelled");
  if (WatchdogFired(s.watchdog)) {
    return Fail(error, ErrorClass::Timeout,
                text + "no answer from the server for " + std::to_string(s.noAnswerSeconds) + " s");
  }
  return Fail(error, otherwise, text + ssh_get_error(s.ssh.get()));
}

SocketOwner::~SocketOwner() {
  if (fd >= 0) ::close(fd);
}

bool SessionAlive(SftpSession* s) {
  // A session counts as dead once the watchdog has fired, libssh reports no connection, the SFTP
  // channel was never created, or its channel is closed or has seen end of file.
  if (WatchdogFired(s->watchdog) || ssh_is_connected(s->ssh.get()) != 1 || !s->sftp) return false;
  ssh_channel channel = s->sftp->channel;
  return channel != nullptr && ssh_channel_is_open(channel) != 0 && ssh_channel_is_eof(channel) == 0;
}

bool Usable(SftpSession* s, Failure& error) {
  // Clearing receivedPath here is what makes "any other call forgets it" hold: the cached receive
  // time is dropped by every operation that passes through Usable.
  s->receivedPath.clear();
  if (CancelRequested(s->cancel)) return Fail(error, ErrorClass::Cancelled, "cancelled");
  if (!SessionAlive(s)) return Fail(error, ErrorClass::ConnectionLost, "the connection is closed");
  return true;
}

bool SftpFail(SftpSession* s, const char* what, const std::string& path, Failure& error) {
  const std::string text = std::string(what) + " " + path + ": ";
  if (CancelRequested(s->cancel)) return Fail(error, ErrorClass::Cancelled, text + "cancelled");
  if (WatchdogFired(s->watchdog)) {
    return Fail(error, ErrorClass::Timeout,
                text + "no answer from the server for " + std::to_string(s->noAnswerSeconds) +
                    " s, connection closed");
  }
  // libssh's last error text, when there is one, is added in parentheses to whichever class is
  // chosen below.
  const char* detail = ssh_get_error(s->ssh.get());
  const std::string details = detail != nullptr && *detail != '\0' ? std::string(" (") + detail + ")" : "";
  // A dead session is checked before the SFTP status, because after a broken connection the
  // channel's last status no longer describes this request.
  if (!SessionAlive(s)) return Fail(error, ErrorClass::ConnectionLost, text + "connection lost" + details);
  const int status = sftp_get_error(s->sftp.get());
  return Fail(error, ClassOfStatus(status), text + StatusText(status) + details);
}

bool SftpStatusFail(const char* what, const std::string& path, int status, const std::string& serverText,
                    Failure& error) {
  // Example: what "open", path "/a", status SSH_FX_PERMISSION_DENIED, serverText "denied" gives
  // Permission with "open /a: permission denied (denied)".
  const std::string details = serverText.empty() ? "" : " (" + serverText + ")";
  return Fail(error, ClassOfStatus(status), std::string(what) + " " + path + ": " + StatusText(status) + details);
}

SftpSession* SftpOpen(const SftpLogin& login, Failure& error) {
  // Until release at the end, the unique_ptr destroys the half-built session on every early
  // return, closing both the socket and libssh's duplicate.
  auto session = std::make_unique<SftpSession>();
  session->cancel = login.cancel;
  // StallSeconds replaces the default of 30 before the watchdog is first armed.
  session->noAnswerSeconds = StallSeconds();
  // While opening, a cancel request closes the connection at once.
  SetWatchdogCancel(session->watchdog, login.cancel, std::chrono::milliseconds(0));
  // The registration nudges the watchdog when a cancel is requested, so it acts at once instead of
  // waiting for its next check; being the last member, it is unregistered before the watchdog
  // goes.
  session->wake.emplace(login.cancel, [watchdog = &session->watchdog] { NudgeWatchdog(*watchdog); });
  session->ssh.reset(ssh_new());
  if (!session->ssh) {
    Fail(error, ErrorClass::Other, "connect: out of memory");
    return nullptr;
  }
  // A host alias of the user's ssh configuration says where to connect and
  // as whom; the trust question still names the host as the caller gave it.
  SftpLogin target = login;
  SshHostConfig config;
  // Port and user from the alias apply only where the login left them at their defaults: a login
  // port of 2222 is kept whatever the config says, while an explicit port 22 cannot be told from
  // the default.
  if (ReadSshHostConfig(login.sshConfig, login.host, config)) {
    target.host = config.hostName;
    if (login.port == 22) target.port = config.port;
    if (login.user.empty()) target.user = config.user;
  }
  if (!SetOptions(*session, target, error)) return nullptr;

  int fd = ConnectTcp(target.host, target.port, std::chrono::seconds(kConnectSeconds), login.cancel, error);
  if (fd < 0) return nullptr;
  session->socket.fd = fd;
  // The greeting is checked on the plain socket before libssh sees it, with the same connect time
  // limit and cancel token.
  if (!AwaitSshGreeting(fd, std::chrono::seconds(kConnectSeconds), login.cancel, error)) return nullptr;
  // libssh closes the socket it is handed when the server hangs up; it gets
  // a second descriptor of its own, so that each is closed exactly once. One
  // closed twice could, by then, be another thread's new connection.
  int handed = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (handed < 0 || ssh_options_set(session->ssh.get(), SSH_OPTIONS_FD, &handed) != SSH_OK) {
    // On this path libssh never took the duplicate, so it is closed here; the original is still
    // closed by SocketOwner.
    if (handed >= 0) ::close(handed);
    Fail(error, ErrorClass::Other, "connect: cannot hand over the socket");
    return nullptr;
  }
  // The watchdog is given the original descriptor, which the session keeps open until SftpClose,
  // not libssh's duplicate.
  SetWatchdogSocket(session->watchdog, fd);
  {
    // Key exchange, log-in and channel set-up each wait for the server too.
    WatchdogGuard guard(session->watchdog, session->noAnswerSeconds);
    if (ssh_connect(session->ssh.get()) != SSH_OK) {
      SshFail(*session, "key exchange", ErrorClass::Other, error);
      return nullptr;
    }
    // The trust question may wait for the user, who is no stalled server.
    DisarmWatchdog(session->watchdog);
    if (!CheckHostKey(*session, login, error)) return nullptr;
    // With the watchdog disarmed during the question, a cancel given while the user was deciding
    // is caught here before any credential is sent.
    if (CancelRequested(login.cancel)) {
      Fail(error, ErrorClass::Cancelled, "cancelled");
      return nullptr;
    }
    ArmWatchdog(session->watchdog, session->noAnswerSeconds);
    // Authentication uses target, so the resolved host and user, plus the alias's IdentityFile.
    if (!Authenticate(*session, target, config.identityFile, error)) return nullptr;

    session->sftp.reset(sftp_new(session->ssh.get()));
    if (!session->sftp) {
      SshFail(*session, "sftp channel", ErrorClass::Other, error);
      return nullptr;
    }
    if (sftp_init(session->sftp.get()) != SSH_OK) {
      // The channel exists now, so SftpFail can report the SFTP status of the failed init.
      SftpFail(session.get(), "sftp init", login.host, error);
      return nullptr;
    }
  }
  // From now on a cancelled operation may end by itself and keep the session.
  SetWatchdogCancel(session->watchdog, login.cancel, kCancelGrace);
  // The caller owns the session from here and must give it back through SftpClose, not delete.
  return session.release();
}

void SftpClose(SftpSession* session) {
  if (session == nullptr) return;
  // Closing the channel waits for the server as well; a cancel request ends
  // that wait at once.
  SetWatchdogCancel(session->watchdog, session->cancel, std::chrono::milliseconds(0));
  ArmWatchdog(session->watchdog, session->noAnswerSeconds);
  session->sftp.reset();
  // From here on the socket may close and its number be reused.
  DisarmWatchdog(session->watchdog);
  // The watchdog forgets the descriptor before delete closes it, so a late shutdown cannot hit a
  // number another connection has reused; deletion then drops the wake registration, ends the
  // watchdog and frees the libssh session before SocketOwner closes the original.
  SetWatchdogSocket(session->watchdog, -1);
  delete session;
}

const std::string& SftpHostKeyType(const SftpSession* session) { return session->hostKeyType; }

const std::string& SftpHostKeyFingerprint(const SftpSession* session) { return session->hostKeyFingerprint; }

bool SftpRealPath(SftpSession* session, const std::string& path, std::string& out, Failure& error) {
  if (!Usable(session, error)) return false;
  WatchdogGuard guard(session->watchdog, session->noAnswerSeconds);
  char* resolved = sftp_canonicalize_path(session->sftp.get(), path.c_str());
  if (resolved == nullptr) return SftpFail(session, "realpath", path, error);
  out = resolved;
  ssh_string_free_char(resolved);
  return true;
}

bool SftpIsDirectory(SftpSession* session, const std::string& absPath, Failure& error) {
  if (!Usable(session, error)) return false;
  WatchdogGuard guard(session->watchdog, session->noAnswerSeconds);
  // sftp_stat follows links, so a link to a directory passes this check.
  SftpAttributesPtr attributes(sftp_stat(session->sftp.get(), absPath.c_str()));
  if (!attributes) return SftpFail(session, "stat", absPath, error);
  if (attributes->type != SSH_FILEXFER_TYPE_DIRECTORY) {
    return Fail(error, ErrorClass::NotFound, "stat " + absPath + ": not a directory");
  }
  // A folder the server will not open is no place to change into, as an FTP
  // server's CWD would say too.
  SftpDirPtr dir(sftp_opendir(session->sftp.get(), absPath.c_str()));
  if (!dir) return SftpFail(session, "open", absPath, error);
  // The handle is released from its owner first, so the close result can be reported and the
  // deleter does not close it a second time.
  if (sftp_closedir(dir.release()) != SSH_OK) return SftpFail(session, "close", absPath, error);
  return true;
}

namespace {

// The attributes of a regular file at absPath, the link itself where it is one.
SftpAttributesPtr RegularFile(SftpSession* session, const std::string& absPath, Failure& error) {
  // lstat does not follow links, so a symlink has its own type and is refused as not a regular
  // file.
  SftpAttributesPtr attributes(sftp_lstat(session->sftp.get(), absPath.c_str()));
  if (!attributes) {
    SftpFail(session, "lstat", absPath, error);
    return nullptr;
  }
  if (attributes->type != SSH_FILEXFER_TYPE_REGULAR) {
    Fail(error, ErrorClass::Other, "lstat " + absPath + ": not a regular file");
    return nullptr;
  }
  return attributes;
}

}  // namespace

bool SftpFileTime(SftpSession* session, const std::string& absPath, int64_t& seconds, Failure& error) {
  // A cached receive time is answered before Usable, with no cancel check and no round trip;
  // clearing receivedPath makes it good for a single question.
  if (absPath == session->receivedPath && session->receivedTime >= 0) {
    seconds = session->receivedTime;
    session->receivedPath.clear();
    return true;
  }
  if (!Usable(session, error)) return false;
  WatchdogGuard guard(session->watchdog, session->noAnswerSeconds);
  SftpAttributesPtr attributes = RegularFile(session, absPath, error);
  if (!attributes) return false;
  if (!(attributes->flags & SSH_FILEXFER_ATTR_ACMODTIME)) {
    return Fail(error, ErrorClass::Other, "lstat " + absPath + ": the server does not tell the time");
  }
  // The 64-bit time wins when it is non-zero; example: mtime64 0 and mtime 1700000000 give
  // 1700000000.
  seconds = attributes->mtime64 != 0 ? static_cast<int64_t>(attributes->mtime64) : int64_t{attributes->mtime};
  return true;
}

bool SftpFileSize(SftpSession* session, const std::string& absPath, int64_t& size, Failure& error) {
  if (!Usable(session, error)) return false;
  WatchdogGuard guard(session->watchdog, session->noAnswerSeconds);
  SftpAttributesPtr attributes = RegularFile(session, absPath, error);
  if (!attributes) return false;
  if (!(attributes->flags & SSH_FILEXFER_ATTR_SIZE)) {
    return Fail(error, ErrorClass::Other, "stat " + absPath + ": the server does not tell the size");
  }
  size = static_cast<int64_t>(attributes->size);
  return true;
}

bool SftpMakeDirectory(SftpSession* session, const std::string& absPath, Failure& error) {
  if (!Usable(session, error)) return false;
  WatchdogGuard guard(session->watchdog, session->noAnswerSeconds);
  if (sftp_mkdir(session->sftp.get(), absPath.c_str(), 0755) != SSH_OK) {
    return SftpFail(session, "mkdir", absPath, error);
  }
  return true;
}

bool SftpRemoveDirectory(SftpSession* session, const std::string& absPath, Failure& error) {
  if (!Usable(session, error)) return false;
  WatchdogGuard guard(session->watchdog, session->noAnswerSeconds);
  if (sftp_rmdir(session->sftp.get(), absPath.c_str()) != SSH_OK) return SftpFail(session, "rmdir", absPath, error);
  return true;
}

bool SftpRemoveFile(SftpSession* session, const std::string& absPath, Failure& error) {
  if (!Usable(session, error)) return false;
  WatchdogGuard guard(session->watchdog, session->noAnswerSeconds);
  if (sftp_unlink(session->sftp.get(), absPath.c_str()) != SSH_OK) {
    return SftpFail(session, "remove", absPath, error);
  }
  return true;
}

bool SftpRemoveFileNow(SftpSession* session, const std::string& absPath, Failure& error) {
  CancelToken* const cancel = session->cancel;
  // With the token cleared on both the session and the watchdog, neither Usable nor SftpFail
  // reports Cancelled and the watchdog does not close the connection during the removal; both are
  // restored afterwards, whatever the result.
  session->cancel = nullptr;
  SetWatchdogCancel(session->watchdog, nullptr, kCancelGrace);
  const bool ok = SftpRemoveFile(session, absPath, error);
  SetWatchdogCancel(session->watchdog, cancel, kCancelGrace);
  session->cancel = cancel;
  return ok;
}

bool SftpRename(SftpSession* session, const std::string& from, const std::string& to, Failure& error) {
  if (!Usable(session, error)) return false;
  WatchdogGuard guard(session->watchdog, session->noAnswerSeconds);
  if (sftp_rename(session->sftp.get(), from.c_str(), to.c_str()) != SSH_OK) {
    // Both names go into the message as "from -> to" in place of a single path.
    return SftpFail(session, "rename", from + " -> " + to, error);
  }
  return true;
}

}  // namespace tarnholm::backend
