#include "report/number_format.h"

#include "common/text.h"

namespace quorix {
namespace {

// numerator / 2^shift in thousandths, rounded as the C library rounds.
uint64_t roundedThousandths(uint64_t numerator, int shift) {
  // numerator < 2^32 and shift <= 20, so numerator * 1000 fits in 64 bits.
  const uint64_t denominator = uint64_t{1} << shift;
  uint64_t scaled = numerator * 1000;
  uint64_t thousandths = scaled >> shift;
  uint64_t remainder = scaled & (denominator - 1);
  if (remainder * 2 > denominator || (remainder * 2 == denominator && (thousandths & 1) != 0)) {
    ++thousandths;
  }
  return thousandths;
}

}  // namespace

void appendMegabytes(std::string& out, uint64_t numerator, int shift) {
  const uint64_t thousandths = roundedThousandths(numerator, shift);
  uint64_t whole = thousandths / 1000;
  uint64_t fraction = thousandths % 1000;
  int length = 5;  // ".ddd" and at least one digit
  for (uint64_t rest = whole / 10; rest != 0; rest /= 10) ++length;
  appendBlanks(out, 8 - length);
  appendUnsigned(out, whole);
  out += '.';
  out += static_cast<char>('0' + fraction / 100);
  out += static_cast<char>('0' + fraction / 10 % 10);
  out += static_cast<char>('0' + fraction % 10);
}

void putMegabytes(TextCursor& out, uint32_t numerator, int shift) {
  const uint64_t thousandths = roundedThousandths(numerator, shift);
  out.putUnsigned(thousandths / 1000);
  out.put('.');
  out.putZeroPadded(thousandths % 1000, 3);
}

void appendCount(std::string& out, uint32_t count) { appendUnsignedPadded(out, count, 11); }

}  // namespace quorix
