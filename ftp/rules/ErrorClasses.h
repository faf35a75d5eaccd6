#pragma once
// Why a call on the server failed, as the backend reports it. Pure: a
// number and its meaning; the German reasons are in ErrorReasons.h.

#include <cstdint>

#include "ftp/backend/TarnholmFtp.h"

// Why the last call on a connection failed, as the backend reports it
// (TarnholmErrorClass), plus "cannot say" for a backend without the function.
enum FtpErrorClass : int64_t {
  kFtpErrorUnknown = -1,  // the backend cannot say (it lacks the function)
  kFtpErrorNone = 0,
  kFtpErrorLoginRefused = 1,
  kFtpErrorHostUnknown = 2,
  kFtpErrorRefused = 3,
  kFtpErrorTimeout = 4,
  kFtpErrorWrongProtocol = 5,
  kFtpErrorTrustRefused = 6,
  kFtpErrorNotFound = 7,
  kFtpErrorPermission = 8,
  kFtpErrorDiskFull = 9,
  kFtpErrorCancelled = 10,
  kFtpErrorConnectionLost = 11,
  kFtpErrorListingTooLarge = 12,
  kFtpErrorCallback = 13,
  kFtpErrorReplaceRefused = 14,
  kFtpErrorKeyRefused = 15,
  kFtpErrorNoKey = 16,
  kFtpErrorPassphraseWrong = 17,
  kFtpErrorKeyUnreadable = 18,
  kFtpErrorKeyPutty = 19,
  kFtpErrorAgentUnreachable = 20,
  kFtpErrorMethodUnsupported = 21,
  kFtpErrorUnsupported = 22,  // the server cannot do what was asked (set a file's time)
  kFtpErrorOther = 99,
};

static_assert(int64_t{kFtpErrorCancelled} == int64_t{kTarnholmErrorCancelled} &&
                  int64_t{kFtpErrorReplaceRefused} == int64_t{kTarnholmErrorReplaceRefused} &&
                  int64_t{kFtpErrorConnectionLost} == int64_t{kTarnholmErrorConnectionLost} &&
                  int64_t{kFtpErrorOther} == int64_t{kTarnholmErrorOther} &&
                  int64_t{kFtpErrorMethodUnsupported} == int64_t{kTarnholmErrorMethodUnsupported} &&
                  int64_t{kFtpErrorUnsupported} == int64_t{kTarnholmErrorUnsupported},
              "the program's error classes are the backend's");
