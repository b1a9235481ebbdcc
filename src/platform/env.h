// The operating-system seam. Everything quorix needs from the system - files
// with DOS-style share modes, directory search, the clock and the console -
// is reached through these interfaces, so tests can give a fixed clock or a
// file system that fails on purpose. posix_env.cc (POSIX) and win32_env.cc
// (Windows) are the two implementations that talk to the system; the build
// picks one.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/local_time.h"
#include "platform/file_identity.h"
#include "platform/status.h"

namespace quorix {

class Clock {
 public:
  virtual ~Clock() = default;
  // Seconds since 1970-01-01 00:00:00 UTC, as an unsigned 32-bit count.
  virtual uint32_t calendarSeconds() = 0;
  // The current local date and time, with hundredths.
  virtual LocalTime now() = 0;
  // `seconds` since 1970 (unsigned, good until 2106) in local time.
  virtual LocalTime localTime(uint32_t seconds) = 0;
  // A monotonic count of microseconds: it never goes back with the clock.
  virtual uint64_t monotonicMicros() = 0;
};

class Console {
 public:
  virtual ~Console() = default;
  // Standard output and the error stream, the bytes as they are: no
  // line-end translation (the message writers' progress lines begin with
  // "\n\r" and keep both).
  virtual void out(std::string_view text) = 0;
  virtual void err(std::string_view text) = 0;
  // Standard output for text in code page 437 (the report's box-drawing
  // characters): shown in the terminal's encoding where it takes UTF-8
  // (POSIX: a UTF-8 locale; Windows: a console set to UTF-8), the bytes as
  // they are elsewhere.
  virtual void outCp437(std::string_view text) = 0;
  // The error stream for such text, shown as outCp437 shows it (the console
  // lines of a run whose standard output carries a data file).
  virtual void errCp437(std::string_view text) { err(text); }
  // Clears the screen when standard output is a terminal that takes it
  // (POSIX: TERM set and not "dumb").
  virtual void clearScreen() = 0;
};

enum class OpenMode {
  Read,                // existing file, reading
  ReadWrite,           // existing file, reading and writing ("r+")
  Create,              // create or empty, reading and writing ("w+")
  Append,              // create or keep, reading, writes at the end ("a+")
  CreateNew,           // a new file that must not exist yet, writing
  CreateOrKeep,        // create or keep as it is, reading and writing; emptied
                       // by truncate() once the file is locked
  CreateOrKeepNoLink,  // as CreateOrKeep, but never through a symbolic link
                       // at the name: the open fails (ELOOP) instead. A lock
                       // file is opened so: a link put at its name after it
                       // was looked at would have the run make a file
                       // wherever the link leads.
};

// Share modes are taken on regular files; a device or pipe is not locked.
enum class Share {
  Any,          // no restriction
  DenyWrite,    // others may read but not write while it is open (a shared
                // lock, not waited for: the open fails while another holds
                // the file exclusively)
  DenyAll,      // nobody else may hold a share lock while it is open (an
                // exclusive lock, not waited for: the open fails with the
                // system's error while another holds one). Needs a mode
                // that writes.
  DenyAllWait,  // as DenyAll, but waited for while another program holds
                // a lock, kLockWaitSeconds at most (then the open fails and
                // says so, naming the holder where the system tells it).
                // The lock is on the file that bears the name when open
                // returns, also when another program replaced it by a
                // rename while we waited.
};

// How long a run waits for a lock that another program holds: long enough
// for any run of quorix to finish its posting, short enough that a holder
// that is stopped (SIGSTOP, a hung network file system) does not hold every
// later run for ever.
inline constexpr uint32_t kLockWaitSeconds = 60;

enum class Whence { Start, Current, End };

// A piece of bytes to store into a mapped stretch of a file: `size` bytes
// from `data`, at `offset` from the stretch's start.
struct MappedPiece {
  size_t offset;
  const uint8_t* data;
  size_t size;
};

// A stretch of a file mapped into memory and shared with the file: a byte
// stored into it is that byte of the file, as a positioned write of it
// would be, and no other byte is written. The file's sync() makes the
// stored bytes durable. The file stays open while a range of it is held.
class MappedRange {
 public:
  virtual ~MappedRange() = default;  // unmaps, unchecked: release() tells
  virtual size_t size() const = 0;
  // Stores every piece, each whole, as a positioned write stores it: a
  // process that ends meanwhile, killed at any moment, leaves each piece
  // that lies within one 512-byte stretch of the file stored or as it was,
  // never half of it. On failure some pieces may be stored, the others not:
  // storing them again (by writeAt()) is what is left.
  virtual Status storePieces(const MappedPiece* pieces, size_t count) = 0;
  // Hands the stored bytes to the file and unmaps the stretch; a failure
  // of that is the file's failure.
  virtual Status release() = 0;
};

class File {
 public:
  virtual ~File() = default;
  // Reads up to `size` bytes; 0 at the end of the file, a failure (EIO of
  // a failing disk) never taken for the end.
  virtual Status read(void* data, size_t size, size_t& got) = 0;
  // Writes all `size` bytes at the current position (the end in Append).
  virtual Status write(const void* data, size_t size) = 0;
  // Writes all `size` bytes at `offset`, leaving the position alone.
  virtual Status writeAt(uint64_t offset, const void* data, size_t size) = 0;
  virtual Status seek(int64_t offset, Whence whence, uint64_t& position) = 0;
  // Makes what was written durable.
  virtual Status sync() = 0;
  // Starts writing what was written from `offset` on to the disk, without
  // waiting for it: the sync() that follows has that much less to do. Only
  // a hint; where the system takes none, nothing happens.
  virtual void startWriteback(uint64_t offset, uint64_t size) {
    (void)offset;
    (void)size;
  }
  // Maps up to `size` bytes from `offset`, for reading and writing: fewer
  // where the file ends sooner (range->size() tells), none past its end.
  // A file that cannot be mapped (a device, a double without it, a system
  // short of address space) says so; its bytes are then written with
  // writeAt(), which changes just the same bytes.
  virtual Status mapShared(uint64_t offset, size_t size, std::unique_ptr<MappedRange>& range) {
    (void)offset;
    (void)size;
    range.reset();
    return Status::systemError("", ENOTSUP);
  }
  // Cuts the file to no bytes (a no-op for a device or pipe).
  virtual Status truncate() = 0;
  // False for a device, pipe or socket: nothing that has an end to read to.
  virtual bool regular() = 0;
  // What quorix says of such a file where it needs a regular one.
  static constexpr char kNotRegularText[] = "not a regular file";
  // Who the open file is, whatever name it was opened by: the file the
  // name led to when it was opened, which the name may no longer lead to.
  virtual Status identity(FileIdentity& identity) = 0;
  virtual Status close() = 0;
};

// Reads until `size` bytes are in or the file ends; `filled` says how many
// came. Reads may give fewer bytes than asked (pipes, network files).
inline Status readFully(File& file, void* data, size_t size, size_t& filled) {
  filled = 0;
  while (filled < size) {
    size_t got = 0;
    Status status = file.read(static_cast<char*>(data) + filled, size - filled, got);
    if (!status.ok()) return status;
    if (got == 0) break;
    filled += got;
  }
  return {};
}

class Env {
 public:
  virtual ~Env() = default;
  // Opens `path` into `file`; on failure `file` is empty and the status
  // names the path.
  virtual Status open(const std::string& path, OpenMode mode, Share share, std::unique_ptr<File>& file) = 0;
  // Names of the regular, non-hidden files in `directory` that match
  // `pattern` ("*" and "?"), letters compared without regard to case. A
  // listing that fails part way is a failure, never a shorter list.
  virtual Status listFiles(const std::string& directory, std::string_view pattern, std::vector<std::string>& names) = 0;
  // Names of the directories in `directory` (not "." and ".."), for finding
  // a host's DOS-style directory whose case differs from the one on disk.
  // A listing that fails part way is a failure, never a shorter list.
  virtual Status listDirectories(const std::string& directory, std::vector<std::string>& names) = 0;
  // Success when a file or directory of that name exists; else the error.
  virtual Status exists(const std::string& path) = 0;
  // Gives the file `from` the name `to`, by a rename that refuses to
  // replace (Linux, Windows) or a hard link (`from` may stay and is removed
  // by the caller); fails with EEXIST (isAlreadyExists()) instead of
  // replacing anything.
  virtual Status linkNoReplace(const std::string& from, const std::string& to) = 0;
  // Gives the file `from` the name `to` in one step, replacing a file of
  // that name: a reader sees the old file or the new one, never a mix.
  virtual Status renameReplace(const std::string& from, const std::string& to) = 0;
  // Lets the system drop what it holds in memory of the regular file at
  // `path`; the file itself stays whole. A rename that replaces the file
  // later frees its pages on the way, which then costs that rename
  // nothing. Only a hint: where the system takes none, or the name is no
  // regular file, nothing happens.
  virtual void dropCachedPages(const std::string& path) { (void)path; }
  virtual Status remove(const std::string& path) = 0;
  // Makes the names in `directory` durable: a file moved into place stays
  // under its name after a power cut.
  virtual Status syncDirectory(const std::string& directory) = 0;
  // A temporary file being written, to be removed should the run be ended
  // by a signal (SIGINT, SIGTERM, SIGHUP), until it is forgotten again.
  // Many may be pending at once (every part of a netmail series, the
  // packet, the serial book, the data files).
  virtual void notePendingTemporary(const std::string& path) = 0;
  virtual void forgetPendingTemporary(const std::string& path) = 0;
  // Which standard descriptor's file `path` names - the file, pipe or
  // device that standard output (1), the error stream (2) or standard
  // input (0) has open, by any path ("/dev/stdout", "/proc/self/fd/2", the
  // log a console is redirected into) - or -1 for none. Standard output
  // wins over the error stream, both over standard input.
  virtual int standardStreamOf(const std::string& path) = 0;
  // A file that writes through console stream `which` (1 or 2) at its
  // position, as the console lines do: nothing in it is emptied or
  // replaced. Closing it leaves the stream open.
  virtual Status openConsoleStream(int which, std::unique_ptr<File>& file) = 0;
  // What the name `path` itself is, a symbolic link not followed; a name
  // that cannot be looked at (no access to its directory) is a failure,
  // a name that does not exist is Missing.
  virtual Status nameKind(const std::string& path, NameKind& kind) = 0;
  // Who the file `path` names is (see file_identity.h): links followed, a
  // dangling link taken for the name it would make. A name that cannot be
  // looked at (EIO, no access to its directory) is a failure, never taken
  // for another file.
  virtual Status identify(const std::string& path, FileIdentity& identity) = 0;
  // The regular files behind every descriptor the process was started
  // with, as prepareProcess() found them before anything was opened (none
  // when it was not called).
  virtual std::vector<InheritedFile> inheritedFiles() = 0;
  // Bits from the system's random source (getrandom, BCryptGenRandom), for
  // what must differ between runs of the same instant.
  virtual uint64_t randomBits() = 0;
  // Shortens the wait of Share::DenyAllWait (milliseconds), for tests.
  virtual void setLockWait(uint32_t milliseconds) = 0;
  virtual std::optional<std::string> variable(const char* name) = 0;
  // A text that tells this process from others, for temporary names.
  virtual std::string processTag() = 0;
  // The name of this machine, for temporary names that tell whose they are
  // in a directory that several machines share.
  virtual std::string machineName() = 0;
  // Creates the new file `path` (it must not exist yet) for writing, and
  // with it `lease`: a second handle of the same open file that holds an
  // exclusive lock on it for as long as it stays open, also after the
  // writing handle is closed (POSIX: flock on the open file; Windows:
  // LockFileEx). Where the file system gives no locks the file is made and
  // `lease` stays empty.
  virtual Status createLeased(const std::string& path, std::unique_ptr<File>& file, std::unique_ptr<File>& lease) = 0;
  // Takes the lock of `path` as createLeased holds it, not waited for:
  // success when nobody holds it (`lease` holds it now); EAGAIN while a
  // run anywhere (another machine on a shared directory, another PID
  // namespace) holds it; ENOLCK (isNoLocks()) where the file system gives no locks.
  virtual Status takeLease(const std::string& path, std::unique_ptr<File>& lease) = 0;
  // Whether a run holds the lock of the existing file `path` as
  // createLeased holds it. Looked at under a shared lock for a moment, so
  // two looks never stand in each other's way. A file that cannot be
  // opened, or a file system without locks, is held by nobody.
  virtual bool leaseHeld(const std::string& path) = 0;
  // Names of the regular files in `directory` that begin with `prefix`,
  // hidden ones included: quorix's own temporary files.
  virtual Status listByPrefix(const std::string& directory, std::string_view prefix,
                              std::vector<std::string>& names) = 0;
  // The path of the running program file.
  virtual std::string programPath() = 0;
  virtual Clock& clock() = 0;
  virtual Console& console() = 0;
};

// The real system.
Env& systemEnv();

// How a text file stores its line ends: "\n" as it is (POSIX), or as
// "\r\n" (Windows, where "w+t" and "a+t" streams translate them).
enum class LineEnds { Lf, CrLf };
// This system's text files.
LineEnds textLineEnds();

// Readies the process before anything is opened: a standard descriptor
// (input, output, error) that is closed is opened on the null device, so
// no file the run opens can take its place; a console write to a reader
// that went away fails instead of ending the run; SIGINT, SIGTERM and
// SIGHUP remove the pending temporary file and end the run with exit code
// 128 + the signal number.
void prepareProcess();

// The words the program was started with, as main was given them, and for
// each whether the system handed it over whole. On Windows the words
// typed are UTF-16 and main's are converted to the system's code page: a
// character the page cannot hold becomes '?' or a look-alike ("best fit":
// the full-width asterisk U+FF0A becomes '*'), and the word is another
// word than the one typed. Elsewhere every word is as given.
struct ProgramWords {
  std::vector<std::string> words;  // element 0 the program file
  std::vector<bool> altered;       // one for each word
};
ProgramWords programWords(int argc, char** argv);

}  // namespace quorix
