// The -link value turned into a link filter, once before the scan.
#pragma once

#include <optional>
#include <string_view>

#include "report/link_filter.h"

namespace quorix {

// A text with ":" is an address pattern when it holds a wildcard character,
// else an address; without ":" it is a name, "_" standing for a blank.
// None when an address cannot be read.
std::optional<LinkFilter> classifyLinkText(std::string_view text);

}  // namespace quorix
