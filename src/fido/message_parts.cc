/*
 * Spreads a report over several messages. rewindReport measures it and returns to its start; each
 * copyReportPart call then reads on from the file position the previous one left.
 */
#include "fido/message_parts.h"

#include <algorithm>

#include "common/text.h"

namespace quorix {

uint32_t expectedParts(uint64_t length, int16_t splitKb) {
  if (splitKb <= 0) return 1;
  const uint64_t partSize = uint64_t{static_cast<uint16_t>(splitKb)} * 1024u;
  // Rounds up: with splitKb 2, 4097 bytes give (4097 + 2047) / 2048 = 3; an empty report still
  // counts as 1.
  return static_cast<uint32_t>(std::clamp<uint64_t>((length + partSize - 1) / partSize, 1, 1u << 16));
}

std::string partSubject(const std::string& subject, int part) {
  std::string text = subject;
  if (part >= 2) {
    text += " [part ";
    appendSigned(text, part);
    text += ']';
  }
  return text;
}

Status rewindReport(BufferedFile& report, uint64_t& length) {
  length = 0;
  Status status = report.seekEnd(length);
  if (!status.ok()) return status;
  return report.seekTo(0);
}

Status copyReportPart(ReportSource& source, uint32_t limit, BufferedFile& message, bool& anotherPart) {
  BufferedFile& report = source.report;
  MessageTextFilter& filter = source.filter;
  std::string piece;
  std::string text;
  anotherPart = false;
  for (;;) {
    Status read = report.readPiece(source.pieceMax, piece);
    if (!read.ok()) return read;
    if (piece.empty()) break;
    text.clear();
    filter.feed(piece, text);
    message.put(text);
    uint64_t position = report.position();
    // A piece ending exactly at the limit does not end the part.
    if (position > limit) {
      anotherPart = position < source.length;
      break;
    }
  }
  text.clear();
  // Runs before the notice is added, so whatever the filter yields here precedes it.
  filter.finish(text);
  if (anotherPart) text += kContinuedInNext;
  message.put(text);
  return {};
}

}  // namespace quorix
