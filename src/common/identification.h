// The program's identification string, "<name> v.<version>": the console
// banner, the report's closing line, the PID kludge and the From name of
// every message use it.
#pragma once

#include <array>
#include <string_view>

#include "common/program_version.h"

namespace quorix {

namespace identification_detail {
inline constexpr std::string_view kVersionMark = " v.";
inline constexpr auto kText = [] {
  std::array<char, kProgramName.size() + kVersionMark.size() + kProgramVersion.size() + 1> text{};
  size_t at = 0;
  for (std::string_view part : {kProgramName, kVersionMark, kProgramVersion}) {
    for (char c : part) text[at++] = c;
  }
  return text;  // the last byte stays NUL
}();
}  // namespace identification_detail

inline constexpr const char* kIdentification = identification_detail::kText.data();

}  // namespace quorix
