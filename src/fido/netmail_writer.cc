#include "fido/netmail_writer.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "common/byte_codec.h"
#include "common/text.h"
#include "fido/date_stamp.h"
#include "fido/kludge_lines.h"
#include "fido/message_parts.h"
#include "fido/message_text.h"
#include "fido/netmail_lock.h"
#include "fido/stored_message_format.h"
#include "platform/path.h"
#include "platform/pending_file.h"

namespace quorix {
namespace {

constexpr size_t kPieceMax = 148;
constexpr char kNoNumberLeft[] = "no message number left";
// The tear line, and the NUL that ends the message.
constexpr char kTearLine[] = "\r\r--- \r";

std::string messagePath(const std::string& directory, int number) {
  return joinPath(directory, netmailFileName(number));
}

void putField(uint8_t* header, size_t offset, size_t width, std::string_view text) {
  size_t length = text.size() < width - 1 ? text.size() : width - 1;
  std::memcpy(header + offset, text.data(), length);
}

void appendHeader(std::string& out, const NetmailRequest& request, const std::string& subject, const LocalTime& begun) {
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
    out +=
        "\x01"
        "FMPT ";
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
    attributes.flags =
        "\x01"
        "FLAGS";
    if (given('d')) attributes.flags += " DIR";
    if (given('i')) attributes.flags += " IMM";
  }
  return attributes;
}

namespace {

// The search for a part's number as it is published. Another run may have
// published meanwhile, and a tosser that scans and kills what it sent may
// have moved its mark past numbers it freed: a number at or below the
// mark, read afresh, at or below the highest message present, or at or
// below the one a run published last (the tosser may have killed it and
// not yet moved its mark) would never be sent. Under the netmail lock the
// directory is listed once, and what the run publishes is added to what
// that listing found: no other run publishes meanwhile. It is listed again
// only when a name is found taken (a tosser that tossed netmail into it, a
// run that could not take the lock). Without the lock, other runs may
// publish at any moment: it is listed before every publish.
struct NumberSearch {
  NumberSearch(Env& inEnv, const std::string& inDirectory, bool isLocked, int lastOfAnyRun)
      : env(inEnv), directory(inDirectory), locked(isLocked), publishedLast(lastOfAnyRun) {}

  Env& env;
  const std::string& directory;
  bool locked;
  int publishedLast;  // by any run, within the keeping time
  NetmailNumbers present;
  bool listed = false;
  bool retry = false;
  bool failed = false;  // the search itself failed: its failure is told as it is

  void beginPart() {
    retry = false;
    failed = false;
  }
  void published(int number) { present.highest = std::max(present.highest, number); }

