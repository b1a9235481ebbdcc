// The system side of the platform layer on Windows, through the Win32 API:
// files opened with the system's own share modes, directory search with
// FindFirstFile, the clock with hundredths from the system time, and the
// console, and the console's control events. The only file of quorix
// that includes Windows headers.
// rand_s, the C runtime's call of the system's random source.
#define _CRT_RAND_S
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
// windows.h first: the other Windows headers need what it defines.
#include <windows.h>
// (a block of its own, so that sorting includes keeps it first)
#include <shellapi.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "common/cp437.h"
#include "common/text.h"
#include "platform/env.h"
#include "platform/path.h"
#include "platform/pending_paths.h"

namespace quorix {

std::string systemErrorText(int error) { return std::strerror(error); }

const PathStyle kNativePathStyle = PathStyle::Dos;

LineEnds textLineEnds() { return LineEnds::CrLf; }

bool absolutePath(std::string_view path) {
  // "C:\FIDO", "C:FIDO" (a drive's own current directory: never the
  // host's), "\FIDO" and "\\server\share" are not taken from the host
  // directory.
  if (path.size() >= 2 && path[1] == ':') return true;
  return !path.empty() && (path[0] == '\\' || path[0] == '/');
}

bool namesHaveCase() { return false; }

namespace {

// `wide` in the system's code page, a character the page lacks given as
// '?' (which no file name holds), never as a look-alike ("best fit": the
// full-width U+FF48 as 'h', another directory). `whole` tells whether no
// character was replaced.
std::string narrowed(const wchar_t* wide, bool& whole) {
  const UINT page = ::GetACP();
  // UTF-8 holds every character; the two flags are refused with it.
  const bool utf8 = page == CP_UTF8;
  const DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
  BOOL replaced = FALSE;
  const int size = ::WideCharToMultiByte(page, flags, wide, -1, nullptr, 0, nullptr, utf8 ? nullptr : &replaced);
  whole = false;
  if (size <= 0) return std::string();
  std::string text(static_cast<size_t>(size), '\0');
  ::WideCharToMultiByte(page, flags, wide, -1, text.data(), size, nullptr, utf8 ? nullptr : &replaced);
  text.resize(static_cast<size_t>(size) - 1);
  whole = replaced == FALSE;
  return text;
}

// True when `wide` converts to the system's code page without a character
// replaced or taken for a look-alike, and gives `narrow`.
bool narrowsWhole(const wchar_t* wide, const std::string& narrow) {
  bool whole = false;
  const std::string text = narrowed(wide, whole);
  return whole && text == narrow;
}

// The error number of a Win32 error code, so that the error lines read as
// they do everywhere ("No such file or directory").
int errorNumber(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_DRIVE:
    case ERROR_DIRECTORY: return ENOENT;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return EEXIST;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
    case ERROR_CURRENT_DIRECTORY: return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_TOO_MANY_OPEN_FILES: return EMFILE;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return ENOMEM;
    case ERROR_NOT_SAME_DEVICE: return EXDEV;
    case ERROR_DIR_NOT_EMPTY: return ENOTEMPTY;
    case ERROR_BUFFER_OVERFLOW:
    case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
    case ERROR_INVALID_PARAMETER:
    case ERROR_NEGATIVE_SEEK: return EINVAL;
    default: return EIO;
  }
}

int lastError() { return errorNumber(::GetLastError()); }

// Writes all `size` bytes to `handle`, in pieces a 32-bit count can hold.
// 0, or the error number.
int writeHandle(HANDLE handle, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    DWORD chunk = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
    DWORD done = 0;
    if (!::WriteFile(handle, p, chunk, &done, nullptr)) return lastError();
    if (done == 0) return EIO;
    p += done;
    size -= done;
  }
  return 0;
}

class Win32File final : public File {
 public:
  Win32File(std::string path, HANDLE handle, bool append, bool regular)
      : path_(std::move(path)), handle_(handle), append_(append), regular_(regular) {}
  ~Win32File() override {
    if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
  }

  Status read(void* data, size_t size, size_t& got) override {
    got = 0;
    DWORD chunk = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
    DWORD done = 0;
    if (!::ReadFile(handle_, data, chunk, &done, nullptr)) {
      if (::GetLastError() == ERROR_HANDLE_EOF) return {};
      return failed(lastError());
    }
    got = done;
    return {};
  }

  Status write(const void* data, size_t size) override {
    if (append_) {
      // "a+": every write goes to the end, wherever reading left off.
      LARGE_INTEGER zero{};
      if (!::SetFilePointerEx(handle_, zero, nullptr, FILE_END)) return failed(lastError());
    }
    return result(writeHandle(handle_, data, size));
  }

  Status writeAt(uint64_t offset, const void* data, size_t size) override {
    // Positioned writes through OVERLAPPED offsets move the file pointer on
    // a synchronous handle: it is put back afterwards.
    LARGE_INTEGER zero{};
    LARGE_INTEGER here{};
    if (!::SetFilePointerEx(handle_, zero, &here, FILE_CURRENT)) return failed(lastError());
    const char* p = static_cast<const char*>(data);
    uint64_t at = offset;
    Status status;
    while (size > 0 && status.ok()) {
      OVERLAPPED place{};
      place.Offset = static_cast<DWORD>(at);
      place.OffsetHigh = static_cast<DWORD>(at >> 32);
      DWORD chunk = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
      DWORD done = 0;
      if (!::WriteFile(handle_, p, chunk, &done, &place)) {
        status = failed(lastError());
      } else if (done == 0) {
        status = failed(EIO);
      } else {
        p += done;
        at += done;
        size -= done;
      }
    }
    if (!::SetFilePointerEx(handle_, here, nullptr, FILE_BEGIN) && status.ok()) status = failed(lastError());
    return status;
  }

