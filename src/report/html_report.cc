/*
 * Builds the page as one forward stream, in the order begin(), node() for the records, end().
 * While tableOpen_ holds, a record goes out at once as table rows and its JSON entry waits in
 * pendingData_. When rows_ reaches kStaticRows, or at the end of a shorter report,
 * closeStaticTable() ends the table, opens the JSON array and writes the waiting entries; later
 * entries go straight to out_. Totals, kilobyte sums and the chart gather their figures along the
 * way and are written by end(). begin(), closeStaticTable() and end() overwrite the shared text_,
 * so its content must reach out_ before another of them runs.
 */
#include "report/html_report.h"

#include "common/cp437.h"
#include "common/date_text.h"
#include "common/text.h"
#include "report/html_page_script.h"
#include "report/html_page_style.h"
#include "report/html_text.h"
#include "report/html_trends.h"
#include "report/number_format.h"

namespace quorix {
namespace {

constexpr std::string_view kStampDate = "DD MMM YY, hh:mm:ss";

// A node's name, read as code page 437, as UTF-8 with markup characters
// escaped: at most kEscapedNameMax bytes.
constexpr size_t kEscapedNameMax = kNameWidth * 6;  // "&quot;"
// The longest replacement is six bytes, which is where the factor in kEscapedNameMax comes from; a
// longer one added here must raise it, since node() sizes its buffer by that constant.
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

// The bound of one row of the table: the name twice (its cell and its
// title), the address twice, the date, the period's name, four figures
// (byte figures with their exact count in the title, too) and the markup
// around them.
constexpr size_t kRowMax =
    2 * kEscapedNameMax + 2 * kFormattedAddressMax + kSinceTextMax + 6 * kUnsignedMax + 2 * kMegabytesMax + 512;

// The bound of a node's data: its name, five numbers of the address and
// the stamp, the date, and four figures of each of the eight periods.
constexpr size_t kDataMax = kJsonNameMax + kSinceTextMax + (5 + 4 * kPeriodSlots) * (kUnsignedMax + 1) + 32;

// One word serves as the class of both tables and as the layout value in the page's data, so a
// change here reaches all of them.
const char* layoutKey(ReportLayout layout) {
  switch (layout) {
    case ReportLayout::Default: return "default";
    case ReportLayout::Long: return "long";
    case ReportLayout::All: return "all";
  }
  // Reached only by a value outside the enumerators.
  return "default";
}

}  // namespace

// The chart's slot comes from the period option even when the layout lists several slots, so the
// chart and the kilobyte sums cover one period while slots_ governs rows, data and totals.
HtmlReport::HtmlReport(BufferedFile& out, Clock& clock, const DataReportContext& context)
    : out_(out),
      clock_(clock),
      context_(context),
      slots_(listedSlots(context.options)),
      chartSlot_(periodSlot(context.options.period)),
      chart_(context.options.period) {}

// Leaves the table body open: node() adds rows to it, and closeStaticTable() later ends the table,
// its scroll box and the section opened here.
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
  // The head has to be written before the trends, because writeTrends() puts its text directly to
  // out_ and anything still waiting here would land behind it.
  out_.put(text);
  if (context_.trends) writeTrends(out_, *context_.trends);
  text = "<section id=\"table\">\n<h2>Nodes</h2>\n<div class=\"scroll\" id=\"scroll\">\n";
  appendTableHead(text);
  text += "<tbody>\n";
  out_.put(text);
}

// The order and the conditions of these cells must match putRow(), or figures end up under the
// wrong heading. The trend column is the one head cell without a data-k key.
void HtmlReport::appendTableHead(std::string& text) const {
  const ReportLayout layout = context_.options.layout;
  text += "<table id=\"nodes\" class=\"";
  text += layoutKey(layout);
  if (context_.trends) text += " trend";
  text +=
      "\">\n<thead><tr><th scope=\"col\" class=\"c-nm\" data-k=\"nm\">Name</th>"
      "<th scope=\"col\" class=\"c-ad\" data-k=\"ad\">Address</th>";
  if (layout != ReportLayout::Default) text += "<th scope=\"col\" class=\"c-si n\" data-k=\"si\">Since</th>";
  if (layout == ReportLayout::All) text += "<th scope=\"col\" class=\"c-pe\" data-k=\"pe\">Period</th>";
  const std::string unit = layout == ReportLayout::Long ? "Kb" : "Mb";
  text +=
      "<th scope=\"col\" class=\"c-mi n\" data-k=\"mi\">Msgs In</th>"
      "<th scope=\"col\" class=\"c-mo n\" data-k=\"mo\">Msgs Out</th>";
  text += "<th scope=\"col\" class=\"c-bi n\" data-k=\"bi\">" + unit +
          " In</th><th scope=\"col\" class=\"c-bo n\" data-k=\"bo\">" + unit + " Out</th>";
  if (context_.trends) text += "<th scope=\"col\" class=\"c-tr\">Trend</th>";
  text += "</tr></thead>\n";
}

