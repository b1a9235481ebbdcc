#include "report/csv_report.h"

#include "common/cp437.h"
#include "common/text.h"

namespace quorix {
namespace {

constexpr char kRowEnd[] = "\r\n";

// A field as RFC 4180 asks: quoted, its quotes doubled, when it holds a
// comma, a quote or a line end.
void appendField(std::string& row, std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
    row += text;
    return;
  }
  row += '"';
  for (char c : text) {
    if (c == '"') row += '"';
    row += c;
  }
  row += '"';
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
  std::string& row = row_;
  row.clear();
  appendAddress(row, a);
  for (uint16_t part : {a.zone, a.net, a.node, a.point}) {
    row += ',';
    appendUnsigned(row, part);
  }
  row += ',';
  name_.clear();
  appendUtf8FromCp437(name_, recordName(record));
  appendField(row, name_);
  for (int s = slots_.first; s < slots_.end; ++s) {
    const PeriodFigures f = periodFigures(record, s);
    for (uint32_t figure : {f.messagesIn, f.messagesOut, f.bytesIn, f.bytesOut}) {
      row += ',';
      appendUnsigned(row, figure);
    }
  }
  row += ',';
  row += stamps_.text(recordSince(record, Direction::In));
  row += ',';
  row += stamps_.text(recordSince(record, Direction::Out));
  row += kRowEnd;
  out_.put(row);
}

}  // namespace quorix
