#pragma once
// SFTP write requests put straight onto the channel, many at a time. The
// libssh of this system sends one write and waits for its answer before the
// next, so the line stands idle for a round trip per request; OpenSSH's own
// client keeps 64 requests of 32 KiB in flight, and so do we.
//
// While requests are in flight the channel belongs to them: no other SFTP
// call may run until AwaitWriteAnswer has collected every answer (libssh
// would take them for answers of its own). Used by SftpTransfer.cpp only.

#include <libssh/libssh.h>
#include <libssh/sftp.h>

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace tarnholm::backend {

// What every server takes in one write, as OpenSSH's client sends it.
inline constexpr uint32_t kWriteRequestSize = 32 * 1024;
// Requests in flight at most: 2 MiB, the window OpenSSH's server opens.
inline constexpr size_t kWritesInFlight = 64;

struct WriteRequests {
  struct Pending {
    uint32_t id;
    uint32_t length;
  };
  ssh_channel channel = nullptr;
  std::string handle;       // the open file, as the server named it
  uint64_t offset = 0;      // where the next request writes
  uint32_t nextId = 0;
  std::deque<Pending> inFlight;
  std::vector<char> packet;  // the request being built: header, then its data
  // The first answer that refused a write: its status and the server's text.
  int refusedStatus = SSH_FX_OK;
  std::string refusedText;
  // Set when an answer made no sense; the channel is closed then, since
  // what follows on it cannot be told apart any more.
  std::string broken;
};

// Requests for file, starting at its position (sftp_seek64).
[[nodiscard]] WriteRequests StartWriteRequests(sftp_file file);

// Where the next request's data goes: room for kWriteRequestSize bytes.
[[nodiscard]] char* NextWriteData(WriteRequests& requests);

// Sends the next request with the first length bytes at NextWriteData; false
// when the channel failed (the connection is gone or going).
[[nodiscard]] bool SendWriteRequest(WriteRequests& requests, uint32_t length);

enum class WriteAnswer {
  Written,        // the server wrote `length` bytes
  Refused,        // the server refused them: refusedStatus, refusedText
  ChannelFailed,  // no answer: the connection is lost, or `broken` says why
};
// Waits for the next answer to a request in flight (there must be one).
[[nodiscard]] WriteAnswer AwaitWriteAnswer(WriteRequests& requests, uint32_t& length);

}  // namespace tarnholm::backend
