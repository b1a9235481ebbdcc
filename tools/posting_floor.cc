// The netmail series' floor for the benchmarks: writes every file of a
// source directory as a new file of a new target directory - created, written
// whole, synced and closed, one after the other - and then syncs the
// target directory once: the least I/O a run that posts the same parts
// durably must do. POSIX only, as the benchmark is.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

bool fail(const std::string& what) {
  std::perror(what.c_str());
  return false;
}

bool copyOne(const std::string& from, const std::string& to, std::vector<char>& buffer) {
  int in = ::open(from.c_str(), O_RDONLY);
  if (in < 0) return fail(from);
  int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
  if (out < 0) return fail(to);
  for (;;) {
    ssize_t got = ::read(in, buffer.data(), buffer.size());
    if (got < 0) return fail(from);
    if (got == 0) break;
    if (::write(out, buffer.data(), static_cast<size_t>(got)) != got) return fail(to);
  }
  ::close(in);
  if (::fsync(out) != 0 || ::close(out) != 0) return fail(to);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: quorix-posting-floor <source directory> <new target directory>\n");
    return 2;
  }
  const std::string source = argv[1], target = argv[2];
  // Made here, as its run makes its parts: a directory of its own each time.
  if (::mkdir(target.c_str(), 0777) != 0) return fail(target) ? 0 : 1;
  std::vector<std::string> names;
  DIR* dir = ::opendir(source.c_str());
  if (!dir) return fail(source) ? 0 : 1;
  while (dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] != '.') names.push_back(entry->d_name);
  }
  ::closedir(dir);
  std::vector<char> buffer(64 * 1024);
  for (const std::string& name : names) {
    if (!copyOne(source + "/" + name, target + "/" + name, buffer)) return 1;
  }
  int fd = ::open(target.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0 || ::fsync(fd) != 0 || ::close(fd) != 0) return fail(target) ? 0 : 1;
  return 0;
}
