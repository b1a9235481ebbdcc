// Report text copied into FidoNet message text. Lines end in "\r" alone, and
// node names from the host's file must never turn into control lines: a
// body line beginning with 0x01 reads as a kludge (an INTL line would
// re-route a netmail) and one beginning with "SEEN-BY:" as distribution
// data. So 0x01 is written as "@", "SEEN-BY:" at a line start as
// "SEEN+BY:", and a NUL byte, which would end the message, is dropped.
#pragma once

#include <string>
#include <string_view>

namespace quorix {

class MessageTextFilter {
 public:
  // Appends the message text for `piece` to `out`; bytes that may still
  // begin "SEEN-BY:" are held back until the next piece or finish().
  void feed(std::string_view piece, std::string& out);

  // Ends one message's text: what was held back is written as it is, and
  // the next message starts at a line start.
  void finish(std::string& out);

 private:
  bool lineStart_ = true;
  std::string held_;
};

}  // namespace quorix
