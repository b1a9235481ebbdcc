// Code page 437, the character set of the host's node names (DOS and its
// FidoNet software), turned into UTF-8 for the report's data files and page.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/text_cursor.h"

namespace quorix {

// The UTF-8 form of one byte of code page 437: one to three bytes.
struct Utf8OfCp437 {
  char bytes[3];
  uint8_t size;
};
inline constexpr size_t kUtf8PerCp437Max = 3;

// Every byte's UTF-8 form. The control bytes 0x01-0x1F and 0x7F become the
// glyphs a DOS screen shows for them (a name's 0x01 is a smiley there), so
// no name carries a line end, a tab or a FidoNet kludge mark into a data
// file; only 0x00, which ends a name, stays a control character.
extern const std::array<Utf8OfCp437, 256> kUtf8OfCp437;

// Appends `text`, read as code page 437, as UTF-8.
void appendUtf8FromCp437(std::string& out, std::string_view text);

// Appends `text`, UTF-8 as appendUtf8FromCp437 writes it, as code page
// 437: each character back to its byte. A character code page 437 has no
// byte for, or bytes that are no UTF-8, become '?'; a byte below 0x80
// stays as it is.
void appendCp437FromUtf8(std::string& out, std::string_view text);

// Puts one byte of code page 437 as UTF-8: at most kUtf8PerCp437Max bytes.
inline void putUtf8FromCp437(TextCursor& out, char c) {
  const Utf8OfCp437& code = kUtf8OfCp437[static_cast<uint8_t>(c)];
  out.put(code.bytes[0]);
  if (code.size > 1) out.put(code.bytes[1]);
  if (code.size > 2) out.put(code.bytes[2]);
}

}  // namespace quorix
