// What netmail and echomail share when the report is spread over several
// messages: the texts around a split and the split limit of a part.
#pragma once

#include <cstdint>
#include <string>

#include "fido/message_text.h"
#include "platform/buffered_file.h"

namespace quorix {

inline constexpr char kContinuedFrom[] = "\r ...continued from previous msg\r\r";
inline constexpr char kContinuedInNext[] = "\rcontinued in next msg...\r";

// Part `part` ends after the first piece whose end lies beyond
// part x splitKb x 1024 bytes of the report file: a signed 32-bit product,
// compared as unsigned (a negative split size never splits).
inline uint32_t splitLimit(int16_t splitKb, int part) {
  return static_cast<uint32_t>(static_cast<int32_t>(splitKb)) * 1024u * static_cast<uint32_t>(part);
}

// How many parts a report of `length` bytes takes, near enough to take
// their serials together: one when the split size is 0 or less (0 splits
// at every piece, which no length foretells).
uint32_t expectedParts(uint64_t length, int16_t splitKb);

// The subject of a part: from part 2 on with " [part N]".
std::string partSubject(const std::string& subject, int part);

// Goes back to the start of the report, whose whole text is posted (earlier
// reports too, when the file was appended to); gives its length. A seek
// that fails is the posting's failure: the report would read as shorter.
Status rewindReport(BufferedFile& report, uint64_t& length);

// The report as a posting reads it, part after part: the file, its length
// (as rewindReport gives it), the largest piece a message line may take,
// and the filter its text goes through.
struct ReportSource {
  BufferedFile& report;
  uint64_t length = 0;
  size_t pieceMax = 0;
  MessageTextFilter filter;
};

// Copies one part's share of the report into `message`: pieces of at most
// `pieceMax` characters (a line, or a stretch of a longer one) until the
// piece whose end lies beyond `limit` or the end of the report, then the
// continuation notice when another part follows. `anotherPart` is true when
// one follows, that is when report text is left after the crossing piece.
// A failed read of the report is returned: the part is short and must not
// be published.
Status copyReportPart(ReportSource& source, uint32_t limit, BufferedFile& message, bool& anotherPart);

}  // namespace quorix
