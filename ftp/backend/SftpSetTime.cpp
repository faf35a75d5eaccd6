// Setting a server file's modification time over SFTP: one SETSTAT with
// access and modification time (version 3 knows them only together).

#include <sys/time.h>

#include "ftp/backend/SftpInternal.h"
#include "ftp/backend/SftpSession.h"

namespace tarnholm::backend {

bool SftpSetFileTime(SftpSession* session, const std::string& absPath, int64_t seconds, Failure& error) {
  if (!Usable(session, error)) return false;
  if (seconds < 0 || seconds > int64_t{UINT32_MAX}) return Fail(error, ErrorClass::Other, "time out of range");
  WatchdogGuard guard(session->watchdog, session->noAnswerSeconds);
  struct timeval times[2] = {};
  times[0].tv_sec = static_cast<time_t>(seconds);
  times[1].tv_sec = static_cast<time_t>(seconds);
  if (sftp_utimes(session->sftp.get(), absPath.c_str(), times) == SSH_OK) return true;
  const bool cannot = SessionAlive(session) && sftp_get_error(session->sftp.get()) == SSH_FX_OP_UNSUPPORTED;
  SftpFail(session, "setstat", absPath, error);
  if (cannot && error.cls == ErrorClass::Other) error.cls = ErrorClass::Unsupported;
  return false;
}

}  // namespace tarnholm::backend
