// Text written through a cursor into a buffer whose room the writer has
// made sure of beforehand: the report's data files format a million nodes,
// each of a bounded size, and a size check and a call per number or word
// (as std::string's appends make) would cost more than the formatting. A
// writer states the bound of what it writes (the k...Max constants of the
// pieces it puts) and gives a buffer of that size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace quorix {

// The widest decimal number of 64 bits.
inline constexpr size_t kUnsignedMax = 20;

class TextCursor {
 public:
  explicit TextCursor(char* at) : at_(at) {}

  char* at() const { return at_; }

  void put(char c) { *at_++ = c; }
  void put(std::string_view text) {
    std::memcpy(at_, text.data(), text.size());
    at_ += text.size();
  }

  // `value` in decimal, as "%llu" writes it: at most kUnsignedMax characters.
  void putUnsigned(uint64_t value) { putDigits(value, digitCount(value)); }

  // `value` in decimal with at least `width` digits, zeros in front (as
  // "%0*llu"); a wider value is written whole.
  void putZeroPadded(uint64_t value, size_t width) {
    const size_t length = digitCount(value);
    while (length < width) {
      *at_++ = '0';
      --width;
    }
    putDigits(value, length);
  }

  // `value` in decimal right-aligned with blanks in `width` columns (as
  // "%*llu"); a wider value is written whole.
  void putPadded(uint64_t value, size_t width) {
    // Zero has a digit too: no width below 1 holds it.
    if (width >= 1 && width <= kUnsignedMax && (width == kUnsignedMax || value < kPowersOfTen[width])) {
      putRightAligned(value, width);
      return;
    }
    const size_t length = digitCount(value);
    if (length < width) putBlanks(width - length);
    putDigits(value, length);
  }

  // `value` right-aligned in `width` columns that hold all its digits (at
  // least one).
  void putRightAligned(uint64_t value, size_t width) {
    std::memset(at_, ' ', width);
    at_ += width;
    writeBackwards(at_, value);
  }

  void putBlanks(size_t count) {
    std::memset(at_, ' ', count);
    at_ += count;
  }

  // 0-999 as three digits.
  void putThreeDigits(unsigned value) {
    *at_++ = static_cast<char>('0' + value / 100 % 10);
    putTwoDigits(value % 100);
  }

  // 0-99 as two digits.
  void putTwoDigits(unsigned value) {
    *at_++ = static_cast<char>('0' + value / 10 % 10);
    *at_++ = static_cast<char>('0' + value % 10);
  }

 private:
  static size_t digitCount(uint64_t value) {
    size_t length = 1;
    for (uint64_t power = 10; value >= power; power *= 10) {
      if (++length == kUnsignedMax) break;  // 10^20 is beyond 64 bits
    }
    return length;
  }

  // 10^0 to 10^19.
  static constexpr uint64_t kPowersOfTen[kUnsignedMax] = {1u,
                                                          10u,
                                                          100u,
                                                          1000u,
                                                          10000u,
                                                          100000u,
                                                          1000000u,
                                                          10000000u,
                                                          100000000u,
                                                          1000000000u,
                                                          10000000000u,
                                                          100000000000u,
                                                          1000000000000u,
                                                          10000000000000u,
                                                          100000000000000u,
                                                          1000000000000000u,
                                                          10000000000000000u,
                                                          100000000000000000u,
                                                          1000000000000000000u,
                                                          10000000000000000000u};

  // The `length` digits of `value`.
  void putDigits(uint64_t value, size_t length) {
    at_ += length;
    writeBackwards(at_, value);
  }

  // The digits of `value` ending before `end`, written from the last, two
  // at a time (in 32 bits once the value fits them, which is cheaper).
  static void writeBackwards(char* end, uint64_t value) {
    static constexpr char kPairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    char* p = end;
    while (value > 0xFFFFFFFFu) {
      const size_t pair = static_cast<size_t>(value % 100) * 2;
      value /= 100;
      *--p = kPairs[pair + 1];
      *--p = kPairs[pair];
    }
    uint32_t small = static_cast<uint32_t>(value);
    while (small >= 100) {
      const size_t pair = static_cast<size_t>(small % 100) * 2;
      small /= 100;
      *--p = kPairs[pair + 1];
      *--p = kPairs[pair];
    }
    if (small >= 10) {
      const size_t pair = static_cast<size_t>(small) * 2;
      *--p = kPairs[pair + 1];
      *--p = kPairs[pair];
    } else {
      *--p = static_cast<char>('0' + small);
    }
  }

  char* at_;
};

}  // namespace quorix
