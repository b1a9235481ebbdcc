// Writes the sample host into a directory: zumek.cf, zumek.nd and the
// netmail and packet directories its configuration names.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sample_host.h"

namespace {

constexpr char kUsage[] =
    "usage: quorix-sample-host [--relative] <directory>\n"
    "Writes a sample ZUMEK host (zumek.cf, zumek.nd, netmail and packet\n"
    "directories) into <directory>, for trying quorix with ZUMEK=<directory>.\n"
    "--relative names the directories in zumek.cf as DOS hosts do (NETMAIL\\),\n"
    "relative to the host directory, so the host can be moved.\n";

// A host file already at `path` that is not the sample's own: a real
// host's configuration or counters, which the sample must not replace.
bool holdsOtherFile(const std::string& path, const std::vector<uint8_t>& sample) {
  std::error_code error;
  if (!std::filesystem::exists(std::filesystem::symlink_status(path, error))) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return true;  // there, but not to be read: not known to be the sample's
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  return bytes != sample;
}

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
    } else if (argv[i][0] == '-' || argv[i][0] == '\0' || target != nullptr) {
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
  // Another host there (zumek.cf or zumek.nd not the sample's) stays as
  // it is: its counters are a sysop's, not a sample's to replace.
  for (const auto& [name, bytes] : {std::pair{"/zumek.cf", quorix::sample::configBytes(host)},
                                    std::pair{"/zumek.nd", quorix::sample::nodeFileBytes(host)}}) {
    if (holdsOtherFile(directory + name, bytes)) {
      std::fprintf(stderr, "%s%s: a host file is there already; the sample host is not written over it\n",
                   directory.c_str(), name);
      return 1;
    }
  }
  if (!quorix::sample::writeHost(host, directory)) {
    std::fprintf(stderr, "%s: cannot write the sample host\n", target);
    return 1;
  }
  std::printf("sample host written to %s\n", directory.c_str());
  return 0;
}