  Status seek(int64_t offset, Whence whence, uint64_t& position) override {
    DWORD how = whence == Whence::Start ? FILE_BEGIN : whence == Whence::Current ? FILE_CURRENT : FILE_END;
    LARGE_INTEGER distance{};
    distance.QuadPart = offset;
    LARGE_INTEGER result{};
    if (!::SetFilePointerEx(handle_, distance, &result, how)) return failed(lastError());
    position = static_cast<uint64_t>(result.QuadPart);
    return {};
  }

  Status sync() override {
    if (!::FlushFileBuffers(handle_)) {
      DWORD code = ::GetLastError();
      // A handle opened for reading only has nothing to make durable.
      if (code != ERROR_ACCESS_DENIED && code != ERROR_INVALID_HANDLE) return failed(errorNumber(code));
    }
    return {};
  }

  Status truncate() override {
    if (!regular_) return {};
    // The end is set where the file pointer stands: put at the start for
    // that, then back where it was, as a truncate leaves the position.
    LARGE_INTEGER zero{};
    LARGE_INTEGER here{};
    if (!::SetFilePointerEx(handle_, zero, &here, FILE_CURRENT)) return failed(lastError());
    if (!::SetFilePointerEx(handle_, zero, nullptr, FILE_BEGIN)) return failed(lastError());
    Status status;
    if (!::SetEndOfFile(handle_)) status = failed(lastError());
    if (!::SetFilePointerEx(handle_, here, nullptr, FILE_BEGIN) && status.ok()) status = failed(lastError());
    return status;
  }

  Status mapShared(uint64_t offset, size_t size, std::unique_ptr<MappedRange>& range) override;

  bool regular() override { return regular_; }
  Status identity(FileIdentity& identity) override;

  // For the stretches stored in place (Win32Stretch).
  HANDLE handle() const { return handle_; }
  const std::string& path() const { return path_; }

  Status close() override {
    HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    if (handle != INVALID_HANDLE_VALUE && !::CloseHandle(handle)) return failed(lastError());
    return {};
  }

 private:
  Status failed(int error) const { return Status::systemError(path_, error); }
  Status result(int error) const { return error == 0 ? Status() : failed(error); }

  std::string path_;
  HANDLE handle_;
  bool append_;
  bool regular_;
};

// A console the handle is, or null when output is redirected.
bool isConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode);
}

void writeAll(DWORD which, std::string_view text) {
  // A console that cannot be written to has nobody to tell.
  HANDLE handle = ::GetStdHandle(which);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return;
  (void)writeHandle(handle, text.data(), text.size());
}

// The bytes go out as they are: the OEM console (code page 437, 850 and
// the like) shows 0xC4 as the horizontal line. A console switched to UTF-8
// (chcp 65001) gets U+2500 instead; redirected output keeps the report's
// bytes.
void writeCp437(DWORD which, std::string_view text) {
  if (!isConsole(::GetStdHandle(which)) || ::GetConsoleOutputCP() != CP_UTF8) return writeAll(which, text);
  std::string converted;
  appendUtf8FromCp437(converted, text);
  writeAll(which, converted);
}

class Win32Console final : public Console {
 public:
  void out(std::string_view text) override { writeAll(STD_OUTPUT_HANDLE, text); }
  void err(std::string_view text) override { writeAll(STD_ERROR_HANDLE, text); }
  void outCp437(std::string_view text) override { writeCp437(STD_OUTPUT_HANDLE, text); }
  void errCp437(std::string_view text) override { writeCp437(STD_ERROR_HANDLE, text); }
  void clearScreen() override {
    HANDLE handle = ::GetStdHandle(STD_OUTPUT_HANDLE);
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!isConsole(handle) || !::GetConsoleScreenBufferInfo(handle, &info)) return;
    DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
    COORD home{0, 0};
    DWORD done = 0;
    ::FillConsoleOutputCharacterA(handle, ' ', cells, home, &done);
    ::FillConsoleOutputAttribute(handle, info.wAttributes, cells, home, &done);
    ::SetConsoleCursorPosition(handle, home);
  }
};

// 100-nanosecond intervals from 1601-01-01 to 1970-01-01.
constexpr uint64_t kEpochOffset = 116444736000000000ull;

LocalTime fromSystemTime(const SYSTEMTIME& t, int hundredths) {
  LocalTime local;
  local.year = t.wYear;
  local.month = t.wMonth;
  local.day = t.wDay;
  local.hour = t.wHour;
  local.minute = t.wMinute;
  local.second = t.wSecond;
  local.hundredths = hundredths;
  return local;
}

