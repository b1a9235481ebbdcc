#include "fido/message_numbering.h"

#include <algorithm>

#include "common/byte_codec.h"
#include "common/decimal_number.h"
#include "fido/stored_message_format.h"
#include "platform/buffered_file.h"
#include "platform/path.h"

namespace quorix {
namespace {

// The high-water mark a tosser keeps in message 1: the reply field of its
// header, the highest message number it has exported, an unsigned 16-bit
// number; 0 when the message is not there (gone since the listing, or not
// written yet), is no file, or is too short to hold one. A failing open or
// read is a failure: the mark may be there, unseen.
Status highWaterMarkIn(Env& env, const std::string& path, uint16_t& mark) {
  namespace sm = stored_message;
  mark = 0;
  std::unique_ptr<File> file;
  Status opened = env.open(path, OpenMode::Read, Share::Any, file);
  if (!opened.ok()) return opened.isNotFound() ? Status() : opened;
  if (!file->regular()) {
    // A directory or device by that name is no message and holds no mark.
    file->close().ignore();  // nothing was read
    return {};
  }
  uint8_t header[sm::kHeaderSize];
  size_t filled = 0;
  Status read = readFully(*file, header, sizeof header, filled);
  file->close().ignore();  // only read: what was read is all it gives
  if (!read.ok()) return read;
  if (filled >= sm::kReplyTo + 2) mark = load16(header + sm::kReplyTo);
  return {};
}

}  // namespace

int messageNumberOf(std::string_view name) {
  // The number at the stem's start, text behind it allowed ("12A.MSG" is
  // 12), as the host's own tools read these names.
  int64_t number = 0;
  const NumberFault fault =
      readDecimal(name.substr(0, name.find('.')), {0, kHighestMessageNumber, true, false}, number);
  return fault == NumberFault::None ? static_cast<int>(number) : 0;
}

Status listNetmailNumbers(Env& env, const std::string& directory, NetmailNumbers& numbers) {
  numbers = NetmailNumbers();
  std::vector<std::string> names;
  Status listed = env.listFiles(directory, "*.MSG", names);
  if (!listed.ok()) {
    // Not there: no message and no mark to number above. Its messages are
    // not written either (the creation fails the same way).
    if (listed.isNotFound() || listed.isNotADirectory()) return {};
    return listed;
  }
  for (const std::string& name : names) {
    const int number = messageNumberOf(name);
    if (number == kHighWaterMark) numbers.markNames.push_back(name);
    if (number > numbers.highest) numbers.highest = number;
  }
  return {};
}

Status readHighWaterMark(Env& env, const std::string& directory, const NetmailNumbers& numbers, uint16_t& mark) {
  mark = 0;
  // The names message 1 had at the listing, and the names a tosser gives
  // it when it writes it later: lower-case, and upper-case as a host that
  // knows no case names it (one name where names have no case; a name
  // read twice only costs the read).
  // A usual name not listed is read only when a file has it now: a name
  // that does not exist costs a look, not an open.
  std::vector<std::string> names = numbers.markNames;
  auto addUsual = [&](const char* usual) -> Status {
    if (std::find(names.begin(), names.end(), usual) != names.end()) return {};
    NameKind kind = NameKind::Missing;
    Status looked = env.nameKind(joinPath(directory, usual), kind);
    // A directory that is not there (yet) holds no mark either.
    if (!looked.ok()) return looked.isNotFound() || looked.isNotADirectory() ? Status() : looked;
    if (kind == NameKind::Regular) names.push_back(usual);
    return {};
  };
  if (Status added = addUsual("1.MSG"); !added.ok()) return added;
  if (namesHaveCase()) {
    if (Status added = addUsual("1.msg"); !added.ok()) return added;
  }
  for (const std::string& name : names) {
    // A tosser that keeps its mark there exports only messages above the
    // number it holds, even after it has killed them all.
    uint16_t held = 0;
    Status read = highWaterMarkIn(env, joinPath(directory, name), held);
    if (!read.ok()) return read;
    if (held > mark) mark = held;
  }
  return {};
}

Status nextMessageNumber(Env& env, const std::string& directory, int& next) {
  // Number 1 is a tosser's high-water mark, which it never sends: the
  // first message of an empty directory is 2.
  next = kHighWaterMark + 1;
  NetmailNumbers numbers;
  Status listed = listNetmailNumbers(env, directory, numbers);
  if (!listed.ok()) return listed;
  // Only the names listed: a directory's own search sees no other.
  uint16_t mark = 0;
  for (const std::string& name : numbers.markNames) {
    uint16_t held = 0;
    Status read = highWaterMarkIn(env, joinPath(directory, name), held);
    if (!read.ok()) return read;
    mark = std::max(mark, held);
  }
  next = std::max<int>(numbers.highest, mark) + 1;
  return {};
}

}  // namespace quorix
