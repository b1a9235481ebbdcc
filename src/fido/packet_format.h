// The outbound packet: FTS-0001 type 2 with the FSC-0039 type 2+ header
// fields, then packed messages, then the end-of-packet word.
#pragma once

#include <cstddef>

namespace quorix::packet_format {

inline constexpr size_t kHeaderSize = 58;
inline constexpr size_t kOrigNode = 0;
inline constexpr size_t kDestNode = 2;
inline constexpr size_t kYear = 4;
inline constexpr size_t kMonth = 6;  // 0-11
inline constexpr size_t kDay = 8;
inline constexpr size_t kHour = 10;
inline constexpr size_t kMinute = 12;
inline constexpr size_t kSecond = 14;
inline constexpr size_t kBaud = 16;
inline constexpr size_t kPacketType = 18;
inline constexpr size_t kOrigNet = 20;
inline constexpr size_t kDestNet = 22;
inline constexpr size_t kProductCodeLow = 24;
inline constexpr size_t kRevisionMajor = 25;
inline constexpr size_t kPassword = 26;  // 8 bytes
inline constexpr size_t kQOrigZone = 34;
inline constexpr size_t kQDestZone = 36;
inline constexpr size_t kAuxNet = 38;
inline constexpr size_t kCapabilityCopy = 40;
inline constexpr size_t kProductCodeHigh = 42;
inline constexpr size_t kRevisionMinor = 43;
inline constexpr size_t kCapabilityWord = 44;
inline constexpr size_t kOrigZone = 46;
inline constexpr size_t kDestZone = 48;
inline constexpr size_t kOrigPoint = 50;
inline constexpr size_t kDestPoint = 52;
inline constexpr size_t kProductData = 54;  // 4 bytes

inline constexpr unsigned kProductCode = 0xFE;
inline constexpr unsigned kRevisionMajorValue = 1;
inline constexpr unsigned kRevisionMinorValue = 85;
inline constexpr unsigned kCapabilityType2Plus = 0x0001;

// Packed message header, followed by four NUL-terminated texts: to, from,
// subject and the message text.
inline constexpr size_t kMessageHeaderSize = 34;
inline constexpr size_t kMessageType = 0;
inline constexpr size_t kMessageOrigNode = 2;
inline constexpr size_t kMessageDestNode = 4;
inline constexpr size_t kMessageOrigNet = 6;
inline constexpr size_t kMessageDestNet = 8;
inline constexpr size_t kMessageAttribute = 10;
inline constexpr size_t kMessageCost = 12;
inline constexpr size_t kMessageDateTime = 14;  // 20 bytes

// A subject longer than this gets no part suffix.
inline constexpr size_t kSubjectRoomForSuffix = 57;

}  // namespace quorix::packet_format
