// What netmail and echomail share: the request of a posting (who writes to
// whom, under which subject, split where) and the loop that gives a
// finished message or packet the first free name of its directory.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "common/node_address.h"
#include "platform/env.h"
#include "platform/pending_file.h"

namespace quorix {

// The parts of a posting that netmail and echomail have alike; each
// writer's request adds what only it needs.
struct PostingRequest {
  NodeAddress destination;
  NodeAddress origin;
  std::string fromName;
  std::string toName;
  std::string subject;  // "_" stands for a blank
  uint16_t attribute = 0;
  int16_t splitKb = 16;
};

// Told by a writer as a posting goes, for the lines the run shows at the
// moment they happen; the writers print nothing themselves.
class PostingProgress {
 public:
  virtual ~PostingProgress() = default;
  // The first message of a netmail is about to be written.
  virtual void creatingNetmail() = 0;
  // The packet of an echomail posting was created.
  virtual void creatingPacket() = 0;
  // The netmail lock cannot be had (`why`): the run numbers without it.
  virtual void netmailLockNotUsed(const Status& why) = 0;
};

// What a posting did: the messages (or the packet) it published, in order, and,
// when it failed, why and which message (or, when nothing could be
// numbered, which directory) it could not write; that is empty for a
// failure of another kind.
struct PostingResult {
  Status status;
  std::vector<std::string> published;
  std::string unwritten;
};

// Publishes the completed `pending` file under the first free name from
// `candidate` on, never replacing a file: before each try `settle` may move
// `candidate` up (past what another run published meanwhile) or end the
// loop with its failure; a name that is taken (isAlreadyExists()) moves it
// to the next one, up to `last`. Ends with the publish's own result: success
// (the file is named `pathOf(candidate)`), a failure of `settle`, or any
// other failure of the publish (isAlreadyExists() when the name `last` was
// taken too).
Status publishAtFirstFreeName(Env& env, PendingFile& pending, int64_t& candidate,
                              const std::function<std::string(int64_t)>& pathOf,
                              const std::function<Status(int64_t&)>& settle,
                              int64_t last = std::numeric_limits<int64_t>::max());

}  // namespace quorix
