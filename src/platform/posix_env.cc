// The system side of the platform layer: POSIX files with advisory locks
// standing in for DOS share modes, directory search, the clock and the
// console. The only file of quorix that includes system headers.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "common/cp437.h"
#include "common/text.h"
#include "platform/env.h"
#include "platform/path.h"
#include "platform/pending_paths.h"

namespace quorix {

std::string systemErrorText(int error) { return std::strerror(error); }

const PathStyle kNativePathStyle = PathStyle::Posix;

LineEnds textLineEnds() { return LineEnds::Lf; }

bool absolutePath(std::string_view path) { return !path.empty() && path[0] == '/'; }

bool namesHaveCase() { return true; }

namespace {

// Writes all `size` bytes through `writeSome(data, count, done)`, a write
// call that may take fewer, going on after interrupted calls. 0, or the
// error number.
template <typename WriteSome>
int writeFully(const void* data, size_t size, WriteSome writeSome) {
  const char* p = static_cast<const char*>(data);
  size_t done = 0;
  while (done < size) {
    ssize_t n = writeSome(p + done, size - done, done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return EIO;
    done += static_cast<size_t>(n);
  }
  return 0;
}

// Why an entry of a listing that cannot be looked at is no file of it: it
// was removed since the directory was read, or it is a link that leads
// nowhere (or nowhere this user may look). Any other error (EIO) would
// make the list shorter than the directory: the listing fails.
bool unseenEntry(int error) { return error == ENOENT || error == ENOTDIR || error == ELOOP || error == EACCES; }

// The names in `directory` that `wanted` takes and whose entries are of
// `kind` (S_IFREG or S_IFDIR; a link counts as what it leads to when
// `followLinks`, else as no such entry). A failing read, or a look-up
// that fails for another reason than unseenEntry's, fails the listing:
// never a list shorter than the directory.
template <typename Wanted>
Status listEntries(const std::string& directory, mode_t kind, bool followLinks, Wanted wanted,
                   std::vector<std::string>& names) {
  names.clear();
  DIR* dir = ::opendir(directory.c_str());
  if (dir == nullptr) return Status::systemError(directory, errno);
  const unsigned char entryType = kind == S_IFDIR ? DT_DIR : DT_REG;
  int error = 0;
  for (;;) {
    // readdir gives null at the end and on a failure; only errno tells
    // them apart.
    errno = 0;
    struct dirent* entry = ::readdir(dir);
    if (entry == nullptr) {
      error = errno;
      break;
    }
    const char* name = entry->d_name;
    if (!wanted(std::string_view(name))) continue;
    // The entry's type, when the file system gives it, spares a stat per
    // file: a hub's netmail directory can hold tens of thousands.
    if (entry->d_type != entryType) {
      const bool lookUp = entry->d_type == DT_UNKNOWN || (entry->d_type == DT_LNK && followLinks);
      if (!lookUp) continue;
      struct stat info {};
      if (::fstatat(::dirfd(dir), name, &info, followLinks ? 0 : AT_SYMLINK_NOFOLLOW) != 0) {
        if (unseenEntry(errno)) continue;
        error = errno;
        break;
      }
      if ((info.st_mode & S_IFMT) != kind) continue;
    }
    names.emplace_back(name);
  }
  // Only read: closing it loses nothing.
  ::closedir(dir);
  if (error != 0) {
    names.clear();
    return Status::systemError(directory, error);
  }
  return {};
}

// A shared mapping of part of a file; the stored bytes reach the file's
// pages at once, and its fsync() writes them out. Pieces are stored by the
// system, not by the program's own stores: they pass through a pipe and
// are read from it into the mapped pages, many with one readv(). A store
// of the program could be cut short by a kill between two of its
// instructions, and leave half a node record reset; the system copies a
// piece that lies within one page whole or, when the process is ending
// while the page is brought in, not at all.
class PosixMappedRange final : public MappedRange {
 public:
  PosixMappedRange(std::string path, void* base, size_t length, size_t lead)
      : path_(std::move(path)), base_(base), length_(length), lead_(lead) {}
  ~PosixMappedRange() override {
    if (base_ != nullptr) ::munmap(base_, length_);
    closePipe();
  }
  size_t size() const override { return length_ - lead_; }

  Status storePieces(const MappedPiece* pieces, size_t count) override {
    if (pipe_[0] < 0) {
      Status opened = openPipe();
      if (!opened.ok()) return opened;
    }
    uint8_t* start = static_cast<uint8_t*>(base_) + lead_;
    iovec from[kPiecesPerCall];
    iovec into[kPiecesPerCall];
    while (count > 0) {
      // As many pieces as an empty pipe takes without waiting.
      size_t n = 0;
      size_t sources = 0;
      size_t bytes = 0;
      while (n < count && n < kPiecesPerCall && bytes + pieces[n].size <= pipeBytes_) {
        if (pieces[n].offset > size() || pieces[n].size > size() - pieces[n].offset) {
          return Status::systemError(path_, EINVAL);
        }
        // Pieces that lie one after the other in memory (the blocks a
        // reset gathers) go into the pipe as one: the system's cost is
        // mostly per piece, not per byte.
        uint8_t* data = const_cast<uint8_t*>(pieces[n].data);
        if (sources > 0 && static_cast<uint8_t*>(from[sources - 1].iov_base) + from[sources - 1].iov_len == data) {
          from[sources - 1].iov_len += pieces[n].size;
        } else {
          from[sources++] = {data, pieces[n].size};
        }
        into[n] = {start + pieces[n].offset, pieces[n].size};
        bytes += pieces[n].size;
        ++n;
      }
      if (n == 0) return Status::systemError(path_, EINVAL);  // a piece larger than the pipe
      // All of them into the pipe at once or none out of it: a piece
      // taken out in two reads could be cut between them.
      ssize_t in = ::writev(pipe_[1], from, static_cast<int>(sources));
      Status moved = in == static_cast<ssize_t>(bytes) ? Status() : Status::systemError(path_, in < 0 ? errno : EAGAIN);
      if (moved.ok()) moved = readAll(into, n, bytes);
      if (!moved.ok()) {
        closePipe();  // what it still holds is of no use
        return moved;
      }
      pieces += n;
      count -= n;
    }
    return {};
  }

  Status release() override {
    void* base = base_;
    base_ = nullptr;
    closePipe();
    if (base != nullptr && ::munmap(base, length_) != 0) return Status::systemError(path_, errno);
    return {};
  }

 private:
  // POSIX's least IOV_MAX is 16; Linux takes 1024.
#if defined(IOV_MAX) && IOV_MAX >= 1024
  static constexpr size_t kPiecesPerCall = 1024;
#else
  static constexpr size_t kPiecesPerCall = 16;
#endif

  // The pipe, its writing end not waiting: what it holds decides how many
  // bytes go through it at once (a pipe holds at least PIPE_BUF).
  Status openPipe() {
    if (::pipe(pipe_) != 0) return Status::systemError(path_, errno);
    pipeBytes_ = PIPE_BUF;
#ifdef F_GETPIPE_SZ
    // Larger where the system lets it be: fewer calls per window.
    (void)::fcntl(pipe_[1], F_SETPIPE_SZ, 256 * 1024);
    int capacity = ::fcntl(pipe_[1], F_GETPIPE_SZ);
    if (capacity > static_cast<int>(pipeBytes_)) pipeBytes_ = static_cast<size_t>(capacity);
#endif
    int flags = ::fcntl(pipe_[1], F_GETFL);
    if (flags < 0 || ::fcntl(pipe_[1], F_SETFL, flags | O_NONBLOCK) != 0) {
      int error = errno;
      closePipe();
      return Status::systemError(path_, error);
    }
    return {};
  }

  // Reads all `bytes` of the vectors out of the pipe, taking up again
  // where a read stopped short.
  Status readAll(iovec* vectors, size_t n, size_t bytes) {
    size_t done = 0;
    while (done < bytes) {
      ssize_t moved = ::readv(pipe_[0], vectors, static_cast<int>(n));
      if (moved < 0 && errno == EINTR) continue;
      if (moved <= 0) return Status::systemError(path_, moved < 0 ? errno : EIO);
      done += static_cast<size_t>(moved);
      for (size_t left = static_cast<size_t>(moved); left > 0 && n > 0;) {
        size_t step = std::min(left, vectors->iov_len);
        vectors->iov_base = static_cast<uint8_t*>(vectors->iov_base) + step;
        vectors->iov_len -= step;
        left -= step;
        if (vectors->iov_len == 0) {
          ++vectors;
          --n;
        }
      }
    }
    return {};
  }

  void closePipe() {
    for (int& end : pipe_) {
      if (end >= 0) ::close(end);
      end = -1;
    }
  }

  std::string path_;
  void* base_;
  size_t length_;  // the whole mapping, from the page boundary
  size_t lead_;    // bytes of it before the offset asked for
  int pipe_[2] = {-1, -1};
  size_t pipeBytes_ = PIPE_BUF;
};

class PosixFile final : public File {
 public:
  PosixFile(std::string path, int fd, bool regular) : path_(std::move(path)), fd_(fd), regular_(regular) {}
  ~PosixFile() override {
    if (fd_ >= 0) ::close(fd_);
  }

  Status read(void* data, size_t size, size_t& got) override {
    got = 0;
    for (;;) {
      ssize_t n = ::read(fd_, data, size);
      if (n >= 0) {
        got = static_cast<size_t>(n);
        return {};
      }
      if (errno != EINTR) return failed();
    }
  }

  Status write(const void* data, size_t size) override {
    return result(writeFully(data, size, [this](const char* p, size_t n, size_t) { return ::write(fd_, p, n); }));
  }

  Status writeAt(uint64_t offset, const void* data, size_t size) override {
    return result(writeFully(data, size, [this, offset](const char* p, size_t n, size_t done) {
      return ::pwrite(fd_, p, n, static_cast<off_t>(offset + done));
    }));
  }

  Status seek(int64_t offset, Whence whence, uint64_t& position) override {
    int how = whence == Whence::Start ? SEEK_SET : whence == Whence::Current ? SEEK_CUR : SEEK_END;
    off_t result = ::lseek(fd_, static_cast<off_t>(offset), how);
    if (result < 0) return failed();
    position = static_cast<uint64_t>(result);
    return {};
  }

  Status sync() override {
    if (::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) return failed();
    return {};
  }

  void startWriteback(uint64_t offset, uint64_t size) override {
#if defined(__linux__) && defined(SYNC_FILE_RANGE_WRITE)
    // A hint: its failure leaves the sync to do all of it.
    (void)::sync_file_range(fd_, static_cast<off_t>(offset), static_cast<off_t>(size), SYNC_FILE_RANGE_WRITE);
#else
    (void)offset;
    (void)size;
#endif
  }

  Status mapShared(uint64_t offset, size_t size, std::unique_ptr<MappedRange>& range) override {
    range.reset();
    struct stat info {};
    if (!regular_) return Status::systemError(path_, ENODEV);
    if (::fstat(fd_, &info) != 0) return failed();
    uint64_t length = static_cast<uint64_t>(info.st_size);
    if (offset >= length || size == 0) return Status::systemError(path_, EINVAL);
    if (size > length - offset) size = static_cast<size_t>(length - offset);
    static const uint64_t kPage = static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
    size_t lead = static_cast<size_t>(offset % kPage);
    void* base =
        ::mmap(nullptr, lead + size, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, static_cast<off_t>(offset - lead));
    if (base == MAP_FAILED) return failed();
    range = std::make_unique<PosixMappedRange>(path_, base, lead + size, lead);
    return {};
  }

  Status truncate() override {
    if (!regular_) return {};
    if (::ftruncate(fd_, 0) != 0) return failed();
    return {};
  }

  bool regular() override { return regular_; }
  Status identity(FileIdentity& identity) override;

  Status close() override {
    int fd = fd_;
    fd_ = -1;
    if (fd >= 0 && ::close(fd) != 0 && errno != EINTR) return failed();
    return {};
  }

 private:
  Status result(int error) const { return error == 0 ? Status() : Status::systemError(path_, error); }
  Status failed() const { return Status::systemError(path_, errno); }

  std::string path_;
  int fd_;
  bool regular_;
};

bool utf8Locale() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') continue;
    std::string text;
    for (const char* c = value; *c; ++c) text += foldLetter(*c);
    return text.find("utf-8") != std::string::npos || text.find("utf8") != std::string::npos;
  }
  return false;
}

// A terminal that takes the clearing sequence: TERM set and not "dumb"
// (an editor's shell buffer, a serial line, a log viewer).
bool terminalClears() {
  const char* term = std::getenv("TERM");
  return term != nullptr && *term != '\0' && std::string_view(term) != "dumb";
}

void writeAll(int fd, std::string_view text) {
  // A console that cannot be written to has nobody to tell.
  (void)writeFully(text.data(), text.size(), [fd](const char* p, size_t n, size_t) { return ::write(fd, p, n); });
}

// A UTF-8 locale shows code page 437's horizontal line 0xC4 as U+2500: on
// its terminal, and in a pipe or log read under it too. Under another
// locale the report's bytes go out.
void writeCp437(int fd, std::string_view text) {
  static const bool kUtf8 = utf8Locale();
  if (!kUtf8) return writeAll(fd, text);
  std::string converted;
  appendUtf8FromCp437(converted, text);
  writeAll(fd, converted);
}

class PosixConsole final : public Console {
 public:
  void out(std::string_view text) override { writeAll(1, text); }
  void err(std::string_view text) override { writeAll(2, text); }
  void outCp437(std::string_view text) override { writeCp437(1, text); }
  void errCp437(std::string_view text) override { writeCp437(2, text); }
  void clearScreen() override {
    if (::isatty(1) && terminalClears()) writeAll(1, "\x1b[2J\x1b[H");
  }
};

LocalTime toLocalTime(time_t seconds, int hundredths) {
  struct tm broken {};
  LocalTime local;
  if (::localtime_r(&seconds, &broken) == nullptr) return local;
  local.year = broken.tm_year + 1900;
  local.month = broken.tm_mon + 1;
  local.day = broken.tm_mday;
  local.hour = broken.tm_hour;
  local.minute = broken.tm_min;
  local.second = broken.tm_sec;
  local.hundredths = hundredths;
  return local;
}

class PosixClock final : public Clock {
 public:
  uint32_t calendarSeconds() override { return static_cast<uint32_t>(::time(nullptr)); }

