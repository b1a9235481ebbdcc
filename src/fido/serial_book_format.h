// The serial book, quorix.ser in the host directory: the message serials
// that runs of this host gave within the last seven days, and the counter of
// the substitute serials, so that no two messages of the host carry one
// MSGID even when several runs post in the same hundredth of a second.
//
// A 24-byte header, then one 8-byte entry per serial, oldest first. All
// numbers are little-endian; the check value is the CRC-32 of every byte of
// the file but its own four.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quorix::serial_book_format {

inline constexpr char kMagic[4] = {'Q', 'X', 'S', 'B'};
inline constexpr uint16_t kVersion = 1;

inline constexpr size_t kMagicAt = 0;                     // 4 bytes "QXSB"
inline constexpr size_t kVersionAt = 4;                   // 16 bits
inline constexpr size_t kFlagsAt = 6;                     // 16 bits, kCounterSet
inline constexpr size_t kCounterAt = 8;                   // 32 bits: the last substitute's upper 26 bits
inline constexpr uint32_t kCounterMask = (1u << 26) - 1;  // the counter's 26 bits
inline constexpr size_t kCountAt = 12;                    // 32 bits: entries that follow
inline constexpr size_t kReservedAt = 16;                 // 32 bits, zero
inline constexpr size_t kCheckAt = 20;                    // 32 bits: CRC-32 of the rest
inline constexpr size_t kHeaderSize = 24;

inline constexpr uint16_t kCounterSet = 1;  // a substitute serial has been given

inline constexpr size_t kEntrySerialAt = 0;  // 32 bits: the serial
inline constexpr size_t kEntryGivenAt = 4;   // 32 bits: when, seconds since 1970 (UTC)
inline constexpr size_t kEntrySize = 8;

// A run records at most twice its parts' serials (at most 8,191 more than
// it used, the rest of its last batch when it could not tell its parts
// ahead), so a host that posts a report split at every line, daily, stays
// far below this; a file that claims more is damaged.
inline constexpr uint32_t kMaxEntries = 1u << 20;

}  // namespace quorix::serial_book_format
