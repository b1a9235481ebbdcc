// A fast 64-bit hash of bytes, not for secrets: what tells two texts or
// records apart without keeping them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace quorix {

// One step of the hash: a word folded into a lane.
inline uint64_t mixStep(uint64_t lane, uint64_t word) {
  constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
  lane = (lane ^ word) * kMultiplier;
  return lane ^ (lane >> 29);
}

// Folds `size` bytes into a 64-bit hash from `hash`: bytes that differ in
// any byte, or in their number, get another value (but for a chance of one
// in 2^64). Four lanes of eight bytes are mixed side by side, so the
// processor multiplies them at once; what is left goes eight bytes at a
// time, then the last few with the size.
inline uint64_t hashBytes(uint64_t hash, const uint8_t* bytes, size_t size) {
  uint64_t lanes[4] = {hash, hash ^ 0x243F6A8885A308D3ull, hash ^ 0x13198A2E03707344ull, hash ^ 0xA4093822299F31D0ull};
  size_t at = 0;
  for (; at + 32 <= size; at += 32) {
    for (size_t lane = 0; lane < 4; ++lane) {
      uint64_t word = 0;
      std::memcpy(&word, bytes + at + lane * 8, 8);
      lanes[lane] = mixStep(lanes[lane], word);
    }
  }
  for (; at + 8 <= size; at += 8) {
    uint64_t word = 0;
    std::memcpy(&word, bytes + at, 8);
    lanes[0] = mixStep(lanes[0], word);
  }
  uint64_t tail = size;
  for (; at < size; ++at) tail = tail << 8 | bytes[at];
  uint64_t folded = mixStep(lanes[0], tail);
  for (size_t lane = 1; lane < 4; ++lane) folded = mixStep(folded, lanes[lane]);
  return folded;
}

}  // namespace quorix
