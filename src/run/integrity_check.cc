#include "run/integrity_check.h"

#include <cstring>
#include <memory>

#include "common/byte_codec.h"
#include "common/crc32.h"
#include "common/program_seal.h"

namespace quorix {

Status checkProgramFile(Env& env, const std::string& path, bool& intact) {
  intact = false;
  std::unique_ptr<File> opened;
  if (Status status = env.open(path, OpenMode::Read, Share::Any, opened); !status.ok()) return status;
  File& file = *opened;
  constexpr size_t kBufferSize = 64 * 1024;
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[kBufferSize]);  // not zero-filled: start-up counts
  // The last kSealSize bytes read are held back: they are the seal.
  uint8_t tail[kSealSize];
  size_t tailSize = 0;
  uint32_t crc = 0;
  for (;;) {
    size_t got = 0;
    Status read = file.read(buffer.get(), kBufferSize, got);
    if (!read.ok()) return read;
    if (got == 0) break;
    // Bytes now known not to belong to the seal go into the CRC.
    size_t total = tailSize + got;
    if (total <= kSealSize) {
      std::memcpy(tail + tailSize, buffer.get(), got);
      tailSize = total;
      continue;
    }
    size_t release = total - kSealSize;
    size_t fromTail = release < tailSize ? release : tailSize;
    crc = crc32Update(crc, tail, fromTail);
    crc = crc32Update(crc, buffer.get(), release - fromTail);
    uint8_t newTail[kSealSize];
    size_t keptOld = tailSize - fromTail;
    std::memcpy(newTail, tail + fromTail, keptOld);
    std::memcpy(newTail + keptOld, buffer.get() + (release - fromTail), kSealSize - keptOld);
    std::memcpy(tail, newTail, kSealSize);
    tailSize = kSealSize;
  }
  file.close().ignore();  // read to its end: the CRC is complete
  if (tailSize < kSealSize) return {};
  if (std::memcmp(tail, kSealMagic, sizeof kSealMagic) != 0) return {};
  intact = load32(tail + sizeof kSealMagic) == crc;
  return {};
}

}  // namespace quorix
