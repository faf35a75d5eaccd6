// Setting a server file's modification time over FTP. MFMT is the command
// made for it; servers without it often take MDTM with the time before the
// name. A server that takes neither is remembered, so that a run of uploads
// asks it once, not once per file.

#include <ctime>

#include "FtpInternal.h"
#include "FtpSession.h"
#include "ServerPath.h"

namespace tarnholm::backend {
namespace {

// "YYYYMMDDHHMMSS" in UTC, as both commands take it.
std::string Stamp(int64_t seconds) {
  const auto when = static_cast<std::time_t>(seconds);
  std::tm fields{};
  char text[32] = {};
  if (gmtime_r(&when, &fields) == nullptr || std::strftime(text, sizeof text, "%Y%m%d%H%M%S", &fields) != 14) {
    return {};
  }
  return text;
}

// One command in the folder dir; rc tells a refused command (CURLE_QUOTE_ERROR)
// from a connection that failed.
bool RunInFolder(FtpSession& s, const std::string& dir, const std::string& command, CURLcode& rc, long& reply,
                 Failure& error) {
  rc = ResetRequest(s, DirectoryUrl(s, dir));
  if (rc == CURLE_OK && !MakeList({command}, s.postQuote)) rc = CURLE_OUT_OF_MEMORY;
  Options o{s.curl.get(), rc};
  o.Set(CURLOPT_NOBODY, 1L).Set(CURLOPT_POSTQUOTE, s.postQuote.get());
  rc = o.rc == CURLE_OK ? Perform(s) : o.rc;
  if (curl_easy_getinfo(s.curl.get(), CURLINFO_RESPONSE_CODE, &reply) != CURLE_OK) reply = 0;
  return Translate(s, rc, error);
}

// The reply of a server that does not know the command, or not in this form.
bool UnknownCommand(long reply) { return reply == 500 || reply == 501 || reply == 502 || reply == 504; }

bool Cannot(FtpSession& s, Failure& error) {
  s.timesRefused = true;
  return Fail(error, ErrorClass::Unsupported, "the server cannot set the time of its files");
}

}  // namespace

bool FtpSetFileTime(FtpSession* s, const std::string& absPath, int64_t seconds, Failure& error) {
  if (s->timesRefused) return Fail(error, ErrorClass::Unsupported, "the server cannot set the time of its files");
  std::string dir, name;
  if (!SplitEntry(absPath, dir, name)) return Fail(error, ErrorClass::Other, "no file name in the path");
  if (IsUnsafeForCommand(name)) return Fail(error, ErrorClass::Other, "line break in a server name");
  const std::string stamp = Stamp(seconds);
  if (stamp.empty()) return Fail(error, ErrorClass::Other, "time out of range");
  CURLcode rc = CURLE_OK;
  long reply = 0;
  if (s->mfmt) {
    if (RunInFolder(*s, dir, "MFMT " + stamp + " " + name, rc, reply, error)) return true;
    if (rc != CURLE_QUOTE_ERROR || !UnknownCommand(reply)) {
      ExplainRefusal(*s, absPath, Refused::File, error);
      return false;
    }
  }
  if (RunInFolder(*s, dir, "MDTM " + stamp + " " + name, rc, reply, error)) return true;
  if (rc != CURLE_QUOTE_ERROR) return false;
  // A server that reads MDTM's argument as a name finds no such file: the
  // file's own time tells whether it is there, and so what the refusal meant.
  // One that will not even tell the time of its file will not set it either.
  Failure probe;
  int64_t held = -1;
  if (FtpFileTime(s, absPath, held, probe)) return Cannot(*s, error);
  switch (probe.cls) {
    case ErrorClass::NotFound:
    case ErrorClass::Cancelled:
    case ErrorClass::Timeout:
    case ErrorClass::ConnectionLost: error = probe; return false;
    default: return Cannot(*s, error);
  }
}

}  // namespace tarnholm::backend
