// The seal at the end of the program file: a magic text and the CRC-32 of
// every byte before the seal. The build appends it after linking; the
// program checks it at every start.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quorix {

inline constexpr char kSealMagic[8] = {'Q', 'R', 'X', 'S', 'E', 'A', 'L', '1'};
inline constexpr size_t kSealSize = 12;  // magic, then the CRC-32 little-endian

}  // namespace quorix
