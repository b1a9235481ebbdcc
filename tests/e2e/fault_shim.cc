// A preload library for the end-to-end tests: it fails one real system call
// of the quorix binary with EIO, as a failing disk or a lost network mount
// does. The environment says which:
//   QUORIX_FAULT_CALL  read, lseek, readdir, close, stat or fstatat; pread,
//                      pwrite or fsync (the positioned reads and writes
//                      and the syncs a SQLite database is written with;
//                      fsync takes fdatasync too; stat takes lstat too,
//                      either a look at a name)
//   QUORIX_FAULT_PATH  a text the path of the file or directory holds (for
//                      fstatat, the name of the directory entry looked at)
//   QUORIX_FAULT_AT    k: the k-th such call on such a path fails
//   QUORIX_FAULT_ROOM  n: besides, every positioned write on such a path
//                      that would reach past its first n bytes fails with
//                      ENOSPC, as on a disk with room for n bytes of it
// A failing close still closes the descriptor, as the system's does. Linux
// only; nothing else of the process is changed.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kMaxDescriptors = 4096;
bool watched[kMaxDescriptors];  // descriptors opened on a matching path
std::atomic<int> calls{0};

const char* setting(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

bool matches(const char* path) {
  const char* part = setting("QUORIX_FAULT_PATH");
  return path != nullptr && *part != '\0' && std::strstr(path, part) != nullptr;
}

void note(int fd, const char* path) {
  if (fd >= 0 && fd < kMaxDescriptors) watched[fd] = matches(path);
}

// True when this call of kind `call` on `fd` is the one to fail.
bool failsNow(const char* call, int fd) {
  if (fd < 0 || fd >= kMaxDescriptors || !watched[fd]) return false;
  if (std::strcmp(setting("QUORIX_FAULT_CALL"), call) != 0) return false;
  return ++calls == std::atoi(setting("QUORIX_FAULT_AT"));
}

// True when this call of kind `call` on `path` is the one to fail.
bool failsNowOn(const char* call, const char* path) {
  if (!matches(path) || std::strcmp(setting("QUORIX_FAULT_CALL"), call) != 0) return false;
  return ++calls == std::atoi(setting("QUORIX_FAULT_AT"));
}

// True when a positioned write of `size` bytes at `offset` of `fd` would
// reach past the room QUORIX_FAULT_ROOM gives its file.
bool noRoom(int fd, size_t size, off64_t offset) {
  const char* room = setting("QUORIX_FAULT_ROOM");
  if (*room == '\0' || fd < 0 || fd >= kMaxDescriptors || !watched[fd]) return false;
  return offset + static_cast<off64_t>(size) > std::atoll(room);
}

template <typename F>
F next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

mode_t modeOf(int flags, va_list args) {
  return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = modeOf(flags, args);
  va_end(args);
  static auto real = next<int (*)(const char*, int, ...)>("open");
  int fd = real(path, flags, mode);
  note(fd, path);
  return fd;
}

int open64(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = modeOf(flags, args);
  va_end(args);
  static auto real = next<int (*)(const char*, int, ...)>("open64");
  int fd = real(path, flags, mode);
  note(fd, path);
  return fd;
}

int openat(int dir, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = modeOf(flags, args);
  va_end(args);
  static auto real = next<int (*)(int, const char*, int, ...)>("openat");
  int fd = real(dir, path, flags, mode);
  note(fd, path);
  return fd;
}

ssize_t read(int fd, void* data, size_t size) {
  static auto real = next<ssize_t (*)(int, void*, size_t)>("read");
  if (failsNow("read", fd)) {
    errno = EIO;
    return -1;
  }
  return real(fd, data, size);
}

// SQLite reads its database's pages by position.
ssize_t pread(int fd, void* data, size_t size, off_t offset) {
  static auto real = next<ssize_t (*)(int, void*, size_t, off_t)>("pread");
  if (failsNow("pread", fd)) {
    errno = EIO;
    return -1;
  }
  return real(fd, data, size, offset);
}

ssize_t pread64(int fd, void* data, size_t size, off64_t offset) {
  static auto real = next<ssize_t (*)(int, void*, size_t, off64_t)>("pread64");
  if (failsNow("pread", fd)) {
    errno = EIO;
    return -1;
  }
  return real(fd, data, size, offset);
}

ssize_t pwrite(int fd, const void* data, size_t size, off_t offset) {
  static auto real = next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
  if (failsNow("pwrite", fd)) {
    errno = EIO;
    return -1;
  }
  if (noRoom(fd, size, offset)) {
    errno = ENOSPC;
    return -1;
  }
  return real(fd, data, size, offset);
}

ssize_t pwrite64(int fd, const void* data, size_t size, off64_t offset) {
  static auto real = next<ssize_t (*)(int, const void*, size_t, off64_t)>("pwrite64");
  if (failsNow("pwrite", fd)) {
    errno = EIO;
    return -1;
  }
  if (noRoom(fd, size, offset)) {
    errno = ENOSPC;
    return -1;
  }
  return real(fd, data, size, offset);
}

int fsync(int fd) {
  static auto real = next<int (*)(int)>("fsync");
  if (failsNow("fsync", fd)) {
    errno = EIO;
    return -1;
  }
  return real(fd);
}

int fdatasync(int fd) {
  static auto real = next<int (*)(int)>("fdatasync");
  if (failsNow("fsync", fd)) {
    errno = EIO;
    return -1;
  }
  return real(fd);
}

off_t lseek(int fd, off_t offset, int whence) {
  static auto real = next<off_t (*)(int, off_t, int)>("lseek");
  if (failsNow("lseek", fd)) {
    errno = EIO;
    return -1;
  }
  return real(fd, offset, whence);
}

off64_t lseek64(int fd, off64_t offset, int whence) {
  static auto real = next<off64_t (*)(int, off64_t, int)>("lseek64");
  if (failsNow("lseek", fd)) {
    errno = EIO;
    return -1;
  }
  return real(fd, offset, whence);
}

int close(int fd) {
  static auto real = next<int (*)(int)>("close");
  const bool fail = failsNow("close", fd);
  if (fd >= 0 && fd < kMaxDescriptors) watched[fd] = false;
  int result = real(fd);
  if (fail) {
    errno = EIO;
    return -1;
  }
  return result;
}

int stat(const char* path, struct stat* info) {
  static auto real = next<int (*)(const char*, struct stat*)>("stat");
  if (failsNowOn("stat", path)) {
    errno = EIO;
    return -1;
  }
  return real(path, info);
}

int lstat(const char* path, struct stat* info) {
  static auto real = next<int (*)(const char*, struct stat*)>("lstat");
  if (failsNowOn("stat", path)) {
    errno = EIO;
    return -1;
  }
  return real(path, info);
}

int fstatat(int dir, const char* path, struct stat* info, int flags) {
  static auto real = next<int (*)(int, const char*, struct stat*, int)>("fstatat");
  if (failsNowOn("fstatat", path)) {
    errno = EIO;
    return -1;
  }
  return real(dir, path, info, flags);
}

DIR* opendir(const char* path) {
  static auto real = next<DIR* (*)(const char*)>("opendir");
  DIR* dir = real(path);
  if (dir != nullptr) note(dirfd(dir), path);
  return dir;
}

struct dirent* readdir(DIR* dir) {
  static auto real = next<struct dirent* (*)(DIR*)>("readdir");
  if (failsNow("readdir", dirfd(dir))) {
    errno = EIO;
    return nullptr;
  }
  return real(dir);
}

struct dirent64* readdir64(DIR* dir) {
  static auto real = next<struct dirent64* (*)(DIR*)>("readdir64");
  if (failsNow("readdir", dirfd(dir))) {
    errno = EIO;
    return nullptr;
  }
  return real(dir);
}

int closedir(DIR* dir) {
  static auto real = next<int (*)(DIR*)>("closedir");
  int fd = dirfd(dir);
  if (fd >= 0 && fd < kMaxDescriptors) watched[fd] = false;
  return real(dir);
}

}  // extern "C"