// Expects a name that is already escaped: node() escapes it once and passes it for each slot of
// the record. Quotes are escaped too, so the same text can stand in the title attribute and in the
// cell.
void HtmlReport::putRow(TextCursor& text, RecordView record, int slot, std::string_view name) {
  const ReportLayout layout = context_.options.layout;
  const NodeAddress a = recordAddress(record);
  const PeriodCounts f = periodCounts(record, slot);
  text.put("<tr><td class=\"c-nm\" title=\"");
  text.put(name);
  text.put(" (");
  putAddress(text, a);
  text.put(")\">");
  text.put(name);
  text.put("</td><td class=\"c-ad\">");
  putAddress(text, a);
  text.put("</td>");
  if (layout != ReportLayout::Default) {
    text.put("<td class=\"c-si\">");
    text.put(sinceText(recordSince(record, Direction::Out)));
    text.put("</td>");
  }
  if (layout == ReportLayout::All) {
    text.put("<td class=\"c-pe\">");
    text.put(kPeriodWords[slot]);
    text.put("</td>");
  }
  putCountCell(text, "mi", f.messagesIn);
  putCountCell(text, "mo", f.messagesOut);
  // Both forms of the figure are handed over and the layout picks one: 1572864 bytes appear as
  // 1536 in the Long layout and as 1.500 in the others.
  putBytesCell(text, "bi", f.bytesIn, {f.bytesIn >> 10, f.bytesIn, 20}, layout);
  putBytesCell(text, "bo", f.bytesOut, {f.bytesOut >> 10, f.bytesOut, 20}, layout);
  // Left empty, but needed to keep the row as wide as the head when there are trends.
  if (context_.trends) text.put("<td class=\"c-tr\"></td>");
  text.put("</tr>\n");
}

// The entry is a flat array read by position: the name, four address parts, two items for the date
// unless the layout is Default, then four figures per slot. One slot gives 9 items in the Default
// layout and 11 in Long; eight slots in the All layout give 39.
void HtmlReport::putData(TextCursor& text, RecordView record) {
  const NodeAddress a = recordAddress(record);
  // The separator goes in front of an entry because the last node is not known in advance, and
  // JSON allows no comma after the final element.
  text.put(firstData_ ? "\n[\"" : ",\n[\"");
  firstData_ = false;
  putJsonName(text, recordName(record));
  text.put("\",");
  for (uint16_t part : {a.zone, a.net, a.node, a.point}) {
    text.putUnsigned(part);
    text.put(',');
  }
  if (context_.options.layout != ReportLayout::Default) {
    const uint32_t since = recordSince(record, Direction::Out);
    text.putUnsigned(since);
    text.put(",\"");
    text.put(sinceText(since));
    text.put("\",");
  }
  for (int s = slots_.first; s < slots_.end; ++s) {
    const PeriodCounts f = periodCounts(record, s);
    // The items before the figures end with their own comma, so only the later slots need one
    // here.
    if (s != slots_.first) text.put(',');
    text.putUnsigned(f.messagesIn);
    text.put(',');
    text.putUnsigned(f.messagesOut);
    text.put(',');
    text.putUnsigned(f.bytesIn);
    text.put(',');
    text.putUnsigned(f.bytesOut);
  }
  text.put(']');
}

// Returns a view into sinceText_, which the next call with another stamp overwrites; both callers
// copy it out at once.
std::string_view HtmlReport::sinceText(uint32_t seconds) {
  // The flag is needed because sinceSeconds_ starts at 0: without it, a first stamp of 0 would
  // count as already formatted and give an empty date.
  if (!haveSince_ || seconds != sinceSeconds_) {
    sinceText_.clear();
    appendDateText(sinceText_, clock_.localTime(seconds), kStampDate);
    // The row and data buffers reserve kSinceTextMax for the date, so a longer text is cut to keep
    // within their bounds.
    if (sinceText_.size() > kSinceTextMax) sinceText_.resize(kSinceTextMax);
    sinceSeconds_ = seconds;
    haveSince_ = true;
  }
  return sinceText_;
}

