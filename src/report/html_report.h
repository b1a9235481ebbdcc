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
#include "report/html_chart.h"
#include "report/report_options.h"
#include "report/report_writer.h"

namespace quorix {

class HtmlReport : public DataReport {
 public:
  HtmlReport(BufferedFile& out, Clock& clock, const DataReportContext& context);
  void begin() override;
  void node(RecordView record) override;
  void end() override;

 private:
  void putRow(TextCursor& text, RecordView record, int slot, std::string_view name);
  // The text report's "since" date of the stamp, the last one kept: the
  // nodes of a node file mostly share their stamps.
  std::string_view sinceText(uint32_t seconds);
  // The footer's rows: the totals of every listed period.
  void appendTotals(std::string& text) const;

  BufferedFile& out_;
  Clock& clock_;
  DataReportContext context_;
  SlotRange slots_;
  int chartSlot_;
  bool haveSince_ = false;
  uint32_t sinceSeconds_ = 0;
  std::string sinceText_;
  DataTotals totals_;
  uint64_t kbIn_ = 0;   // whole kilobytes per node, summed as the
  uint64_t kbOut_ = 0;  // text report's totals are (without its wrap)
  HtmlChart chart_;
  std::string text_;
};

}  // namespace quorix
