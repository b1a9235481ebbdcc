#include "report/html_report.h"

#include "common/cp437.h"
#include "common/date_text.h"
#include "common/text.h"
#include "report/html_page_style.h"
#include "report/html_text.h"
#include "report/number_format.h"

namespace quorix {
namespace {

constexpr std::string_view kStampDate = "DD MMM YY, hh:mm:ss";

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
constexpr size_t kRowMax =
    kEscapedNameMax + 2 * kFormattedAddressMax + kSinceTextMax + 10 * kUnsignedMax + 2 * kMegabytesMax + 512;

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

}  // namespace

HtmlReport::HtmlReport(BufferedFile& out, Clock& clock, const DataReportContext& context)
    : out_(out),
      clock_(clock),
      context_(context),
      slots_(listedSlots(context.options)),
      chartSlot_(periodSlot(context.options.period)),
      chart_(context.options.period) {}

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
  text =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<meta name=\"color-scheme\" content=\"light dark\">\n<meta name=\"generator\" content=\"";
  text += programName();
  text += ' ';
  text += programVersion();
  text += "\">\n<title>Node Traffic Report of ";
  text += host;
  text += ", " + period + ", " + when + "</title>\n";
  text += kHtmlStyle;
  text += "</head>\n<body>\n<header>\n<h1>Node Traffic Report</h1>\n<p class=\"meta\">Host <b>";
  text += host;
  text += "</b> &middot; " + period + " &middot; <time datetime=\"";
  appendIsoTime(text, clock_, context_.madeAt);
  text += "\">" + when + "</time></p>\n</header>\n<main>\n";
  text +=
      "<section id=\"table\">\n<h2>Nodes</h2>\n<div class=\"scroll\">\n<table id=\"nodes\">\n<thead><tr>"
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
  putBytesCell(text, f.bytesIn, {f.bytesIn >> 10, f.bytesIn, 20}, layout);
  putBytesCell(text, f.bytesOut, {f.bytesOut >> 10, f.bytesOut, 20}, layout);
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
  chart_.keep(record, f);
}

void HtmlReport::appendTotals(std::string& text) const {
  const ReportLayout layout = context_.options.layout;
  const int leading = layout == ReportLayout::Default ? 2 : layout == ReportLayout::Long ? 3 : 4;
  for (int s = slots_.first; s < slots_.end; ++s) {
    const PeriodTotals& t = totals_.periods[static_cast<size_t>(s)];
    char row[kRowMax];
    TextCursor cells(row);
    cells.put("<tr><td colspan=\"");
    cells.putUnsigned(static_cast<uint64_t>(leading));
    cells.put("\">totals");
    if (layout == ReportLayout::All) {
      cells.put(", ");
      cells.put(kPeriodWords[s]);
    }
    cells.put(" (");
    cells.putUnsigned(t.nodes);
    cells.put(t.nodes == 1 ? " node)" : " nodes)");
    cells.put("</td>");
    putCountCell(cells, t.messagesIn);
    putCountCell(cells, t.messagesOut);
    // Every period's exact bytes in the All layout; otherwise as the text
    // report's totals: whole kilobytes per node, summed.
    const bool exact = layout == ReportLayout::All;
    putBytesCell(cells, t.bytesIn, exact ? ShownBytes{t.bytesIn >> 10, t.bytesIn, 20} : ShownBytes{kbIn_, kbIn_, 10},
                 layout);
    putBytesCell(cells, t.bytesOut,
                 exact ? ShownBytes{t.bytesOut >> 10, t.bytesOut, 20} : ShownBytes{kbOut_, kbOut_, 10}, layout);
    cells.put("</tr>\n");
    text.append(row, static_cast<size_t>(cells.at() - row));
  }
}

void HtmlReport::end() {
  std::string& text = text_;
  text = "</tbody>\n<tfoot>\n";
  appendTotals(text);
  text += "</tfoot>\n</table>\n</div>\n";
  if (context_.options.layout == ReportLayout::Long) {
    text +=
        "<p class=\"note\">Since: the time since which the node's outbound traffic is counted. Kb: whole "
        "kilobytes of 1024 bytes; the exact bytes are in each figure's tooltip.</p>\n";
  } else {
    text += "<p class=\"note\">Mb: megabytes of 1048576 bytes; the exact bytes are in each figure's tooltip.</p>\n";
  }
  text += "</section>\n";
  // The chart follows the table in the file; the style sheet shows it first.
  chart_.append(text);
  text += "</main>\n<footer><p class=\"note\">made by ";
  text += programName();
  text += ' ';
  text += programVersion();
  text += "</p></footer>\n";
  text += kHtmlScript;
  text += "</body>\n</html>\n";
  out_.put(text);
}

}  // namespace quorix
