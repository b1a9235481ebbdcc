// The report as one web page: self-contained HTML5 (no other file, font
// or script is fetched, so it opens from a file:// path and from a web
// server alike). It shows the title with the host's address, the period and
// the time; the totals, at the top and at the foot; an HTML bar chart of
// the bytes in and out of the nodes with the most traffic, scaled to the
// largest; with the history's trends, the host's daily traffic and the
// links gone quiet; and the table of the text report's columns, with the
// text report's rounding shown and the exact figures in each cell's title
// and in what a tap on a row shows. Colours follow the reader's light or
// dark preference; on a narrow screen the rows become cards.
//
// A hub's node file has tens of thousands of nodes, and a page of as many
// table rows takes minutes to load and to sort. So the page holds its rows
// as data - one compact JSON array a node, in a <script
// type="application/json"> element - and its script draws only the rows
// in sight, a few screens at a time, and sorts the data, not the rows. The
// first kStaticRows rows stand in the page as a table of their own, so that
// without script the first rows, the totals, the chart and a note on the
// rest still read.
//
// The rows and their data are written as the nodes come; the totals and the
// chart, which need every node, follow them in the file and are placed
// above the table by the style sheet, so a node file of any size takes the
// same memory.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/text_cursor.h"
#include "platform/buffered_file.h"
#include "report/data_fields.h"
#include "report/html_chart.h"
#include "report/report_options.h"
#include "report/report_writer.h"

namespace quorix {

// The rows a page holds as a table of its own, readable without script
// (at least: the table ends behind the node that fills it).
inline constexpr uint64_t kStaticRows = 100;

class HtmlReport : public DataReport {
 public:
  HtmlReport(BufferedFile& out, Clock& clock, const DataReportContext& context);
  void begin() override;
  void node(RecordView record) override;
  void end() override;

 private:
  // The table's head: a cell for each column the layout lists.
  void appendTableHead(std::string& text) const;
  void putRow(TextCursor& text, RecordView record, int slot, std::string_view name);
  // The node's entry of the page's data: name, address, since and figures.
  void putData(TextCursor& text, RecordView record);
  // Ends the table of the first rows and opens the data, which from then
  // on is written as the nodes come.
  void closeStaticTable();
  // The text report's "since" date of the stamp, the last one kept: the
  // nodes of a node file mostly share their stamps.
  std::string_view sinceText(uint32_t seconds);
  // The totals of every listed period, as a table; the same at the top of
  // the page and at its foot.
  void appendTotals(std::string& text) const;
  void appendTotalsRow(std::string& text, int slot) const;
  // What a reader without script is told of the rows not shown.
  void appendNotes(std::string& text) const;

  BufferedFile& out_;
  Clock& clock_;
  DataReportContext context_;
  SlotRange slots_;
  int chartSlot_;
  bool haveSince_ = false;
  uint32_t sinceSeconds_ = 0;
  std::string sinceText_;
  DataTotals totals_;
  uint64_t kbIn_ = 0;       // whole kilobytes per node, summed as the
  uint64_t kbOut_ = 0;      // text report's totals are (without its wrap)
  uint64_t rows_ = 0;       // rows listed so far
  uint64_t tableRows_ = 0;  // rows in the table of the first rows
  bool tableOpen_ = true;
  bool firstData_ = true;
  std::string pendingData_;  // the first rows' data, until their table ends
  HtmlChart chart_;
  std::string text_;
};

}  // namespace quorix
