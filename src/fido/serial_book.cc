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

uint32_t checkValue(const uint8_t* bytes, size_t size) {
  uint32_t crc = crc32Update(0, bytes, fmt::kCheckAt);
  return crc32Update(crc, bytes + fmt::kHeaderSize, size - fmt::kHeaderSize);
}

// Reads until `size` bytes are in or the file ends.
Status readFull(File& file, uint8_t* data, size_t size, size_t& got) {
  got = 0;
  while (got < size) {
    size_t piece = 0;
    Status status = file.read(data + got, size - got, piece);
    if (!status.ok()) return status;
    if (piece == 0) break;
    got += piece;
  }
  return {};
}

// The entries a well-formed header announces; false when it is no
// header of a book.
bool headerCount(const uint8_t* header, uint32_t& count) {
  if (std::memcmp(header + fmt::kMagicAt, fmt::kMagic, sizeof fmt::kMagic) != 0) return false;
  if (load16(header + fmt::kVersionAt) != fmt::kVersion) return false;
  count = load32(header + fmt::kCountAt);
  return count <= fmt::kMaxEntries;
}

// Entries read from a book a piece at a time, the bytes after its header
// checked as they pass.
constexpr size_t kPieceEntries = 2048;

__extension__ typedef unsigned __int128 Wide;

// A polynomial in a random key over a book's words (its flags, counter and
// count, then each entry's serial and time), modulo the prime 2^61 - 1:
// two books of one length but other words give one value with a chance of
// at most one in 2^39 for a key not known to whoever wrote them. Without a
// key (a read that tells no book of the run's) nothing is added.
class Fingerprint {
 public:
  Fingerprint() = default;
  explicit Fingerprint(uint64_t key) : key_(key % (kPrime - 1) + 1), on_(true) {}
  void add(uint32_t word) {
    const Wide product = Wide{value_} * key_;
    value_ = fold(fold(static_cast<uint64_t>(product & kPrime) + static_cast<uint64_t>(product >> 61)) + word);
  }
  void addHeader(const uint8_t* header) {
    if (!on_) return;
    add(load16(header + fmt::kFlagsAt));
    add(load32(header + fmt::kCounterAt));
    add(load32(header + fmt::kCountAt));
  }
  void addEntry(const SerialBookEntry& entry) {
    if (!on_) return;
    add(entry.serial);
    add(entry.givenAt);
  }
  uint64_t value() const { return value_ >= kPrime ? value_ - kPrime : value_; }

 private:
  static constexpr uint64_t kPrime = (uint64_t{1} << 61) - 1;
  // The same value modulo the prime, below twice it.
  static uint64_t fold(uint64_t value) { return (value & kPrime) + (value >> 61); }
  uint64_t key_ = 1;
  bool on_ = false;
  uint64_t value_ = 0;
};

// What a book's words add up to: its check value and its fingerprint.
struct BookSums {
  uint32_t crc = 0;
  Fingerprint fingerprint;
};

// Reads the book in `file` from its start: its header into `header`, then
// every entry to `each`, with `sums` those of what was read. False in
// `whole` when the bytes are not a whole, undamaged book; `length` the
// bytes read, at most a piece more than its header announces.
template <typename Each>
Status walkBook(File& file, uint8_t (&header)[fmt::kHeaderSize], bool& whole, uint64_t& length, BookSums& sums,
                Each&& each) {
  whole = false;
  length = 0;
  uint64_t start = 0;
  if (Status moved = file.seek(0, Whence::Start, start); !moved.ok()) return moved;
  size_t got = 0;
  if (Status read = readFull(file, header, fmt::kHeaderSize, got); !read.ok()) return read;
  length = got;
  uint32_t count = 0;
  if (got < fmt::kHeaderSize || !headerCount(header, count)) return {};
  sums.crc = crc32Update(0, header, fmt::kCheckAt);
  sums.fingerprint.addHeader(header);
  const uint64_t expected = uint64_t{count} * fmt::kEntrySize;
  uint64_t entryBytes = 0;
  uint8_t piece[kPieceEntries * fmt::kEntrySize];
  for (;;) {
    if (Status read = readFull(file, piece, sizeof piece, got); !read.ok()) return read;
    length += got;
    entryBytes += got;
    if (entryBytes > expected) return {};  // longer than its header says
    sums.crc = crc32Update(sums.crc, piece, got);
    for (size_t at = 0; at + fmt::kEntrySize <= got; at += fmt::kEntrySize) {
      const SerialBookEntry entry{load32(piece + at + fmt::kEntrySerialAt), load32(piece + at + fmt::kEntryGivenAt)};
      sums.fingerprint.addEntry(entry);
      each(entry);
    }
    if (got < sizeof piece) break;
  }
  whole = entryBytes == expected && load32(header + fmt::kCheckAt) == sums.crc;
  return {};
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
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text.data());
  uint32_t count = 0;
  if (text.size() < fmt::kHeaderSize || !headerCount(bytes, count)) return false;
  if (text.size() != fmt::kHeaderSize + size_t{count} * fmt::kEntrySize) return false;
  if (load32(bytes + fmt::kCheckAt) != checkValue(bytes, text.size())) return false;
  book.counter = load32(bytes + fmt::kCounterAt) & fmt::kCounterMask;
  book.counterSet = (load16(bytes + fmt::kFlagsAt) & fmt::kCounterSet) != 0;
  book.entries.resize(count);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* entry = bytes + fmt::kHeaderSize + i * fmt::kEntrySize;
    book.entries[i] = {load32(entry + fmt::kEntrySerialAt), load32(entry + fmt::kEntryGivenAt)};
  }
  return true;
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

