#include "report/csv_report.h"

#include "common/cp437.h"
#include "common/text.h"

namespace quorix {
namespace {

constexpr char kRowEnd[] = "\r\n";

// The bound of a node's row: its address and the parts of it, its name
// (quoted, each quote doubled, each byte at most three of UTF-8), four
// figures of each of eight periods, two times and the line end.
constexpr size_t kRowMax = kFormattedAddressMax + 4 * (1 + 5) + 1 + 2 + 1 + kNameWidth * kUtf8PerCp437Max +
                           kPeriodSlots * 4 * (1 + 10) + 2 * (1 + kIsoTimeMax) + 2;

// A spreadsheet takes a cell that begins with one of these for a formula
// (OWASP's list for CSV injection: = + - @, tab and carriage return). A
// name's tab or carriage return is written as its code page 437 glyph, so
// the cell never begins with one; the name is judged by its own first byte
// all the same, so the rule holds whatever the conversion does.
bool startsFormula(std::string_view name) {
  constexpr std::string_view kFormulaStarts("=+-@\t\r");
  return !name.empty() && kFormulaStarts.find(name.front()) != std::string_view::npos;
}

// The name as RFC 4180 asks: quoted, its quotes doubled, when it holds a
// comma or a quote (its UTF-8 holds no line end: control bytes are glyphs).
// A name that a spreadsheet would take for a formula (=HYPERLINK(...))
// is quoted with an apostrophe before it, which keeps it text there.
void putName(TextCursor& row, std::string_view name) {
  const bool formula = startsFormula(name);
  bool quoted = formula;
  for (char c : name) quoted |= c == ',' || c == '"';
  if (!quoted) {
    for (char c : name) putUtf8FromCp437(row, c);
    return;
  }
  row.put('"');
  if (formula) row.put('\'');
  for (char c : name) {
    if (c == '"') row.put('"');
    putUtf8FromCp437(row, c);
  }
  row.put('"');
}

}  // namespace

CsvReport::CsvReport(BufferedFile& out, Clock& clock, const DataReportContext& context)
    : out_(out), slots_(listedSlots(context.options)), stamps_(clock) {}

void CsvReport::begin() {
  std::string header = "address,zone,net,node,point,name";
  for (int s = slots_.first; s < slots_.end; ++s) {
    for (const char* figure : {"_msgs_in", "_msgs_out", "_bytes_in", "_bytes_out"}) {
      header += ',';
      header += kPeriodKeys[s];
      header += figure;
    }
  }
  header += ",in_since,out_since";
  header += kRowEnd;
  out_.put(header);
}

void CsvReport::node(RecordView record) {
  const NodeAddress a = recordAddress(record);
  char buffer[kRowMax];
  TextCursor row(buffer);
  putAddress(row, a);
  for (uint16_t part : {a.zone, a.net, a.node, a.point}) {
    row.put(',');
    row.putUnsigned(part);
  }
  row.put(',');
  putName(row, recordName(record));
  for (int s = slots_.first; s < slots_.end; ++s) {
    const PeriodCounts f = periodCounts(record, s);
    for (uint32_t figure : {f.messagesIn, f.messagesOut, f.bytesIn, f.bytesOut}) {
      row.put(',');
      row.putUnsigned(figure);
    }
  }
  row.put(',');
  row.put(stamps_.text(recordSince(record, Direction::In)));
  row.put(',');
  row.put(stamps_.text(recordSince(record, Direction::Out)));
  row.put(kRowEnd);
  out_.put(std::string_view(buffer, static_cast<size_t>(row.at() - buffer)));
}

}  // namespace quorix
