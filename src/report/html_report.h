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
#include <string_view>
#include <vector>

#include "common/text_cursor.h"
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

  // A node of the chart: its address, its name and its bytes in and out.
  struct Bar {
    NodeAddress address;
    std::array<char, kNameWidth> name{};  // as the node file holds it
    size_t nameLength = 0;
    uint32_t bytesIn = 0;
    uint32_t bytesOut = 0;
  };
  // A kept node's place in the chart's order, and where its bar is.
  struct Rank {
    uint64_t traffic;   // in and out, the order of the chart
    uint64_t sequence;  // file order, for ties
    uint32_t bar;       // its index in bars_
  };

 private:
  void putRow(TextCursor& text, RecordView record, int slot, std::string_view name);
  // The text report's "since" date of the stamp, the last one kept: the
  // nodes of a node file mostly share their stamps.
  std::string_view sinceText(uint32_t seconds);
  void keepForChart(RecordView record, const PeriodCounts& figures);

  BufferedFile& out_;
  Clock& clock_;
  DataReportContext context_;
  SlotRange slots_;
  int chartSlot_;
  bool haveSince_ = false;
  uint32_t sinceSeconds_ = 0;
  std::string sinceText_;
  DataTotals totals_;
  uint64_t kbIn_ = 0;        // whole kilobytes per node, summed as the
  uint64_t kbOut_ = 0;       // text report's totals are (without its wrap)
  std::vector<Rank> ranks_;  // a heap: the least of the kept nodes first
  std::vector<Bar> bars_;    // the kept nodes, at most kChartNodes
  uint64_t sequence_ = 0;
  std::string text_;
};

}  // namespace quorix
