#include "fido/serial_book.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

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

// Reads the whole file, at most one byte more than a book can hold, into
// room made for its length at once: a long book is not copied as it grows.
Status readWhole(File& file, std::string& bytes) {
  uint64_t length = 0;
  uint64_t start = 0;
  Status measured = file.seek(0, Whence::End, length);
  if (measured.ok()) measured = file.seek(0, Whence::Start, start);
  if (!measured.ok()) return measured;
  bytes.reserve(static_cast<size_t>(std::min<uint64_t>(length, kMaxBookBytes + 1)));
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

// Whether `text` is a whole, undamaged book.
bool wholeBook(std::string_view text) {
  if (text.size() < fmt::kHeaderSize || text.size() > kMaxBookBytes) return false;
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text.data());
  if (std::memcmp(bytes + fmt::kMagicAt, fmt::kMagic, sizeof fmt::kMagic) != 0) return false;
  if (load16(bytes + fmt::kVersionAt) != fmt::kVersion) return false;
  const uint32_t count = load32(bytes + fmt::kCountAt);
  if (count > fmt::kMaxEntries || text.size() != fmt::kHeaderSize + size_t{count} * fmt::kEntrySize) return false;
  return load32(bytes + fmt::kCheckAt) == checkValue(bytes, text.size());
}

bool expired(uint32_t givenAt, uint32_t now) { return int64_t{givenAt} + kSerialBookKeepSeconds < int64_t{now}; }

void storeHeader(uint8_t* bytes, const SerialBook& book, uint32_t count) {
  std::memcpy(bytes + fmt::kMagicAt, fmt::kMagic, sizeof fmt::kMagic);
  store16(bytes + fmt::kVersionAt, fmt::kVersion);
  store16(bytes + fmt::kFlagsAt, book.counterSet ? fmt::kCounterSet : 0);
  store32(bytes + fmt::kCounterAt, book.counter & fmt::kCounterMask);
  store32(bytes + fmt::kCountAt, count);
  store32(bytes + fmt::kReservedAt, 0);
}

// Writes `pieces`, one after another, as the book at `path`.
Status storeBook(Env& env, const std::string& directory, const std::string& path, bool replace,
                 std::initializer_list<std::string_view> pieces) {
  PendingFile pending;
  Status created = createPendingFile(env, directory, pending);
  if (!created.ok()) return created;
  for (std::string_view piece : pieces) pending.stream->put(piece);
  Status status = completePendingFile(pending);
  if (status.ok()) {
    status = replace ? replacePendingFile(env, pending, path) : publishPendingFile(env, pending, path);
  }
  discardPendingFile(env, pending);
  return status;
}

}  // namespace

bool parseSerialBook(std::string_view text, SerialBook& book) {
  book = SerialBook{};
  if (!wholeBook(text)) return false;
  SerialBookBytes held{std::string(text)};
  book.counterSet = serialBookCounter(held, book.counter);
  book.entries.resize(serialBookCount(held));
  for (size_t i = 0; i < book.entries.size(); ++i) book.entries[i] = serialBookEntry(held, i);
  return true;
}

bool checkSerialBook(SerialBookBytes& book) {
  if (wholeBook(book.bytes)) return true;
  std::string().swap(book.bytes);
  return false;
}

size_t serialBookCount(const SerialBookBytes& book) {
  return book.bytes.size() < fmt::kHeaderSize ? 0 : (book.bytes.size() - fmt::kHeaderSize) / fmt::kEntrySize;
}

SerialBookEntry serialBookEntry(const SerialBookBytes& book, size_t index) {
  const uint8_t* entry =
      reinterpret_cast<const uint8_t*>(book.bytes.data()) + fmt::kHeaderSize + index * fmt::kEntrySize;
  return {load32(entry + fmt::kEntrySerialAt), load32(entry + fmt::kEntryGivenAt)};
}

