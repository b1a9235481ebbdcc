// The reset's per-record floor for the benchmarks: reads a node file in
// 64 KiB pieces and writes the 176 bytes of each record's two traffic
// blocks back in place with one positioned write per record, then syncs
// the file once - the least a reset that writes record by record must do.
// POSIX only, as the benchmark is.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: quorix-reset-floor <node file>\n");
    return 2;
  }
  int fd = ::open(argv[1], O_RDWR);
  if (fd < 0) {
    std::perror(argv[1]);
    return 1;
  }
  constexpr size_t kRecord = 512, kBlocks = 117, kBlocksSize = 176;
  std::vector<char> buffer(64 * 1024);
  off_t offset = 0;
  for (;;) {
    ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got <= 0) break;
    for (size_t at = 0; at + kRecord <= static_cast<size_t>(got); at += kRecord) {
      if (::pwrite(fd, buffer.data() + at + kBlocks, kBlocksSize, offset + static_cast<off_t>(at + kBlocks)) < 0) {
        std::perror(argv[1]);
        return 1;
      }
    }
    offset += got;
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
