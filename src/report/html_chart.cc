#include "report/html_chart.h"

#include <algorithm>

#include "common/cp437.h"
#include "common/text.h"
#include "report/html_text.h"

namespace quorix {
namespace {

bool ranksBelow(const HtmlChart::Rank& a, const HtmlChart::Rank& b) {
  if (a.traffic != b.traffic) return a.traffic < b.traffic;
  return a.sequence > b.sequence;  // the earlier node of equal traffic ranks first
}

// The heap keeps its lowest-ranking node at the front.
bool heapOrder(const HtmlChart::Rank& a, const HtmlChart::Rank& b) { return ranksBelow(b, a); }

// A bar's length, in hundredths of a percent of the longest, for `value`
// of the largest `max`.
void appendBarLength(std::string& out, uint64_t value, uint64_t max) {
  const uint64_t hundredths = max == 0 ? 0 : (value * 10000 + max / 2) / max;
  appendUnsigned(out, hundredths / 100);
  out += '.';
  appendTwoDigits(out, static_cast<int>(hundredths % 100));
}

}  // namespace

void HtmlChart::keep(RecordView record, const PeriodCounts& f) {
  Rank rank{uint64_t{f.bytesIn} + f.bytesOut, sequence_++, 0};
  if (rank.traffic == 0) return;
  if (ranks_.size() == kChartNodes) {
    if (!ranksBelow(ranks_.front(), rank)) return;
    // The least of the kept nodes gives up its place.
    std::pop_heap(ranks_.begin(), ranks_.end(), heapOrder);
    rank.bar = ranks_.back().bar;
    ranks_.back() = rank;
  } else {
    rank.bar = static_cast<uint32_t>(bars_.size());
    ranks_.push_back(rank);
    bars_.emplace_back();
  }
  std::push_heap(ranks_.begin(), ranks_.end(), heapOrder);
  Bar& bar = bars_[rank.bar];
  bar.address = recordAddress(record);
  bar.nameLength = recordName(record).copy(bar.name.data(), bar.name.size());
  bar.bytesIn = f.bytesIn;
  bar.bytesOut = f.bytesOut;
}

std::vector<HtmlChart::Bar> HtmlChart::topNodes() {
  std::sort(ranks_.begin(), ranks_.end(), heapOrder);
  std::vector<Bar> top;
  for (const Rank& rank : ranks_) top.push_back(bars_[rank.bar]);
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
  uint64_t max = 0;
  for (const Bar& bar : top) max = std::max<uint64_t>(max, std::max(bar.bytesIn, bar.bytesOut));
  for (const Bar& bar : top) appendBar(text, bar, max);
  text += "</ol>\n</section>\n";
}

}  // namespace quorix
