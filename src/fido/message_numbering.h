// The numbers of a netmail directory's stored messages: the highest *.MSG
// there and the high-water mark a tosser keeps in message 1, which it
// never sends; a new message is numbered above both.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/env.h"

namespace quorix {

// Message 1 is a tosser's high-water mark; a message number is at most
// 32767.
inline constexpr int kHighWaterMark = 1;
inline constexpr int kHighestMessageNumber = 32767;

// The message number a file name stands for: the decimal number at the
// start of its part before the first "." (an optional sign, then digits),
// 1 to 32767; 0 for a name of no message number (no digits, a number
// below 1, or one past 32767, which would otherwise be read modulo 16 bits
// as another message: 65537 is no 1).
int messageNumberOf(std::string_view name);

// What one listing of a netmail directory tells: the highest number of its
// *.MSG files (of either case; 1 when there are none, as message 1 is a
// tosser's high-water mark) and the names message 1 goes by there.
struct NetmailNumbers {
  int highest = 1;
  std::vector<std::string> markNames;
};

// Lists the directory; one that is not there holds no message. A listing
// that fails gives no numbers.
Status listNetmailNumbers(Env& env, const std::string& directory, NetmailNumbers& numbers);

// The high-water mark that message 1 holds now (an unsigned 16-bit value;
// 0 when there is none), read afresh from the names the listing found and
// from the names a tosser gives message 1 it writes later: one small read
// each, no listing. A read that fails gives no mark.
Status readHighWaterMark(Env& env, const std::string& directory, const NetmailNumbers& numbers, uint16_t& mark);

// The number for the next message: one more than the highest number of the
// directory's *.MSG files (of either case) and of the high-water mark that message 1 may hold (an
// unsigned 16-bit value); never below 2. Above 32767 there is none. A
// directory that is not there holds no message: 2. A listing or a read of
// message 1 that fails gives no number: a message numbered without them
// could land under the messages there or under the tosser's mark.
Status nextMessageNumber(Env& env, const std::string& directory, int& number);

}  // namespace quorix
