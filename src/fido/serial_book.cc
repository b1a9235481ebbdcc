#include "fido/serial_book.h"

#include <cstring>

#include "common/byte_codec.h"
#include "common/crc32.h"
#include "fido/serial_book_format.h"
#include "platform/pending_file.h"

namespace quorix {
namespace {

namespace fmt = serial_book_format;

constexpr size_t kMaxBookBytes = fmt::kHeaderSize + size_t{fmt::kMaxEntries} * fmt::kEntrySize;

uint32_t checkValue(const uint8_t* bytes, size_t size) {
  uint32_t crc = crc32Update(0, bytes, fmt::kCheckAt);
  return crc32Update(crc, bytes + fmt::kHeaderSize, size - fmt::kHeaderSize);
}

// Reads the whole file, at most one byte more than a book can hold.
Status readWhole(File& file, std::string& bytes) {
  char buffer[16 * 1024];
  for (;;) {
    size_t got = 0;
    Status status = file.read(buffer, sizeof buffer, got);
    if (!status.ok()) return status;
    if (got == 0) return {};
    bytes.append(buffer, got);
    if (bytes.size() > kMaxBookBytes) return {};
  }
}

}  // namespace

bool parseSerialBook(std::string_view text, SerialBook& book) {
  book = SerialBook{};
  if (text.size() < fmt::kHeaderSize || text.size() > kMaxBookBytes) return false;
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text.data());
  if (std::memcmp(bytes + fmt::kMagicAt, fmt::kMagic, sizeof fmt::kMagic) != 0) return false;
  if (load16(bytes + fmt::kVersionAt) != fmt::kVersion) return false;
  const uint32_t count = load32(bytes + fmt::kCountAt);
  if (count > fmt::kMaxEntries || text.size() != fmt::kHeaderSize + size_t{count} * fmt::kEntrySize) return false;
  if (load32(bytes + fmt::kCheckAt) != checkValue(bytes, text.size())) return false;
  book.counterSet = (load16(bytes + fmt::kFlagsAt) & fmt::kCounterSet) != 0;
  book.counter = load32(bytes + fmt::kCounterAt) & fmt::kCounterMask;
  book.entries.resize(count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* entry = bytes + fmt::kHeaderSize + size_t{i} * fmt::kEntrySize;
    book.entries[i] = {load32(entry + fmt::kEntrySerialAt), load32(entry + fmt::kEntryGivenAt)};
  }
  return true;
}

std::string encodeSerialBook(const SerialBook& book) {
  size_t first = book.entries.size() > fmt::kMaxEntries ? book.entries.size() - fmt::kMaxEntries : 0;
  const uint32_t count = static_cast<uint32_t>(book.entries.size() - first);
  std::string text(fmt::kHeaderSize + size_t{count} * fmt::kEntrySize, '\0');
  uint8_t* bytes = reinterpret_cast<uint8_t*>(text.data());
  std::memcpy(bytes + fmt::kMagicAt, fmt::kMagic, sizeof fmt::kMagic);
  store16(bytes + fmt::kVersionAt, fmt::kVersion);
  store16(bytes + fmt::kFlagsAt, book.counterSet ? fmt::kCounterSet : 0);
  store32(bytes + fmt::kCounterAt, book.counter & fmt::kCounterMask);
  store32(bytes + fmt::kCountAt, count);
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t* entry = bytes + fmt::kHeaderSize + size_t{i} * fmt::kEntrySize;
    store32(entry + fmt::kEntrySerialAt, book.entries[first + i].serial);
    store32(entry + fmt::kEntryGivenAt, book.entries[first + i].givenAt);
  }
  store32(bytes + fmt::kCheckAt, checkValue(bytes, text.size()));
  return text;
}

void pruneSerialBook(SerialBook& book, uint32_t now) {
  std::erase_if(book.entries, [now](const SerialBookEntry& entry) {
    return int64_t{entry.givenAt} + kSerialBookKeepSeconds < int64_t{now};
  });
}

Status lockSerialBook(Env& env, const std::string& path, LockedSerialBook& book) {
  book = LockedSerialBook();
  std::unique_ptr<File> file;
  if (Status opened = env.open(path, OpenMode::ReadWrite, Share::DenyAllWait, file); !opened.ok()) return opened;
  // A FIFO, device or socket in the book's place is no book: reading it
  // would wait for a writer for ever, and it takes no lock.
  if (!file->regular()) {
    file->close().ignore();  // nothing was read or written
    return Status::failure(path, File::kNotRegularText);
  }
  Status read = readWhole(*file, book.bytes);
  book.lock = std::move(file);
  return read;
}

Status readSerialBook(Env& env, const std::string& path, std::string& bytes) {
  bytes.clear();
  std::unique_ptr<File> file;
  if (Status opened = env.open(path, OpenMode::Read, Share::Any, file); !opened.ok()) return opened;
  if (!file->regular()) {
    file->close().ignore();  // nothing was read
    return Status::failure(path, File::kNotRegularText);
  }
  Status read = readWhole(*file, bytes);
  file->close().ignore();  // read only: what was read is all it gives
  return read;
}

Status writeSerialBook(Env& env, const std::string& directory, const std::string& path, const SerialBook& book,
                       bool replace) {
  PendingFile pending;
  Status created = createPendingFile(env, directory, pending);
  if (!created.ok()) return created;
  pending.stream->put(encodeSerialBook(book));
  Status status = completePendingFile(pending);
  if (status.ok()) {
    status = replace ? replacePendingFile(env, pending, path) : publishPendingFile(env, pending, path);
  }
  discardPendingFile(env, pending);
  return status;
}

}  // namespace quorix
