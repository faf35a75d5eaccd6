/*
 * Builds SFTP write packets by hand in one reused buffer, sends them on the file's channel and
 * reads the status answers itself, matching each to a request still in flight by its id.
 * StartWriteRequests takes the channel, handle and position from an open file; a caller then fills
 * NextWriteData, calls SendWriteRequest, and calls AwaitWriteAnswer once for each request in
 * flight. The first refusal is kept with its text, and an answer that makes no sense closes the
 * channel and records why in broken.
 */
#include "ftp/backend/SftpWriteRequests.h"

#include <algorithm>

namespace tarnholm::backend {
namespace {

// SSH_FXP_WRITE: length, type, id, handle, offset, data length; the data follows.
size_t HeaderSize(const WriteRequests& requests) { return 4 + 1 + 4 + 4 + requests.handle.size() + 8 + 4; }

// Status answers are a few dozen bytes; a server's text may make them longer,
// but nothing near this.
constexpr uint32_t kLongestAnswer = 256 * 1024;

// Big-endian, as the SFTP wire format needs: 0x01020304 becomes the bytes 01 02 03 04; returns the
// position just after them.
char* PutU32(char* at, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) *at++ = static_cast<char>(value >> shift);
  return at;
}

// High word first, so the 64-bit offset is big-endian as well.
char* PutU64(char* at, uint64_t value) {
  at = PutU32(at, static_cast<uint32_t>(value >> 32));
  return PutU32(at, static_cast<uint32_t>(value));
}

uint32_t GetU32(const unsigned char* at) {
  return uint32_t{at[0]} << 24 | uint32_t{at[1]} << 16 | uint32_t{at[2]} << 8 | uint32_t{at[3]};
}

// A read or write that moved zero bytes counts as a pause only while this holds; without it the
// loops below would spin on a dead channel.
bool ChannelUsable(ssh_channel channel) {
  return ssh_channel_is_open(channel) != 0 && ssh_channel_is_eof(channel) == 0 &&
         ssh_is_connected(ssh_channel_get_session(channel)) == 1;
}

// libssh hands out what has arrived and gives 0 when its own timeout passed
// (the session's watchdog bounds that wait), so the reads are repeated.
bool ReadExactly(ssh_channel channel, unsigned char* data, uint32_t length) {
  uint32_t got = 0;
  while (got < length) {
    const int n = ssh_channel_read(channel, data + got, length - got, 0);
    // Negative is an error; zero ends the loop only when the channel can no longer deliver.
    if (n < 0 || (n == 0 && !ChannelUsable(channel))) return false;
    got += static_cast<uint32_t>(n);
  }
  return true;
}

bool WriteAll(ssh_channel channel, const char* data, size_t length) {
  size_t sent = 0;
  while (sent < length) {
    const int n = ssh_channel_write(channel, data + sent, static_cast<uint32_t>(length - sent));
    if (n < 0 || (n == 0 && !ChannelUsable(channel))) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

// inFlight is emptied because once the framing is lost no later answer can be matched to a
// request.
WriteAnswer Broken(WriteRequests& requests, std::string why) {
  requests.broken = std::move(why);
  requests.inFlight.clear();
  ssh_channel_close(requests.channel);
  return WriteAnswer::ChannelFailed;
}

}  // namespace

// The position comes from sftp_tell64, so an earlier sftp_seek64 counts; packet is sized once for
// the largest request, so the pointer from NextWriteData stays valid.
WriteRequests StartWriteRequests(sftp_file file) {
  WriteRequests requests;
  requests.channel = file->sftp->channel;
  requests.handle.assign(static_cast<const char*>(ssh_string_data(file->handle)), ssh_string_len(file->handle));
  requests.offset = sftp_tell64(file);
  requests.packet.resize(HeaderSize(requests) + kWriteRequestSize);
  return requests;
}

char* NextWriteData(WriteRequests& requests) { return requests.packet.data() + HeaderSize(requests); }

bool SendWriteRequest(WriteRequests& requests, uint32_t length) {
  const size_t header = HeaderSize(requests);
  const uint32_t id = requests.nextId++;
  // The length field counts everything after itself: with a 4-byte handle and 32768 data bytes
  // that is 29 - 4 + 32768 = 32793.
  char* at = PutU32(requests.packet.data(), static_cast<uint32_t>(header - 4 + length));
  *at++ = static_cast<char>(SSH_FXP_WRITE);
  at = PutU32(at, id);
  at = PutU32(at, static_cast<uint32_t>(requests.handle.size()));
  at = std::copy(requests.handle.begin(), requests.handle.end(), at);
  at = PutU64(at, requests.offset);
  PutU32(at, length);
  // One call for header and data: libssh cuts it into full channel packets.
  if (!WriteAll(requests.channel, requests.packet.data(), header + length)) return false;
  // Recorded and the offset advanced only after the whole packet went out.
  requests.inFlight.push_back({id, length});
  requests.offset += length;
  return true;
}

WriteAnswer AwaitWriteAnswer(WriteRequests& requests, uint32_t& length) {
  unsigned char head[4];
  if (!ReadExactly(requests.channel, head, sizeof head)) return WriteAnswer::ChannelFailed;
  const uint32_t size = GetU32(head);
  // type, id, status code
  if (size < 1 + 4 + 4 || size > kLongestAnswer) {
    return Broken(requests, "an answer of " + std::to_string(size) + " bytes to a write");
  }
  std::vector<unsigned char> body(size);
  if (!ReadExactly(requests.channel, body.data(), size)) return WriteAnswer::ChannelFailed;
  if (body[0] != SSH_FXP_STATUS) {
    return Broken(requests, "an answer of type " + std::to_string(body[0]) + " to a write");
  }
  // id sits at bytes 1..4 and the status at 5..8, both inside the 9 bytes checked above.
  const uint32_t id = GetU32(&body[1]);
  const auto pending = std::find_if(requests.inFlight.begin(), requests.inFlight.end(),
                                    [id](const WriteRequests::Pending& p) { return p.id == id; });
  if (pending == requests.inFlight.end()) {
    return Broken(requests, "an answer to write request " + std::to_string(id) + ", which was not asked");
  }
  // The entry goes whether written or refused, so every answer shrinks inFlight by one, in
  // whatever order answers come.
  length = pending->length;
  requests.inFlight.erase(pending);
  const uint32_t status = GetU32(&body[5]);
  if (status == SSH_FX_OK) return WriteAnswer::Written;
  // Only the first refusal is kept; later ones still return Refused but leave refusedStatus and
  // refusedText alone.
  if (requests.refusedStatus == SSH_FX_OK) {
    requests.refusedStatus = static_cast<int>(status);
    // The server's text, where it sent one that fits the answer.
    if (size >= 13) {
      const uint32_t textLength = GetU32(&body[9]);
      // The text's length is at bytes 9..12 and its bytes start at 13, so in a 40-byte answer at
      // most 27 bytes of text fit.
      if (textLength <= size - 13) requests.refusedText.assign(reinterpret_cast<const char*>(&body[13]), textLength);
    }
  }
  return WriteAnswer::Refused;
}

}  // namespace tarnholm::backend
