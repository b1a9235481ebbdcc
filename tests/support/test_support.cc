/*
 * Gives tests temporary directories, whole-file helpers, a settable clock and injected file
 * faults. A test arms a fault in CapturingEnv before it opens files: an open made while one is
 * armed hands back the real file inside a FaultyFile. That wrapper and the environment's own calls
 * both ask countFault before they answer, so one counter runs across every file and thread. Calls
 * that are not picked go on to the real system. The clock helpers convert between UTC dates and
 * seconds with a pair of inverse day-count functions.
 */
#include "test_support.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#ifdef _WIN32
#include <process.h>
#endif

namespace quorix {

#ifdef _WIN32
TempDir::TempDir() {
  // No mkdtemp: the process id, the moment and a count give a new name.
  // Process ids repeat under wine, and a run killed before its directories
  // were removed leaves their names taken: the moment keeps a later run
  // off them, and the tries go on until a name is free.
  static unsigned sequence = 0;
  // Taken once for the process, so it is `sequence` that tells this process's directories apart.
  static const auto started = std::chrono::steady_clock::now().time_since_epoch().count();
  std::error_code error;
  std::filesystem::path base = std::filesystem::temp_directory_path(error);
  for (int attempt = 0; attempt < 100000; ++attempt) {
    std::string name = "quorix-test-" + std::to_string(::_getpid()) + "-" + std::to_string(started % 1000000007) + "-" +
                       std::to_string(sequence++);
    std::filesystem::path candidate = base / name;
    // A name already taken gives false, and the next turn tries the next number. If no try
    // succeeds, path_ stays empty.
    if (std::filesystem::create_directory(candidate, error)) {
      path_ = candidate.string();
      return;
    }
  }
}
#else
TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "quorix-test-XXXXXX").string();
  // mkdtemp writes the chosen name over the X's in `pattern` and creates the directory. On failure
  // the path is left empty.
  char* made = ::mkdtemp(pattern.data());
  path_ = made ? made : "";
}
#endif

TempDir::~TempDir() {
  std::error_code ignored;
  // An empty path means nothing was created. The error_code form reports a failed removal without
  // throwing out of the destructor.
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

void writeText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string readText(const std::string& path) {
  // Opened at its end, so that tellg gives the size. A missing file reads as "", just like an
  // empty one.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return "";
  std::string text(static_cast<size_t>(in.tellg()), '\0');
  in.seekg(0);
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  return text;
}

bool fileExists(const std::string& path) {
  std::error_code ignored;
  return std::filesystem::exists(path, ignored);
}

std::vector<std::string> listDirectory(const std::string& path) {
  std::vector<std::string> names;
  std::error_code ignored;
  // A directory that cannot be opened gives an empty list.
  for (const auto& entry : std::filesystem::directory_iterator(path, ignored)) {
    names.push_back(entry.path().filename().string());
  }
  // The iteration order is unspecified, so tests can compare lists only once they are sorted.
  std::sort(names.begin(), names.end());
  return names;
}

namespace {

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian).
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
  // January and February count as the end of the year before, which puts a leap day last in its
  // year.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Days since 1 March: 22 December gives (153 * 9 + 2) / 5 + 21 = 296.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era is 400 years, or 146097 days; 719468 moves day 0 from 1 March of year 0 to 1970-01-01.
  // For 2026-12-22: 5 * 146097 + 9792 - 719468 = 20809.
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// Undoes the steps above: 20809 becomes era 5, day 9792, then year 26 of the era and day 296,
// which is 22 December 2026.
void civilFromDays(int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(static_cast<int64_t>(yoe) + era * 400 + (m <= 2));
}

}  // namespace

// Works from `s` alone, whatever `current` holds. A rest of 51936 seconds gives 14:25:36.
LocalTime FakeClock::localTime(uint32_t s) {
  LocalTime t;
  civilFromDays(s / 86400, t.year, t.month, t.day);
  uint32_t rest = s % 86400;
  t.hour = static_cast<int>(rest / 3600);
  t.minute = static_cast<int>(rest / 60 % 60);
  t.second = static_cast<int>(rest % 60);
  return t;
}

// Sets both views of the time together so that they agree; `micros` and `nowCalls` keep their
// values. The seconds are 32 bits wide and count from 1970, so the date must lie between then and
// early 2106.
void setClock(FakeClock& clock, int year, int month, int day, int hour, int minute, int second, int hundredths) {
  int64_t days = daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
  clock.seconds = static_cast<uint32_t>(days * 86400 + hour * 3600 + minute * 60 + second);
  clock.current = LocalTime{year, month, day, hour, minute, second, hundredths};
}

