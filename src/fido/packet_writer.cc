/*
 * Builds one outbound packet that carries the report as echomail messages, then gives it a free
 * name. Composing creates a file under a temporary name, writes the packet header, one message for
 * each part of the report and the end word; publishing then names the file. The second read at
 * creation, nameValue, gives the header its date, the name search its start and failure reports
 * their packet name. A packet must be completed before it is published, and a step that fails
 * while composing or publishing throws the file away.
 */
#include "fido/packet_writer.h"

#include <cstring>

#include "common/byte_codec.h"
#include "common/text.h"
#include "fido/date_stamp.h"
#include "fido/kludge_lines.h"
#include "fido/message_parts.h"
#include "fido/message_text.h"
#include "fido/packet_format.h"
#include "platform/path.h"

namespace quorix {
namespace {

constexpr size_t kPieceMax = 98;
constexpr int kMaxNameTries = 65536;

std::string packetPath(const Packet& packet, uint32_t value) {
  return joinPath(packet.directory, packetFileName(value));
}

void appendPacketHeader(std::string& out, const NodeAddress& d, const NodeAddress& o, const LocalTime& t) {
  namespace pf = packet_format;
  // Zeroed first, because fields not set below, such as the baud rate, the password and the
  // product data, go out as zero.
  uint8_t h[pf::kHeaderSize] = {};
  store16(h + pf::kOrigNode, o.node);
  store16(h + pf::kDestNode, d.node);
  store16(h + pf::kYear, static_cast<uint16_t>(t.year));
  // The header counts months from 0, so January, month 1 here, is stored as 0.
  store16(h + pf::kMonth, static_cast<uint16_t>(t.month - 1));
  store16(h + pf::kDay, static_cast<uint16_t>(t.day));
  store16(h + pf::kHour, static_cast<uint16_t>(t.hour));
  store16(h + pf::kMinute, static_cast<uint16_t>(t.minute));
  store16(h + pf::kSecond, static_cast<uint16_t>(t.second));
  store16(h + pf::kPacketType, 2);
  store16(h + pf::kOrigNet, o.net);
  store16(h + pf::kDestNet, d.net);
  h[pf::kProductCodeLow] = pf::kProductCode;
  h[pf::kRevisionMajor] = pf::kRevisionMajorValue;
  // Zones in both places: some packet readers take them only from here.
  store16(h + pf::kQOrigZone, o.zone);
  store16(h + pf::kQDestZone, d.zone);
  // The copy holds the capability word with its bytes swapped: 0x0001 becomes 0x0100, stored as 00
  // 01 where the word itself is stored as 01 00. Type 2+ readers compare the two, so a change to
  // one must be made to the other.
  store16(h + pf::kCapabilityCopy, static_cast<uint16_t>(pf::kCapabilityType2Plus << 8));
  h[pf::kRevisionMinor] = pf::kRevisionMinorValue;
  store16(h + pf::kCapabilityWord, pf::kCapabilityType2Plus);
  store16(h + pf::kOrigZone, o.zone);
  store16(h + pf::kDestZone, d.zone);
  store16(h + pf::kOrigPoint, o.point);
  store16(h + pf::kDestPoint, d.point);
  out.append(reinterpret_cast<const char*>(h), sizeof h);
}

// The texts every message of the packet shows as the packet writes them:
// the subject and origin line with "_" as blanks, the area in upper case.
struct EchomailTexts {
  std::string subject;
  std::string area;
  std::string origin;
};

// Works on copies, so the request keeps the host's spelling. It is done once for the packet, and
// every part then shows the same texts.
EchomailTexts echomailTexts(const EchomailRequest& request) {
  EchomailTexts texts{request.subject, request.areaTag, request.originText};
  underscoresToBlanks(texts.subject);
  underscoresToBlanks(texts.origin);
  // The origin line ends at its own CR: a control byte in the text must not
  // start a SEEN-BY or kludge line of its own.
  for (char& c : texts.origin) {
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  }
  for (char& c : texts.area) c = upperLetter(c);
  return texts;
}

// Appends a message up to where its report text begins. The order to, from, subject is fixed by
// the packed format, each ended by a NUL; the text that starts at "AREA:" gets its NUL from
// appendClosingLines. The serial is drawn here, so the caller must check serials.stopped() before
// it writes the result.
void appendMessageStart(std::string& out, const EchomailRequest& r, const EchomailTexts& texts, int part,
                        const LocalTime& begun, SerialSource& serials) {
  const std::string& subject = texts.subject;
  namespace pf = packet_format;
  uint8_t h[pf::kMessageHeaderSize] = {};
  store16(h + pf::kMessageType, 2);
  store16(h + pf::kMessageOrigNode, r.origin.node);
  store16(h + pf::kMessageDestNode, r.destination.node);
  store16(h + pf::kMessageOrigNet, r.origin.net);
  store16(h + pf::kMessageDestNet, r.destination.net);
  store16(h + pf::kMessageAttribute, r.attribute);
  messageDateStamp(begun, h + pf::kMessageDateTime);
  out.append(reinterpret_cast<const char*>(h), sizeof h);
  out += r.toName;
  out += '\0';
  out += r.fromName;
  out += '\0';
  // A subject of 57 bytes still goes through partSubject; one of 58 is written unchanged in every
  // part.
  out += subject.size() <= pf::kSubjectRoomForSuffix ? partSubject(subject, part) : subject;
  out += '\0';
  out += "AREA:";
  out += texts.area;
  out += '\r';
  appendMsgidAndPid(out, r.origin, serials.next());
  if (part >= 2) out += kContinuedFrom;
}

void appendClosingLines(std::string& out, const EchomailRequest& r, const std::string& originText) {
  const NodeAddress& o = r.origin;
  out += "--- \r * Origin: ";
  out += originText;
  out += " (";
  appendAddress(out, o);
  out += ")\rSEEN-BY: ";
  appendNetNode(out, o);
  out += "\r\x01PATH: ";
  appendNetNode(out, o);
  out += '\r';
  // Ends the message text, the last of the four texts behind the message header; the next message
  // or the end word follows directly.
  out += '\0';
}

}  // namespace

// Sets `created` only on success. A missing directory is reported as the environment tells it, a
// file that cannot be made under the packet's intended name; composeEchomail takes what was
// unwritten from that path.
Status createPacket(std::unique_ptr<Packet>& created, Env& env, const std::string& directoryText,
                    const NodeAddress& destination, const NodeAddress& origin) {
  auto packet = std::make_unique<Packet>();
  // One clock reading serves both the name and the header's date, so the two cannot disagree.
  packet->nameValue = env.clock().calendarSeconds();
  const LocalTime createdAt = env.clock().localTime(packet->nameValue);
  // One trailing separator of the host's text is dropped, so "OUT\\" and
  // "OUT" name the same directory.
  std::string_view text = directoryText;
  if (!text.empty() && (text.back() == '\\' || text.back() == '/')) text.remove_suffix(1);
  packet->directory = hostPath(text);

  Status found = env.exists(packet->directory);
  if (!found.ok()) return found;
  Status opened = createPendingFile(env, packet->directory, packet->file);
  if (!opened.ok()) return opened.on(packetPath(*packet, packet->nameValue));
  packet->file.stream->startWritebackEvery(BufferedFile::kWritebackStride);  // synced when complete
  std::string header;
  appendPacketHeader(header, destination, origin, createdAt);
  packet->file.stream->put(header);
  created = std::move(packet);
  return {};
}

// Writes at least one message, since reportLeft starts out true, and goes on until copyReportPart
// finds nothing left. On failure the packet holds only some of the messages, and the caller must
// discard it.
Status writePacketMessages(Env& env, BufferedFile& report, Packet& packet, const EchomailRequest& request,
                           SerialSource& serials) {
  // Shared by all parts, so that each goes on where the one before ended.
  ReportSource source{report, 0, kPieceMax, {}};
  Status rewound = rewindReport(report, source.length);
  if (!rewound.ok()) return rewound;
  serials.expect(expectedParts(source.length, request.splitKb));
  const EchomailTexts texts = echomailTexts(request);

  BufferedFile& out = *packet.file.stream;
  std::string text;
  bool reportLeft = true;
  for (int part = 1; reportLeft; ++part) {
    const LocalTime begun = env.clock().now();
    const uint32_t limit = splitLimit(request.splitKb, part);
    text.clear();
    appendMessageStart(text, request, texts, part, begun, serials);
    // The serial book's lock waited for in vain: the run stops here.
    if (!serials.stopped().ok()) return serials.stopped();
    out.put(text);
    Status copied = copyReportPart(source, limit, out, reportLeft);
    if (!copied.ok()) return copied;
    text.clear();
    appendClosingLines(text, request, texts.origin);
    out.put(text);
  }
  return {};
}

void discardPacket(Env& env, Packet& packet) { discardPendingFile(env, packet.file); }

Status completePacket(Env& env, Packet& packet) {
  // The end-of-packet word, zero where another message would have its type 2. The length is given
  // because a view made from the literal alone would stop at the first NUL and be empty.
  packet.file.stream->put(std::string_view("\0\0", 2));
  Status written = completePendingFile(packet.file);
  if (!written.ok()) {
    discardPendingFile(env, packet.file);
    return written.on(packetPath(packet, packet.nameValue));
  }
  return {};
}

Status publishPacket(Env& env, Packet& packet) {
  uint32_t published = packet.nameValue;
  return publishPacket(env, packet, published);
}

// Sets `published` only on success; after a failure the caller's value is as it was.
Status publishPacket(Env& env, Packet& packet, uint32_t& published) {
  int64_t value = packet.nameValue;
  // A packet of the same second may bear the name: the next values are
  // tried, never replacing one.
  // The last try's own failure ends the search.
  const int64_t last = value + kMaxNameTries - 1;
  Status written = publishAtFirstFreeName(
      env, packet.file, value, [&packet](int64_t v) { return packetPath(packet, static_cast<uint32_t>(v)); },
      [](int64_t&) { return Status(); }, last);
  if (!written.ok()) {
    discardPendingFile(env, packet.file);
    return written.on(packetPath(packet, static_cast<uint32_t>(value)));
  }
  published = static_cast<uint32_t>(value);
  return {};
}

// `composed` is emptied first and set only once the packet is complete, so a null pointer
// afterwards means failure; writeEchomail relies on this.
PostingResult composeEchomail(Env& env, BufferedFile& report, const EchomailRequest& request, SerialSource& serials,
                              PostingProgress& progress, std::unique_ptr<Packet>& composed) {
  composed.reset();
  PostingResult result;
  // No directory configured means none: never the current directory.
  if (request.directory.empty()) {
    result.status = Status::failure("", "no packet directory");
    return result;
  }
  std::unique_ptr<Packet> packet;
  result.status = createPacket(packet, env, request.directory, request.destination, request.origin);
  if (!result.status.ok()) {
    // The packet it could not make, or the directory when no name was had.
    result.unwritten = result.status.path().empty() ? request.directory : result.status.path();
    return result;
  }
  progress.creatingPacket();
  result.status = writePacketMessages(env, report, *packet, request, serials);
  // The end word is written only after every message went in; a failure of either step is handled
  // just below.
  if (result.status.ok()) result.status = completePacket(env, *packet);
  if (!result.status.ok()) {
    // A short report is never sent.
    result.unwritten = packetPath(*packet, packet->nameValue);
    discardPacket(env, *packet);
    return result;
  }
  composed = std::move(packet);
  return result;
}

PostingResult publishEchomail(Env& env, Packet& composed) {
  PostingResult result;
  uint32_t value = composed.nameValue;
  result.status = publishPacket(env, composed, value);
  if (result.status.ok()) {
    result.published.push_back(packetPath(composed, value));
  } else {
    // `value` is still nameValue here, so the first name tried is reported even where the search
    // went on to later ones.
    result.unwritten = packetPath(composed, value);
  }
  return result;
}

PostingResult writeEchomail(Env& env, BufferedFile& report, const EchomailRequest& request, SerialSource& serials,
                            PostingProgress& progress) {
  std::unique_ptr<Packet> packet;
  PostingResult composed = composeEchomail(env, report, request, serials, progress, packet);
  if (!packet) return composed;
  return publishEchomail(env, *packet);
}

// For a caller that filled the packet itself through createPacket and writePacketMessages. The end
// word and completion come before the name, so an unfinished packet does not appear under a packet
// name; both steps discard the file when they fail.
Status closePacket(Env& env, Packet& packet) {
  Status completed = completePacket(env, packet);
  if (!completed.ok()) return completed;
  return publishPacket(env, packet);
}

}  // namespace quorix
