// Seals the program file after linking: appends a magic text and the CRC-32
// of every byte before it. The program recomputes it at each start, so an
// altered copy reports itself corrupted. A file whose seal already matches
// is left as it is.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/byte_codec.h"
#include "common/crc32.h"
#include "common/program_seal.h"

namespace {

const char kUsage[] =
    "usage: quorix-seal <program file>\n"
    "Seals a quorix program file changed after the build (for instance stripped),\n"
    "so that it passes its check at start again.\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc != 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  // Plain C streams, not iostreams: the tool is installed with the C++
  // runtime linked in, and iostreams would triple its size.
  std::vector<uint8_t> bytes;
  {
    std::FILE* in = std::fopen(argv[1], "rb");
    if (in == nullptr) {
      std::perror(argv[1]);
      return 1;
    }
    uint8_t buffer[64 * 1024];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0) bytes.insert(bytes.end(), buffer, buffer + got);
    const bool failed = std::ferror(in) != 0;
    std::fclose(in);
    if (failed) {
      std::perror(argv[1]);
      return 1;
    }
  }
  using namespace quorix;
  if (bytes.size() >= kSealSize) {
    const uint8_t* seal = bytes.data() + bytes.size() - kSealSize;
    if (std::memcmp(seal, kSealMagic, sizeof kSealMagic) == 0 &&
        load32(seal + sizeof kSealMagic) == crc32Update(0, bytes.data(), bytes.size() - kSealSize)) {
      return 0;
    }
  }
  uint8_t seal[kSealSize];
  std::memcpy(seal, kSealMagic, sizeof kSealMagic);
  store32(seal + sizeof kSealMagic, crc32Update(0, bytes.data(), bytes.size()));
  std::FILE* out = std::fopen(argv[1], "ab");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  const bool written = std::fwrite(seal, 1, sizeof seal, out) == sizeof seal;
  if (std::fclose(out) != 0 || !written) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