// Writes the record's rows while the table is open, then its data entry, and then adds it to the
// running figures. Records behind the table take the same path without the rows.
void HtmlReport::node(RecordView record) {
  if (tableOpen_) {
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
  }
  char data[kDataMax];
  TextCursor text(data);
  putData(text, record);
  const std::string_view entry(data, static_cast<size_t>(text.at() - data));
  // The file is still inside the table body at this point, so the entry must wait until the JSON
  // element has been opened.
  if (tableOpen_) {
    pendingData_ += entry;
  } else {
    out_.put(entry);
  }
  rows_ += static_cast<uint64_t>(slots_.end - slots_.first);
  // Tested after the entry was stored, so the node that fills the table is also in the data. With
  // eight slots a node, 12 nodes make 96 rows and the 13th closes the table at 104; a node's rows
  // are not split.
  if (tableOpen_ && rows_ >= kStaticRows) closeStaticTable();
  totals_.add(record, slots_);
  const PeriodCounts f = periodCounts(record, chartSlot_);
  // Each node is rounded down before it is added, so these sums can be smaller than the exact
  // total divided by 1024.
  kbIn_ += f.bytesIn >> 10;
  kbOut_ += f.bytesOut >> 10;
  chart_.keep(record, f);
}

// Runs once, from node() or from end(), since clearing tableOpen_ bars both from calling it again.
// It leaves the JSON array open for further entries, and end() closes it.
void HtmlReport::closeStaticTable() {
  const ReportLayout layout = context_.options.layout;
  std::string& text = text_;
  text = "</tbody>\n</table>\n</div>\n</section>\n<script type=\"application/json\" id=\"data\">{\"layout\":\"";
  text += layoutKey(layout);
  text += "\",\"unit\":\"";
  text += layout == ReportLayout::Long ? "Kb" : "Mb";
  text += "\",\"periods\":[";
  // The period words stand in slot order, the same order in which putData() writes its groups of
  // four figures.
  for (int s = slots_.first; s < slots_.end; ++s) {
    if (s != slots_.first) text += ',';
    text += '"';
    text += kPeriodWords[s];
    text += '"';
  }
  text += "],\"nodes\":[";
  text += pendingData_;
  out_.put(text);
  pendingData_ = std::string();
  tableOpen_ = false;
  // Fixes the number of rows readable without script; appendNotes() compares it with the final
  // rows_.
  tableRows_ = rows_;
}

// Shows a rounded figure in the cell but keeps the exact bytes in the titles of the row and the
// cell.
void HtmlReport::appendTotalsRow(std::string& text, int slot) const {
  const ReportLayout layout = context_.options.layout;
  const PeriodTotals& t = totals_.periods[static_cast<size_t>(slot)];
  // Every period's exact bytes in the All layout; otherwise as the text
  // report's totals: whole kilobytes per node, summed.
  const bool exact = layout == ReportLayout::All;
  // The kilobyte sums cover chartSlot_ alone, so this branch relies on that being the slot listed.
  // Two nodes of 1536 bytes each sum to 2 whole kilobytes, shown as 0.002 Mb; the exact 3072 bytes
  // would show as 0.003.
  const ShownBytes in = exact ? ShownBytes{t.bytesIn >> 10, t.bytesIn, 20} : ShownBytes{kbIn_, kbIn_, 10};
  const ShownBytes out = exact ? ShownBytes{t.bytesOut >> 10, t.bytesOut, 20} : ShownBytes{kbOut_, kbOut_, 10};
  // The title, which a tap shows too: the exact figures.
  text += "<tr title=\"";
  text += kPeriodWords[slot];
  text += ": ";
  appendUnsigned(text, t.nodes);
  text += t.nodes == 1 ? " node, " : " nodes, ";
  appendUnsigned(text, t.messagesIn);
  text += " msgs in, ";
  appendUnsigned(text, t.messagesOut);
  text += " msgs out, ";
  appendUnsigned(text, t.bytesIn);
  text += " bytes in, ";
  appendUnsigned(text, t.bytesOut);
  text += " bytes out\">";
  // The six cells hold at most seven whole figures, which eight times figure plus markup covers;
  // megabyte figures have room of their own. A further cell must be counted in here.
  char row[8 * (kUnsignedMax + kCellMarkupMax) + 2 * kMegabytesMax];
  TextCursor cells(row);
  cells.put("<td class=\"c-pe\">");
  cells.put(kPeriodWords[slot]);
  cells.put("</td>");
  putCountCell(cells, "nn", t.nodes);
  putCountCell(cells, "mi", t.messagesIn);
  putCountCell(cells, "mo", t.messagesOut);
  putBytesCell(cells, "bi", t.bytesIn, in, layout);
  putBytesCell(cells, "bo", t.bytesOut, out, layout);
  text.append(row, static_cast<size_t>(cells.at() - row));
  text += "</tr>\n";
}

