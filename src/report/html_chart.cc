/*
 * Picks the nodes with the most traffic out of a stream of records and writes them as an HTML list
 * of bars. Candidates gather unsorted in kept_ through keep(), which calls trim() each time the
 * buffer fills; append() then sorts and cuts what is left, finds the largest single figure and
 * hands it to appendBar() as the scale of each row. The record's fields are copied on the way in,
 * and append() covers just the nodes given to keep() before it.
 */
#include "report/html_chart.h"

#include <algorithm>

#include "common/cp437.h"
#include "common/text.h"
#include "report/html_text.h"

namespace quorix {
namespace {

// Sequence numbers are unique, so no two nodes tie and the unstable sort and nth_element still
// give one definite order.
bool ranksBelow(const HtmlChart::Rank& a, const HtmlChart::Rank& b) {
  if (a.traffic != b.traffic) return a.traffic < b.traffic;
  return a.sequence > b.sequence;  // the earlier node of equal traffic ranks first
}

// The chart's order: the most traffic first.
bool ranksAbove(const HtmlChart::Kept& a, const HtmlChart::Kept& b) { return ranksBelow(b.rank, a.rank); }

// A bar's length, in hundredths of a percent of the longest, for `value`
// of the largest `max`.
void appendBarLength(std::string& out, uint64_t value, uint64_t max) {
  // Adding max / 2 rounds to the nearest hundredth: 2 of 3 gives 20001 / 3 = 6667, written 66.67.
  // The product needs 64 bits, as a 32-bit figure times 10000 can pass 2^32.
  const uint64_t hundredths = max == 0 ? 0 : (value * 10000 + max / 2) / max;
  appendUnsigned(out, hundredths / 100);
  out += '.';
  appendTwoDigits(out, static_cast<int>(hundredths % 100));
}

}  // namespace

void HtmlChart::keep(RecordView record, const PeriodCounts& f) {
  const Rank rank{uint64_t{f.bytesIn} + f.bytesOut, sequence_++};
  if (rank.traffic == 0) return;
  // At least kChartNodes nodes already rank at or above least_, so one below it can never reach
  // the chart. A later node of equal traffic is dropped here too.
  if (trimmed_ && !ranksBelow(least_, rank)) return;
  Kept& kept = kept_.emplace_back();
  kept.rank = rank;
  kept.bar.address = recordAddress(record);
  kept.bar.nameLength = recordName(record).copy(kept.bar.name.data(), kept.bar.name.size());
  kept.bar.bytesIn = f.bytesIn;
  kept.bar.bytesOut = f.bytesOut;
  if (kept_.size() == 2 * kChartNodes) trim();
}

void HtmlChart::trim() {
  // The iterator marks the last place of the chart; nth_element puts the right node there and the
  // better ones before it, in no order, so topNodes() must still sort.
  const auto last = kept_.begin() + (kChartNodes - 1);
  std::nth_element(kept_.begin(), last, kept_.end(), ranksAbove);
  least_ = last->rank;
  kept_.resize(kChartNodes);
  trimmed_ = true;
}

std::vector<HtmlChart::Bar> HtmlChart::topNodes() {
  std::sort(kept_.begin(), kept_.end(), ranksAbove);
  if (kept_.size() > kChartNodes) kept_.resize(kChartNodes);
  std::vector<Bar> top;
  for (const Kept& kept : kept_) top.push_back(kept.bar);
  return top;
}

void HtmlChart::appendBar(std::string& text, const Bar& bar, uint64_t max) {
  std::string name;
  appendUtf8FromCp437(name, std::string_view(bar.name.data(), bar.nameLength));
  std::string address;
  appendAddress(address, bar.address);
  text += "<li title=\"";
  appendEscaped(text, name);
  text += " (" + address + "): ";
  appendUnsigned(text, bar.bytesIn);
  text += " bytes in, ";
  appendUnsigned(text, bar.bytesOut);
  text += " bytes out\"><span class=\"lb\"><span class=\"nm\">";
  appendEscaped(text, name);
  text += "</span><span class=\"ad\">(" + address + ")</span></span><span class=\"tk\">";
  const struct {
    const char* kind;
    uint32_t bytes;
  } rows[] = {{"in", bar.bytesIn}, {"out", bar.bytesOut}};
  for (const auto& row : rows) {
    text += "<span class=\"bar ";
    text += row.kind;
    text += "\" style=\"width:";
    appendBarLength(text, row.bytes, max);
    text += "%\" data-v=\"";
    appendUnsigned(text, row.bytes);
    text += "\"></span>";
  }
  text += "</span><span class=\"val\">";
  appendMegabyteText(text, bar.bytesIn, 20);
  text += " / ";
  appendMegabyteText(text, bar.bytesOut, 20);
  text += " Mb</span></li>\n";
}

void HtmlChart::append(std::string& text) {
  const std::vector<Bar> top = topNodes();
  const ReportOptions period{period_, ReportLayout::Default, false, false, false};
  text += "<section id=\"chart\">\n<h2>";
  if (top.empty()) {
    text += "Traffic</h2>\n<p class=\"note\">No node had traffic ";
    appendPeriodText(text, period);
    text += ".</p>\n</section>\n";
    return;
  }
  text += "Bytes in and out of the ";
  if (top.size() > 1) {
    appendUnsigned(text, top.size());
    text += ' ';
  }
  text += top.size() == 1 ? "node" : "nodes";
  text += " with the most traffic ";
  appendPeriodText(text, period);
  text +=
      "</h2>\n<p class=\"key\"><span><i class=\"bar in\"></i>bytes in</span><span><i class=\"bar out\"></i>bytes "
      "out</span><span>scaled to the largest figure</span></p>\n<ol class=\"bars\" aria-label=\"Bytes in and out "
      "per node\">\n";
  // The scale is the largest single direction, not the sum that ranks the nodes: with 600 in and
  // 500 out above 900 in and 0 out, the first node's longer bar is 66.67% wide.
  uint64_t max = 0;
  for (const Bar& bar : top) max = std::max<uint64_t>(max, std::max(bar.bytesIn, bar.bytesOut));
  for (const Bar& bar : top) appendBar(text, bar, max);
  text += "</ol>\n</section>\n";
}

}  // namespace quorix
