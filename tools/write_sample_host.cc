// Writes the sample host into a directory: zumek.cf, zumek.nd and the
// netmail and packet directories its configuration names.
#include <cstdio>
#include <filesystem>

#include "sample_host.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: quorix-sample-host <directory>\n");
    return 2;
  }
  std::error_code error;
  std::filesystem::create_directories(argv[1], error);
  std::string directory = std::filesystem::absolute(argv[1], error).lexically_normal().string();
  if (!directory.empty() && directory.back() == '/') directory.pop_back();
  if (!quorix::sample::writeHost(quorix::sample::sampleHost(directory), directory)) {
    std::fprintf(stderr, "%s: cannot write the sample host\n", argv[1]);
    return 1;
  }
  std::printf("sample host written to %s\n", directory.c_str());
  return 0;
}
