// The web page's bar chart: the bytes in and out of the nodes with the
// most traffic in the report's period (at most kChartNodes), scaled to the
// largest figure. It is HTML, not a drawing, so that its text keeps the
// page's size on a phone: a label of name and address, the name cut to the
// width there is (the whole label in the row's title, which a tap shows),
// the two bars, and the figures beside them inside the chart. The nodes are
// kept as they come, at most twice as many as the chart's, so a node file
// of any size takes the same memory; the labels are made at the end, for
// the nodes that stay.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "common/node_address.h"
#include "host/node_record.h"
#include "report/report_options.h"

namespace quorix {

// The nodes the chart shows at most.
inline constexpr size_t kChartNodes = 50;

class HtmlChart {
 public:
  explicit HtmlChart(ReportPeriod period) : period_(period) { kept_.reserve(2 * kChartNodes); }

  // A node of the report with its figures of the period: kept when it is
  // among the top nodes so far. A node without traffic is never shown.
  void keep(RecordView record, const PeriodCounts& figures);
  // The chart's section, the most traffic first; a note when no node had
  // traffic.
  void append(std::string& out);

  // A node of the chart: its address, its name and its bytes in and out.
  struct Bar {
    NodeAddress address;
    std::array<char, kNameWidth> name{};  // as the node file holds it
    size_t nameLength = 0;
    uint32_t bytesIn = 0;
    uint32_t bytesOut = 0;
  };
  // A kept node's place in the chart's order.
  struct Rank {
    uint64_t traffic;   // in and out, the order of the chart
    uint64_t sequence;  // file order, for ties
  };
  struct Kept {
    Rank rank;
    Bar bar;
  };

 private:
  // The kept nodes, the most traffic first.
  std::vector<Bar> topNodes();
  // Keeps the kChartNodes of most traffic of kept_, and the least of them
  // as the rank a later node must pass.
  void trim();
  // One node's row: its label, the bars in and out, and their figures.
  static void appendBar(std::string& out, const Bar& bar, uint64_t max);

  ReportPeriod period_;
  // The nodes kept so far, up to twice the chart's: once so many, the
  // chart's own are kept and the rest dropped (a node file ordered by
  // traffic brings a new top node with every record, and each costs a
  // copy, not a place found among the kept ones).
  std::vector<Kept> kept_;
  bool trimmed_ = false;  // kept_ was trimmed: a node must rank above least_
  Rank least_{};
  uint64_t sequence_ = 0;
};

}  // namespace quorix
