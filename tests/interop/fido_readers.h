// Independent readers of the FidoNet files a real tosser leaves behind or
// hands on: type 2 packets, stored *.MSG messages and JAM message bases.
// They check the peers' view of quorix's messages, so they are written
// from the formats, not from quorix's writers.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace quorix::interop {

struct PackedMessage {
  uint16_t origNode = 0, destNode = 0, origNet = 0, destNet = 0, attribute = 0;
  std::string date, to, from, subject, text;
};

struct PacketFile {
  uint16_t origNode = 0, destNode = 0, origNet = 0, destNet = 0;
  uint16_t origZone = 0, destZone = 0, origPoint = 0, destPoint = 0;
  uint16_t year = 0, month = 0, day = 0;
  std::vector<PackedMessage> messages;
  bool ended = false;  // the end-of-packet word was found
};

// False when the bytes are no well-formed type 2 packet.
bool readPacket(const std::string& bytes, PacketFile& packet);

struct StoredMessage {
  std::string from, to, subject, date;
  uint16_t destNode = 0, origNode = 0, origNet = 0, destNet = 0, attribute = 0;
  std::string text;  // up to the terminating NUL
};

bool readStoredMessage(const std::string& bytes, StoredMessage& message);

struct JamMessage {
  uint32_t dateWritten = 0;
  std::multimap<uint16_t, std::string> subfields;  // by subfield id
  std::string text;
  std::string field(uint16_t id) const {
    auto it = subfields.find(id);
    return it == subfields.end() ? std::string() : it->second;
  }
};

enum JamSubfield : uint16_t {
  kJamOAddress = 0,
  kJamDAddress = 1,
  kJamSenderName = 2,
  kJamReceiverName = 3,
  kJamMsgId = 4,
  kJamSubject = 6,
  kJamPid = 7,
  kJamKludge = 2000,
  kJamSeenBy = 2001,
  kJamPath = 2002,
};

// The messages of the base at `basePath` (.jhr and .jdt beside it).
bool readJamBase(const std::string& basePath, std::vector<JamMessage>& messages);

// The lines of a FidoNet text ("\r" ends each line; the last one may lack it).
std::vector<std::string> messageLines(const std::string& text);

}  // namespace quorix::interop