  LocalTime now() override {
    struct timespec ts {};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    return toLocalTime(ts.tv_sec, static_cast<int>(ts.tv_nsec / 10000000));
  }

  LocalTime localTime(uint32_t seconds) override { return toLocalTime(static_cast<time_t>(seconds), 0); }

  uint64_t monotonicMicros() override {
    struct timespec ts {};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000u + static_cast<uint64_t>(ts.tv_nsec) / 1000u;
  }
};

uint64_t monotonicMillis() {
  struct timespec ts {};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

void sleepMillis(uint32_t milliseconds) {
  struct timespec pause {};
  pause.tv_sec = static_cast<time_t>(milliseconds / 1000u);
  pause.tv_nsec = static_cast<long>(milliseconds % 1000u) * 1000000L;
  while (::nanosleep(&pause, &pause) != 0 && errno == EINTR) {}
}

// Why a lock that was waited for is given up: how long, and who holds it
// where the system tells (a lock over NFS may not name a local process).
Status lockGivenUp(const std::string& path, int fd, uint32_t waitedMillis) {
  std::string text = "still locked after ";
  appendUnsigned(text, waitedMillis / 1000u);
  if (waitedMillis % 1000u != 0) {
    text += '.';
    appendUnsigned(text, (waitedMillis % 1000u) / 100u);
  }
  text += " s";
  struct flock probe {};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  if (::fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK && probe.l_pid > 0) {
    text += " by process ";
    appendUnsigned(text, static_cast<uint64_t>(probe.l_pid));
  }
  text += ", given up";
  return Status::timedOut(path, text);
}

// Takes a write lock over the whole file of `fd`, waiting for it
// `waitMillis` at most. A file replaced by a rename while we waited is no
// longer the one the name stands for: the name is opened again (`fd`
// follows) and locked anew. On a failure `fd` is closed.
Status lockExclusive(const std::string& path, int flags, uint32_t waitMillis, int& fd) {
  const uint64_t start = monotonicMillis();
  uint32_t pause = 1;
  for (;;) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (::fcntl(fd, F_SETLK, &lock) != 0) {
      const int error = errno;
      if (error != EINTR && error != EAGAIN && error != EACCES) {
        ::close(fd);
        return Status::systemError(path, error);
      }
      const uint64_t waited = monotonicMillis() - start;
      if (waited >= waitMillis) {
        Status given = lockGivenUp(path, fd, waitMillis);
        ::close(fd);
        return given;
      }
      sleepMillis(static_cast<uint32_t>(std::min<uint64_t>(pause, waitMillis - waited)));
      pause = std::min<uint32_t>(pause * 2, 50);
      continue;
    }
    struct stat held {};
    struct stat named {};
    if (::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino) {
      return {};
    }
    ::close(fd);
    fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0) return Status::systemError(path, errno);
  }
}

