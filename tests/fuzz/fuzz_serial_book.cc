// The serial book of any bytes, or a well-formed book of any entries, then
// a run that takes serials from it: the parser never reads outside the
// bytes, a book it accepts encodes back to one it reads the same, the run's
// serials are distinct and none of them is one the book held for the last
// seven days, and the book left behind is whole and lists them. Another
// run may write the book between two of the run's batches.
#include <cstdlib>
#include <string>
#include <unordered_set>

#include "fido/message_serial.h"
#include "fido/serial_book.h"
#include "fuzz_input.h"
#include "memory_env.h"

namespace {

// The book's warnings are a run's lines, not its serials: not looked at here.
class SilentWarnings final : public quorix::SerialBookWarnings {
 public:
  void serialsNotRecorded(const std::string&, const quorix::Status&) override {}
  void serialBookDamaged(const std::string&) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quorix;
  FuzzInput input(data, size);
  const uint8_t mode = input.byte();
  const uint32_t count = 1u + input.byte() % 64u;
  MemoryEnv env;
  env.directories.insert(".");
  setClock(env.fakeClock, 2026, 1 + input.byte() % 12, 1 + input.byte() % 28, input.byte() % 24, input.byte() % 60,
           input.byte() % 60, input.byte() % 100);
  const uint32_t now = env.fakeClock.seconds;
  const uint32_t foreign = input.u16() | static_cast<uint32_t>(input.u16()) << 16;

  std::string bytes;
  if (mode & 1) {
    // Entries of any values and ages around now.
    SerialBook made;
    made.counterSet = (mode & 2) != 0;
    made.counter = static_cast<uint32_t>(input.u16()) << 10 | input.u16();
    while (true) {
      std::string_view entry = input.take(6);
      if (entry.size() < 6) break;
      const auto* e = reinterpret_cast<const uint8_t*>(entry.data());
      uint32_t serial = uint32_t{e[0]} | uint32_t{e[1]} << 8 | uint32_t{e[2]} << 16 | uint32_t{e[3]} << 24;
      int32_t age = static_cast<int16_t>(e[4] | e[5] << 8) * 60;
      made.entries.push_back({serial, static_cast<uint32_t>(static_cast<int64_t>(now) - age)});
    }
    bytes = encodeSerialBook(made);
  } else {
    bytes = std::string(input.rest());
  }

  SerialBook parsed;
  const bool whole = parseSerialBook(bytes, parsed);
  std::unordered_set<uint32_t> held;
  if (whole) {
    SerialBook again;
    if (!parseSerialBook(encodeSerialBook(parsed), again)) std::abort();
    if (again.entries.size() != parsed.entries.size() || again.counter != parsed.counter ||
        again.counterSet != parsed.counterSet) {
      std::abort();
    }
    SerialBook recent = parsed;
    pruneSerialBook(recent, now);
    for (const SerialBookEntry& entry : recent.entries) held.insert(entry.serial);
  }
  if (mode & 1 && !whole) std::abort();

  env.files["./quorix.ser"] = std::make_shared<std::string>(bytes);
  std::unordered_set<uint32_t> taken;
  // Halfway, another run's batch: the book as it stands with one serial
  // more that no run gave yet. This run gives it no more, and the book
  // left behind still lists it.
  bool foreignAdded = false;
  {
    SilentWarnings warnings;
    SerialSource serials(env, ".", "./quorix.ser", warnings);
    if (mode & 4) serials.expect(count);
    for (uint32_t i = 0; i < count; ++i) {
      SerialBook other;
      if ((mode & 8) && i == count / 2 && taken.count(foreign) == 0 &&
          parseSerialBook(env.text("./quorix.ser"), other)) {
        bool listed = false;
        for (const SerialBookEntry& entry : other.entries) listed = listed || entry.serial == foreign;
        if (!listed) {
          other.entries.push_back({foreign, now});
          env.files["./quorix.ser"] = std::make_shared<std::string>(encodeSerialBook(other));
          foreignAdded = true;
        }
      }
      uint32_t serial = serials.next();
      if (!taken.insert(serial).second || held.count(serial) != 0) std::abort();
      if (foreignAdded && serial == foreign) std::abort();
    }
  }
  SerialBook after;
  if (!parseSerialBook(env.text("./quorix.ser"), after)) std::abort();
  std::unordered_set<uint32_t> listed;
  for (const SerialBookEntry& entry : after.entries) listed.insert(entry.serial);
  for (uint32_t serial : taken) {
    if (listed.count(serial) == 0) std::abort();
  }
  if (foreignAdded && listed.count(foreign) == 0) std::abort();
  for (const auto& [path, content] : env.files) {
    if (path != "./quorix.ser") std::abort();  // a temporary file left behind
  }
  return 0;
}