class Win32Clock final : public Clock {
 public:
  uint32_t calendarSeconds() override {
    FILETIME now;
    ::GetSystemTimeAsFileTime(&now);
    uint64_t ticks = (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    return static_cast<uint32_t>((ticks - kEpochOffset) / 10000000u);
  }

  LocalTime now() override {
    SYSTEMTIME t;
    ::GetLocalTime(&t);
    return fromSystemTime(t, t.wMilliseconds / 10);
  }

  LocalTime localTime(uint32_t seconds) override {
    // The system's time-zone rules for that date, daylight saving included.
    uint64_t ticks = static_cast<uint64_t>(seconds) * 10000000u + kEpochOffset;
    FILETIME utc;
    utc.dwLowDateTime = static_cast<DWORD>(ticks);
    utc.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    SYSTEMTIME universal;
    SYSTEMTIME local;
    if (!::FileTimeToSystemTime(&utc, &universal)) return LocalTime{};
    if (!::SystemTimeToTzSpecificLocalTime(nullptr, &universal, &local)) local = universal;
    return fromSystemTime(local, 0);
  }

  uint64_t monotonicMicros() override {
    LARGE_INTEGER count{};
    LARGE_INTEGER frequency{};
    ::QueryPerformanceCounter(&count);
    ::QueryPerformanceFrequency(&frequency);
    if (frequency.QuadPart <= 0) return ::GetTickCount64() * 1000u;
    uint64_t c = static_cast<uint64_t>(count.QuadPart);
    uint64_t f = static_cast<uint64_t>(frequency.QuadPart);
    return c / f * 1000000u + c % f * 1000000u / f;
  }
};

// The share flags of a share mode: what other programs may do while the
// file is open.
DWORD shareFlags(Share share) {
  switch (share) {
    case Share::Any: return FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    case Share::DenyWrite: return FILE_SHARE_READ;
    // No sharing at all: the open fails at once with a sharing violation
    // while any other handle is open on the file (a report's reading
    // included), and no other open succeeds while it is held.
    case Share::DenyAll: return 0;
    // Shared with all: the exclusion is the lock (below), and a file held
    // so can still be replaced by name.
    case Share::DenyAllWait: return FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  }
  return 0;
}

bool sameIdentity(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
  return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

// The identity of the file `path` names; 0, or the error number. A device
// or pipe (NUL, CON, a named pipe) has no identity of a file on disk: ENODEV
// says so, and no host file can be one.
int identityError(const std::string& path, BY_HANDLE_FILE_INFORMATION& info) {
  HANDLE handle = ::CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return lastError();
  int error = 0;
  if (::GetFileType(handle) != FILE_TYPE_DISK) {
    error = ENODEV;
  } else if (::GetFileInformationByHandle(handle, &info) == 0) {
    error = lastError();
  }
  ::CloseHandle(handle);
  return error;
}

bool identityOf(const std::string& path, BY_HANDLE_FILE_INFORMATION& info) { return identityError(path, info) == 0; }

// The long names of the entries of `directory` that match `pattern` and
// that `wanted` takes. Long names only: the short 8.3 names would let
// "*.MSG" match a name such as "1.MSGX". A search cut short is a failure,
// never a shorter list.
template <typename Wanted>
Status searchEntries(const std::string& directory, std::string_view pattern, Wanted wanted,
                     std::vector<std::string>& names) {
  names.clear();
  const std::string search = joinPath(directory, pattern);
  WIN32_FIND_DATAA entry;
  HANDLE find = ::FindFirstFileExA(search.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) {
    DWORD code = ::GetLastError();
    // A directory without a matching entry: an empty list.
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_NO_MORE_FILES) return {};
    return Status::systemError(directory, errorNumber(code));
  }
  do {
    if (wanted(entry)) names.emplace_back(entry.cFileName);
  } while (::FindNextFileA(find, &entry));
  // The search ends with ERROR_NO_MORE_FILES; anything else cut it short.
  const DWORD code = ::GetLastError();
  ::FindClose(find);
  if (code != ERROR_NO_MORE_FILES) {
    names.clear();
    return Status::systemError(directory, errorNumber(code));
  }
  return {};
}

// The byte a temporary file's lease locks: beside the one of
// Share::DenyAllWait, so a lease never stands in a report's lock's way.
constexpr DWORD kLeaseByte = 0xFFFFFFFDu;

// The exclusive lock of Share::DenyAllWait: one byte far beyond any data,
// so that it excludes the other holders without keeping readers out of
// the file's bytes (Windows' locks are mandatory). Waited for `waitMillis`
// at most (Windows does not tell who holds it); the lock counts only on
// the file that still bears the name when it is had, as a holder may have
// replaced the file by a rename meanwhile. On a failure `handle` is closed.
Status lockExclusive(const std::string& path, DWORD access, DWORD disposition, DWORD attributes, uint32_t waitMillis,
                     HANDLE& handle) {
  const ULONGLONG start = ::GetTickCount64();
  DWORD pause = 1;
  for (;;) {
    OVERLAPPED place{};
    place.Offset = 0xFFFFFFFEu;
    place.OffsetHigh = 0x7FFFFFFFu;
    if (!::LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &place)) {
      const DWORD code = ::GetLastError();
      if (code != ERROR_LOCK_VIOLATION && code != ERROR_IO_PENDING) {
        ::CloseHandle(handle);
        return Status::systemError(path, errorNumber(code));
      }
      const ULONGLONG waited = ::GetTickCount64() - start;
      if (waited >= waitMillis) {
        ::CloseHandle(handle);
        std::string text = "still locked after ";
        appendUnsigned(text, waitMillis / 1000u);
        if (waitMillis % 1000u != 0) {
          text += '.';
          appendUnsigned(text, (waitMillis % 1000u) / 100u);
        }
        text += " s, given up";
        return Status::timedOut(path, text);
      }
      ::Sleep(static_cast<DWORD>(std::min<ULONGLONG>(pause, waitMillis - waited)));
      pause = std::min<DWORD>(pause * 2, 50);
      continue;
    }
    BY_HANDLE_FILE_INFORMATION held;
    BY_HANDLE_FILE_INFORMATION named;
    if (::GetFileInformationByHandle(handle, &held) && identityOf(path, named) && sameIdentity(held, named)) return {};
    ::CloseHandle(handle);
    handle =
        ::CreateFileA(path.c_str(), access, shareFlags(Share::DenyAllWait), nullptr, disposition, attributes, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return Status::systemError(path, lastError());
  }
}

FileIdentity identityOf(const BY_HANDLE_FILE_INFORMATION& info) {
  FileIdentity identity;
  identity.exists = true;
  identity.regular = true;
  identity.volume = info.dwVolumeSerialNumber;
  identity.index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  identity.links = info.nNumberOfLinks;
  // FILETIME counts 100 ns from 1601; 11644473600 s lie before 1970.
  const uint64_t ticks =
      (static_cast<uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) | info.ftLastWriteTime.dwLowDateTime;
  identity.modifiedAt = static_cast<int64_t>(ticks / 10000000u) - 11644473600;
  return identity;
}

// The file behind a standard handle; false for none, a console or a pipe.
bool standardHandleFile(DWORD id, BY_HANDLE_FILE_INFORMATION& info) {
  HANDLE stream = ::GetStdHandle(id);
  return stream != nullptr && stream != INVALID_HANDLE_VALUE && ::GetFileType(stream) == FILE_TYPE_DISK &&
         ::GetFileInformationByHandle(stream, &info);
}

// The files behind the standard handles the process was started with.
std::vector<InheritedFile> gInherited;

// A device or pipe has no file index: it is no file of the disk.
// A stretch of a file that node records' traffic blocks are stored into
// in place. A mapped view is not used: the program's own copy into a view
// can be cut short by TerminateProcess between two instructions and leave
// half a record reset, where the system's WriteFile stores what it is
// given whole. So each run of nearby pieces is stored by one read and one
// write of the bytes from its first piece to its last, under a lock of
// those bytes (a byte-range lock, which the system holds every other
// handle's writes to): the bytes between the pieces are those the file
// holds as they are written back, and only the pieces change.
class Win32Stretch final : public MappedRange {
 public:
  Win32Stretch(Win32File& file, uint64_t start, size_t size) : file_(file), start_(start), size_(size) {}

