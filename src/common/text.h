// Small text helpers shared by every subsystem: the letter folding FidoNet
// software uses (only A-Z), bounded copies, and fast decimal formatting.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace quorix {

inline char foldLetter(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
inline char upperLetter(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// Equal when only the letters A-Z differ in case.
bool equalsIgnoringCase(std::string_view a, std::string_view b);

// True when `text` begins with `prefix`, letters A-Z folded.
bool startsWithIgnoringCase(std::string_view text, std::string_view prefix);

// Every "_" becomes a blank: option values cannot carry blanks.
void underscoresToBlanks(std::string& text);

// The text of a NUL-terminated field of `width` bytes, never read past it.
std::string_view fieldText(const uint8_t* field, size_t width);

// Copies at most `maxLength` characters of `value` into a field of
// maxLength + 1 bytes and ends it with a NUL.
void copyBounded(char* field, size_t maxLength, std::string_view value);

// Appends `value` in decimal.
void appendUnsigned(std::string& out, uint64_t value);
// Reads a text of decimal digits only, below 2^62; false otherwise.
bool parseDecimal(std::string_view text, uint64_t& value);
void appendSigned(std::string& out, int64_t value);

// Appends `value` in decimal, right-aligned with blanks in `width` columns
// (wider values are written whole), as "%*lu" does.
void appendUnsignedPadded(std::string& out, uint64_t value, int width);

// Appends `value` with at least two digits, as "%02d" does.
void appendTwoDigits(std::string& out, int value);

// Appends `count` blanks.
inline void appendBlanks(std::string& out, int count) {
  if (count > 0) out.append(static_cast<size_t>(count), ' ');
}

// Lower-case hexadecimal with at least `digits` digits.
void appendHex(std::string& out, uint32_t value, int digits);

}  // namespace quorix
