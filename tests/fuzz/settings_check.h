// Invariants of a RunSettings record after any input: every text field
// ends in a NUL within its maximum, every flag is 0 or 1.
#pragma once

#include <cstdlib>
#include <cstring>

#include "run/options.h"

namespace quorix {

inline void checkSettings(const RunSettings& settings) {
  for (const OptionSpec* row = kOptionTable; row->name != nullptr; ++row) {
    const char* field = reinterpret_cast<const char*>(&settings) + row->field;
    if (row->kind == OptionKind::Text) {
      if (std::memchr(field, '\0', row->maxLength + 1) == nullptr) std::abort();
    } else if (row->kind == OptionKind::Flag) {
      int16_t flag;
      std::memcpy(&flag, field, sizeof flag);
      if (flag != 0 && flag != 1) std::abort();
    }
  }
}

}  // namespace quorix
