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
  // Numerators of 2^32 and more (the HTML totals' exact sums) are rare:
  // the string path keeps them, the report's columns use the cursor.
  const uint64_t thousandths = roundedThousandths(numerator, shift);
  uint64_t whole = thousandths / 1000;
  uint64_t fraction = thousandths % 1000;
  char text[kUnsignedMax + 4];
  TextCursor cursor(text);
  cursor.putPadded(whole, 4);  // "%8.3lf": the whole part in at least 4 columns
  cursor.put('.');
  cursor.putZeroPadded(fraction, 3);
  out.append(text, static_cast<size_t>(cursor.at() - text));
}

void putMegabytesColumn(TextCursor& out, uint32_t numerator, int shift) {
  const uint64_t thousandths = roundedThousandths(numerator, shift);
  const uint64_t whole = thousandths / 1000;
  const uint32_t fraction = static_cast<uint32_t>(thousandths - whole * 1000);
  // The whole part in at least 4 columns; a megabyte count of 32 bits
  // (below 4097) always fits them.
  out.putPadded(whole, 4);
  out.put('.');
  out.putThreeDigits(fraction);
}

void putMegabytes(TextCursor& out, uint64_t numerator, int shift) {
  const uint64_t thousandths = roundedThousandths(numerator, shift);
  out.putUnsigned(thousandths / 1000);
  out.put('.');
  out.putZeroPadded(thousandths % 1000, 3);
}

void appendCount(std::string& out, uint32_t count) { appendUnsignedPadded(out, count, 11); }

}  // namespace quorix
