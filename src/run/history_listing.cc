/*
 * Renders one host's traffic history either as text in fixed columns or as a JSON document. Both
 * writers limit the host's days and months through knownSpans and take their rankings from
 * busiestNodes and quietNodes, whose results are indexes into history.nodes, so the two forms
 * agree. Small helpers append to one growing string; the text is returned whole, while the JSON is
 * passed on in pieces between nodes. Node names keep their code page 437 bytes in the text,
 * control bytes aside, and become UTF-8 in the JSON.
 */
#include "run/history_listing.h"

#include <algorithm>

#include "common/civil_date.h"
#include "common/cp437.h"
#include "common/text.h"
#include "history/history_reader.h"
#include "report/data_fields.h"
#include "report/json_report.h"
#include "report/number_format.h"
#include "report/separator_line.h"

namespace quorix {
namespace {

// The report's columns: a label cut to 34 columns and padded to 35, then
// messages in and out (11 columns each) and megabytes in and out.
constexpr size_t kLabelWidth = 35;
constexpr char kColumnTitles[] = "Msgs In    Msgs Out    Mb In   Mb Out";

// Adds the label in exactly 35 columns: at most 34 characters, so at least one blank parts it from
// the figures; "2026-03-10" gets 25. The start is remembered because `out` already holds earlier
// lines, which must be neither counted nor altered.
void appendLabel(std::string& out, std::string_view label) {
  const size_t start = out.size();
  out.append(label.substr(0, kLabelWidth - 1));
  // A control byte of a name would begin a line of its own in a log: it
  // is shown as a blank, as the report shows it.
  for (size_t i = start; i < out.size(); ++i) {
    // Without the cast, code page 437 bytes from 0x80 up would be negative where char is signed,
    // and would be blanked too.
    if (static_cast<unsigned char>(out[i]) < 0x20) out[i] = ' ';
  }
  appendBlanks(out, static_cast<int>(kLabelWidth - (out.size() - start)));
}

void appendRow(std::string& out, std::string_view label, const Figures& f) {
  appendLabel(out, label);
  appendUnsignedPadded(out, f.msgsIn, 11);
  out += ' ';
  appendUnsignedPadded(out, f.msgsOut, 11);
  out += ' ';
  appendMegabytes(out, f.bytesIn, 20);
  out += ' ';
  appendMegabytes(out, f.bytesOut, 20);
  out += '\n';
}

// The column titles begin behind 39 characters so that "Msgs In", 7 wide, ends at 46, where the
// first figure ends: 35 for the label and 11 for the number. A title of 17 characters gets 22
// blanks.
void appendTitle(std::string& out, std::string_view title) {
  out += '\n';
  out += title;
  appendBlanks(out, 39 - static_cast<int>(title.size()));
  out += kColumnTitles;
  out += '\n';
  out += separatorLine();
  out += '\n';
}

// "Name (address)", the name cut so that the address always shows in the
// label's 34 columns.
std::string nodeLabel(const NodeHistory& node) {
  std::string address = " (";
  appendAddress(address, node.address);
  address += ')';
  // Compared before subtracting, since the unsigned difference would wrap round for an address
  // part longer than 34. " (2:240/5.0)" takes 12 and leaves 22 for the name.
  const size_t room = kLabelWidth - 1 > address.size() ? kLabelWidth - 1 - address.size() : 0;
  std::string label = node.name.substr(0, room);
  label += address;
  return label;
}

std::string monthText(int64_t month) {
  std::string text;
  appendIsoDate(text, firstDayOfSpan(Span::Month, month));
  text.resize(text.size() - 3);  // "2026-03"
  return text;
}

// The spans from the first one the history can tell of on: the day
// before its first run (that run's yesterday counters tell it), or the
// month before.
std::vector<SpanTraffic> knownSpans(const std::vector<SpanTraffic>& spans, int64_t firstKnown) {
  std::vector<SpanTraffic> known;
  for (const SpanTraffic& span : spans) {
    if (span.index >= firstKnown) known.push_back(span);
  }
  return known;
}

int64_t firstKnownDay(const HostHistory& history) { return history.firstRunDay - 1; }
// Taken from the month of the first run, not from the day before it: a first run on 2026-03-10
// makes February the earliest month that can be listed.
int64_t firstKnownMonth(const HostHistory& history) { return spanOfDay(Span::Month, history.firstRunDay) - 1; }

// A span's index does not tell its unit, so `months` must match the list: a month index read as a
// day would print a wrong date.
void appendSpans(std::string& out, const std::vector<SpanTraffic>& spans, bool months) {
  for (const SpanTraffic& span : spans) {
    std::string label;
    if (months) {
      label = monthText(span.index);
    } else {
      appendIsoDate(label, span.index);
    }
    if (span.partial) label += " partial";
    appendRow(out, label, span.figures);
  }
}

}  // namespace

std::string historyText(const HostHistory& history, const HistoryListingContext& context) {
  std::string out = "Traffic history of ";
  appendAddress(out, context.host);
  out += " on ";
  appendIsoDate(out, history.today);
  if (!context.linkText.empty()) {
    out += ", nodes -link";
    out += context.linkText;
  }
  out += '\n';
  const std::vector<SpanTraffic> days = knownSpans(history.days, firstKnownDay(history));
  std::string title = "Day, last ";
  // The title counts the whole list, not the rows knownSpans leaves of it, so a young history can
  // show fewer rows than the title names.
  appendUnsigned(title, history.days.size());
  title += " days";
  appendTitle(out, title);
  appendSpans(out, days, false);
  appendTitle(out, "Month");
  appendSpans(out, knownSpans(history.months, firstKnownMonth(history)), true);
  std::string busiestTitle = "Most traffic, last ";
  appendUnsigned(busiestTitle, history.days.size());
  busiestTitle += " days";
  appendTitle(out, busiestTitle);
  const std::vector<size_t> busiest = busiestNodes(history, static_cast<size_t>(context.busiest));
  for (size_t i : busiest) appendRow(out, nodeLabel(history.nodes[i]), history.nodes[i].dayTotal);
  if (busiest.empty()) out += "none\n";
  // Built apart from `out` because its length sets the blanks behind it: with 7 days it has 41
  // characters, and 10 blanks bring "Last traffic" to the dates, which stand behind 51.
  std::string quietTitle = "Gone quiet, no traffic in the last ";
  appendUnsigned(quietTitle, static_cast<uint64_t>(context.quietDays));
  quietTitle += " days";
  out += '\n';
  out += quietTitle;
  // "Last traffic" above the dates, which stand behind a label and 16 blanks.
  appendBlanks(out, static_cast<int>(kLabelWidth + 16) - static_cast<int>(quietTitle.size()));
  out += "Last traffic\n";
  out += separatorLine();
  out += '\n';
  const std::vector<size_t> quiet = quietNodes(history);
  for (size_t i : quiet) {
    appendLabel(out, nodeLabel(history.nodes[i]));
    appendBlanks(out, 16);
    // Relies on quietNodes choosing only nodes that have a last traffic day; that is not checked
    // here.
    appendIsoDate(out, *history.nodes[i].lastTrafficDay);
    out += '\n';
  }
  if (quiet.empty()) out += "none\n";
  return out;
}

namespace {

void appendFigureMembers(std::string& out, const Figures& f) {
  out += "\"msgs_in\":";
  appendUnsigned(out, f.msgsIn);
  out += ",\"msgs_out\":";
  appendUnsigned(out, f.msgsOut);
  out += ",\"bytes_in\":";
  appendUnsigned(out, f.bytesIn);
  out += ",\"bytes_out\":";
  appendUnsigned(out, f.bytesOut);
}

// {"date":"2026-03-10","msgs_in":...,"partial":false}, or "month" and
// "2026-03" for a month.
void appendSpan(std::string& out, const SpanTraffic& span, bool month) {
  out += month ? "{\"month\":\"" : "{\"date\":\"";
  if (month) {
    out += monthText(span.index);
  } else {
    appendIsoDate(out, span.index);
  }
  out += "\",";
  appendFigureMembers(out, span.figures);
  out += span.partial ? ",\"partial\":true}" : ",\"partial\":false}";
}

void appendSpanList(std::string& out, const std::vector<SpanTraffic>& spans, bool month, bool onlyTraffic) {
  out += '[';
  // The comma depends on what was written, not on the position in the list: when the first span is
  // skipped for having no traffic, the next one must still begin without a comma.
  bool first = true;
  for (const SpanTraffic& span : spans) {
    if (onlyTraffic && !span.figures.any()) continue;
    if (!first) out += ',';
    first = false;
    appendSpan(out, span, month);
  }
  out += ']';
}

// "address":"2:240/5.0","name":"..."
void appendNodeNames(std::string& out, const NodeHistory& node) {
  out += "\"address\":\"";
  appendAddress(out, node.address);
  out += "\",\"name\":";
  std::string name;
  appendUtf8FromCp437(name, node.name);
  appendJsonString(out, name);
}

void appendResets(std::string& out, const NodeHistory& node, Clock& clock) {
  out += "\"resets\":[";
  for (size_t r = 0; r < node.resets.size(); ++r) {
    const NodeReset& reset = node.resets[r];
    if (r != 0) out += ',';
    out += "{\"time\":\"";
    // Clamped before narrowing: a time of -1 would otherwise wrap to 4294967295 instead of
    // becoming 0.
    appendIsoTime(out, clock, static_cast<uint32_t>(std::clamp<int64_t>(reset.taken, 0, UINT32_MAX)));
    out += "\",\"zeroed\":{";
    for (int s = 0; s < kCounterPeriods; ++s) {
      if (s != 0) out += ',';
      out += '"';
      out += kPeriodKeys[s];
      out += "\":{";
      appendFigureMembers(out, reset.zeroed[static_cast<size_t>(s)]);
      out += '}';
    }
    out += "}}";
  }
  out += ']';
}

}  // namespace

// `put` gets a view of a buffer that is cleared after each piece, so it must use or copy the text
// before it returns. Pieces are cut between nodes and make valid JSON only when joined in order.
void writeHistoryJson(const HostHistory& history, const HistoryListingContext& context, Clock& clock,
                      const std::function<void(std::string_view)>& put) {
  constexpr size_t kPiece = 64 * 1024;
  std::string out = "{\n\"generator\":";
  appendJsonString(out, programName());
  out += ",\n\"version\":";
  appendJsonString(out, programVersion());
  out += ",\n\"host\":\"";
  appendAddress(out, context.host);
  out += "\",\n\"link\":";
  std::string link;
  appendUtf8FromCp437(link, context.linkText);
  appendJsonString(out, link);
  out += ",\n\"today\":\"";
  appendIsoDate(out, history.today);
  out += "\",\n\"days\":";
  appendSpanList(out, knownSpans(history.days, firstKnownDay(history)), false, false);
  out += ",\n\"months\":";
  appendSpanList(out, knownSpans(history.months, firstKnownMonth(history)), true, false);
  out += ",\n\"busiest\":[";
  const std::vector<size_t> busiest = busiestNodes(history, static_cast<size_t>(context.busiest));
  for (size_t b = 0; b < busiest.size(); ++b) {
    const NodeHistory& node = history.nodes[busiest[b]];
    out += b == 0 ? "\n{" : ",\n{";
    appendNodeNames(out, node);
    out += ',';
    appendFigureMembers(out, node.dayTotal);
    out += '}';
  }
  out += "],\n\"quiet\":[";
  const std::vector<size_t> quiet = quietNodes(history);
  for (size_t q = 0; q < quiet.size(); ++q) {
    const NodeHistory& node = history.nodes[quiet[q]];
    out += q == 0 ? "\n{" : ",\n{";
    appendNodeNames(out, node);
    out += ",\"last_traffic\":\"";
    appendIsoDate(out, *node.lastTrafficDay);
    out += "\"}";
  }
  out += "],\n\"nodes\":[";
  for (size_t n = 0; n < history.nodes.size(); ++n) {
    const NodeHistory& node = history.nodes[n];
    out += n == 0 ? "\n{" : ",\n{";
    appendNodeNames(out, node);
    out += ",\"days\":";
    // Spans without traffic are left out of a node's lists, whereas the host's own lists above
    // keep them with zeros.
    appendSpanList(out, node.days, false, true);
    out += ",\"months\":";
    appendSpanList(out, node.months, true, true);
    out += ',';
    appendResets(out, node, clock);
    out += '}';
    // Checked only after a whole node, so a piece can exceed 64 KiB; what remains goes out with
    // the closing brackets.
    if (out.size() >= kPiece) {
      put(out);
      out.clear();
    }
  }
  out += "\n]\n}\n";
  put(out);
}

}  // namespace quorix
