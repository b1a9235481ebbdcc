/*
 * Writes the report as JSON in three stages that must run in order: begin opens the object and its
 * nodes array, node adds one element per record, and end closes the array and appends the totals.
 * begin and end build strings, while node formats into a fixed buffer on the stack. The period
 * range fixed at construction picks the same periods in the header, in the nodes and in the
 * totals. Each node also feeds the totals that end prints, and one flag remembers whether a node
 * has been written yet.
 */
#include "report/json_report.h"

#include "common/cp437.h"
#include "common/text.h"

namespace quorix {
namespace {

void appendMember(std::string& out, const char* name, uint64_t value) {
  // The name goes out unescaped, so it must hold no quote, backslash or control character.
  out += '"';
  out += name;
  out += "\":";
  appendUnsigned(out, value);
}

// The bound of a node's line: its address and the parts of it, its name
// (each byte at most three of UTF-8 or an escaped quote), two times and
// four figures of each of eight periods, with the members' names.
constexpr size_t kNodeMax = 128 + kFormattedAddressMax + 4 * 5 + kNameWidth * kUtf8PerCp437Max + 2 * kIsoTimeMax +
                            kPeriodSlots * (16 + 4 * (16 + 10));

// {"msgs_in":..,"msgs_out":..,"bytes_in":..,"bytes_out":..}
void appendFigures(std::string& out, uint64_t messagesIn, uint64_t messagesOut, uint64_t bytesIn, uint64_t bytesOut) {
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

// The file and the clock are held by reference and must outlive the report.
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
    // Compared with the first listed slot, not with 0, as the range may start later.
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
  // A member added to the line below must be counted in kNodeMax too.
  char buffer[kNodeMax];
  TextCursor text(buffer);
  // The comma goes before a node, because at this point it is unknown whether another follows and
  // JSON allows no trailing comma.
  text.put(first_ ? "\n" : ",\n");
  first_ = false;
  text.put("{\"address\":\"");
  putAddress(text, a);
  text.put("\",\"zone\":");
  text.putUnsigned(a.zone);
  text.put(",\"net\":");
  text.putUnsigned(a.net);
  text.put(",\"node\":");
  text.putUnsigned(a.node);
  text.put(",\"point\":");
  text.putUnsigned(a.point);
  text.put(",\"name\":\"");
  // The name's UTF-8 holds no control character (control bytes are
  // glyphs): only quotes and backslashes are escaped.
  for (char c : recordName(record)) {
    if (c == '"' || c == '\\') text.put('\\');
    putUtf8FromCp437(text, c);
  }
  text.put("\",\"in_since\":\"");
  text.put(stamps_.text(recordSince(record, Direction::In)));
  text.put("\",\"out_since\":\"");
  text.put(stamps_.text(recordSince(record, Direction::Out)));
  text.put("\",\"traffic\":{");
  for (int s = slots_.first; s < slots_.end; ++s) {
    if (s != slots_.first) text.put(',');
    text.put('"');
    text.put(kPeriodKeys[s]);
    const PeriodCounts f = periodCounts(record, s);
    text.put("\":{\"msgs_in\":");
    text.putUnsigned(f.messagesIn);
    text.put(",\"msgs_out\":");
    text.putUnsigned(f.messagesOut);
    text.put(",\"bytes_in\":");
    text.putUnsigned(f.bytesIn);
    text.put(",\"bytes_out\":");
    text.putUnsigned(f.bytesOut);
    text.put('}');
  }
  text.put("}}");
  // The buffer has no terminator, so the length comes from the cursor.
  out_.put(std::string_view(buffer, static_cast<size_t>(text.at() - buffer)));
  totals_.add(record, slots_);
}

void JsonReport::end() {
  // Without nodes the array closes at once as "[]"; otherwise the last node's line is ended first.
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
    // Drops the opening brace that appendFigures wrote, while its closing brace ends the merged
    // object: {"nodes":3,{"msgs_in":5,..} becomes {"nodes":3,"msgs_in":5,..}.
    text.erase(open, 1);
  }
  text += "\n}\n}\n";
  out_.put(text);
}

}  // namespace quorix
