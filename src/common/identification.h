// The program's identification string: the console banner, the report's
// closing line, the PID kludge and the From name of every message use it.
#pragma once

namespace quorix {

inline constexpr char kIdentification[] = "quorix v.1.85";

// The separator line of the console and the report: 76 times code page
// 437's horizontal line 0xC4, without a line end.
inline constexpr int kSeparatorLength = 76;
inline constexpr char kSeparatorByte = '\xC4';

}  // namespace quorix