namespace {

// Whether the header read is that of the book this run wrote last.
bool writtenByUs(const uint8_t* header, const SerialBookWritten* ours) {
  return ours != nullptr && ours->length != 0 && load32(header + fmt::kCheckAt) == ours->check &&
         fmt::kHeaderSize + uint64_t{load32(header + fmt::kCountAt)} * fmt::kEntrySize == ours->length;
}

// Of the expired serials of the book, those with no entry within seven
// days: read once more, only when some entry expired.
Status onlyExpired(File& file, uint32_t now, SerialSet& older) {
  if (older.empty()) return {};
  SerialSetSorter alsoKept;
  uint8_t header[fmt::kHeaderSize];
  bool whole = false;
  uint64_t length = 0;
  BookSums sums;
  Status read = walkBook(file, header, whole, length, sums, [&](const SerialBookEntry& entry) {
    if (!expired(entry.givenAt, now) && older.contains(entry.serial)) alsoKept.add(entry.serial);
  });
  if (!read.ok()) return read;
  older = serialSetDifference(older, alsoKept.finish());
  return {};
}

}  // namespace

Status scanSerialBook(File& file, uint32_t now, const SerialBookWritten* ours, SerialBookScan& scan) {
  scan = SerialBookScan();
  SerialSetSorter kept;
  SerialSetSorter older;
  size_t keptEntries = 0;
  bool givenAfterNow = false;
  uint8_t header[fmt::kHeaderSize];
  bool whole = false;
  uint64_t length = 0;
  BookSums sums;
  if (ours != nullptr && ours->length != 0) sums.fingerprint = Fingerprint(ours->key);
  int asWritten = -1;  // told at the first entry, the header read by then
  Status read = walkBook(file, header, whole, length, sums, [&](const SerialBookEntry& entry) {
    if (asWritten < 0) asWritten = writtenByUs(header, ours) ? 1 : 0;
    if (expired(entry.givenAt, now)) {
      older.add(entry.serial);
    } else {
      if (asWritten == 0) kept.add(entry.serial);
      ++keptEntries;
      givenAfterNow = givenAfterNow || entry.givenAt > now;
    }
  });
  if (!read.ok() || !whole) return read;  // a damaged book is begun anew: nothing of it held
  const bool headerOurs = asWritten == 1 || (asWritten < 0 && writtenByUs(header, ours));
  if (headerOurs && sums.fingerprint.value() != ours->fingerprint) {
    // The length and check value of the run's book, not its words: another
    // program wrote it. Its serials are gathered as any other book's.
    return scanSerialBook(file, now, nullptr, scan);
  }
  scan.whole = true;
  scan.asWritten = headerOurs;
  scan.counterSet = (load16(header + fmt::kFlagsAt) & fmt::kCounterSet) != 0;
  scan.counter = load32(header + fmt::kCounterAt) & fmt::kCounterMask;
  scan.kept = kept.finish();
  scan.expired = older.finish();
  scan.keptEntries = keptEntries;
  scan.givenAfterNow = givenAfterNow;
  scan.length = length;
  scan.check = sums.crc;
  return scan.asWritten ? onlyExpired(file, now, scan.expired) : Status{};
}

Status lockSerialBook(Env& env, const std::string& path, uint32_t now, const SerialBookWritten* ours,
                      LockedSerialBook& book) {
  book = LockedSerialBook();
  std::unique_ptr<File> file;
  if (Status opened = env.open(path, OpenMode::ReadWrite, Share::DenyAllWait, file); !opened.ok()) return opened;
  // A FIFO, device or socket in the book's place is no book: reading it
  // would wait for a writer for ever, and it takes no lock.
  if (!file->regular()) {
    file->close().ignore();  // nothing was read or written
    return Status::failure(path, File::kNotRegularText);
  }
  Status read = scanSerialBook(*file, now, ours, book.scan);
  book.lock = std::move(file);
  return read;
}

Status readSerialBook(Env& env, const std::string& path, uint32_t now, SerialBookScan& scan) {
  scan = SerialBookScan();
  std::unique_ptr<File> file;
  if (Status opened = env.open(path, OpenMode::Read, Share::Any, file); !opened.ok()) return opened;
  if (!file->regular()) {
    file->close().ignore();  // nothing was read
    return Status::failure(path, File::kNotRegularText);
  }
  Status read = scanSerialBook(*file, now, nullptr, scan);
  file->close().ignore();  // read only: what was read is all it gives
  return read;
}

