// The usage text shown for -?, -h, --help or a first argument that is no
// option.
#pragma once

#include <string>

namespace quorix {

// The 23 lines, joined by "\n", without a final line end.
std::string usageText();

}  // namespace quorix
