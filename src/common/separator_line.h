// The separator line of the console and the report: 76 times code page
// 437's horizontal line 0xC4, without a line end.
#pragma once

namespace quorix {

inline constexpr int kSeparatorLength = 76;
inline constexpr char kSeparatorByte = '\xC4';

}  // namespace quorix
