// The report as a CSV table (RFC 4180): UTF-8, CRLF line ends, a header
// row, then one row per listed node - its address and the parts of it, its
// name, the four exact counters of every listed period and the times since
// which both directions are counted. A spreadsheet, rrdtool's or
// Grafana's import reads it as it is.
#pragma once

#include "platform/buffered_file.h"
#include "report/data_fields.h"

namespace quorix {

class CsvReport : public DataReport {
 public:
  CsvReport(BufferedFile& out, Clock& clock, const DataReportContext& context);
  void begin() override;
  void node(RecordView record) override;
  void end() override {}

 private:
  BufferedFile& out_;
  SlotRange slots_;
  IsoStamps stamps_;
};

}  // namespace quorix
