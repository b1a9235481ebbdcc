// How an operation went: success, or a failure that carries what it failed
// on and why - the system's error number and text, or a text of quorix's
// own - so that the "name: text" line of the error stream is built in one
// place. Every status must be looked at: the type is [[nodiscard]], and a
// result dropped on purpose says so with ignore().
//
// The system's conditions that callers act on are named here (a name that
// is taken, a file that is not there, ...): the platform layer translates
// the system's error numbers (Windows' own ones first into those), so no
// code above it looks at an error number.
#pragma once

#include <string>
#include <string_view>

namespace quorix {

class [[nodiscard]] Status {
 public:
  // Success.
  Status() = default;

  // A system call on `path` failed with the system's error number `error`.
  static Status systemError(std::string_view path, int error);
  // A failure quorix finds itself: `text` stands where the system's text
  // would ("not a regular file"). Without a path the line is the text alone.
  static Status failure(std::string_view path, std::string_view text);

  // A wait that was given up (a lock another program held too long):
  // `text` says how long and, where known, who held it. A run stops on
  // it rather than go on without what it waited for.
  static Status timedOut(std::string_view path, std::string_view text);

  // `path` names a directory where a file is wanted ("Is a directory").
  static Status directoryNotFile(std::string_view path);
  // A request that the object asked cannot carry out ("Invalid argument"):
  // a record rewritten before one was read, say.
  static Status invalidArgument(std::string_view path);

  bool ok() const { return !failed_; }
  bool timedOut() const { return timedOut_; }
  // The name leads to no file or directory.
  bool isNotFound() const;
  // A part of the path before its last name is no directory.
  bool isNotADirectory() const;
  // The name is taken: a file that is not to be replaced is there.
  bool isAlreadyExists() const;
  // The file system gives no locks at all.
  bool isNoLocks() const;
  // A lock that another run holds now (a lease not to be had: EAGAIN).
  bool isLockHeld() const;
  // The system's error number; 0 for success and for quorix's own failures.
  // For the platform layer and its tests: callers above it ask the named
  // conditions.
  int error() const { return error_; }
  const std::string& path() const { return path_; }
  // The system's text for the error, or quorix's own.
  std::string text() const;
  // The error stream's line: "path: text\n", or "text\n" without a path.
  std::string line() const;

  // The same failure told of another path (a file's name as the user gave
  // it, say); success stays success.
  Status on(std::string_view path) const;

  // Marks a result that is deliberately not looked at.
  void ignore() const {}

 private:
  bool failed_ = false;
  bool timedOut_ = false;
  int error_ = 0;
  std::string path_;
  std::string text_;
};

// The system's text for an error number ("No such file or directory").
std::string systemErrorText(int error);

}  // namespace quorix
