#include "fido/netmail_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "common/byte_codec.h"
#include "common/text.h"
#include "fido/date_stamp.h"
#include "fido/kludge_lines.h"
#include "fido/message_parts.h"
#include "fido/message_text.h"
#include "fido/stored_message_format.h"
#include "platform/path.h"
#include "platform/pending_file.h"

namespace quorix {
namespace {

constexpr size_t kPieceMax = 148;
constexpr int kHighWaterMark = 1;
constexpr int kHighestMessageNumber = 32767;
constexpr char kNoNumberLeft[] = "no message number left";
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
// header, the highest message number it has exported, an unsigned 16-bit
// number; 0 when the message is gone since the listing or too short to hold
// one. A failing open or read is a failure: the mark may be there, unseen.
Status highWaterMarkIn(Env& env, const std::string& path, uint16_t& mark) {
  namespace sm = stored_message;
  mark = 0;
  OpenResult opened = env.open(path, OpenMode::Read, Share::Any);
  if (!opened.file) return opened.status.error() == ENOENT ? Status() : opened.status;
  uint8_t header[sm::kHeaderSize];
  size_t filled = 0;
  Status read = readFully(*opened.file, header, sizeof header, filled);
  opened.file->close().ignore();  // only read: what was read is all it gives
  if (!read.ok()) return read;
  if (filled >= sm::kReplyTo + 2) mark = load16(header + sm::kReplyTo);
  return {};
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

// The netmail lock, taken, and the number published last within the
// keeping time (0: none).
struct NetmailLock {
  std::unique_ptr<File> file;
  int published = 0;
};

constexpr size_t kLockRecordSize = 6;

// Success when the file opened as the netmail lock by `path` is a file of
// that one name, reached through no link.
Status ownLockFile(Env& env, const std::string& path, File& file) {
  FileIdentity held;
  if (Status looked = file.identity(held); !looked.ok()) return looked.on(path);
  NameKind kind = NameKind::Missing;
  if (Status looked = env.nameKind(path, kind); !looked.ok()) return looked;
  if (kind == NameKind::Link) return Status::failure(path, "is a symbolic link");
  if (held.links > 1) return Status::failure(path, "has other names (hard links)");
  return {};
}

// Takes the host's netmail lock, waiting while another run numbers and
// publishes, kLockWaitSeconds at most: a lock held longer (a run stopped
// with SIGSTOP, a hung network file system) is a failure that ends the
// posting. A lock that cannot be had otherwise (a read-only host
// directory, something other than a file in its place) is told to
// `progress`, and the run numbers as it would without one: from the
// directory and the mark.
Status takeNetmailLock(Env& env, const std::string& path, PostingProgress& progress, NetmailLock& lock) {
  if (path.empty()) return {};
  OpenResult opened = env.open(path, OpenMode::CreateOrKeep, Share::DenyAllWait);
  if (!opened.file) {
    if (opened.status.timedOut()) return opened.status;
    progress.netmailLockNotUsed(opened.status);
    return {};
  }
  if (!opened.file->regular()) {
    opened.file->close().ignore();  // nothing read or written: no lock
    progress.netmailLockNotUsed(Status::failure(path, File::kNotRegularText));
    return {};
  }
  // The name was found fit before the wait; a file renamed over it while
  // the lock was waited for is the one opened now, and its record is
  // written at its start: a link, or a file of other names (a host file
  // under a second name), is not the lock's own file.
  if (Status fit = ownLockFile(env, path, *opened.file); !fit.ok()) {
    opened.file->close().ignore();  // nothing read or written
    progress.netmailLockNotUsed(fit);
    return {};
  }
  uint8_t record[kLockRecordSize];
  size_t filled = 0;
  if (readFully(*opened.file, record, sizeof record, filled).ok() && filled == sizeof record) {
    const int number = load16(record);
    const uint32_t at = load32(record + 2);
    const uint32_t now = env.clock().calendarSeconds();
    // A time ahead of the clock (the clock set back) is taken as recent.
    const bool recent = at > now || now - at <= kPublishedNumberKeepSeconds;
    if (recent && number <= kHighestMessageNumber) lock.published = number;
  }
  lock.file = std::move(opened.file);
  return {};
}

// Records the number just published and lets the next run in.
void releaseNetmailLock(Env& env, NetmailLock& lock, int published) {
  if (!lock.file) return;
  if (published > 0) {
    uint8_t record[kLockRecordSize];
    store16(record, static_cast<uint16_t>(published));
    store32(record + 2, env.clock().calendarSeconds());
    // A record that is not written costs only the guard of the next runs.
    lock.file->writeAt(0, record, sizeof record).ignore();
  }
  lock.file->close().ignore();  // the lock is all it held
  lock.file.reset();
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

Status nextMessageNumber(Env& env, const std::string& directory, int& next) {
  // Number 1 is a tosser's high-water mark, which it never sends: the
  // first message of an empty directory is 2.
  int highest = kHighWaterMark;
  next = highest + 1;
  std::vector<std::string> names;
  Status listed = env.listFiles(directory, "*.MSG", names);
  if (!listed.ok()) {
    // Not there: no message and no mark to number above. Its messages are
    // not written either (the creation fails the same way).
    if (listed.error() == ENOENT || listed.error() == ENOTDIR) return {};
    return listed;
  }
  for (const std::string& name : names) {
    int number = messageNumberOf(name);
    if (number == kHighWaterMark) {
      // A tosser that keeps its mark there exports only messages above the
      // number it holds, even after it has killed them all.
      uint16_t mark = 0;
      Status read = highWaterMarkIn(env, joinPath(directory, name), mark);
      if (!read.ok()) return read;
      if (mark > highest) highest = mark;
    }
    if (number > highest) highest = number;
  }
  next = highest + 1;
  return {};
}

PostingResult composeNetmail(Env& env, BufferedFile& report, const NetmailRequest& request, SerialSource& serials,
                             PostingProgress& progress, ComposedNetmail& composed) {
  PostingResult result;
  composed = ComposedNetmail();
  const std::string directory = hostPath(request.directory);
  composed.directory = directory;
  std::string subject = request.subject;
  underscoresToBlanks(subject);

  uint64_t length = 0;
  const Status rewound = rewindReport(report, length);
  // Nothing can be numbered without knowing the numbers there: the netmail
  // is not written, and the directory is what could not be written.
  auto unableToNumber = [&](const Status& why) {
    result.status = why;
    result.unwritten = directory;
    return result;
  };
  if (!rewound.ok()) return unableToNumber(rewound);
  serials.expect(expectedParts(length, request.splitKb));

  // Numbered from a first search; each part is checked again as it is
  // published (see publishNetmail), and later parts take the following
  // numbers.
  int number = 0;
  const Status numbered = nextMessageNumber(env, directory, number);
  if (!numbered.ok()) return unableToNumber(numbered);
  composed.firstNumber = number;
  std::string text;
  MessageTextFilter filter;
  bool reportLeft = true;
  for (int part = 1; reportLeft; ++part, ++number) {
    const LocalTime begun = env.clock().now();
    if (part == 1) progress.creatingNetmail();
    const uint32_t limit = splitLimit(request.splitKb, part);

    // The result names the message and the failure, told of the message,
    // says why. A report that cannot be read back is told of the report
    // file, which is what failed. Every part composed before is thrown
    // away with it: no part of a series is published without the rest.
    auto unableToWrite = [&](PendingFile* pending, const Status& why, bool ofMessage = true) {
      if (pending) discardPendingFile(env, *pending);
      discardNetmail(env, composed);
      result.unwritten = messagePath(directory, number);
      result.status = ofMessage ? why.on(result.unwritten) : why;
      return result;
    };
    if (number > kHighestMessageNumber) return unableToWrite(nullptr, Status::failure("", kNoNumberLeft));
    Status created;
    PendingFile pending = createPendingFile(env, directory, created);
    if (!pending.stream) return unableToWrite(nullptr, created);

    text.clear();
    appendHeader(text, request, partSubject(subject, part), begun);
    appendKludges(text, request, serials.next());
    // The serial book's lock waited for in vain: the run stops here.
    if (!serials.stopped().ok()) return unableToWrite(&pending, serials.stopped(), false);
    if (part >= 2) text += kContinuedFrom;
    pending.stream->put(text);

    const Status copied = copyReportPart(report, kPieceMax, limit, length, filter, *pending.stream, reportLeft);
    if (!copied.ok()) return unableToWrite(&pending, copied, false);
    pending.stream->put(std::string_view(kTearLine, sizeof kTearLine));  // with its NUL

    Status completed = completePendingFile(pending);
    if (!completed.ok()) return unableToWrite(&pending, completed);
    composed.parts.push_back(std::move(pending));
  }
  return result;
}

PostingResult publishNetmail(Env& env, const NetmailRequest& request, ComposedNetmail& composed,
                             PostingProgress& progress) {
  PostingResult result;
  const std::string& directory = composed.directory;
  int number = composed.firstNumber;
  // Numbered and published under the host's netmail lock, held for the
  // whole series: no other run publishes meanwhile, so no number above
  // what is present is taken before ours, a tosser can move its mark only
  // to messages there, and the parts stand in a row.
  NetmailLock lock;
  const Status locked = takeNetmailLock(env, request.lockPath, progress, lock);
  if (!locked.ok()) {
    discardNetmail(env, composed);
    result.status = locked;
    result.unwritten = messagePath(directory, number);
    return result;
  }
  const Status noNumberLeft = Status::failure("", kNoNumberLeft);
  int lastPublished = 0;
  for (size_t part = 0; part < composed.parts.size(); ++part, ++number) {
    PendingFile& pending = composed.parts[part];
    // Another run may have published meanwhile, and a tosser that scans
    // and kills what it sent may have moved its mark past numbers it
    // freed: a number at or below the mark, read afresh, below the highest
    // message present, or at or below the one a run published last (the
    // tosser may have killed it and not yet moved its mark) would never be
    // sent.
    bool searchFailed = false;
    auto settle = [&](int64_t& candidate) -> Status {
      int present = 0;
      Status searched = nextMessageNumber(env, directory, present);
      if (!searched.ok()) {
        searchFailed = true;
        return searched;
      }
      candidate = std::max<int64_t>({candidate, present, lock.published + 1});
      return candidate > kHighestMessageNumber ? noNumberLeft : Status();
    };
    int64_t candidate = number;
    const Status published = publishAtFirstFreeName(
        env, pending, candidate, [&](int64_t n) { return messagePath(directory, static_cast<int>(n)); }, settle);
    number = static_cast<int>(candidate);
    if (!published.ok()) {
      // Published all the same when only the directory sync failed.
      if (pending.tempPath.empty()) {
        lastPublished = number;
        result.published.push_back(messagePath(directory, number));
      }
      releaseNetmailLock(env, lock, lastPublished);
      discardNetmail(env, composed);
      result.unwritten = messagePath(directory, number);
      result.status = searchFailed ? published : published.on(result.unwritten);
      return result;
    }
    lastPublished = number;
    result.published.push_back(messagePath(directory, number));
  }
  releaseNetmailLock(env, lock, lastPublished);
  composed.parts.clear();
  return result;
}

void discardNetmail(Env& env, ComposedNetmail& composed) {
  for (PendingFile& pending : composed.parts) discardPendingFile(env, pending);
  composed.parts.clear();
}

PostingResult writeNetmail(Env& env, BufferedFile& report, const NetmailRequest& request, SerialSource& serials,
                           PostingProgress& progress) {
  ComposedNetmail composed;
  PostingResult result = composeNetmail(env, report, request, serials, progress, composed);
  if (!result.status.ok()) return result;
  return publishNetmail(env, request, composed, progress);
}

}  // namespace quorix
