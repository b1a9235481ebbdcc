// The report as one web page: self-contained HTML5 (no other file, font
// or script is fetched, so it opens from a file:// path and from a web
// server alike). It shows the title with the host's address, the period and
// the time; the table of the text report's columns, with the text report's
// rounding shown and the exact figures in each cell's title and data-v
// attribute, sortable by a click on a column header (a few lines of inline
// script; without script the table reads as written); an inline SVG bar
// chart of the bytes in and out of the nodes with the most traffic, scaled
// to the largest, each bar titled for screen readers; and the totals.
// Colours follow the reader's light or dark preference.
//
// The table is written as the nodes come; the chart, which needs the top
// nodes, follows it in the file and is placed above it by the style sheet,
// so a node file of any size takes the same memory.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/buffered_file.h"
#include "report/data_fields.h"
#include "report/report_writer.h"
#include "report/report_options.h"

namespace quorix {

// The nodes the chart shows at most.
inline constexpr size_t kChartNodes = 50;

class HtmlReport : public DataReport {
 public:
  HtmlReport(BufferedFile& out, Clock& clock, const DataReportContext& context);
  void begin() override;
  void node(RecordView record) override;
  void end() override;

  // A node of the chart: its label and its bytes in and out.
  struct Bar {
    uint64_t traffic = 0;  // in and out, the order of the chart
    uint64_t sequence = 0; // file order, for ties
    NodeAddress address;
    std::array<char, kNameWidth> name{};  // as the node file holds it
    size_t nameLength = 0;
    std::string label;       // name and address, escaped
    std::string shortLabel;  // the same, cut to fit beside the bars
    uint32_t bytesIn = 0;
    uint32_t bytesOut = 0;
  };

 private:
  void appendRow(std::string& text, RecordView record, int slot, const std::string& name);
  void keepForChart(RecordView record);

  BufferedFile& out_;
  Clock& clock_;
  DataReportContext context_;
  SlotRange slots_;
  int chartSlot_;
  StampTimes stamps_;
  DataTotals totals_;
  uint64_t kbIn_ = 0;        // whole kilobytes per node, summed as the
  uint64_t kbOut_ = 0;       // text report's totals are (without its wrap)
  std::vector<Bar> top_;     // a heap: the least of the kept nodes first
  uint64_t sequence_ = 0;
  std::string text_;
};

}  // namespace quorix
