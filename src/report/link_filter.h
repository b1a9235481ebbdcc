// The -link selection: which node records a report or reset reaches, by one
// name, one address or one wildcard pattern.
#pragma once

#include <string>

#include "common/node_address.h"
#include "host/node_record.h"

namespace quorix {

enum class LinkFilterKind { None, Name, AddressPattern, Address };

struct LinkFilter {
  LinkFilterKind kind = LinkFilterKind::None;
  std::string text;       // Name (blanks for "_") and AddressPattern
  NodeAddress address;    // Address
};

// True when the record is to be reported or reset.
bool nodeSelected(const LinkFilter& filter, RecordView record);

}  // namespace quorix
