/*
 * Builds failures of two kinds that the queries tell apart by error_: a system error number, whose
 * text is looked up only when asked for, or 0 with a text stored at creation.
 */
#include "platform/status.h"

#include <cerrno>

namespace quorix {

Status Status::systemError(std::string_view path, int error) {
  Status status;
  status.failed_ = true;
  status.error_ = error;
  status.path_ = path;
  return status;
}

Status Status::failure(std::string_view path, std::string_view text) {
  Status status;
  status.failed_ = true;
  status.path_ = path;
  status.text_ = text;
  return status;
}

// error_ stays 0 here, so a lock wait given up does not answer to isLockHeld(); timedOut() alone
// sets it apart from a plain failure().
Status Status::timedOut(std::string_view path, std::string_view text) {
  Status status = failure(path, text);
  status.timedOut_ = true;
  return status;
}

Status Status::directoryNotFile(std::string_view path) { return systemError(path, EISDIR); }

Status Status::invalidArgument(std::string_view path) { return systemError(path, EINVAL); }

bool Status::isNotFound() const { return error_ == ENOENT; }

bool Status::isNotADirectory() const { return error_ == ENOTDIR; }

bool Status::isAlreadyExists() const { return error_ == EEXIST; }

bool Status::isNoLocks() const { return error_ == ENOLCK; }
bool Status::isLockHeld() const { return error_ == EAGAIN; }

std::string Status::text() const { return error_ != 0 ? systemErrorText(error_) : text_; }

// A success has neither path nor text, so it gives a bare "\n".
std::string Status::line() const {
  if (path_.empty()) return text() + "\n";
  return path_ + ": " + text() + "\n";
}

// The copy keeps the error number, text and timed-out mark, so the named conditions answer as
// before.
Status Status::on(std::string_view path) const {
  Status moved = *this;
  if (failed_) moved.path_ = path;
  return moved;
}

}  // namespace quorix
