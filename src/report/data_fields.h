// What the report's data files - the CSV table, the JSON document and the
// HTML page - share: the periods they list and their names, a node's
// figures, times in ISO 8601 with the local offset, and exact totals.
// Every figure is the counter as the node file holds it, in bytes; none is
// cut to kilobytes as the text report's columns are.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/node_address.h"
#include "common/report_period.h"
#include "host/node_record.h"
#include "platform/env.h"
#include "report/report_options.h"
#include "report/traffic_trends.h"

namespace quorix {

// What a data file says of the run besides its nodes.
struct DataReportContext {
  ReportOptions options;  // period, layout and the empty-record rules
  NodeAddress host;       // the host's main address
  uint32_t madeAt = 0;    // when the report was made, seconds since 1970
  // The history's trends for the page, or none (the page is drawn without).
  const TrafficTrends* trends = nullptr;
};

// The period slots a data file lists: the report's period, or all eight
// for the All layout (-all). Slots run from `first` to before `end`.
struct SlotRange {
  int first;
  int end;
};
SlotRange listedSlots(const ReportOptions& options);

// Names of the periods by slot: keys for the data ("last_week") and the
// words of the text report's header ("last week").
extern const char* const kPeriodKeys[kPeriodSlots];
extern const char* const kPeriodWords[kPeriodSlots];

// The program's name and version, as its project sets them.
std::string_view programName();
std::string_view programVersion();

// Sums over the listed nodes, per period, in 64 bits: exact, where the
// text report's totals wrap at 2^32 and count whole kilobytes per node.
struct PeriodTotals {
  uint64_t nodes = 0;
  uint64_t messagesIn = 0;
  uint64_t messagesOut = 0;
  uint64_t bytesIn = 0;
  uint64_t bytesOut = 0;
};
struct DataTotals {
  std::array<PeriodTotals, kPeriodSlots> periods{};
  void add(RecordView record, SlotRange slots);
};

// "2026-12-22T14:25:00+01:00": `seconds` since 1970 as local time, with
// the offset from UTC that the local time zone had then.
void appendIsoTime(std::string& out, Clock& clock, uint32_t seconds);

// The length of such a time of 1969 to 2106 with an offset of less than
// 100 hours, as every local time zone has.
inline constexpr size_t kIsoTimeMax = 25;

// The ISO texts of record stamps; each of the last two stamps is converted
// once (a node file's records mostly share their stamps). A text is at
// most kIsoTimeMax characters, whatever the clock says, so that a node's
// line keeps to its bound.
class IsoStamps {
 public:
  explicit IsoStamps(Clock& clock) : clock_(clock) {}
  std::string_view text(uint32_t seconds);

 private:
  struct Entry {
    bool have = false;
    uint32_t seconds = 0;
    std::string text;
  };
  Clock& clock_;
  Entry entries_[2];
  int next_ = 0;
};

// One report data file being written: it is given the nodes the text
// report lists, in file order, and then ends.
class DataReport {
 public:
  virtual ~DataReport() = default;
  virtual void begin() = 0;
  virtual void node(RecordView record) = 0;
  virtual void end() = 0;
};

}  // namespace quorix
