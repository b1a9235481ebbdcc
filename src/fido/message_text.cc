#include "fido/message_text.h"

namespace quorix {
namespace {

constexpr std::string_view kSeenBy = "SEEN-BY:";
constexpr std::string_view kSeenByDefused = "SEEN+BY:";

}  // namespace

void MessageTextFilter::feed(std::string_view piece, std::string& out) {
  for (char raw : piece) {
    if (raw == '\0') continue;
    char c = raw == '\n' ? '\r' : raw == '\x01' ? '@' : raw;
    if (!held_.empty()) {
      if (c == kSeenBy[held_.size()]) {
        held_ += c;
        if (held_.size() == kSeenBy.size()) {
          out += kSeenByDefused;
          held_.clear();
          lineStart_ = false;
        }
        continue;
      }
      out += held_;
      held_.clear();
      lineStart_ = false;
    }
    if (lineStart_ && c == kSeenBy[0]) {
      held_ += c;
      continue;
    }
    out += c;
    lineStart_ = c == '\r';
  }
}

void MessageTextFilter::finish(std::string& out) {
  out += held_;
  held_.clear();
  lineStart_ = true;
}

}  // namespace quorix
