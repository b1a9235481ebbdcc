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
  std::string directory;   // with "/" separators, no trailing one
  uint32_t nameValue = 0;  // the hexadecimal name, before ".PKT"
  PendingFile file;
};

// Opens a new packet in `directoryText` (host form) with its header
// written into `packet` (the run tells "creating pkt" then); on failure `packet` stays empty and the failure
// is returned.
Status createPacket(std::unique_ptr<Packet>& packet, Env& env, const std::string& directoryText,
                    const NodeAddress& destination, const NodeAddress& origin);

struct EchomailRequest : PostingRequest {
  std::string directory;   // the outbound directory, as the host names it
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
// The same, telling the hexadecimal value the packet was named by.
Status publishPacket(Env& env, Packet& packet, uint32_t& published);

// The report as echomail, in the two phases of a netmail posting. Composes
// a new packet in `request.directory` holding the whole report, complete
// and synced under its temporary name, telling `progress` once it is
// created. Any failure (no directory configured, a packet that cannot be
// written, a report that cannot be read back, the serial book's lock
// waited for in vain) leaves nothing: `composed` is empty, and the result
// says why.
PostingResult composeEchomail(Env& env, BufferedFile& report, const EchomailRequest& request, SerialSource& serials,
                              PostingProgress& progress, std::unique_ptr<Packet>& composed);

// Gives the composed packet its name; the result names the packet
// published, or says why none was (nothing of it left then).
PostingResult publishEchomail(Env& env, Packet& composed);

// Composes and publishes in one call.
PostingResult writeEchomail(Env& env, BufferedFile& report, const EchomailRequest& request, SerialSource& serials,
                            PostingProgress& progress);

}  // namespace quorix
