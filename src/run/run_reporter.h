// The console lines of a posting: the progress lines the netmail writer has
// told as it goes, the packet's, and the line that names a message that
// could not be written. The writers print nothing; the run driver owns one
// of these for the posting phase.
#pragma once

#include "fido/posting.h"
#include "platform/env.h"

namespace quorix {

class PostingReporter final : public PostingProgress {
 public:
  explicit PostingReporter(Console& console) : console_(console) {}
  // "\n\rcreating netmail ", before its first message is written.
  void creatingNetmail() override;
  // "\n\rcreating pkt ", once the new packet is open.
  void creatingPacket();
  // After a netmail posting: a message or directory it could not write is
  // named by "\n\runable to write PATH\n", behind the "creating netmail"
  // line (told here when the writer ended before it).
  void netmailEnded(const PostingResult& result);

 private:
  Console& console_;
  bool netmailTold_ = false;
};

}  // namespace quorix
