#include "run/integrity_check.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "common/crc32.h"
#include "common/program_seal.h"
#include "test_support.h"

namespace quorix {
namespace {

std::string sealed(const std::string& bytes) {
  const uint32_t crc = crc32Update(0, bytes.data(), bytes.size());
  std::string seal(kSealMagic, sizeof kSealMagic);
  for (int shift = 0; shift < 32; shift += 8) seal += static_cast<char>((crc >> shift) & 0xFF);
  return bytes + seal;
}

// Whether the file at `path` is intact; its read must work.
bool intact(const std::string& path) {
  bool found = false;
  const Status checked = checkProgramFile(systemEnv(), path, found);
  EXPECT_TRUE(checked.ok()) << checked.line();
  return found;
}

// The seal is read as the last 12 bytes wherever the reads of 64 KiB cut
// the file: before, across and after a boundary. A changed byte anywhere,
// a byte added, or no seal at all is a corrupted file; a file that cannot
// be opened is not called corrupted but says why.
TEST(IntegrityCheck, SealFoundAcrossReadBoundariesAndEveryChangeSeen) {
  TempDir dir;
  const std::string path = dir.path() + "/program";
  for (size_t size : {size_t{0}, size_t{5}, size_t{65536 - 12}, size_t{65536 - 5}, size_t{65536}, size_t{200000}}) {
    std::string body(size, '\0');
    for (size_t i = 0; i < size; ++i) body[i] = static_cast<char>(i * 7 + 3);
    const std::string file = sealed(body);
    writeText(path, file);
    EXPECT_TRUE(intact(path)) << size;
    for (size_t at : {size_t{0}, file.size() / 2, file.size() - 1}) {
      std::string altered = file;
      altered[at] = static_cast<char>(altered[at] ^ 0x01);
      writeText(path, altered);
      EXPECT_FALSE(intact(path)) << size << " byte " << at;
    }
    writeText(path, file + '\0');
    EXPECT_FALSE(intact(path)) << size;
  }
  for (const std::string& unsealed : {std::string(), std::string("QRXSEAL1"), std::string(100, 'x')}) {
    writeText(path, unsealed);
    EXPECT_FALSE(intact(path)) << unsealed.size();
  }
  bool missingIntact = true;
  const Status missing = checkProgramFile(systemEnv(), dir.path() + "/none", missingIntact);
  EXPECT_FALSE(missingIntact);
  EXPECT_EQ(missing.error(), ENOENT);
}

}  // namespace
}  // namespace quorix