  size_t size() const override { return size_; }

  Status storePieces(const MappedPiece* pieces, size_t count) override {
    for (size_t i = 0; i < count; ++i) {
      if (pieces[i].offset > size_ || pieces[i].size > size_ - pieces[i].offset) {
        return Status::systemError(file_.path(), EINVAL);
      }
    }
    for (size_t first = 0; first < count;) {
      // A run: pieces from its first one on, each beginning at most kGap
      // bytes after the run's end, the run at most kRunMax bytes long.
      const size_t from = pieces[first].offset;
      size_t to = from + pieces[first].size;
      size_t end = first + 1;
      while (end < count && pieces[end].offset >= from && pieces[end].offset <= to + kGap &&
             pieces[end].offset + pieces[end].size - from <= kRunMax) {
        to = std::max(to, pieces[end].offset + pieces[end].size);
        ++end;
      }
      Status stored = storeRun(pieces + first, end - first, from, to);
      if (!stored.ok()) return stored;
      first = end;
    }
    return {};
  }

  // What was written is in the file: its sync() makes it durable.
  Status release() override { return {}; }

 private:
  static constexpr size_t kGap = 64 * 1024;
  static constexpr size_t kRunMax = 1024 * 1024;

  Status storeRun(const MappedPiece* pieces, size_t count, size_t from, size_t to) {
    const uint64_t at = start_ + from;
    const DWORD length = static_cast<DWORD>(to - from);
    OVERLAPPED place{};
    place.Offset = static_cast<DWORD>(at);
    place.OffsetHigh = static_cast<DWORD>(at >> 32);
    if (!::LockFileEx(file_.handle(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, length, 0, &place)) {
      return Status::systemError(file_.path(), lastError());
    }
    bytes_.resize(length);
    Status status = readAt(at, bytes_.data(), length);
    if (status.ok()) {
      for (size_t i = 0; i < count; ++i) {
        std::memcpy(bytes_.data() + (pieces[i].offset - from), pieces[i].data, pieces[i].size);
      }
      // A writer that takes no lock may have cut the file since it was
      // read: the run is not written back past its end, which would grow
      // the file again.
      status = withinFile(at + length);
      if (status.ok()) status = file_.writeAt(at, bytes_.data(), length);
    }
    OVERLAPPED again{};
    again.Offset = place.Offset;
    again.OffsetHigh = place.OffsetHigh;
    if (!::UnlockFileEx(file_.handle(), 0, length, 0, &again) && status.ok()) {
      status = Status::systemError(file_.path(), lastError());
    }
    return status;
  }

  // Success when the file reaches `end` now.
  Status withinFile(uint64_t end) {
    LARGE_INTEGER length{};
    if (!::GetFileSizeEx(file_.handle(), &length)) return Status::systemError(file_.path(), lastError());
    if (static_cast<uint64_t>(length.QuadPart) < end) return Status::systemError(file_.path(), EIO);
    return {};
  }

  // Reads all `size` bytes at `offset`, the file pointer left where it was
  // (the records are read on from it).
  Status readAt(uint64_t offset, uint8_t* data, DWORD size) {
    LARGE_INTEGER zero{};
    LARGE_INTEGER here{};
    if (!::SetFilePointerEx(file_.handle(), zero, &here, FILE_CURRENT)) {
      return Status::systemError(file_.path(), lastError());
    }
    Status status;
    for (DWORD got = 0; got < size && status.ok();) {
      OVERLAPPED place{};
      place.Offset = static_cast<DWORD>(offset + got);
      place.OffsetHigh = static_cast<DWORD>((offset + got) >> 32);
      DWORD done = 0;
      if (!::ReadFile(file_.handle(), data + got, size - got, &done, &place)) {
        status = Status::systemError(file_.path(), lastError());
      } else if (done == 0) {
        status = Status::systemError(file_.path(), EIO);  // the file was cut short meanwhile
      }
      got += done;
    }
    if (!::SetFilePointerEx(file_.handle(), here, nullptr, FILE_BEGIN) && status.ok()) {
      status = Status::systemError(file_.path(), lastError());
    }
    return status;
  }

  Win32File& file_;
  uint64_t start_;
  size_t size_;
  std::vector<uint8_t> bytes_;  // a run's bytes, read and written back
};

Status Win32File::mapShared(uint64_t offset, size_t size, std::unique_ptr<MappedRange>& range) {
  range.reset();
  if (!regular_) return failed(ENODEV);
  LARGE_INTEGER length{};
  if (!::GetFileSizeEx(handle_, &length)) return failed(lastError());
  const uint64_t end = static_cast<uint64_t>(length.QuadPart);
  if (offset >= end || size == 0) return failed(EINVAL);
  if (size > end - offset) size = static_cast<size_t>(end - offset);
  range = std::make_unique<Win32Stretch>(*this, offset, size);
  return {};
}

Status Win32File::identity(FileIdentity& identity) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!regular_ || !::GetFileInformationByHandle(handle_, &info)) return failed(lastError());
  identity = identityOf(info);
  identity.kind = NameKind::Regular;
  return {};
}

