// The stored netmail message of FTS-0001, one *.MSG file per message: a
// 190-byte header, the message text and a NUL. The fill bytes 176-183 carry
// the zones and points.
#pragma once

#include <cstddef>

namespace quorix::stored_message {

inline constexpr size_t kHeaderSize = 190;
inline constexpr size_t kFromUserName = 0;  // 36 bytes
inline constexpr size_t kToUserName = 36;   // 36 bytes
inline constexpr size_t kSubject = 72;      // 72 bytes
inline constexpr size_t kDateTime = 144;    // 20 bytes
inline constexpr size_t kNameWidth = 36;
inline constexpr size_t kSubjectWidth = 72;
inline constexpr size_t kTimesRead = 164;
inline constexpr size_t kDestNode = 166;
inline constexpr size_t kOrigNode = 168;
inline constexpr size_t kCost = 170;
inline constexpr size_t kOrigNet = 172;
inline constexpr size_t kDestNet = 174;
inline constexpr size_t kDestZone = 176;
inline constexpr size_t kOrigZone = 178;
inline constexpr size_t kDestPoint = 180;
inline constexpr size_t kOrigPoint = 182;
inline constexpr size_t kReplyTo = 184;
inline constexpr size_t kAttribute = 186;
inline constexpr size_t kNextReply = 188;

// Attribute bits.
inline constexpr unsigned kPrivate = 0x0001;
inline constexpr unsigned kCrash = 0x0002;
inline constexpr unsigned kKillSent = 0x0080;
inline constexpr unsigned kLocal = 0x0100;
inline constexpr unsigned kHold = 0x0200;

}  // namespace quorix::stored_message
