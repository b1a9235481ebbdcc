// Posts the finished report as FidoNet netmail: stored messages, one *.MSG
// file each (a lower-case name where names have case), in the host's
// netmail directory, split into numbered parts when the report is longer
// than the split size.
#pragma once

#include <cstdint>
#include <string>

#include "common/node_address.h"
#include "fido/message_serial.h"
#include "platform/buffered_file.h"
#include "platform/env.h"

namespace quorix {

// The attribute word for the -attrib letters (lower-cased in place): c
// crash, k kill/sent, h hold; d and i append " DIR" and " IMM" to `flags`,
// which starts as "\x01FLAGS" and is emptied when nothing was appended.
uint16_t netmailAttributes(char* letters, std::string& flags);

struct NetmailRequest {
  std::string directory;  // as the host names it; "\" is read as "/"
  NodeAddress destination;
  NodeAddress origin;
  std::string fromName;
  std::string toName;
  std::string subject;  // "_" stands for a blank
  uint16_t attribute = 0;
  int16_t splitKb = 16;
  std::string flags;
};

// Copies the whole report file into messages. 0 when every part was
// written, 2 when a message could not be written (the console says which).
int writeNetmail(Env& env, BufferedFile& report, const NetmailRequest& request, SerialSource& serials);

// The number for the next message: one more than the highest number of the
// directory's *.MSG files (of either case) and of the high-water mark that
// message 1 may hold, compared as signed 16-bit values; never below 2.
int nextMessageNumber(Env& env, const std::string& directory);

}  // namespace quorix
