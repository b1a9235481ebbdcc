#include "fido/netmail_writer.h"

#include <cerrno>
#include <cstring>

#include "common/byte_codec.h"
#include "common/identification.h"
#include "common/text.h"
#include "fido/date_stamp.h"
#include "fido/kludge_lines.h"
#include "fido/message_parts.h"
#include "fido/message_text.h"
#include "platform/pending_file.h"
#include "fido/stored_message_format.h"
#include "platform/path.h"

namespace quorix {
namespace {

constexpr size_t kPieceMax = 148;
constexpr int kHighWaterMark = 1;
constexpr int kHighestMessageNumber = 32767;
// The tear line, and the NUL that ends the message.
constexpr char kTearLine[] = "\r\r--- \r";

// The leading decimal number of a file name's part before its first ".":
// an optional sign, then digits; 0 when there are none.
int16_t messageNumberOf(std::string_view name) {
  size_t dot = name.find('.');
  std::string_view stem = name.substr(0, dot);
  size_t i = 0;
  bool negative = false;
  if (i < stem.size() && (stem[i] == '+' || stem[i] == '-')) negative = stem[i++] == '-';
  uint32_t value = 0;
  for (; i < stem.size() && stem[i] >= '0' && stem[i] <= '9'; ++i) {
    value = value * 10u + static_cast<uint32_t>(stem[i] - '0');
  }
  if (negative) value = 0u - value;
  return static_cast<int16_t>(static_cast<uint16_t>(value));
}

// The high-water mark a tosser keeps in message 1: the reply field of its
// header, the highest message number it has exported; 0 when unreadable.
int16_t highWaterMarkIn(Env& env, const std::string& path) {
  namespace sm = stored_message;
  OpenResult opened = env.open(path, OpenMode::Read, Share::Any);
  if (!opened.file) return 0;
  uint8_t header[sm::kHeaderSize];
  size_t filled = 0;
  // A read error leaves a short header, which holds no mark.
  readFully(*opened.file, header, sizeof header, filled).ignore();
  opened.file->close().ignore();  // only read
  if (filled < sm::kReplyTo + 2) return 0;
  return static_cast<int16_t>(load16(header + sm::kReplyTo));
}

std::string messagePath(const std::string& directory, int number) {
  return joinPath(directory, netmailFileName(number));
}

void putField(uint8_t* header, size_t offset, size_t width, std::string_view text) {
  size_t length = text.size() < width - 1 ? text.size() : width - 1;
  std::memcpy(header + offset, text.data(), length);
}

void appendHeader(std::string& out, const NetmailRequest& request, const std::string& subject,
                  const LocalTime& begun) {
  namespace sm = stored_message;
  uint8_t header[sm::kHeaderSize] = {};
  putField(header, sm::kFromUserName, sm::kNameWidth, request.fromName);
  putField(header, sm::kToUserName, sm::kNameWidth, request.toName);
  putField(header, sm::kSubject, sm::kSubjectWidth, subject);
  messageDateStamp(begun, header + sm::kDateTime);
  store16(header + sm::kDestNode, request.destination.node);
  store16(header + sm::kOrigNode, request.origin.node);
  store16(header + sm::kOrigNet, request.origin.net);
  store16(header + sm::kDestNet, request.destination.net);
  store16(header + sm::kDestZone, request.destination.zone);
  store16(header + sm::kOrigZone, request.origin.zone);
  store16(header + sm::kDestPoint, request.destination.point);
  store16(header + sm::kOrigPoint, request.origin.point);
  store16(header + sm::kAttribute, request.attribute);
  out.append(reinterpret_cast<const char*>(header), sizeof header);
}

void appendKludges(std::string& out, const NetmailRequest& request, uint32_t serial) {
  const NodeAddress& d = request.destination;
  const NodeAddress& o = request.origin;
  out += "\x01INTL ";
  appendZoneNetNode(out, d);
  out += ' ';
  appendZoneNetNode(out, o);
  out += '\r';
  if (o.point != 0) {
    out += "\x01" "FMPT ";
    appendUnsigned(out, o.point);
    out += '\r';
  }
  if (d.point != 0) {
    out += "\x01TOPT ";
    appendUnsigned(out, d.point);
    out += '\r';
  }
  if (!request.flags.empty()) {
    out += request.flags;
    out += '\r';
  }
  appendMsgidAndPid(out, o, serial);
}

}  // namespace

NetmailAttributes netmailAttributes(std::string_view letters) {
  namespace sm = stored_message;
  auto given = [letters](char letter) {
    for (char c : letters) {
      if (foldLetter(c) == letter) return true;
    }
    return false;
  };
  unsigned word = sm::kPrivate | sm::kLocal;
  if (given('c')) word |= sm::kCrash;
  if (given('k')) word |= sm::kKillSent;
  if (given('h')) word |= sm::kHold;
  NetmailAttributes attributes;
  attributes.word = static_cast<uint16_t>(word);
  if (given('d') || given('i')) {
    attributes.flags = "\x01" "FLAGS";
    if (given('d')) attributes.flags += " DIR";
    if (given('i')) attributes.flags += " IMM";
  }
  return attributes;
}

int nextMessageNumber(Env& env, const std::string& directory) {
  // Number 1 is a tosser's high-water mark, which it never sends: the
  // first message of an empty directory is 2.
  int highest = kHighWaterMark;
  for (const std::string& name : env.listFiles(directory, "*.MSG").names) {
    int number = messageNumberOf(name);
    if (number == kHighWaterMark) {
      // A tosser that keeps its mark there exports only messages above the
      // number it holds, even after it has killed them all.
      int mark = highWaterMarkIn(env, joinPath(directory, name));
      if (mark > highest) highest = mark;
    }
    if (number > highest) highest = number;
  }
  return highest + 1;
}

Status writeNetmail(Env& env, BufferedFile& report, const NetmailRequest& request, SerialSource& serials) {
  Console& console = env.console();
  const std::string directory = hostPath(request.directory);
  std::string subject = request.subject;
  underscoresToBlanks(subject);

  const uint64_t length = rewindReport(report);
  serials.expect(expectedParts(length, request.splitKb));

  // One directory search per run: later parts take the following numbers,
  // and a number taken meanwhile by another program is skipped at publish.
  int number = nextMessageNumber(env, directory);
  std::string text;
  MessageTextFilter filter;
  bool reportLeft = true;
  for (int part = 1; reportLeft; ++part) {
    const LocalTime begun = env.clock().now();
    if (part == 1) console.out("\n\rcreating netmail ");
    const uint32_t limit = splitLimit(request.splitKb, part);

    // The console line names the message; the failure, told of the
    // message, says why on the error stream.
    auto unableToWrite = [&](PendingFile* pending, const Status& why) {
      if (pending) discardPendingFile(env, *pending);
      const std::string path = messagePath(directory, number);
      console.out("\n\runable to write " + path + "\n");
      return why.on(path);
    };
    const Status noNumberLeft = Status::systemError("", EOVERFLOW);
    if (number > kHighestMessageNumber) return unableToWrite(nullptr, noNumberLeft);
    Status created;
    PendingFile pending = createPendingFile(env, directory, created);
    if (!pending.stream) return unableToWrite(nullptr, created);

    text.clear();
    appendHeader(text, request, partSubject(subject, part), begun);
    appendKludges(text, request, serials.next());
    if (part >= 2) text += kContinuedFrom;
    pending.stream->put(text);

    reportLeft = copyReportPart(report, kPieceMax, limit, length, filter, *pending.stream);
    pending.stream->put(std::string_view(kTearLine, sizeof kTearLine));  // with its NUL

    Status completed = completePendingFile(pending);
    if (!completed.ok()) return unableToWrite(&pending, completed);
    for (;;) {
      if (number > kHighestMessageNumber) return unableToWrite(&pending, noNumberLeft);
      Status published = publishPendingFile(env, pending, messagePath(directory, number));
      if (published.ok()) break;
      if (published.error() != EEXIST) return unableToWrite(&pending, published);
      ++number;
    }
    ++number;
  }
  return {};
}

}  // namespace quorix
