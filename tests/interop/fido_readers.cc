/*
 * Decodes packet, stored-message and JAM bytes into plain structs at fixed little-endian offsets.
 * The packet and stored-message readers take bytes already in memory, while the JAM reader loads
 * its two files itself. Each reader checks sizes before using the unchecked integer helpers, and
 * returns false on a mismatch, possibly with its output partly filled.
 */
#include "fido_readers.h"

#include <fstream>
#include <iterator>

namespace quorix::interop {
namespace {

// Low byte first: 34 12 gives 0x1234. The casts to uint8_t stop a signed char from spreading its
// sign into the high byte. The caller must ensure that at + 1 is in range.
uint16_t u16(const std::string& b, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | (static_cast<uint8_t>(b[at + 1]) << 8));
}

uint32_t u32(const std::string& b, size_t at) {
  return static_cast<uint32_t>(u16(b, at)) | (static_cast<uint32_t>(u16(b, at + 2)) << 16);
}

// A NUL-terminated text starting at `at`; `at` moves past the NUL.
bool cText(const std::string& b, size_t& at, std::string& out) {
  size_t nul = b.find('\0', at);
  if (nul == std::string::npos) return false;
  out = b.substr(at, nul - at);
  at = nul + 1;
  return true;
}

// A field filled to its width has no NUL; find then gives npos and the whole width is kept.
std::string fixedText(const std::string& b, size_t at, size_t width) {
  std::string field = b.substr(at, width);
  return field.substr(0, field.find('\0'));
}

// A file that cannot be opened reads as empty, which readJamBase rejects for the headers by its
// size check.
std::string fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

bool readPacket(const std::string& b, PacketFile& p) {
  // The smallest packet is the 58-byte header plus the two-byte end word.
  if (b.size() < 60 || u16(b, 18) != 2) return false;
  p.origNode = u16(b, 0);
  p.destNode = u16(b, 2);
  p.year = u16(b, 4);
  p.month = u16(b, 6);
  p.day = u16(b, 8);
  p.origNet = u16(b, 20);
  p.destNet = u16(b, 22);
  p.origZone = u16(b, 46);
  p.destZone = u16(b, 48);
  p.origPoint = u16(b, 50);
  p.destPoint = u16(b, 52);
  size_t at = 58;
  while (at + 2 <= b.size()) {
    uint16_t type = u16(b, at);
    if (type == 0) {
      // Bytes after the end word leave ended false, though the read still succeeds.
      p.ended = at + 2 == b.size();
      return true;
    }
    if (type != 2 || at + 34 > b.size()) return false;
    PackedMessage m;
    m.origNode = u16(b, at + 2);
    m.destNode = u16(b, at + 4);
    m.origNet = u16(b, at + 6);
    m.destNet = u16(b, at + 8);
    m.attribute = u16(b, at + 10);
    m.date = fixedText(b, at + 14, 20);
    at += 34;
    // The order matters, as each call moves at to the start of the next text.
    if (!cText(b, at, m.to) || !cText(b, at, m.from) || !cText(b, at, m.subject) || !cText(b, at, m.text)) return false;
    p.messages.push_back(m);
  }
  return false;
}

bool readStoredMessage(const std::string& b, StoredMessage& m) {
  // 190 fixed bytes and at least the text's NUL.
  if (b.size() < 191) return false;
  m.from = fixedText(b, 0, 36);
  m.to = fixedText(b, 36, 36);
  m.subject = fixedText(b, 72, 72);
  m.date = fixedText(b, 144, 20);
  m.destNode = u16(b, 166);
  m.origNode = u16(b, 168);
  m.origNet = u16(b, 172);
  m.destNet = u16(b, 174);
  m.attribute = u16(b, 186);
  size_t at = 190;
  return cText(b, at, m.text);
}

bool readJamBase(const std::string& basePath, std::vector<JamMessage>& messages) {
  std::string headers = fileBytes(basePath + ".jhr");
  std::string texts = fileBytes(basePath + ".jdt");
  if (headers.size() < 1024 || headers.compare(0, 4, std::string("JAM\0", 4)) != 0) return false;
  size_t at = 1024;
  while (at + 76 <= headers.size()) {
    if (headers.compare(at, 4, std::string("JAM\0", 4)) != 0) return false;
    uint32_t subfieldLength = u32(headers, at + 8);
    JamMessage m;
    m.dateWritten = u32(headers, at + 36);
    uint32_t textOffset = u32(headers, at + 60);
    uint32_t textLength = u32(headers, at + 64);
    // Added in 64 bits, since offset 0xFFFFFFFF plus length 2 would wrap to 1 and pass.
    if (static_cast<uint64_t>(textOffset) + textLength > texts.size()) return false;
    m.text = texts.substr(textOffset, textLength);
    size_t field = at + 76;
    size_t end = field + subfieldLength;
    if (end > headers.size()) return false;
    while (field + 8 <= end) {
      uint16_t id = u16(headers, field);
      uint32_t length = u32(headers, field + 4);
      if (field + 8 + length > end) return false;
      // The multimap keeps repeated ids, in file order.
      m.subfields.emplace(id, headers.substr(field + 8, length));
      field += 8 + length;
    }
    messages.push_back(m);
    at = end;
  }
  return true;
}

std::vector<std::string> messageLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\r', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    // Steps over the "\r": "a\r\rb" gives "a", "", "b", and "a\r" gives just "a".
    start = end + 1;
  }
  return lines;
}

}  // namespace quorix::interop
