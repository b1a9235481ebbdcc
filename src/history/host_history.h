// What the traffic history tells of a host's last days and months, node
// by node and in total: the days and months read from the counters'
// snapshots and the resets (traffic_days.h), the nodes with most traffic
// and the links gone quiet. --history prints it; the page draws a part of
// it. Memory follows the nodes and the days asked for, not the rows the
// database holds.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/node_address.h"
#include "history/traffic_days.h"
#include "platform/env.h"
#include "platform/status.h"

namespace quorix {

// What a question asks of the history.
struct HistoryQuestion {
  int64_t today = 0;    // the local date, days since 1970-01-01
  int hostDays = 30;    // the host's daily totals: the last N days
  int nodeDays = 30;    // each node's days, and the days its traffic is ranked by
  int months = 12;      // the host's and each node's monthly totals; 0 for none
  int quietDays = 7;    // a link is quiet with no traffic in the last N days
  bool resets = false;  // keep each node's resets
  // Keep each node's days and months; without, a node keeps only its sums
  // and whether it went quiet (what the busiest and quiet lists need).
  bool nodeSpans = true;
  // Whether a node is asked for (-link); every node when empty.
  std::function<bool(const NodeAddress& address, std::string_view name)> selected;
};

// One reset of a node: when, and what it zeroed of each period.
struct NodeReset {
  int64_t taken = 0;  // seconds since 1970, UTC
  PeriodFigures zeroed{};
};

struct NodeHistory {
  NodeAddress address;
  std::string name;               // code page 437, as the node file names it
  std::vector<SpanTraffic> days;  // the last nodeDays days, oldest first
  std::vector<SpanTraffic> months;
  std::vector<NodeReset> resets;  // in the order they were taken
  Figures dayTotal;               // the sum of its days
  std::optional<int64_t> lastTrafficDay;
  bool quiet = false;  // traffic in its days, none in the last quietDays
};

struct HostHistory {
  bool present = false;  // a history with at least one recorded run
  int64_t today = 0;
  int64_t firstRunDay = 0;
  int64_t lastRunDay = 0;
  std::vector<SpanTraffic> days;    // the host's last hostDays days
  std::vector<SpanTraffic> months;  // the host's last months months
  std::vector<NodeHistory> nodes;   // the asked nodes, by address
  // Dates other than today of which a chunk's readings were found not
  // whole and read around (left out), in order: a recording run reads and
  // sets aside only its own date's rows, so these stay (a later date's
  // until that date comes).
  std::vector<int64_t> damagedDays;
  // Whether a chunk's row of a date that is none (not YYYY-MM-DD) was
  // found and read around: no day holds its readings.
  bool undatedDamage = false;
};

// Reads the history at `path` (see HistoryReader::open): `history.present`
// stays false when there is none yet. Damaged readings of a date other
// than `question.today`, or of none, are read around (history.damagedDays,
// history.undatedDamage); of today they are a failure.
Status readHostHistory(Env& env, const std::string& path, const HistoryQuestion& question, HostHistory& history);

// The local date of `seconds` since 1970, by the clock's time zone.
int64_t localDay(Clock& clock, int64_t seconds);

// Up to `count` nodes with most traffic in their days (bytes in and out,
// then messages), nodes without any left out; indexes into history.nodes.
std::vector<size_t> busiestNodes(const HostHistory& history, size_t count);

// Indexes of the quiet links, the longest quiet first.
std::vector<size_t> quietNodes(const HostHistory& history);

}  // namespace quorix
