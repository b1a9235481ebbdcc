// Seals the program file after linking: appends a magic text and the CRC-32
// of every byte before it. The program recomputes it at each start, so an
// altered copy reports itself corrupted. A file whose seal already matches
// is left as it is.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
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
  std::vector<uint8_t> bytes;
  {
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
      std::perror(argv[1]);
      return 1;
    }
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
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
  std::ofstream out(argv[1], std::ios::binary | std::ios::app);
  out.write(reinterpret_cast<const char*>(seal), sizeof seal);
  out.close();
  if (!out) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
