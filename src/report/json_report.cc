#include "report/json_report.h"

#include "common/cp437.h"
#include "common/text.h"

namespace quorix {
namespace {

void appendMember(std::string& out, const char* name, uint64_t value) {
  out += '"';
  out += name;
  out += "\":";
  appendUnsigned(out, value);
}

// {"msgs_in":..,"msgs_out":..,"bytes_in":..,"bytes_out":..}
void appendFigures(std::string& out, uint64_t messagesIn, uint64_t messagesOut, uint64_t bytesIn,
                   uint64_t bytesOut) {
  out += '{';
  appendMember(out, "msgs_in", messagesIn);
  out += ',';
  appendMember(out, "msgs_out", messagesOut);
  out += ',';
  appendMember(out, "bytes_in", bytesIn);
  out += ',';
  appendMember(out, "bytes_out", bytesOut);
  out += '}';
}

}  // namespace

void appendJsonString(std::string& out, std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  out += '"';
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      out += "\\u00";
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    } else {
      out += c;
    }
  }
  out += '"';
}

JsonReport::JsonReport(BufferedFile& out, Clock& clock, const DataReportContext& context)
    : out_(out), clock_(clock), context_(context), slots_(listedSlots(context.options)), stamps_(clock) {}

void JsonReport::begin() {
  std::string text = "{\n\"generator\":";
  appendJsonString(text, programName());
  text += ",\n\"version\":";
  appendJsonString(text, programVersion());
  text += ",\n\"host\":\"";
  appendAddress(text, context_.host);
  text += "\",\n\"periods\":[";
  for (int s = slots_.first; s < slots_.end; ++s) {
    if (s != slots_.first) text += ',';
    appendJsonString(text, kPeriodKeys[s]);
  }
  text += "],\n\"report_time\":\"";
  appendIsoTime(text, clock_, context_.madeAt);
  text += "\",\n\"nodes\":[";
  out_.put(text);
}

void JsonReport::node(RecordView record) {
  const NodeAddress a = recordAddress(record);
  std::string& text = text_;
  text.clear();
  text += first_ ? "\n" : ",\n";
  first_ = false;
  text += "{\"address\":\"";
  appendAddress(text, a);
  text += "\",";
  appendMember(text, "zone", a.zone);
  text += ',';
  appendMember(text, "net", a.net);
  text += ',';
  appendMember(text, "node", a.node);
  text += ',';
  appendMember(text, "point", a.point);
  text += ",\"name\":";
  name_.clear();
  appendUtf8FromCp437(name_, recordName(record));
  appendJsonString(text, name_);
  text += ",\"in_since\":\"";
  text += stamps_.text(recordSince(record, Direction::In));
  text += "\",\"out_since\":\"";
  text += stamps_.text(recordSince(record, Direction::Out));
  text += "\",\"traffic\":{";
  for (int s = slots_.first; s < slots_.end; ++s) {
    if (s != slots_.first) text += ',';
    text += '"';
    text += kPeriodKeys[s];
    text += "\":";
    const PeriodFigures f = periodFigures(record, s);
    appendFigures(text, f.messagesIn, f.messagesOut, f.bytesIn, f.bytesOut);
  }
  text += "}}";
  out_.put(text);
  totals_.add(record, slots_);
}

void JsonReport::end() {
  std::string text = first_ ? "],\n\"totals\":{" : "\n],\n\"totals\":{";
  for (int s = slots_.first; s < slots_.end; ++s) {
    if (s != slots_.first) text += ',';
    const PeriodTotals& t = totals_.periods[static_cast<size_t>(s)];
    text += "\n\"";
    text += kPeriodKeys[s];
    text += "\":{";
    appendMember(text, "nodes", t.nodes);
    text += ',';
    // The figures' members join the node count's object.
    const size_t open = text.size();
    appendFigures(text, t.messagesIn, t.messagesOut, t.bytesIn, t.bytesOut);
    text.erase(open, 1);
  }
  text += "\n}\n}\n";
  out_.put(text);
}

}  // namespace quorix
