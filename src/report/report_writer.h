// The "Node Traffic Report": its header, one entry per selected node in the
// Default, Long or All layout, the column totals and the closing lines.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "host/node_record.h"
#include "platform/buffered_file.h"
#include "platform/env.h"
#include "report/report_options.h"

namespace quorix {

// Column totals; every addition wraps modulo 2^32.
struct ReportTotals {
  uint32_t messagesIn = 0;
  uint32_t messagesOut = 0;
  uint32_t kbIn = 0;
  uint32_t kbOut = 0;
};

// Turns record stamps into local time when a layout prints them, and
// only then; the same stamp is converted once.
class StampTimes {
 public:
  explicit StampTimes(Clock& clock) : clock_(clock) {}
  const LocalTime& localTime(uint32_t seconds);
  // The stamp as the Long and All layouts print it, "DD MMM YY, hh:mm:ss":
  // valid until the next call.
  std::string_view dateText(uint32_t seconds);

 private:
  Clock& clock_;
  bool have_ = false;
  uint32_t seconds_ = 0;
  LocalTime local_;
  bool haveText_ = false;
  uint32_t textSeconds_ = 0;
  std::string dateText_;
};

void writeReportHeader(BufferedFile& report, const ReportOptions& options, const LocalTime& now);

// Writes the node's entry and adds to the totals; which nodes are listed is
// decided before (nodeListed).
void writeNodeEntry(BufferedFile& report, RecordView record, StampTimes& stamps, const ReportOptions& options,
                    ReportTotals& totals);

void writeReportEnd(BufferedFile& report, const ReportOptions& options, const ReportTotals& totals);

}  // namespace quorix
