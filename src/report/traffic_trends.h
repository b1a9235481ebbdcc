// What the traffic history tells of the days behind a report, handed to the
// page: the history database fills it, the page only draws it. A run
// without a history (none kept yet, --no-history, or a history that could
// not be read) hands none, and the page is drawn without its trends.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/node_address.h"

namespace quorix {

// One day's traffic of a node or of the whole host.
struct DayTraffic {
  std::string date;  // the host's local date, ISO 8601: "2026-03-10"
  uint64_t msgsIn = 0;
  uint64_t msgsOut = 0;
  uint64_t bytesIn = 0;
  uint64_t bytesOut = 0;
  // The day is not over, or no snapshot after it was taken: its figures are
  // its today counters as last seen, and may still grow.
  bool partial = false;
};

// A node's last days, oldest first, one entry a day (days without a
// snapshot count as days without traffic).
struct NodeTrend {
  NodeAddress address;
  std::vector<DayTraffic> days;
};

// A link gone quiet: traffic before, none in the last days.
struct QuietLink {
  NodeAddress address;
  std::string name;         // as the node file names it
  std::string lastTraffic;  // the last day with traffic, ISO 8601
};

struct TrafficTrends {
  std::vector<DayTraffic> hostDays;  // the host's last 90 days, oldest first
  std::vector<NodeTrend> nodes;      // the last 30 days of each node of the node file
  std::vector<QuietLink> quiet;      // oldest last traffic first
};

}  // namespace quorix