// Only appends and changes no state, so the two calls in end() give identical tables. Its head
// must keep the cell order of appendTotalsRow().
void HtmlReport::appendTotals(std::string& text) const {
  const ReportLayout layout = context_.options.layout;
  text += "<table class=\"sum ";
  text += layoutKey(layout);
  const std::string unit = layout == ReportLayout::Long ? "Kb" : "Mb";
  text +=
      "\">\n<thead><tr><th scope=\"col\" class=\"c-pe\">Period</th><th scope=\"col\" class=\"c-nn\">Nodes</th>"
      "<th scope=\"col\" class=\"c-mi\">Msgs In</th><th scope=\"col\" class=\"c-mo\">Msgs Out</th>";
  text += "<th scope=\"col\" class=\"c-bi\">" + unit + " In</th><th scope=\"col\" class=\"c-bo\">" + unit +
          " Out</th></tr></thead>\n<tbody>\n";
  for (int s = slots_.first; s < slots_.end; ++s) appendTotalsRow(text, s);
  text += "</tbody>\n</table>\n";
}

void HtmlReport::appendNotes(std::string& text) const {
  if (context_.options.layout == ReportLayout::Long) {
    text +=
        "<p class=\"note\">Since: the time since which the node's outbound traffic is counted. Kb: whole "
        "kilobytes of 1024 bytes. The exact bytes are in each figure's tooltip<span class=\"js\">; a tap on a row "
        "shows them</span>.</p>\n";
  } else {
    text +=
        "<p class=\"note\">Mb: megabytes of 1048576 bytes. The exact bytes are in each figure's tooltip<span "
        "class=\"js\">; a tap on a row shows them</span>.</p>\n";
  }
  // True only if nodes came after the table was closed. With one slot and 250 nodes, the note
  // speaks of the first 100 of 250 rows.
  if (rows_ > tableRows_) {
    text += "<noscript><p class=\"note\">Without script this page shows the first ";
    appendUnsigned(text, tableRows_);
    text += " of its ";
    appendUnsigned(text, rows_);
    text += " rows; the totals and the chart count them all.</p></noscript>\n";
  }
}

void HtmlReport::end() {
  // Needed when the rows never reached kStaticRows. With no nodes at all it still opens the data
  // element, so the next text closes an empty but valid array.
  if (tableOpen_) closeStaticTable();
  std::string& text = text_;
  text = "\n]}</script>\n";
  // The totals, the chart and the notes follow the rows in the file; the
  // style sheet shows the totals and the chart first.
  std::string heading = "<h2>Totals";
  // Gives "Totals, all periods" in the All layout and, for example, "Totals for last week" in the
  // others.
  heading += context_.options.layout == ReportLayout::All ? ", " : " ";
  appendPeriodText(heading, context_.options);
  heading += "</h2>\n";
  text += "<section id=\"summary\">\n" + heading;
  appendTotals(text);
  text += "</section>\n<section id=\"foot\">\n" + heading;
  appendTotals(text);
  appendNotes(text);
  text += "</section>\n";
  chart_.append(text);
  text += "</main>\n<footer><p class=\"note\">made by ";
  text += programName();
  text += ' ';
  text += programVersion();
  text += "</p></footer>\n<div id=\"detail\" role=\"dialog\" aria-live=\"polite\" hidden></div>\n";
  // Placed last in the body, so the table, the data and the detail box come before it in the
  // document.
  text += kHtmlScript;
  text += "</body>\n</html>\n";
  out_.put(text);
}

}  // namespace quorix
