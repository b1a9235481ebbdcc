// The report as a JSON document (RFC 8259, UTF-8): the generator and its
// version, the host's main address, the listed periods, when the report
// was made, the listed nodes with their exact counters and the totals. It
// is written as the nodes come, one node to a line, so a node file of any
// size takes the same memory.
#pragma once

#include "platform/buffered_file.h"
#include "report/data_fields.h"

namespace quorix {

class JsonReport : public DataReport {
 public:
  JsonReport(BufferedFile& out, Clock& clock, const DataReportContext& context);
  void begin() override;
  void node(RecordView record) override;
  void end() override;

 private:
  BufferedFile& out_;
  Clock& clock_;
  DataReportContext context_;
  SlotRange slots_;
  IsoStamps stamps_;
  DataTotals totals_;
  bool first_ = true;
};

// Appends `text` (UTF-8) as a JSON string, quotes included.
void appendJsonString(std::string& out, std::string_view text);

}  // namespace quorix
