// The separator line of the report and of the console's banner: 76 times
// code page 437's horizontal line 0xC4, without a line end.
#pragma once

#include <string>

namespace quorix {

inline constexpr int kSeparatorLength = 76;
inline constexpr char kSeparatorByte = '\xC4';

inline std::string separatorLine() { return std::string(kSeparatorLength, kSeparatorByte); }

}  // namespace quorix