Status writeSerialBook(Env& env, const std::string& directory, const std::string& path, const SerialBook& book,
                       bool replace) {
  return storeBook(env, directory, path, replace, {encodeSerialBook(book)});
}

namespace {

// Writes `entry` to `out`, adding it to `sums`.
void putEntry(BufferedFile& out, BookSums& sums, const SerialBookEntry& entry) {
  uint8_t bytes[fmt::kEntrySize];
  store32(bytes + fmt::kEntrySerialAt, entry.serial);
  store32(bytes + fmt::kEntryGivenAt, entry.givenAt);
  out.put(bytes, sizeof bytes);
  sums.crc = crc32Update(sums.crc, bytes, sizeof bytes);
  sums.fingerprint.addEntry(entry);
}

// Copies the entries of the earlier book within seven days of `now` to
// `out`, read again as the scan read it; false in `same` when it no longer
// reads so.
Status copyKept(File& earlier, const SerialBookScan& scan, uint32_t now, BufferedFile& out, BookSums& put, bool& same) {
  uint8_t header[fmt::kHeaderSize];
  bool whole = false;
  uint64_t length = 0;
  BookSums read;
  size_t kept = 0;
  Status status = walkBook(earlier, header, whole, length, read, [&](const SerialBookEntry& entry) {
    if (expired(entry.givenAt, now)) return;
    putEntry(out, put, entry);
    ++kept;
  });
  same = whole && length == scan.length && read.crc == scan.check && kept == scan.keptEntries;
  return status;
}

// Writes the new book into `pending`: its header, the earlier book's
// entries kept, `added`'s, and then the check value over them all.
Status putBook(PendingFile& pending, const EarlierSerialBook& earlier, const SerialBook& added, uint32_t total,
               const std::string& path, SerialBookWritten& written) {
  uint8_t header[fmt::kHeaderSize] = {};
  storeHeader(header, added, total);
  pending.stream->put(header, sizeof header);
  BookSums sums{crc32Update(0, header, fmt::kCheckAt), Fingerprint(written.key)};
  sums.fingerprint.addHeader(header);
  if (earlier.file != nullptr && earlier.scan->whole) {
    bool same = false;
    Status copied = copyKept(*earlier.file, *earlier.scan, earlier.now, *pending.stream, sums, same);
    if (!copied.ok()) return copied;
    if (!same) return Status::failure(path, "changed while it was read");
  }
  for (const SerialBookEntry& entry : added.entries) putEntry(*pending.stream, sums, entry);
  // The check value is known once every entry has passed: it is stored in
  // its place in the header, which the stream wrote first.
  if (Status flushed = pending.stream->flush(); !flushed.ok()) return flushed;
  uint8_t check[4];
  store32(check, sums.crc);
  written = {fmt::kHeaderSize + uint64_t{total} * fmt::kEntrySize, sums.crc, written.key, sums.fingerprint.value()};
  return pending.stream->file().writeAt(fmt::kCheckAt, check, sizeof check);
}

// Whether `path` still names the file the earlier book was read from:
// another file renamed into its place meanwhile (by a program that ignores
// the lock) reads as it did through the file held, yet is not the book.
Status stillNamed(Env& env, File& earlier, const std::string& path) {
  FileIdentity held;
  FileIdentity named;
  if (Status status = earlier.identity(held); !status.ok()) return status;
  if (Status status = env.identify(path, named); !status.ok()) return status;
  return sameIdentity(held, named) ? Status{} : Status::failure(path, "changed while it was read");
}

}  // namespace

Status writeSerialBook(Env& env, const std::string& directory, const std::string& path,
                       const EarlierSerialBook& earlier, const SerialBook& added, SerialBookWritten& written) {
  // A book holds at most kMaxEntries. Every entry it keeps is a serial of
  // the last seven days: dropping one to make room would let a later run
  // give it again. A book so full is not written; the run goes on without
  // it.
  const size_t earlierCount = earlier.file != nullptr && earlier.scan->whole ? earlier.scan->keptEntries : 0;
  const size_t total = earlierCount + added.entries.size();
  if (total > fmt::kMaxEntries) {
    return Status::failure(
        path, "full: " + std::to_string(fmt::kMaxEntries) + " serials of the last 7 days, no room for more");
  }
  PendingFile pending;
  Status created = createPendingFile(env, directory, pending);
  if (!created.ok()) return created;
  SerialBookWritten put;
  put.key = written.key;
  Status status = putBook(pending, earlier, added, static_cast<uint32_t>(total), path, put);
  if (status.ok()) status = completePendingFile(pending);
  if (status.ok() && earlier.file != nullptr) status = stillNamed(env, *earlier.file, path);
  if (status.ok()) {
    status = earlier.file != nullptr ? replacePendingFile(env, pending, path) : publishPendingFile(env, pending, path);
  }
  written = status.ok() ? put : SerialBookWritten{0, 0, written.key, 0};
  discardPendingFile(env, pending);
  return status;
}

}  // namespace quorix
