// CRC-32 (the polynomial of zip and PNG), used to seal the program file so
// that an altered copy is noticed at start.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quorix {

// Continues `crc` (start with 0) over `size` bytes.
uint32_t crc32Update(uint32_t crc, const void* data, size_t size);

}  // namespace quorix
