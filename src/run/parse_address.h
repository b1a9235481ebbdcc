// Address text ("zone:net/node.point") into a NodeAddress, as -link, -dest
// and -orig give it.
#pragma once

#include <string_view>

#include "common/node_address.h"

namespace quorix {

// Reads the text against "%u:%u/%u.%u", stopping where it departs from the
// pattern; fields not read are 0. Accepted when zone and net were read.
bool parseAddress(std::string_view text, NodeAddress& address);

}  // namespace quorix