void takeInheritedFiles() {
  gInherited.clear();
  const std::pair<int, DWORD> streams[] = {{0, STD_INPUT_HANDLE}, {1, STD_OUTPUT_HANDLE}, {2, STD_ERROR_HANDLE}};
  for (const auto& [which, id] : streams) {
    BY_HANDLE_FILE_INFORMATION info;
    if (standardHandleFile(id, info)) gInherited.push_back({which, identityOf(info)});
  }
}

// The last name in a path: names beginning with "." are hidden as they are
// on POSIX, so a pending file stays out of directory listings.
bool dotName(const std::string& path) {
  size_t slash = path.find_last_of("\\/:");
  size_t start = slash == std::string::npos ? 0 : slash + 1;
  return start < path.size() && path[start] == '.';
}

// The pending file was hidden; under its final name it is an ordinary
// file that the host's search sees. Cleared before the move and again on
// the final name, as a name beginning with "." may count as hidden by
// itself (wine) and keep the attribute.
void showFile(const std::string& path) {
  DWORD attributes = ::GetFileAttributesA(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_HIDDEN)) {
    ::SetFileAttributesA(path.c_str(), (attributes & ~FILE_ATTRIBUTE_HIDDEN) | FILE_ATTRIBUTE_ARCHIVE);
  }
}

// CreateFile's access, disposition and attributes of `mode`.
void openFlags(const std::string& path, OpenMode mode, DWORD& access, DWORD& disposition, DWORD& attributes) {
  switch (mode) {
    case OpenMode::Read: break;
    case OpenMode::ReadWrite: access |= GENERIC_WRITE; break;
    case OpenMode::Create:
      access |= GENERIC_WRITE;
      disposition = CREATE_ALWAYS;
      break;
    case OpenMode::Append:
    case OpenMode::CreateOrKeep:
      access |= GENERIC_WRITE;
      disposition = OPEN_ALWAYS;
      break;
    case OpenMode::CreateOrKeepNoLink:
      // The link itself is opened, never made or followed, and refused
      // once open.
      access |= GENERIC_WRITE;
      disposition = OPEN_ALWAYS;
      attributes |= FILE_FLAG_OPEN_REPARSE_POINT;
      break;
    case OpenMode::CreateNew:
      access = GENERIC_WRITE;
      disposition = CREATE_NEW;
      if (dotName(path)) attributes = FILE_ATTRIBUTE_HIDDEN;
      break;
  }
}

