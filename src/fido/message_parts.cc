#include "fido/message_parts.h"

#include "common/text.h"

namespace quorix {

std::string partSubject(const std::string& subject, int part) {
  std::string text = subject;
  if (part >= 2) {
    text += " [part ";
    appendSigned(text, part);
    text += ']';
  }
  return text;
}

}  // namespace quorix
