// The report's number columns, formatted with integer arithmetic: counts as
// "%11lu" and megabytes as "%8.3lf" of an exact binary fraction, rounded as
// the C library rounds (an exact half goes to the even digit).
#pragma once

#include <cstdint>
#include <string>

#include "common/text_cursor.h"

namespace quorix {

// "%8.3lf" of numerator / 2^shift (shift 20 for bytes, 10 for kilobytes).
void appendMegabytes(std::string& out, uint64_t numerator, int shift);

// "%.3lf" of numerator / 2^shift, without padding: at most kMegabytesMax
// characters for numerators below 2^32, at most kUnsignedMax + 4 for the
// 64-bit sums of the page's totals.
inline constexpr size_t kMegabytesMax = 11;  // "4194304.000": 2^32 kilobytes
void putMegabytes(TextCursor& out, uint64_t numerator, int shift);

// "%8.3lf" of numerator / 2^shift through a cursor, for numerators below
// 2^32: at most kMegabytesMax characters.
void putMegabytesColumn(TextCursor& out, uint32_t numerator, int shift);

// "%11lu".
void appendCount(std::string& out, uint32_t count);
// The same through a cursor: always kCountWidth characters, as no count of
// 32 bits is wider.
inline constexpr size_t kCountWidth = 11;
inline void putCount(TextCursor& out, uint32_t count) { out.putPadded(count, kCountWidth); }

}  // namespace quorix