class Win32Env final : public Env {
 public:
  Status open(const std::string& path, OpenMode mode, Share share, std::unique_ptr<File>& file) override {
    file.reset();
    DWORD access = GENERIC_READ;
    DWORD disposition = OPEN_EXISTING;
    DWORD attributes = FILE_ATTRIBUTE_NORMAL;
    openFlags(path, mode, access, disposition, attributes);
    // A directory opens only with backup semantics, so a plain open of one
    // fails: it is told apart to give the same error as on POSIX.
    DWORD found = ::GetFileAttributesA(path.c_str());
    if (found != INVALID_FILE_ATTRIBUTES && (found & FILE_ATTRIBUTE_DIRECTORY)) {
      return Status::systemError(path, mode == OpenMode::CreateNew ? EEXIST : EISDIR);
    }
    // CreateFile does not wait for a pipe: a named pipe without a free
    // instance fails at once.
    HANDLE handle = ::CreateFileA(path.c_str(), access, shareFlags(share), nullptr, disposition, attributes, nullptr);
    if (handle == INVALID_HANDLE_VALUE && access == (GENERIC_READ | GENERIC_WRITE)) {
      // The console (CON) opens for reading or for writing, never both:
      // a report shown there is only written. Tried on an existing
      // character device alone, so no file is made or emptied by it.
      const DWORD code = ::GetLastError();
      handle =
          ::CreateFileA(path.c_str(), GENERIC_WRITE, shareFlags(share), nullptr, OPEN_EXISTING, attributes, nullptr);
      if (handle != INVALID_HANDLE_VALUE && ::GetFileType(handle) != FILE_TYPE_CHAR) {
        ::CloseHandle(handle);
        handle = INVALID_HANDLE_VALUE;
      }
      if (handle == INVALID_HANDLE_VALUE) return Status::systemError(path, errorNumber(code));
    }
    if (handle == INVALID_HANDLE_VALUE) return Status::systemError(path, lastError());
    BY_HANDLE_FILE_INFORMATION opened{};
    if (mode == OpenMode::CreateOrKeepNoLink && ::GetFileInformationByHandle(handle, &opened) &&
        (opened.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
      ::CloseHandle(handle);
      return Status::systemError(path, ELOOP);
    }
    // Device names (NUL, CON, COM1) and pipes open, but are no regular
    // files: the callers refuse them where they need one. They are not
    // locked.
    const bool regular = ::GetFileType(handle) == FILE_TYPE_DISK;
    if (regular && share == Share::DenyAllWait) {
      Status locked = lockExclusive(path, access, disposition, attributes, lockWaitMillis_, handle);
      if (!locked.ok()) return locked;
    }
    file = std::make_unique<Win32File>(path, handle, mode == OpenMode::Append, regular);
    return {};
  }

  Status listFiles(const std::string& directory, std::string_view pattern, std::vector<std::string>& names) override {
    constexpr DWORD kNotOrdinary =
        FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DEVICE;
    auto wanted = [pattern](const WIN32_FIND_DATAA& entry) {
      return !(entry.dwFileAttributes & kNotOrdinary) && fileNameMatches(pattern, entry.cFileName);
    };
    return searchEntries(directory, pattern, wanted, names);
  }

  Status listDirectories(const std::string& directory, std::vector<std::string>& names) override {
    auto wanted = [](const WIN32_FIND_DATAA& entry) {
      const std::string_view name = entry.cFileName;
      return (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && name != "." && name != "..";
    };
    return searchEntries(directory, "*", wanted, names);
  }

  Status exists(const std::string& path) override {
    if (::GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) return Status::systemError(path, lastError());
    return {};
  }

  Status linkNoReplace(const std::string& from, const std::string& to) override {
    // A move without MOVEFILE_REPLACE_EXISTING fails on a name that is
    // taken; write-through returns when the move is on disk.
    showFile(from);
    if (!::MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) return Status::systemError(to, lastError());
    showFile(to);
    return {};
  }

  Status renameReplace(const std::string& from, const std::string& to) override {
    // A hidden file does not replace another.
    showFile(from);
    if (::MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      showFile(to);
      return {};
    }
    DWORD code = ::GetLastError();
    if (code != ERROR_ACCESS_DENIED && code != ERROR_SHARING_VIOLATION)
      return Status::systemError(to, errorNumber(code));
    // Windows replaces no file that is open, as a held book is (opened to
    // be shared for deleting): the open file is renamed aside, which
    // Windows allows, the new one takes the name, and the old one goes
    // when its last holder closes it. A program that looks in between
    // finds no file of the name, and one that then makes a first one
    // finds the name taken. Each replace takes an aside name of its own:
    // an old copy that another program still holds open keeps its name
    // until it is closed, and the run's next replace must not meet it.
    static uint64_t asides = 0;
    std::string aside = to + "." + processTag() + "-";
    appendUnsigned(aside, ++asides);
    aside += ".old";
    if (!::MoveFileExA(to.c_str(), aside.c_str(), MOVEFILE_WRITE_THROUGH))
      return Status::systemError(to, errorNumber(code));
    if (!::MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) {
      int error = lastError();
      ::MoveFileExA(aside.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH);
      return Status::systemError(to, error);
    }
    showFile(to);
    // A book the sysop made read-only cannot be deleted with its attribute:
    // left aside it would stay for ever and take the aside name of the
    // run's next replace. The old file goes all the same, so its attribute
    // goes first.
    const DWORD attributes = ::GetFileAttributesA(aside.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
      ::SetFileAttributesA(aside.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
    }
    ::DeleteFileA(aside.c_str());
    return {};
  }

  Status remove(const std::string& path) override {
    if (!::DeleteFileA(path.c_str())) return Status::systemError(path, lastError());
    return {};
  }

  Status syncDirectory(const std::string& directory) override {
    // The moves into place are made with write-through, which returns when
    // the new name is on disk; a directory is flushed as well where the
    // file system allows it (NTFS, through a handle with write access).
    // Where it does not (FAT, a network share, a directory this user may
    // not write to, wine), the flush is left out and counts as done.
    HANDLE handle = ::CreateFileA(directory.c_str(), GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      DWORD code = ::GetLastError();
      if (code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION) return {};
      return Status::systemError(directory, errorNumber(code));
    }
    Status status;
    if (!::FlushFileBuffers(handle)) {
      DWORD code = ::GetLastError();
      if (code != ERROR_INVALID_FUNCTION && code != ERROR_INVALID_PARAMETER && code != ERROR_ACCESS_DENIED &&
          code != ERROR_NOT_SUPPORTED && code != ERROR_INVALID_HANDLE) {
        status = Status::systemError(directory, errorNumber(code));
      }
    }
    ::CloseHandle(handle);
    return status;
  }

  void notePendingTemporary(const std::string& path) override;
  void forgetPendingTemporary(const std::string& path) override;

  Status nameKind(const std::string& path, NameKind& kind) override {
    const DWORD found = ::GetFileAttributesA(path.c_str());
    if (found == INVALID_FILE_ATTRIBUTES) {
      const int error = lastError();
      if (error != ENOENT) return Status::systemError(path, error);
      kind = NameKind::Missing;
      return {};
    }
    if (found & FILE_ATTRIBUTE_REPARSE_POINT) {
      kind = NameKind::Link;
    } else if (found & FILE_ATTRIBUTE_DIRECTORY) {
      kind = NameKind::Directory;
    } else {
      // A device (CON, NUL, COM1) has attributes too: its handle tells.
      HANDLE handle = ::CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
      if (handle == INVALID_HANDLE_VALUE) return Status::systemError(path, lastError());
      kind = ::GetFileType(handle) == FILE_TYPE_DISK ? NameKind::Regular : NameKind::Other;
      ::CloseHandle(handle);
    }
    return {};
  }

  std::optional<std::string> variable(const char* name) override {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    // The C library's value has a character the code page lacks as a
    // look-alike (ZUMEK=C:\fido\<U+FF48>ost read as C:\fido\host, another host):
    // it is taken as '?' instead, which names no file.
    const std::wstring wideName(name, name + std::strlen(name));
    const DWORD size = ::GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
    if (size == 0) return std::string(value);
    std::wstring wide(size, L'\0');
    if (::GetEnvironmentVariableW(wideName.c_str(), wide.data(), size) != size - 1) return std::string(value);
    if (narrowsWhole(wide.c_str(), value)) return std::string(value);
    bool whole = false;
    return narrowed(wide.c_str(), whole);
  }

  Status identify(const std::string& path, FileIdentity& identity) override {
    identity = FileIdentity();
    const DWORD found = ::GetFileAttributesA(path.c_str());
    if (found == INVALID_FILE_ATTRIBUTES) {
      const int error = lastError();
      if (error != ENOENT) return Status::systemError(path, error);
    } else {
      identity.kind = (found & FILE_ATTRIBUTE_REPARSE_POINT) ? NameKind::Link
                      : (found & FILE_ATTRIBUTE_DIRECTORY)   ? NameKind::Directory
                                                             : NameKind::Regular;
    }
    BY_HANDLE_FILE_INFORMATION info;
    const int error = identityError(path, info);
    if (error == 0) {
      const NameKind kind = identity.kind;
      identity = identityOf(info);
      identity.kind = kind;
      identity.regular = kind != NameKind::Directory;
      return {};
    }
    if (error == ENODEV) {
      // A device (NUL, CON, "nul.txt", COM1) or pipe: there, but no file.
      identity.kind = NameKind::Other;
      identity.exists = true;
      identity.volume = ~0ull;
      return {};
    }
    if (error != ENOENT) return Status::systemError(path, error);
    // Not there: the full path as Windows makes the file (trailing dots and
    // blanks dropped, "/" read as "\\"), its directory's identity and the
    // last name with letters folded, as the file system compares them.
    char full[MAX_PATH * 4];
    char* last = nullptr;
    const DWORD length = ::GetFullPathNameA(path.c_str(), sizeof full, full, &last);
    if (length == 0 || length >= sizeof full || last == nullptr) return {};
    std::string name(last);
    while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
    for (char& c : name) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    const std::string directory(full, static_cast<size_t>(last - full));
    BY_HANDLE_FILE_INFORMATION held;
    const int looked = identityError(directory, held);
    if (looked == ENOENT || looked == ENODEV) return {};
    if (looked != 0) return Status::systemError(directory, looked);
    identity.placed = true;
    identity.directoryVolume = held.dwVolumeSerialNumber;
    identity.directoryIndex = (static_cast<uint64_t>(held.nFileIndexHigh) << 32) | held.nFileIndexLow;
    identity.name = name;
    return {};
  }

  std::vector<InheritedFile> inheritedFiles() override { return gInherited; }

  uint64_t randomBits() override {
    unsigned int low = 0;
    unsigned int high = 0;
    if (rand_s(&low) == 0 && rand_s(&high) == 0) return (static_cast<uint64_t>(high) << 32) | low;
    FILETIME now;
    ::GetSystemTimeAsFileTime(&now);
    return ((static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime) * 0x9E3779B97F4A7C15ull ^
           (static_cast<uint64_t>(::GetCurrentProcessId()) << 40);
  }

  void setLockWait(uint32_t milliseconds) override { lockWaitMillis_ = milliseconds; }

  int standardStreamOf(const std::string& path) override {
    BY_HANDLE_FILE_INFORMATION named;
    if (!identityOf(path, named)) return -1;
    const std::pair<int, DWORD> streams[] = {{1, STD_OUTPUT_HANDLE}, {2, STD_ERROR_HANDLE}, {0, STD_INPUT_HANDLE}};
    for (const auto& [which, id] : streams) {
      BY_HANDLE_FILE_INFORMATION info;
      if (standardHandleFile(id, info) && sameIdentity(info, named)) return which;
    }
    return -1;
  }

  Status openConsoleStream(int which, std::unique_ptr<File>& file) override {
    file.reset();
    const std::string name = which == 2 ? "CONERR$" : "CONOUT$";
    HANDLE stream = ::GetStdHandle(which == 2 ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    HANDLE handle = INVALID_HANDLE_VALUE;
    if (!::DuplicateHandle(::GetCurrentProcess(), stream, ::GetCurrentProcess(), &handle, 0, FALSE,
                           DUPLICATE_SAME_ACCESS)) {
      return Status::systemError(name, lastError());
    }
    const bool regular = ::GetFileType(handle) == FILE_TYPE_DISK;
    // Written at the stream's own position, which its console lines move.
    file = std::make_unique<Win32File>(name, handle, false, regular);
    return {};
  }

  std::string machineName() override {
    char name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = sizeof name;
    if (!::GetComputerNameA(name, &size)) return "unknown";
    return name;
  }

  Status createLeased(const std::string& path, std::unique_ptr<File>& file, std::unique_ptr<File>& lease) override {
    file.reset();
    lease.reset();
    const DWORD attributes = dotName(path) ? FILE_ATTRIBUTE_HIDDEN : FILE_ATTRIBUTE_NORMAL;
    HANDLE handle = ::CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, CREATE_NEW, attributes, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return Status::systemError(path, lastError());
    // The lock belongs to the open file, which a duplicated handle keeps
    // open after the writer's handle is closed.
    OVERLAPPED place{};
    place.Offset = kLeaseByte;
    place.OffsetHigh = 0x7FFFFFFFu;
    HANDLE held = INVALID_HANDLE_VALUE;
    if (::LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &place)) {
      // A sweep (of a run whose clock is ahead: the file looks old to it)
      // may have taken the lock between the creation and this one and
      // deleted the file: the caller makes another under a new name.
      FILE_STANDARD_INFO standard{};
      if (::GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard) &&
          standard.DeletePending) {
        ::CloseHandle(handle);
        return Status::systemError(path, EEXIST);
      }
      if (::DuplicateHandle(::GetCurrentProcess(), handle, ::GetCurrentProcess(), &held, 0, FALSE,
                            DUPLICATE_SAME_ACCESS)) {
        lease = std::make_unique<Win32File>(path, held, false, true);
      }
    } else if (::GetLastError() == ERROR_LOCK_VIOLATION) {
      // Such a sweep holds it now, and deletes it.
      ::CloseHandle(handle);
      return Status::systemError(path, EEXIST);
    }
    file = std::make_unique<Win32File>(path, handle, false, true);
    return {};
  }

  Status takeLease(const std::string& path, std::unique_ptr<File>& lease) override {
    lease.reset();
    HANDLE handle = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return Status::systemError(path, lastError());
    OVERLAPPED place{};
    place.Offset = kLeaseByte;
    place.OffsetHigh = 0x7FFFFFFFu;
    if (!::LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &place)) {
      const DWORD code = ::GetLastError();
      ::CloseHandle(handle);
      return Status::systemError(path, code == ERROR_LOCK_VIOLATION || code == ERROR_IO_PENDING ? EAGAIN : ENOLCK);
    }
    lease = std::make_unique<Win32File>(path, handle, false, true);
    return {};
  }

  bool leaseHeld(const std::string& path) override {
    HANDLE handle = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    OVERLAPPED place{};
    place.Offset = kLeaseByte;
    place.OffsetHigh = 0x7FFFFFFFu;
    bool held = false;
    if (::LockFileEx(handle, LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &place)) {
      ::UnlockFileEx(handle, 0, 1, 0, &place);
    } else {
      held = ::GetLastError() == ERROR_LOCK_VIOLATION;
    }
    ::CloseHandle(handle);
    return held;
  }

  Status listByPrefix(const std::string& directory, std::string_view prefix, std::vector<std::string>& names) override {
    constexpr DWORD kNotAFile = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE | FILE_ATTRIBUTE_REPARSE_POINT;
    auto wanted = [prefix](const WIN32_FIND_DATAA& entry) {
      // A short 8.3 name may match where the long one does not.
      return !(entry.dwFileAttributes & kNotAFile) &&
             std::string_view(entry.cFileName).substr(0, prefix.size()) == prefix;
    };
    return searchEntries(directory, std::string(prefix) + "*", wanted, names);
  }

  std::string processTag() override {
    std::string tag;
    appendUnsigned(tag, static_cast<uint64_t>(::GetCurrentProcessId()));
    return tag;
  }

  std::string programPath() override {
    std::string path(MAX_PATH, '\0');
    for (;;) {
      DWORD length = ::GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
      if (length == 0) return std::string();
      if (length < path.size()) {
        path.resize(length);
        return path;
      }
      if (path.size() >= 32768) return std::string();
      path.resize(path.size() * 2);
    }
  }

  Clock& clock() override { return clock_; }
  Console& console() override { return console_; }

 private:
  Win32Clock clock_;
  Win32Console console_;
  uint32_t lockWaitMillis_ = kLockWaitSeconds * 1000u;
};

// The pending temporary files, for the console's control handler, which
// runs on a thread of its own and stops the main thread before it reads
// them.
PendingPaths gPending;
HANDLE gMainThread = nullptr;

void Win32Env::notePendingTemporary(const std::string& path) { gPending.note(path); }
void Win32Env::forgetPendingTemporary(const std::string& path) { gPending.forget(path); }

// Ctrl-C and Ctrl-Break end the run as SIGINT does on POSIX (exit code
// 130), the console's closing as SIGHUP does (129), a logoff or shutdown
// as SIGTERM does (143). The main thread is stopped first, so it can
// neither make a new temporary file nor be in the middle of noting one;
// then the pending files are removed (they are open to be shared for
// deleting) and the process ends at once, as _exit does: no cleanup of
// the runtime that could wait for a lock the stopped thread holds.
BOOL WINAPI endByControlEvent(DWORD event) {
  UINT signal = 0;
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT: signal = 2; break;
    case CTRL_CLOSE_EVENT: signal = 1; break;
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: signal = 15; break;
    default: return FALSE;
  }
  if (gMainThread != nullptr && ::SuspendThread(gMainThread) != static_cast<DWORD>(-1)) {
    // The suspension takes effect once the context can be read.
    CONTEXT context{};
    context.ContextFlags = CONTEXT_CONTROL;
    ::GetThreadContext(gMainThread, &context);
  }
  gPending.removeAll([](const char* path) { ::DeleteFileA(path); });
  ::TerminateProcess(::GetCurrentProcess(), 128 + signal);
  return TRUE;
}

// A standard handle that is missing (none was given, or it names no open
// object) is given the null device: writes to it go nowhere, and no file
// the run opens can be taken for it.
void nullForMissing(DWORD which) {
  HANDLE handle = ::GetStdHandle(which);
  if (handle != nullptr && handle != INVALID_HANDLE_VALUE) {
    ::SetLastError(NO_ERROR);
    if (::GetFileType(handle) != FILE_TYPE_UNKNOWN || ::GetLastError() == NO_ERROR) return;
  }
  DWORD access = which == STD_INPUT_HANDLE ? GENERIC_READ : GENERIC_WRITE;
  HANDLE null = ::CreateFileA("NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (null != INVALID_HANDLE_VALUE) ::SetStdHandle(which, null);
}

}  // namespace

ProgramWords programWords(int argc, char** argv) {
  ProgramWords given;
  given.words.assign(argv, argv + argc);
  given.altered.assign(given.words.size(), false);
  // The words as typed; when they cannot be paired with main's one by one,
  // none of main's is known to be whole.
  int count = 0;
  LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  const bool paired = wide != nullptr && count == argc;
  for (size_t i = 1; i < given.words.size(); ++i) {
    given.altered[i] = !paired || !narrowsWhole(wide[i], given.words[i]);
  }
  if (wide != nullptr) ::LocalFree(wide);
  return given;
}

// Nothing of quorix writes through the C runtime's streams: the console
// writes to the standard handles themselves.
void prepareProcess() {
  // What the process was given open, before it opens anything itself.
  takeInheritedFiles();
  for (DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) nullForMissing(which);
  ::DuplicateHandle(::GetCurrentProcess(), ::GetCurrentThread(), ::GetCurrentProcess(), &gMainThread,
                    THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT, FALSE, 0);
  ::SetConsoleCtrlHandler(endByControlEvent, TRUE);
}

Env& systemEnv() {
  static Win32Env env;
  return env;
}

}  // namespace quorix
