#include "report/html_report.h"

#include <algorithm>

#include "common/cp437.h"
#include "common/date_text.h"
#include "common/text.h"
#include "report/number_format.h"

namespace quorix {
namespace {

constexpr std::string_view kStampDate = "DD MMM YY, hh:mm:ss";

// The chart's geometry, in the SVG's own units: labels end at kLabelEnd,
// bars start there and the longest is kBarSpan long.
constexpr int kChartWidth = 760;
constexpr int kLabelEnd = 250;
constexpr int kBarSpan = 380;
constexpr int kBarRow = 24;
constexpr int kChartTop = 28;
constexpr size_t kLabelMax = 34;

constexpr char kStyle[] = R"(<style>
:root{color-scheme:light dark;--bg:#fbfbf8;--fg:#1c2228;--muted:#5a6570;--line:#d6dbe0;--stripe:#f0f3f5;--head:#e6ebef;--in:#2c6cb0;--out:#c8701f}
@media (prefers-color-scheme:dark){:root{--bg:#14181c;--fg:#e3e7ea;--muted:#9ba7b1;--line:#343d45;--stripe:#1b2126;--head:#232b32;--in:#62a9ea;--out:#f0a058}}
body{margin:0 auto;max-width:66rem;padding:1rem 1.25rem;background:var(--bg);color:var(--fg);font:15px/1.45 system-ui,-apple-system,"Segoe UI",sans-serif}
h1{font-size:1.5rem;margin:.2rem 0}
h2{font-size:1.1rem;margin:1.2rem 0 .4rem}
.meta,.note{color:var(--muted);margin:.2rem 0}
main{display:flex;flex-direction:column}
#chart{order:1}
#table{order:2}
.scroll{overflow-x:auto}
table{border-collapse:collapse;width:100%;font-variant-numeric:tabular-nums}
th,td{padding:.3rem .55rem;border-bottom:1px solid var(--line);text-align:left;white-space:nowrap}
thead th{background:var(--head)}
th.n,td.n{text-align:right}
th[tabindex]{cursor:pointer}
th[aria-sort=ascending]::after{content:" \25B2"}
th[aria-sort=descending]::after{content:" \25BC"}
tbody tr:nth-child(even){background:var(--stripe)}
tfoot td{font-weight:600;border-top:2px solid var(--muted)}
svg{width:100%;height:auto;display:block}
svg text{fill:var(--fg);font-size:12px;font-family:inherit}
svg .value{fill:var(--muted)}
.bar.in,.key.in{fill:var(--in)}
.bar.out,.key.out{fill:var(--out)}
</style>
)";

// Sorts the table by the clicked column (again: the other way round), by
// each cell's data-v where it has one; numbers as numbers.
constexpr char kScript[] = R"(<script>
(function(){var t=document.getElementById("nodes"),b=t.tBodies[0],hs=t.tHead.rows[0].cells;
Array.prototype.forEach.call(hs,function(h,i){h.tabIndex=0;
function sort(){var up=h.getAttribute("aria-sort")!=="ascending",num=h.classList.contains("n");
Array.prototype.forEach.call(hs,function(o){o.removeAttribute("aria-sort");});
h.setAttribute("aria-sort",up?"ascending":"descending");
function key(r){var c=r.cells[i];return c.hasAttribute("data-v")?c.getAttribute("data-v"):c.textContent;}
var rows=Array.prototype.slice.call(b.rows);
rows.sort(function(x,y){var p=key(x),q=key(y),d=num?p-q:p.localeCompare(q);return up?d:-d;});
rows.forEach(function(r){b.appendChild(r);});}
h.addEventListener("click",sort);
h.addEventListener("keydown",function(e){if(e.key==="Enter"||e.key===" "){e.preventDefault();sort();}});});})();
</script>
)";

// Text for HTML, markup characters escaped.
void appendEscaped(std::string& out, std::string_view text) {
  if (text.find_first_of("&<>\"'") == std::string_view::npos) {
    out += text;
    return;
  }
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
}

// A node's name, read as code page 437, as UTF-8 with markup characters
// escaped: at most kEscapedNameMax bytes.
constexpr size_t kEscapedNameMax = kNameWidth * 6;  // "&quot;"
void putEscapedName(TextCursor& out, std::string_view name) {
  for (char c : name) {
    switch (c) {
      case '&': out.put("&amp;"); break;
      case '<': out.put("&lt;"); break;
      case '>': out.put("&gt;"); break;
      case '"': out.put("&quot;"); break;
      case '\'': out.put("&#39;"); break;
      default: putUtf8FromCp437(out, c);
    }
  }
}

// The text report's "since" date of a row: at most kSinceTextMax characters.
constexpr size_t kSinceTextMax = 32;

// The bound of one row of the table: the name, the address and its sort
// key, the date, the period's name, four figures (byte figures with their
// exact count in the title, too) and the markup around them.
constexpr size_t kRowMax = kEscapedNameMax + 2 * kFormattedAddressMax + kSinceTextMax + 10 * kUnsignedMax +
                           2 * kMegabytesMax + 512;

// A number cell of a node's row (see appendNumberCell).
void putCountCell(TextCursor& out, uint32_t value) {
  out.put("<td class=\"n\" data-v=\"");
  out.putUnsigned(value);
  out.put("\">");
  out.putUnsigned(value);
  out.put("</td>");
}

void putBytesCell(TextCursor& out, uint32_t bytes, ReportLayout layout) {
  out.put("<td class=\"n\" data-v=\"");
  out.putUnsigned(bytes);
  out.put("\" title=\"");
  out.putUnsigned(bytes);
  out.put(" bytes\">");
  if (layout == ReportLayout::Long) {
    out.putUnsigned(bytes >> 10);
  } else {
    putMegabytes(out, bytes, 20);
  }
  out.put("</td>");
}

// The address as the table sorts it: zone, net, node and point, each
// padded to five digits.
void putAddressKey(TextCursor& out, const NodeAddress& a) {
  out.putZeroPadded(a.zone, 5);
  out.put('.');
  out.putZeroPadded(a.net, 5);
  out.put('.');
  out.putZeroPadded(a.node, 5);
  out.put('.');
  out.putZeroPadded(a.point, 5);
}

// The text report's column text of a figure, without its padding.
void appendTrimmed(std::string& out, const std::string& padded) {
  out.append(padded, std::min(padded.find_first_not_of(' '), padded.size()), std::string::npos);
}

void appendMegabyteText(std::string& out, uint64_t numerator, int shift) {
  std::string padded;
  appendMegabytes(padded, numerator, shift);
  appendTrimmed(out, padded);
}

// A number cell: the shown text, the exact value to sort by and, for byte
// figures, the exact count in its title.
void appendNumberCell(std::string& out, uint64_t value, std::string_view shown, bool bytes) {
  out += "<td class=\"n\" data-v=\"";
  appendUnsigned(out, value);
  if (bytes) {
    out += "\" title=\"";
    appendUnsigned(out, value);
    out += " bytes";
  }
  out += "\">";
  out += shown;
  out += "</td>";
}

void appendCountCell(std::string& out, uint64_t value) {
  std::string shown;
  appendUnsigned(shown, value);
  appendNumberCell(out, value, shown, false);
}

// A byte figure shown as the layout shows it: megabytes with three
// decimals, or whole kilobytes in the Long layout.
void appendBytesCell(std::string& out, uint64_t bytes, uint64_t kilobytes, ReportLayout layout) {
  std::string shown;
  if (layout == ReportLayout::Long) {
    appendUnsigned(shown, kilobytes);
  } else {
    appendMegabyteText(shown, bytes, 20);
  }
  appendNumberCell(out, bytes, shown, true);
}

// A bar's length, in hundredths of the chart's units, for `value` of the
// largest `max`.
void appendBarLength(std::string& out, uint64_t value, uint64_t max) {
  const uint64_t hundredths = max == 0 ? 0 : (value * kBarSpan * 100 + max / 2) / max;
  appendUnsigned(out, hundredths / 100);
  out += '.';
  appendTwoDigits(out, static_cast<int>(hundredths % 100));
}

bool ranksBelow(const HtmlReport::Rank& a, const HtmlReport::Rank& b) {
  if (a.traffic != b.traffic) return a.traffic < b.traffic;
  return a.sequence > b.sequence;  // the earlier node of equal traffic ranks first
}

// The heap keeps its lowest-ranking node at the front.
bool heapOrder(const HtmlReport::Rank& a, const HtmlReport::Rank& b) { return ranksBelow(b, a); }

void appendPeriodText(std::string& out, const ReportOptions& options) {
  if (options.layout == ReportLayout::All) {
    out += "all periods";
  } else {
    out += "for ";
    out += kPeriodWords[periodSlot(options.period)];
  }
}

}  // namespace

HtmlReport::HtmlReport(BufferedFile& out, Clock& clock, const DataReportContext& context)
    : out_(out),
      clock_(clock),
      context_(context),
      slots_(listedSlots(context.options)),
      chartSlot_(periodSlot(context.options.period)) {}

void HtmlReport::begin() {
  const ReportOptions& options = context_.options;
  const LocalTime made = clock_.localTime(context_.madeAt);
  std::string when;
  appendUnsigned(when, static_cast<uint64_t>(made.year));
  when += '-';
  appendTwoDigits(when, made.month);
  when += '-';
  appendTwoDigits(when, made.day);
  when += ' ';
  appendTwoDigits(when, made.hour);
  when += ':';
  appendTwoDigits(when, made.minute);
  std::string host;
  appendAddress(host, context_.host);
  std::string period;
  appendPeriodText(period, options);

  std::string& text = text_;
  text = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
         "<meta name=\"color-scheme\" content=\"light dark\">\n<meta name=\"generator\" content=\"";
  text += programName();
  text += ' ';
  text += programVersion();
  text += "\">\n<title>Node Traffic Report of ";
  text += host;
  text += ", " + period + ", " + when + "</title>\n";
  text += kStyle;
  text += "</head>\n<body>\n<header>\n<h1>Node Traffic Report</h1>\n<p class=\"meta\">Host <b>";
  text += host;
  text += "</b> &middot; " + period + " &middot; <time datetime=\"";
  appendIsoTime(text, clock_, context_.madeAt);
  text += "\">" + when + "</time></p>\n</header>\n<main>\n";
  text += "<section id=\"table\">\n<h2>Nodes</h2>\n<div class=\"scroll\">\n<table id=\"nodes\">\n<thead><tr>"
          "<th scope=\"col\">Name</th><th scope=\"col\">Address</th>";
  if (options.layout != ReportLayout::Default) text += "<th scope=\"col\" class=\"n\">Since</th>";
  if (options.layout == ReportLayout::All) text += "<th scope=\"col\">Period</th>";
  const char* unit = options.layout == ReportLayout::Long ? "Kb" : "Mb";
  text += "<th scope=\"col\" class=\"n\">Msgs In</th><th scope=\"col\" class=\"n\">Msgs Out</th>";
  text += std::string("<th scope=\"col\" class=\"n\">") + unit + " In</th><th scope=\"col\" class=\"n\">" + unit +
          " Out</th></tr></thead>\n<tbody>\n";
  out_.put(text);
}

void HtmlReport::putRow(TextCursor& text, RecordView record, int slot, std::string_view name) {
  const ReportLayout layout = context_.options.layout;
  const NodeAddress a = recordAddress(record);
  const PeriodCounts f = periodCounts(record, slot);
  text.put("<tr><td>");
  text.put(name);
  text.put("</td><td data-v=\"");
  putAddressKey(text, a);
  text.put("\">");
  putAddress(text, a);
  text.put("</td>");
  if (layout != ReportLayout::Default) {
    const uint32_t since = recordSince(record, Direction::Out);
    text.put("<td class=\"n\" data-v=\"");
    text.putUnsigned(since);
    text.put("\">");
    text.put(sinceText(since));
    text.put("</td>");
  }
  if (layout == ReportLayout::All) {
    text.put("<td data-v=\"");
    text.putUnsigned(static_cast<uint64_t>(slot));
    text.put("\">");
    text.put(kPeriodWords[slot]);
    text.put("</td>");
  }
  putCountCell(text, f.messagesIn);
  putCountCell(text, f.messagesOut);
  putBytesCell(text, f.bytesIn, layout);
  putBytesCell(text, f.bytesOut, layout);
  text.put("</tr>\n");
}

std::string_view HtmlReport::sinceText(uint32_t seconds) {
  if (!haveSince_ || seconds != sinceSeconds_) {
    sinceText_.clear();
    appendDateText(sinceText_, clock_.localTime(seconds), kStampDate);
    if (sinceText_.size() > kSinceTextMax) sinceText_.resize(kSinceTextMax);
    sinceSeconds_ = seconds;
    haveSince_ = true;
  }
  return sinceText_;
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

void HtmlReport::keepForChart(RecordView record, const PeriodCounts& f) {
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
  // The labels are made at the end, for the nodes that stay.
  Bar& bar = bars_[rank.bar];
  bar.address = recordAddress(record);
  bar.nameLength = recordName(record).copy(bar.name.data(), bar.name.size());
  bar.bytesIn = f.bytesIn;
  bar.bytesOut = f.bytesOut;
}

void HtmlReport::node(RecordView record) {
  char name[kEscapedNameMax];
  TextCursor nameText(name);
  putEscapedName(nameText, recordName(record));
  const std::string_view escaped(name, static_cast<size_t>(nameText.at() - name));
  for (int s = slots_.first; s < slots_.end; ++s) {
    char row[kRowMax];
    TextCursor text(row);
    putRow(text, record, s, escaped);
    out_.put(std::string_view(row, static_cast<size_t>(text.at() - row)));
  }
  totals_.add(record, slots_);
  const PeriodCounts f = periodCounts(record, chartSlot_);
  kbIn_ += f.bytesIn >> 10;
  kbOut_ += f.bytesOut >> 10;
  keepForChart(record, f);
}

void HtmlReport::end() {
  const ReportOptions& options = context_.options;
  const int leading = options.layout == ReportLayout::Default ? 2 : options.layout == ReportLayout::Long ? 3 : 4;
  std::string& text = text_;
  text = "</tbody>\n<tfoot>\n";
  for (int s = slots_.first; s < slots_.end; ++s) {
    const PeriodTotals& t = totals_.periods[static_cast<size_t>(s)];
    text += "<tr><td colspan=\"";
    appendUnsigned(text, static_cast<uint64_t>(leading));
    text += "\">totals";
    if (options.layout == ReportLayout::All) {
      text += ", ";
      text += kPeriodWords[s];
    }
    text += " (";
    appendUnsigned(text, t.nodes);
    text += t.nodes == 1 ? " node)" : " nodes)";
    text += "</td>";
    appendCountCell(text, t.messagesIn);
    appendCountCell(text, t.messagesOut);
    if (options.layout == ReportLayout::All) {
      appendBytesCell(text, t.bytesIn, t.bytesIn >> 10, options.layout);
      appendBytesCell(text, t.bytesOut, t.bytesOut >> 10, options.layout);
    } else {
      // As the text report's totals: whole kilobytes per node, summed.
      std::string in;
      std::string out;
      if (options.layout == ReportLayout::Long) {
        appendUnsigned(in, kbIn_);
        appendUnsigned(out, kbOut_);
      } else {
        appendMegabyteText(in, kbIn_, 10);
        appendMegabyteText(out, kbOut_, 10);
      }
      appendNumberCell(text, t.bytesIn, in, true);
      appendNumberCell(text, t.bytesOut, out, true);
    }
    text += "</tr>\n";
  }
  text += "</tfoot>\n</table>\n</div>\n";
  if (options.layout == ReportLayout::Long) {
    text += "<p class=\"note\">Since: the time since which the node's outbound traffic is counted. Kb: whole "
            "kilobytes of 1024 bytes; the exact bytes are in each figure's tooltip.</p>\n";
  } else {
    text += "<p class=\"note\">Mb: megabytes of 1048576 bytes; the exact bytes are in each figure's tooltip.</p>\n";
  }
  text += "</section>\n";

  // The chart: the top nodes of the report's period, the most traffic first.
  std::sort(ranks_.begin(), ranks_.end(), heapOrder);
  std::vector<Bar> top;
  for (const Rank& rank : ranks_) top.push_back(bars_[rank.bar]);
  // Each bar's label: name and address, escaped; and the same, cut to fit
  // beside the bars.
  std::vector<std::string> labels(top.size());
  std::vector<std::string> shortLabels(top.size());
  for (size_t i = 0; i < top.size(); ++i) {
    std::string label;
    appendUtf8FromCp437(label, std::string_view(top[i].name.data(), top[i].nameLength));
    label += " (";
    appendAddress(label, top[i].address);
    label += ')';
    appendEscaped(labels[i], label);
    appendEscaped(shortLabels[i], shortened(label, kLabelMax));
  }
  uint64_t max = 0;
  for (const Bar& bar : top) max = std::max<uint64_t>(max, std::max(bar.bytesIn, bar.bytesOut));
  text += "<section id=\"chart\">\n<h2>";
  if (top.empty()) {
    text += "Traffic</h2>\n<p class=\"note\">No node had traffic ";
    appendPeriodText(text, ReportOptions{options.period, ReportLayout::Default, false, false, false});
    text += ".</p>\n";
  } else {
    text += "Bytes in and out of the ";
    if (top.size() > 1) {
      appendUnsigned(text, top.size());
      text += ' ';
    }
    text += top.size() == 1 ? "node" : "nodes";
    text += " with the most traffic ";
    appendPeriodText(text, ReportOptions{options.period, ReportLayout::Default, false, false, false});
    text += "</h2>\n";
    const int height = kChartTop + kBarRow * static_cast<int>(top.size()) + 4;
    text += "<svg id=\"bars\" viewBox=\"0 0 ";
    appendUnsigned(text, kChartWidth);
    text += ' ';
    appendUnsigned(text, static_cast<uint64_t>(height));
    text += "\" role=\"img\" aria-labelledby=\"bars-title\"><title id=\"bars-title\">Bytes in and out per node, "
            "scaled to the largest figure</title>\n";
    text += "<rect class=\"key in\" x=\"250\" y=\"6\" width=\"12\" height=\"10\"/><text x=\"267\" y=\"15\">bytes in"
            "</text><rect class=\"key out\" x=\"340\" y=\"6\" width=\"12\" height=\"10\"/><text x=\"357\" y=\"15\">"
            "bytes out</text>\n";
    int y = kChartTop;
    for (size_t i = 0; i < top.size(); ++i) {
      const Bar& bar = top[i];
      text += "<g><text x=\"";
      appendUnsigned(text, kLabelEnd - 6);
      text += "\" y=\"";
      appendUnsigned(text, static_cast<uint64_t>(y + 14));
      text += "\" text-anchor=\"end\">";
      text += shortLabels[i];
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
        text += labels[i];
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
      y += kBarRow;
    }
    text += "</svg>\n";
  }
  text += "</section>\n</main>\n<footer><p class=\"note\">made by ";
  text += programName();
  text += ' ';
  text += programVersion();
  text += "</p></footer>\n";
  text += kScript;
  text += "</body>\n</html>\n";
  out_.put(text);
}

}  // namespace quorix