  // Raises `candidate` above every number it must stay above.
  Status settle(int64_t& candidate) {
    if (!listed || retry || !locked) {
      Status searched = listNetmailNumbers(env, directory, present);
      if (!searched.ok()) {
        failed = true;
        return searched;
      }
      listed = true;
    }
    retry = true;
    uint16_t mark = 0;
    Status read = readHighWaterMark(env, directory, present, mark);
    if (!read.ok()) {
      failed = true;
      return read;
    }
    candidate =
        std::max<int64_t>({candidate, int64_t{present.highest} + 1, int64_t{mark} + 1, int64_t{publishedLast} + 1});
    // Where names have case, the name taken is "N.msg"; another program
    // (a tosser tossing netmail in, an editor) may meanwhile have written
    // "N.MSG", which the publish does not meet. One look at that spelling
    // a part: where it is there, the directory is listed anew.
    while (candidate <= kHighestMessageNumber && namesHaveCase()) {
      NameKind kind = NameKind::Missing;
      const std::string other = joinPath(directory, std::to_string(candidate) + ".MSG");
      if (Status looked = env.nameKind(other, kind); !looked.ok() && !looked.isNotFound()) {
        failed = true;
        return looked;
      }
      if (kind == NameKind::Missing) break;
      Status searched = listNetmailNumbers(env, directory, present);
      if (!searched.ok()) {
        failed = true;
        return searched;
      }
      candidate = std::max<int64_t>(candidate + 1, int64_t{present.highest} + 1);
    }
    return candidate > kHighestMessageNumber ? Status::failure("", kNoNumberLeft) : Status();
  }
};

}  // namespace

namespace {

// What every part of a netmail series is made from.
struct SeriesSource {
  Env& env;
  const NetmailRequest& request;
  SerialSource& serials;
  PostingProgress& progress;
  ReportSource report;
  std::string subject;  // blanks where the request has "_"
  std::string text;     // a part's header and kludges, kept for the next part
};

// Composes part `part` of the series as message `number` in `directory`,
// complete and synced under a temporary name; `reportLeft` tells whether
// report text is left for another part. A failure of the message itself is
// told of the message; a report that cannot be read back is told of the
// report file, and the serial book's lock waited for in vain as the book
// tells it. A part that fails leaves nothing behind.
Status composePart(SeriesSource& series, const std::string& directory, int part, int number, PendingFile& pending,
                   bool& reportLeft) {
  const LocalTime begun = series.env.clock().now();
  if (part == 1) series.progress.creatingNetmail();
  const uint32_t limit = splitLimit(series.request.splitKb, part);
  const std::string path = messagePath(directory, number);
  if (number > kHighestMessageNumber) return Status::failure("", kNoNumberLeft).on(path);
  Status created = createPendingFile(series.env, directory, pending);
  if (!created.ok()) return created.on(path);
  pending.stream->startWritebackEvery(BufferedFile::kWritebackStride);  // a message of a whole report is synced
  auto unable = [&](const Status& why) {
    discardPendingFile(series.env, pending);
    return why;
  };

  std::string& text = series.text;
  text.clear();
  appendHeader(text, series.request, partSubject(series.subject, part), begun);
  appendKludges(text, series.request, series.serials.next());
  if (!series.serials.stopped().ok()) return unable(series.serials.stopped());
  if (part >= 2) text += kContinuedFrom;
  pending.stream->put(text);

  const Status copied = copyReportPart(series.report, limit, *pending.stream, reportLeft);
  if (!copied.ok()) return unable(copied);
  pending.stream->put(std::string_view(kTearLine, sizeof kTearLine));  // with its NUL
  Status completed = completePendingFile(pending);
  if (!completed.ok()) return unable(completed.on(path));
  return {};
}

}  // namespace

PostingResult composeNetmail(Env& env, BufferedFile& report, const NetmailRequest& request, SerialSource& serials,
                             PostingProgress& progress, ComposedNetmail& composed) {
  PostingResult result;
  composed = ComposedNetmail();
  const std::string directory = hostPath(request.directory);
  composed.directory = directory;
  SeriesSource series{env, request, serials, progress, ReportSource{report, 0, kPieceMax, {}}, request.subject, {}};
  underscoresToBlanks(series.subject);

  const Status rewound = rewindReport(report, series.report.length);
  // Nothing can be numbered without knowing the numbers there: the netmail
  // is not written, and the directory is what could not be written.
  auto unableToNumber = [&](const Status& why) {
    result.status = why;
    result.unwritten = directory;
    return result;
  };
  if (!rewound.ok()) return unableToNumber(rewound);
  serials.expect(expectedParts(series.report.length, request.splitKb));

  // Numbered from a first search; each part is checked again as it is
  // published (see publishNetmail), and later parts take the following
  // numbers.
  int number = 0;
  const Status numbered = nextMessageNumber(env, directory, number);
  if (!numbered.ok()) return unableToNumber(numbered);
  composed.firstNumber = number;
  bool reportLeft = true;
  for (int part = 1; reportLeft; ++part, ++number) {
    PendingFile pending;
    const Status written = composePart(series, directory, part, number, pending, reportLeft);
    if (!written.ok()) {
      // Every part composed before is thrown away with it: no part of a
      // series is published without the rest.
      discardNetmail(env, composed);
      result.unwritten = messagePath(directory, number);
      result.status = written;
      return result;
    }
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
  int lastPublished = 0;
  NumberSearch search(env, directory, lock.file != nullptr, lock.published);
  for (size_t part = 0; part < composed.parts.size(); ++part, ++number) {
    PendingFile& pending = composed.parts[part];
    search.beginPart();
    auto settle = [&search](int64_t& candidate) { return search.settle(candidate); };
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
      result.status = search.failed ? published : published.on(result.unwritten);
      return result;
    }
    lastPublished = number;
    search.published(number);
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