FileIdentity identityOf(const struct stat& info) {
  FileIdentity identity;
  identity.exists = true;
  identity.regular = S_ISREG(info.st_mode);
  identity.volume = static_cast<uint64_t>(info.st_dev);
  identity.index = static_cast<uint64_t>(info.st_ino);
  identity.links = static_cast<uint32_t>(info.st_nlink);
  identity.modifiedAt = static_cast<int64_t>(info.st_mtime);
  return identity;
}

NameKind kindOf(mode_t mode) {
  return S_ISREG(mode)   ? NameKind::Regular
         : S_ISDIR(mode) ? NameKind::Directory
         : S_ISLNK(mode) ? NameKind::Link
                         : NameKind::Other;
}

// Whether the error of a look-up says only that the name is not there.
bool notThere(int error) { return error == ENOENT || error == ENOTDIR; }

// The files behind the descriptors the process was started with.
std::vector<InheritedFile> gInherited;
// The standard descriptors the process was started without, which hold
// /dev/null from then on.
bool gClosedAtStart[3] = {false, false, false};

void noteInherited(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return;
  gInherited.push_back({fd, identityOf(info)});
}

// Every descriptor open now: /proc/self/fd where there is one, else each
// number up to a bound probed.
void takeInheritedFiles() {
  gInherited.clear();
  if (DIR* dir = ::opendir("/proc/self/fd")) {
    const int own = ::dirfd(dir);
    while (struct dirent* entry = ::readdir(dir)) {
      uint64_t fd = 0;
      if (!parseDecimal(entry->d_name, fd) || fd > static_cast<uint64_t>(INT32_MAX)) continue;
      if (static_cast<int>(fd) != own) noteInherited(static_cast<int>(fd));
    }
    ::closedir(dir);
    return;
  }
  long bound = ::sysconf(_SC_OPEN_MAX);
  if (bound < 0 || bound > 65536) bound = 65536;
  for (int fd = 0; fd < bound; ++fd) noteInherited(fd);
}

