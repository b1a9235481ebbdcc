#include "run/run_reporter.h"

namespace quorix {

void PostingReporter::creatingNetmail() {
  console_.out("\n\rcreating netmail ");
  netmailTold_ = true;
}

void PostingReporter::creatingPacket() { console_.out("\n\rcreating pkt "); }

void PostingReporter::netmailEnded(const PostingResult& result) {
  if (result.unwritten.empty()) return;
  if (!netmailTold_) creatingNetmail();
  console_.out("\n\runable to write " + result.unwritten + "\n");
}

}  // namespace quorix
