// Writes the sample host into a directory: zumek.cf, zumek.nd and the
// netmail and packet directories its configuration names.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "sample_host.h"

namespace {

constexpr char kUsage[] =
    "usage: quorix-sample-host [--relative] <directory>\n"
    "Writes a sample ZUMEK host (zumek.cf, zumek.nd, netmail and packet\n"
    "directories) into <directory>, for trying quorix with ZUMEK=<directory>.\n"
    "--relative names the directories in zumek.cf as DOS hosts do (NETMAIL\\),\n"
    "relative to the host directory, so the host can be moved.\n";

}  // namespace

int main(int argc, char** argv) {
  bool relative = false;
  const char* target = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "--relative") == 0) {
      relative = true;
    } else if (argv[i][0] == '-' || target != nullptr) {
      std::fputs(kUsage, stderr);
      return 2;
    } else {
      target = argv[i];
    }
  }
  if (target == nullptr) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  std::error_code error;
  std::filesystem::create_directories(target, error);
  std::string directory = std::filesystem::absolute(target, error).lexically_normal().string();
  if (!directory.empty() && directory.back() == '/') directory.pop_back();
  quorix::sample::Host host = quorix::sample::sampleHost(directory);
  if (relative) {
    host.netmailDirectory = "NETMAIL\\";
    host.firstPacketDirectory = "OUTBOUND\\";
    host.secondPacketDirectory = "SECURE\\";
  }
  if (!quorix::sample::writeHost(host, directory)) {
    std::fprintf(stderr, "%s: cannot write the sample host\n", target);
    return 1;
  }
  std::printf("sample host written to %s\n", directory.c_str());
  return 0;
}