Status PosixFile::identity(FileIdentity& identity) {
  struct stat info {};
  if (::fstat(fd_, &info) != 0) return failed();
  identity = identityOf(info);
  identity.kind = kindOf(info.st_mode);
  return {};
}

class PosixEnv final : public Env {
 public:
  Status open(const std::string& path, OpenMode mode, Share share, std::unique_ptr<File>& file) override {
    file.reset();
    // Opening without delay: a pipe without a writer would otherwise hold
    // the open until one comes. The flag is cleared again at once.
    int flags = O_CLOEXEC | O_NONBLOCK;
    switch (mode) {
      case OpenMode::Read: flags |= O_RDONLY; break;
      case OpenMode::ReadWrite: flags |= O_RDWR; break;
      case OpenMode::Create: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
      case OpenMode::Append: flags |= O_RDWR | O_CREAT | O_APPEND; break;
      case OpenMode::CreateNew: flags |= O_WRONLY | O_CREAT | O_EXCL; break;
      case OpenMode::CreateOrKeep: flags |= O_RDWR | O_CREAT; break;
      case OpenMode::CreateOrKeepNoLink: flags |= O_RDWR | O_CREAT | O_NOFOLLOW; break;
    }
    int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0) return Status::systemError(path, errno);
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
      int error = errno;
      ::close(fd);
      return Status::systemError(path, error);
    }
    if (S_ISDIR(info.st_mode)) {
      ::close(fd);
      return Status::systemError(path, EISDIR);
    }
    const bool regular = S_ISREG(info.st_mode);
    if (regular && share == Share::DenyAllWait) {
      Status locked = lockExclusive(path, flags, lockWaitMillis_, fd);
      if (!locked.ok()) return locked;
    } else if (regular && share != Share::Any) {
      // Advisory locks over the whole file stand in for the share modes,
      // not waited for: a read lock for DenyWrite (a program that holds a
      // write lock makes the open fail, and while we hold it no cooperating
      // program can take one), a write lock for DenyAll.
      struct flock lock {};
      lock.l_type = share == Share::DenyWrite ? F_RDLCK : F_WRLCK;
      lock.l_whence = SEEK_SET;
      if (::fcntl(fd, F_SETLK, &lock) != 0) {
        int error = errno;
        ::close(fd);
        return Status::systemError(path, error);
      }
    }
    int status = ::fcntl(fd, F_GETFL);
    if (status >= 0) ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
    file = std::make_unique<PosixFile>(path, fd, regular);
    return {};
  }

  Status listFiles(const std::string& directory, std::string_view pattern, std::vector<std::string>& names) override {
    auto wanted = [pattern](std::string_view name) { return name[0] != '.' && fileNameMatches(pattern, name); };
    return listEntries(directory, S_IFREG, true, wanted, names);
  }

  Status listDirectories(const std::string& directory, std::vector<std::string>& names) override {
    auto wanted = [](std::string_view name) { return name != "." && name != ".."; };
    return listEntries(directory, S_IFDIR, true, wanted, names);
  }

  Status exists(const std::string& path) override {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return Status::systemError(path, errno);
    return {};
  }

  Status linkNoReplace(const std::string& from, const std::string& to) override {
#ifdef RENAME_NOREPLACE
    // On Linux a rename that refuses to replace, so the file never has two
    // names (a state file of two names is not used); a file system without
    // it takes a hard link.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
    if (errno != EINVAL && errno != ENOSYS) return Status::systemError(to, errno);
#endif
    if (::link(from.c_str(), to.c_str()) == 0) return {};
    return Status::systemError(to, errno);
  }

  Status renameReplace(const std::string& from, const std::string& to) override {
    if (::rename(from.c_str(), to.c_str()) != 0) return Status::systemError(to, errno);
    return {};
  }

  void dropCachedPages(const std::string& path) override {
#ifdef POSIX_FADV_DONTNEED
    // Opened without following a link and without waiting on a pipe's
    // writer; only a regular file is told, and its bytes are only read.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
#else
    (void)path;
#endif
  }

  Status remove(const std::string& path) override {
    if (::unlink(path.c_str()) != 0) return Status::systemError(path, errno);
    return {};
  }

  Status syncDirectory(const std::string& directory) override {
    int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return Status::systemError(directory, errno);
    Status status;
    if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) status = Status::systemError(directory, errno);
    ::close(fd);
    return status;
  }

  void notePendingTemporary(const std::string& path) override;
  void forgetPendingTemporary(const std::string& path) override;

  Status nameKind(const std::string& path, NameKind& kind) override {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
      if (errno != ENOENT) return Status::systemError(path, errno);
      kind = NameKind::Missing;
      return {};
    }
    kind = S_ISREG(info.st_mode)   ? NameKind::Regular
           : S_ISDIR(info.st_mode) ? NameKind::Directory
           : S_ISLNK(info.st_mode) ? NameKind::Link
                                   : NameKind::Other;
    return {};
  }

  std::optional<std::string> variable(const char* name) override {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  }

  Status identify(const std::string& path, FileIdentity& identity) override {
    identity = FileIdentity();
    struct stat info {};
    NameKind kind = NameKind::Missing;
    if (::lstat(path.c_str(), &info) == 0) {
      kind = kindOf(info.st_mode);
      // A name that is no link is the file it leads to: one look tells
      // both (the host's netmail directory can hold tens of thousands).
      if (kind != NameKind::Link) {
        identity = identityOf(info);
        identity.kind = kind;
        return {};
      }
    } else if (!notThere(errno)) {
      return Status::systemError(path, errno);
    }
    if (::stat(path.c_str(), &info) == 0) {
      identity = identityOf(info);
      identity.kind = kind;
      return {};
    }
    if (!notThere(errno) && errno != ELOOP) return Status::systemError(path, errno);
    identity.kind = kind;
    // Not there: an open that creates it makes the name a dangling link
    // leads to, so the links are followed to the name that would be made.
    std::string name = path;
    for (int hop = 0; hop < 40 && kind == NameKind::Link; ++hop) {
      char target[4096];
      const ssize_t length = ::readlink(name.c_str(), target, sizeof target);
      if (length <= 0 || static_cast<size_t>(length) >= sizeof target) break;
      const std::string led(target, static_cast<size_t>(length));
      name = led[0] == '/' ? led : joinPath(parentDirectory(name), led);
      kind = ::lstat(name.c_str(), &info) == 0 ? kindOf(info.st_mode) : NameKind::Missing;
    }
    const std::string directory = parentDirectory(name);
    if (::stat(directory.c_str(), &info) != 0) {
      // No directory to make it in: the name can take no file.
      if (notThere(errno) || errno == ELOOP) return {};
      return Status::systemError(directory, errno);
    }
    if (!S_ISDIR(info.st_mode)) return {};
    identity.placed = true;
    identity.directoryVolume = static_cast<uint64_t>(info.st_dev);
    identity.directoryIndex = static_cast<uint64_t>(info.st_ino);
    const size_t slash = name.find_last_of('/');
    identity.name = slash == std::string::npos ? name : name.substr(slash + 1);
    return {};
  }

  std::vector<InheritedFile> inheritedFiles() override { return gInherited; }

  uint64_t randomBits() override {
    uint64_t bits = 0;
    size_t filled = 0;
    const int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
      while (filled < sizeof bits) {
        const ssize_t n = ::read(fd, reinterpret_cast<char*>(&bits) + filled, sizeof bits - filled);
        if (n <= 0 && errno != EINTR) break;
        if (n > 0) filled += static_cast<size_t>(n);
      }
      ::close(fd);
    }
    if (filled == sizeof bits) return bits;
    // No random source: the moment and the process, which differ between
    // runs on one machine, mixed.
    struct timespec ts {};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    bits ^= static_cast<uint64_t>(ts.tv_nsec) * 0x9E3779B97F4A7C15ull;
    bits ^= (static_cast<uint64_t>(ts.tv_sec) << 20) ^ (static_cast<uint64_t>(::getpid()) << 40);
    return bits;
  }

  void setLockWait(uint32_t milliseconds) override { lockWaitMillis_ = milliseconds; }

  int standardStreamOf(const std::string& path) override {
    struct stat named {};
    if (::stat(path.c_str(), &named) != 0) return -1;
    for (int fd : {STDOUT_FILENO, STDERR_FILENO, STDIN_FILENO}) {
      // A descriptor given closed holds quorix's own /dev/null: no console.
      if (gClosedAtStart[fd]) continue;
      struct stat stream {};
      if (::fstat(fd, &stream) == 0 && stream.st_dev == named.st_dev && stream.st_ino == named.st_ino) return fd;
    }
    return -1;
  }

  Status openConsoleStream(int which, std::unique_ptr<File>& file) override {
    file.reset();
    const std::string name = which == 2 ? "/dev/stderr" : "/dev/stdout";
    // A stream the run was started without (cron may close it) takes
    // nothing: what was written to the /dev/null in its place would be
    // lost without a word.
    if (gClosedAtStart[which == 2 ? 2 : 1]) return Status::systemError(name, EBADF);
    const int fd = ::fcntl(which == 2 ? 2 : 1, F_DUPFD_CLOEXEC, 3);
    if (fd < 0) return Status::systemError(name, errno);
    struct stat info {};
    const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    file = std::make_unique<PosixFile>(name, fd, regular);
    return {};
  }

  std::string machineName() override {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0) return "unknown";
    return name;
  }

  Status createLeased(const std::string& path, std::unique_ptr<File>& file, std::unique_ptr<File>& lease) override {
    file.reset();
    lease.reset();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return Status::systemError(path, errno);
    // A lock of the open file, not of the process: it stays while any
    // handle of this open file does, so the writer's close keeps it.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      // A sweep (of a run whose clock is ahead: the file looks old to it)
      // may have taken the lock between the open and this one and removed
      // the file: the caller makes another under a new name.
      struct stat held {};
      struct stat named {};
      if (::fstat(fd, &held) != 0 || ::stat(path.c_str(), &named) != 0 || held.st_dev != named.st_dev ||
          held.st_ino != named.st_ino) {
        ::close(fd);
        return Status::systemError(path, EEXIST);
      }
      const int leased = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
      if (leased >= 0) lease = std::make_unique<PosixFile>(path, leased, true);
    } else if (errno == EWOULDBLOCK) {
      // Such a sweep holds it now, and removes it.
      ::close(fd);
      return Status::systemError(path, EEXIST);
    }
    file = std::make_unique<PosixFile>(path, fd, true);
    return {};
  }

  Status takeLease(const std::string& path, std::unique_ptr<File>& lease) override {
    lease.reset();
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return Status::systemError(path, errno);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int error = errno == EWOULDBLOCK || errno == EAGAIN || errno == EINTR ? EAGAIN : ENOLCK;
      ::close(fd);
      return Status::systemError(path, error);
    }
    lease = std::make_unique<PosixFile>(path, fd, true);
    return {};
  }

  bool leaseHeld(const std::string& path) override {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);  // the look's own lock goes with it
    return held;
  }

  Status listByPrefix(const std::string& directory, std::string_view prefix, std::vector<std::string>& names) override {
    // Links are not followed: a link named like a file of quorix's is
    // never taken for one.
    auto wanted = [prefix](std::string_view name) { return name.substr(0, prefix.size()) == prefix; };
    return listEntries(directory, S_IFREG, false, wanted, names);
  }

  std::string processTag() override {
    std::string tag;
    appendUnsigned(tag, static_cast<uint64_t>(::getpid()));
    return tag;
  }

  // Linux names the running program file here (also when it was started by
  // a relative path or through a link); a system without it gives a read
  // error, told as one.
  std::string programPath() override { return "/proc/self/exe"; }

  Clock& clock() override { return clock_; }
  Console& console() override { return console_; }

 private:
  PosixClock clock_;
  PosixConsole console_;
  uint32_t lockWaitMillis_ = kLockWaitSeconds * 1000u;
};

