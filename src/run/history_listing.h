// What --history prints: the host's daily totals of the last days, its
// monthly totals, the nodes with most traffic and the links gone quiet,
// as text in fixed columns like the report's (names in code page 437, as
// the node file holds them), or as one JSON document (--history=json)
// that also holds each node's days and resets.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "common/node_address.h"
#include "history/host_history.h"
#include "platform/env.h"

namespace quorix {

// What the listing says of the run beside the history.
struct HistoryListingContext {
  NodeAddress host;      // the host's main address
  std::string linkText;  // the -link value as given; empty for every node
  int busiest = 10;      // how many nodes of most traffic
  int quietDays = 7;
};

// The text, code page 437, lines ending in "\n".
std::string historyText(const HostHistory& history, const HistoryListingContext& context);

// The JSON document (RFC 8259, UTF-8), ending in "\n", handed to `put`
// in pieces as it is made (a host's nodes make megabytes of it).
void writeHistoryJson(const HostHistory& history, const HistoryListingContext& context, Clock& clock,
                      const std::function<void(std::string_view)>& put);

}  // namespace quorix
