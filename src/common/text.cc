/*
 * Compares, copies and formats short texts without regard to the locale. The append functions add
 * to what `out` already holds, so a line can be built from several calls. Digits are made in small
 * stack buffers sized for the widest value, and signed and two-digit output goes through the
 * unsigned writer.
 */
#include "common/text.h"

#include <charconv>

#include "common/decimal_number.h"

namespace quorix {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  // Equal sizes are needed before the loop, which indexes both texts by the length of `a`.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (foldLetter(a[i]) != foldLetter(b[i])) return false;
  }
  return true;
}

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && equalsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

void underscoresToBlanks(std::string& text) {
  for (char& c : text) {
    if (c == '_') c = ' ';
  }
}

// The view points into `field` and must not outlive it; without a NUL it spans the full width.
std::string_view fieldText(const uint8_t* field, size_t width) {
  const void* nul = std::memchr(field, 0, width);
  size_t length = nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - field) : width;
  return std::string_view(reinterpret_cast<const char*>(field), length);
}

// Bytes behind the NUL keep their old content.
void copyBounded(char* field, size_t maxLength, std::string_view value) {
  size_t length = value.size() < maxLength ? value.size() : maxLength;
  std::memcpy(field, value.data(), length);
  field[length] = '\0';
}

void appendUnsigned(std::string& out, uint64_t value) {
  char digits[20];
  const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, static_cast<size_t>(end.ptr - digits));
}

void appendSigned(std::string& out, int64_t value) {
  if (value < 0) {
    out += '-';
    // Negated as unsigned, since the lowest int64_t has no positive counterpart: it comes out as
    // 9223372036854775808.
    appendUnsigned(out, 0 - static_cast<uint64_t>(value));
  } else {
    appendUnsigned(out, static_cast<uint64_t>(value));
  }
}

void appendUnsignedPadded(std::string& out, uint64_t value, int width) {
  char digits[20];
  char* end = digits + sizeof digits;
  char* p = end;
  // Runs at least once, so 0 still gets a digit.
  do {
    *--p = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  // A value wider than `width` makes the count negative, which adds no blanks.
  appendBlanks(out, width - static_cast<int>(end - p));
  out.append(p, static_cast<size_t>(end - p));
}

void appendTwoDigits(std::string& out, int value) {
  // Negative values get no zero: -5 is written "-5", already two characters.
  if (value >= 0 && value < 10) out += '0';
  appendSigned(out, value);
}

void appendHex(std::string& out, uint32_t value, int digits) {
  static const char kHex[] = "0123456789abcdef";
  char buffer[8];
  int n = 0;
  // Digits come out lowest first and are appended in reverse: 0x1F with four digits gives "001f".
  do {
    buffer[n++] = kHex[value & 0xF];
    value >>= 4;
  } while (value != 0);
  for (int i = n; i < digits; ++i) out += '0';
  while (n > 0) out += buffer[--n];
}

bool parseDecimal(std::string_view text, uint64_t& value) {
  int64_t number = 0;
  // On failure `value` is left as it was.
  if (readDecimal(text, {0, INT64_MAX, false, true}, number) != NumberFault::None) return false;
  value = static_cast<uint64_t>(number);
  return true;
}

}  // namespace quorix