PendingPaths gPending;

void PosixEnv::notePendingTemporary(const std::string& path) { gPending.note(path); }
void PosixEnv::forgetPendingTemporary(const std::string& path) { gPending.forget(path); }

// Async-signal-safe: unlink and _exit only.
extern "C" void endBySignal(int signal) {
  gPending.removeAll([](const char* path) { ::unlink(path); });
  ::_exit(128 + signal);
}

}  // namespace

ProgramWords programWords(int argc, char** argv) {
  ProgramWords given;
  given.words.assign(argv, argv + argc);
  given.altered.assign(given.words.size(), false);
  return given;
}

void prepareProcess() {
  // What the process was given open, before it opens anything itself.
  takeInheritedFiles();
  // A netmail series holds each composed part open under its lock until
  // it is published: up to 32,766 of them, past the usual soft limit of
  // 1,024 descriptors. The soft limit is raised to what the system allows.
  struct rlimit files {};
  if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);
  }
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    gClosedAtStart[fd] = true;
    // The lowest free descriptor is the closed one.
    int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) ::close(opened);
  }
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  ::sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, nullptr);
  struct sigaction end {};
  end.sa_handler = endBySignal;
  ::sigemptyset(&end.sa_mask);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) ::sigaddset(&end.sa_mask, signal);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    // A signal ignored by the caller (nohup, a background job) stays ignored.
    struct sigaction was {};
    if (::sigaction(signal, nullptr, &was) == 0 && was.sa_handler == SIG_IGN) continue;
    ::sigaction(signal, &end, nullptr);
  }
}

Env& systemEnv() {
  static PosixEnv env;
  return env;
}

}  // namespace quorix
