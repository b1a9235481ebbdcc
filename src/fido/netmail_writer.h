// Posts the finished report as FidoNet netmail: stored messages, one *.MSG
// file each (a lower-case name where names have case), in the host's
// netmail directory, split into numbered parts when the report is longer
// than the split size.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/node_address.h"
#include "fido/file_names.h"
#include "fido/message_numbering.h"
#include "fido/message_serial.h"
#include "fido/posting.h"
#include "platform/buffered_file.h"
#include "platform/env.h"
#include "platform/pending_file.h"

namespace quorix {

// What the -attrib letters ask of a netmail, letters of either case: the
// attribute word (always private and local; c crash, k kill/sent, h hold)
// and the FLAGS kludge text ("\x01FLAGS", then " DIR" for d and " IMM" for
// i; empty when neither is given).
struct NetmailAttributes {
  uint16_t word = 0;
  std::string flags;
};

NetmailAttributes netmailAttributes(std::string_view letters);

struct NetmailRequest : PostingRequest {
  std::string directory;  // as the host names it; "\" is read as "/"
  std::string flags;      // the FLAGS kludge, as netmailAttributes gives it
  // The host's netmail lock (quorix.lck in the host directory): held
  // while the parts are numbered and published, so no two runs of the host
  // publish at once. Empty: none is taken.
  std::string lockPath;
};

// A netmail series composed, every part complete and synced under its
// temporary name, none published yet.
struct ComposedNetmail {
  std::string directory;
  int firstNumber = 0;  // the number the first search found free
  std::vector<PendingFile> parts;
};

// Copies the whole report file into messages under temporary names, telling
// `progress` before the first. Any failure (a message that cannot be
// written, a report that cannot be read back, a directory whose numbers
// cannot be known, the serial book's lock waited for in vain) leaves
// nothing: `composed` is empty, and the result says why as writeNetmail's.
PostingResult composeNetmail(Env& env, BufferedFile& report, const NetmailRequest& request, SerialSource& serials,
                             PostingProgress& progress, ComposedNetmail& composed);

// Numbers and publishes the composed parts in order under the netmail lock.
// A lock waited for in vain publishes none; a publish that fails ends the
// series there, the parts behind it thrown away.
PostingResult publishNetmail(Env& env, const NetmailRequest& request, ComposedNetmail& composed,
                             PostingProgress& progress);

// Throws the composed parts away.
void discardNetmail(Env& env, ComposedNetmail& composed);

// Composes and publishes, telling `progress` before the first message. A message that cannot be written ends the
// posting: the result names it as unwritten, with the failure told of that message. A report that cannot be read back,
// or a directory whose numbers cannot be known, ends it too; the failure then names the report file or the directory
// (the directory is the unwritten one when nothing could be numbered).
PostingResult writeNetmail(Env& env, BufferedFile& report, const NetmailRequest& request, SerialSource& serials,
                           PostingProgress& progress);

}  // namespace quorix
