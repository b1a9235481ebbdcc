#include "report/html_chart.h"

#include <algorithm>

#include "common/cp437.h"
#include "common/text.h"
#include "report/html_text.h"

namespace quorix {
namespace {

// The chart's geometry, in the SVG's own units: labels end at kLabelEnd,
// bars start there and the longest is kBarSpan long.
constexpr int kChartWidth = 760;
constexpr int kLabelEnd = 250;
constexpr int kBarSpan = 380;
constexpr int kBarRow = 24;
constexpr int kChartTop = 28;
constexpr size_t kLabelMax = 34;

bool ranksBelow(const HtmlChart::Rank& a, const HtmlChart::Rank& b) {
  if (a.traffic != b.traffic) return a.traffic < b.traffic;
  return a.sequence > b.sequence;  // the earlier node of equal traffic ranks first
}

// The heap keeps its lowest-ranking node at the front.
bool heapOrder(const HtmlChart::Rank& a, const HtmlChart::Rank& b) { return ranksBelow(b, a); }

// A bar's length, in hundredths of the chart's units, for `value` of the
// largest `max`.
void appendBarLength(std::string& out, uint64_t value, uint64_t max) {
  const uint64_t hundredths = max == 0 ? 0 : (value * kBarSpan * 100 + max / 2) / max;
  appendUnsigned(out, hundredths / 100);
  out += '.';
  appendTwoDigits(out, static_cast<int>(hundredths % 100));
}

// The first `max` characters of UTF-8 `text`, an ellipsis marking a cut.
std::string shortened(const std::string& text, size_t max) {
  size_t characters = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (characters++ == max) return text.substr(0, i) + "\xE2\x80\xA6";
  }
  return text;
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

void HtmlChart::appendBar(std::string& text, const Bar& bar, uint64_t max, int y) {
  // The label: name and address, escaped; beside the bars cut to fit.
  std::string label;
  appendUtf8FromCp437(label, std::string_view(bar.name.data(), bar.nameLength));
  label += " (";
  appendAddress(label, bar.address);
  label += ')';
  std::string title;
  appendEscaped(title, label);
  text += "<g><text x=\"";
  appendUnsigned(text, kLabelEnd - 6);
  text += "\" y=\"";
  appendUnsigned(text, static_cast<uint64_t>(y + 14));
  text += "\" text-anchor=\"end\">";
  appendEscaped(text, shortened(label, kLabelMax));
  text += "</text>\n";
  const struct {
    const char* kind;
    uint32_t bytes;
    int dy;
  } rows[] = {{"in", bar.bytesIn, 2}, {"out", bar.bytesOut, 12}};
  for (const auto& row : rows) {
    text += "<rect class=\"bar ";
    text += row.kind;
    text += "\" x=\"";
    appendUnsigned(text, kLabelEnd);
    text += "\" y=\"";
    appendUnsigned(text, static_cast<uint64_t>(y + row.dy));
    text += "\" height=\"9\" width=\"";
    appendBarLength(text, row.bytes, max);
    text += "\" data-v=\"";
    appendUnsigned(text, row.bytes);
    text += "\"><title>";
    text += title;
    text += ": ";
    appendUnsigned(text, row.bytes);
    text += " bytes ";
    text += row.kind;
    text += "</title></rect>\n";
  }
  text += "<text class=\"value\" x=\"";
  appendUnsigned(text, kLabelEnd + kBarSpan + 8);
  text += "\" y=\"";
  appendUnsigned(text, static_cast<uint64_t>(y + 14));
  text += "\">";
  appendMegabyteText(text, bar.bytesIn, 20);
  text += " / ";
  appendMegabyteText(text, bar.bytesOut, 20);
  text += " Mb</text></g>\n";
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
  text += "</h2>\n";
  const int height = kChartTop + kBarRow * static_cast<int>(top.size()) + 4;
  text += "<svg id=\"bars\" viewBox=\"0 0 ";
  appendUnsigned(text, kChartWidth);
  text += ' ';
  appendUnsigned(text, static_cast<uint64_t>(height));
  text +=
      "\" role=\"img\" aria-labelledby=\"bars-title\"><title id=\"bars-title\">Bytes in and out per node, "
      "scaled to the largest figure</title>\n";
  text +=
      "<rect class=\"key in\" x=\"250\" y=\"6\" width=\"12\" height=\"10\"/><text x=\"267\" y=\"15\">bytes in"
      "</text><rect class=\"key out\" x=\"340\" y=\"6\" width=\"12\" height=\"10\"/><text x=\"357\" y=\"15\">"
      "bytes out</text>\n";
  uint64_t max = 0;
  for (const Bar& bar : top) max = std::max<uint64_t>(max, std::max(bar.bytesIn, bar.bytesOut));
  int y = kChartTop;
  for (const Bar& bar : top) {
    appendBar(text, bar, max, y);
    y += kBarRow;
  }
  text += "</svg>\n</section>\n";
}

}  // namespace quorix