bool serialBookCounter(const SerialBookBytes& book, uint32_t& counter) {
  counter = 0;
  if (book.bytes.size() < fmt::kHeaderSize) return false;
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(book.bytes.data());
  counter = load32(bytes + fmt::kCounterAt) & fmt::kCounterMask;
  return (load16(bytes + fmt::kFlagsAt) & fmt::kCounterSet) != 0;
}

std::string encodeSerialBook(const SerialBook& book) {
  size_t first = book.entries.size() > fmt::kMaxEntries ? book.entries.size() - fmt::kMaxEntries : 0;
  const uint32_t count = static_cast<uint32_t>(book.entries.size() - first);
  std::string text(fmt::kHeaderSize + size_t{count} * fmt::kEntrySize, '\0');
  uint8_t* bytes = reinterpret_cast<uint8_t*>(text.data());
  storeHeader(bytes, book, count);
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t* entry = bytes + fmt::kHeaderSize + size_t{i} * fmt::kEntrySize;
    store32(entry + fmt::kEntrySerialAt, book.entries[first + i].serial);
    store32(entry + fmt::kEntryGivenAt, book.entries[first + i].givenAt);
  }
  store32(bytes + fmt::kCheckAt, checkValue(bytes, text.size()));
  return text;
}

void pruneSerialBook(SerialBook& book, uint32_t now) {
  std::erase_if(book.entries, [now](const SerialBookEntry& entry) { return expired(entry.givenAt, now); });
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
  return storeBook(env, directory, path, replace, {encodeSerialBook(book)});
}

void pruneSerialBook(SerialBookBytes& book, uint32_t now) {
  const size_t count = serialBookCount(book);
  uint8_t* base = reinterpret_cast<uint8_t*>(book.bytes.data());
  size_t kept = 0;
  for (size_t i = 0; i < count; ++i) {
    uint8_t* entry = base + fmt::kHeaderSize + i * fmt::kEntrySize;
    if (expired(load32(entry + fmt::kEntryGivenAt), now)) continue;
    if (kept != i) std::memmove(base + fmt::kHeaderSize + kept * fmt::kEntrySize, entry, fmt::kEntrySize);
    ++kept;
  }
  if (count > 0) book.bytes.resize(fmt::kHeaderSize + kept * fmt::kEntrySize);
}

Status writeSerialBook(Env& env, const std::string& directory, const std::string& path, SerialBookBytes& earlier,
                       const SerialBook& added, bool replace) {
  // A book holds at most kMaxEntries. Every entry it holds is a serial of
  // the last seven days (the caller pruned it): dropping one to make room
  // would let a later run give it again. A book so full is not written;
  // the run goes on without it.
  const size_t earlierCount = serialBookCount(earlier);
  const size_t total = earlierCount + added.entries.size();
  if (total > fmt::kMaxEntries) {
    return Status::failure(
        path, "full: " + std::to_string(fmt::kMaxEntries) + " serials of the last 7 days, no room for more");
  }
  std::string& bytes = earlier.bytes;
  if (bytes.size() < fmt::kHeaderSize) bytes.assign(fmt::kHeaderSize, '\0');
  std::string tail(added.entries.size() * fmt::kEntrySize, '\0');
  uint8_t* next = reinterpret_cast<uint8_t*>(tail.data());
  for (size_t i = 0; i < added.entries.size(); ++i, next += fmt::kEntrySize) {
    store32(next + fmt::kEntrySerialAt, added.entries[i].serial);
    store32(next + fmt::kEntryGivenAt, added.entries[i].givenAt);
  }
  uint8_t* base = reinterpret_cast<uint8_t*>(bytes.data());
  storeHeader(base, added, static_cast<uint32_t>(total));
  uint32_t crc = crc32Update(0, base, fmt::kCheckAt);
  crc = crc32Update(crc, base + fmt::kHeaderSize, bytes.size() - fmt::kHeaderSize);
  store32(base + fmt::kCheckAt, crc32Update(crc, tail.data(), tail.size()));
  return storeBook(env, directory, path, replace, {bytes, tail});
}

}  // namespace quorix
