/*
 * Rewrites report text, piece by piece, as it is copied into a message. Between calls feed() keeps
 * whether the next byte starts a line and how much of "SEEN-BY:" has matched, so a match may run
 * across pieces; finish() must follow the last piece, to write out an unfinished match and reset
 * both.
 */
#include "fido/message_text.h"

namespace quorix {
namespace {

constexpr std::string_view kSeenBy = "SEEN-BY:";
constexpr std::string_view kSeenByDefused = "SEEN+BY:";

}  // namespace

namespace {

// Bytes that change, or that end a line.
struct AttentionTable {
  bool marks[256] = {};
  AttentionTable() {
    for (unsigned char c : {'\0', '\n', '\r', '\x01'}) marks[c] = true;
  }
};
const AttentionTable kAttention;

bool needsAttention(char c) { return kAttention.marks[static_cast<unsigned char>(c)]; }

}  // namespace

void MessageTextFilter::feed(std::string_view piece, std::string& out) {
  const size_t n = piece.size();
  for (size_t i = 0; i < n; ++i) {
    if (held_.empty() && !lineStart_) {
      // Inside a line nothing but the bytes above can change: copy the run.
      size_t end = i;
      while (end < n && !needsAttention(piece[end])) ++end;
      out.append(piece.data() + i, end - i);
      i = end;
      if (i == n) break;
    }
    const char raw = piece[i];
    if (raw == '\0') continue;
    const char c = raw == '\n' ? '\r' : raw == '\x01' ? '@' : raw;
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
      // The match broke off: for "SEEN\n" the held "SEEN" goes out unchanged, then the line end is
      // handled below as an ordinary byte and sets lineStart_ again.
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
