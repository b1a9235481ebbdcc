// The -link selection: which node records a report or reset reaches, by one
// name, one address or one wildcard pattern.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/node_address.h"
#include "host/node_record.h"

namespace quorix {

enum class LinkFilterKind { None, Name, AddressPattern, Address };

struct LinkFilter {
  LinkFilterKind kind = LinkFilterKind::None;
  std::string text;       // Name (blanks for "_") and AddressPattern
  NodeAddress address;    // Address
};

// The -link value turned into a filter, once before the scan. A text with
// ":" is an address pattern when it holds a wildcard character, else an
// address; without ":" it is a name, "_" standing for a blank. None when an
// address cannot be read.
std::optional<LinkFilter> classifyLinkText(std::string_view text);

// True when the record is to be reported or reset.
bool nodeSelected(const LinkFilter& filter, RecordView record);

}  // namespace quorix
