// Posts the finished report as echomail: a new outbound packet, named by the
// current time in hexadecimal, holding the report as packed messages of one
// echo area, split into parts like the netmail.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "common/node_address.h"
#include "fido/file_names.h"
#include "fido/message_serial.h"
#include "fido/posting.h"
#include "platform/buffered_file.h"
#include "platform/env.h"
#include "platform/pending_file.h"

namespace quorix {

struct Packet {
  std::string directory;  // with "/" separators, no trailing one
  uint32_t nameValue = 0; // the hexadecimal name, before ".PKT"
  PendingFile file;
};


// Opens a new packet in `directoryText` (host form) with its header
// written into `packet` (the run tells "creating pkt" then); on failure `packet` stays empty and the failure
// is returned.
Status createPacket(std::unique_ptr<Packet>& packet, Env& env, const std::string& directoryText,
                    const NodeAddress& destination, const NodeAddress& origin);

struct EchomailRequest : PostingRequest {
  std::string areaTag;     // written in upper case
  std::string originText;  // "_" and control bytes are written as blanks
};

// Copies the whole report file into the packet as messages of the area. A
// report that cannot be read back whole is returned as the failure (it
// names the report file); the packet is then not to be published.
Status writePacketMessages(Env& env, BufferedFile& report, Packet& packet, const EchomailRequest& request,
                           SerialSource& serials);

// Throws away a packet that is not to be sent: nothing of it stays.
void discardPacket(Env& env, Packet& packet);

// Ends the packet and gives it its name, never replacing a file: when the
// name is taken, the next hexadecimal value is tried. A packet that could
// not be written leaves nothing behind; the failure is told of the packet's
// name.
Status closePacket(Env& env, Packet& packet);

// closePacket in two steps: the packet ends and is synced under its
// temporary name (thrown away on a failure), then it is published.
Status completePacket(Env& env, Packet& packet);
Status publishPacket(Env& env, Packet& packet);

}  // namespace quorix