namespace {

// Keeps a reference to the environment, which must therefore outlive the file. Faults are looked
// up at each call, so changed settings also reach files already wrapped.
class FaultyFile final : public File {
 public:
  FaultyFile(std::unique_ptr<File> inner, CapturingEnv& env, std::string path)
      : inner_(std::move(inner)), env_(env), path_(std::move(path)) {}
  Status read(void* data, size_t size, size_t& got) override {
    got = 0;
    if (env_.countFault(FaultOp::Read, path_)) return Status::systemError(path_, env_.faultError);
    return inner_->read(data, size, got);
  }
  Status write(const void* data, size_t size) override {
    if (env_.countFault(FaultOp::Write, path_)) return Status::systemError(path_, env_.faultError);
    return inner_->write(data, size);
  }
  // Shares the Write count with plain writes.
  Status writeAt(uint64_t offset, const void* data, size_t size) override {
    if (env_.countFault(FaultOp::Write, path_)) return Status::systemError(path_, env_.faultError);
    return inner_->writeAt(offset, data, size);
  }
  Status seek(int64_t offset, Whence whence, uint64_t& position) override {
    if (env_.countFault(FaultOp::Seek, path_)) return Status::systemError(path_, env_.faultError);
    return inner_->seek(offset, whence, position);
  }
  Status sync() override {
    if (env_.countFault(FaultOp::Sync, path_)) return Status::systemError(path_, env_.faultError);
    return inner_->sync();
  }
  Status mapShared(uint64_t offset, size_t size, std::unique_ptr<MappedRange>& range) override {
    // A file whose writes are to fail is not mapped: its writes, the calls
    // that fail, are then made. Its sync still fails as asked.
    if (env_.faultOp == FaultOp::Write) return File::mapShared(offset, size, range);
    return inner_->mapShared(offset, size, range);
  }
  // Truncation, like the two queries after it, is passed on uncounted.
  Status truncate() override { return inner_->truncate(); }
  bool regular() override { return inner_->regular(); }
  Status identity(FileIdentity& identity) override { return inner_->identity(identity); }
  Status close() override {
    // The real file is closed even when the close is to fail, so no descriptor stays open behind
    // the reported error.
    Status status = inner_->close();
    if (env_.countFault(FaultOp::Close, path_)) return Status::systemError(path_, env_.faultError);
    return status;
  }

 private:
  std::unique_ptr<File> inner_;
  CapturingEnv& env_;
  std::string path_;
};

}  // namespace

// Only calls of the chosen kind on a matching path are counted, and an empty `faultPathPart`
// matches every path. With faultAt 2 the first match passes, the second fails and the third passes
// again. The atomic increment gives each thread its own number, so just one call is hit.
bool CapturingEnv::countFault(FaultOp op, const std::string& path) {
  if (faultAt == 0 || op != faultOp || path.find(faultPathPart) == std::string::npos) return false;
  return ++faultCalls == faultAt;
}

Status CapturingEnv::open(const std::string& path, OpenMode mode, Share share, std::unique_ptr<File>& file) {
  file.reset();
  // Fails before the real open, so nothing is created or truncated on disk.
  if (countFault(FaultOp::Open, path)) return Status::systemError(path, faultError);
  Status opened = target().open(path, mode, share, file);
  // With no fault armed the file goes out unwrapped, and a fault set later does not reach its
  // reads or writes.
  if (file && faultAt != 0) file = std::make_unique<FaultyFile>(std::move(file), *this, path);
  return opened;
}

// The creation of a temporary file counts as an open.
Status CapturingEnv::createLeased(const std::string& path, std::unique_ptr<File>& file, std::unique_ptr<File>& lease) {
  file.reset();
  lease.reset();
  // Both outputs are already empty here, so a failed creation leaves the caller neither file nor
  // lease.
  if (countFault(FaultOp::Open, path)) return Status::systemError(path, faultError);
  Status created = target().createLeased(path, file, lease);
  if (file && faultAt != 0) file = std::make_unique<FaultyFile>(std::move(file), *this, path);
  return created;
}

Status CapturingEnv::listFiles(const std::string& directory, std::string_view pattern,
                               std::vector<std::string>& names) {
  names.clear();
  // The added slash lets `faultPathPart` end in "/" to pick a directory by its last name; the
  // error carries the path without it.
  if (countFault(FaultOp::List, directory + "/")) return Status::systemError(directory, faultError);
  return target().listFiles(directory, pattern, names);
}

Status CapturingEnv::syncDirectory(const std::string& directory) {
  if (countFault(FaultOp::SyncDirectory, directory + "/")) return Status::systemError(directory, faultError);
  return target().syncDirectory(directory);
}

Status CapturingEnv::linkNoReplace(const std::string& from, const std::string& to) {
  // Matched on the new name only: a part found just in `from` does not count. The rename below
  // does the same.
  if (countFault(FaultOp::Link, to)) return Status::systemError(to, faultError);
  return target().linkNoReplace(from, to);
}

Status CapturingEnv::renameReplace(const std::string& from, const std::string& to) {
  if (countFault(FaultOp::Rename, to)) return Status::systemError(to, faultError);
  return target().renameReplace(from, to);
}

Status CapturingEnv::listByPrefix(const std::string& directory, std::string_view prefix,
                                  std::vector<std::string>& names) {
  // Not a listing the faults count: a failing one only leaves what it
  // would have swept.
  return target().listByPrefix(directory, prefix, names);
}

}  // namespace quorix
