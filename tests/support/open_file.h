// Opens for tests that look at one side of an open only: the file, for a
// test that reads or writes it, or the status, for a test of why an open
// fails.
#pragma once

#include <memory>
#include <string>

#include "platform/env.h"

namespace quorix {

// The file `path` opens as, or none when the open fails.
inline std::unique_ptr<File> openFile(Env& env, const std::string& path, OpenMode mode, Share share) {
  std::unique_ptr<File> file;
  env.open(path, mode, share, file).ignore();  // the caller looks at the file it got
  return file;
}

// How the open of `path` goes; a file it opens is closed at once.
inline Status openStatus(Env& env, const std::string& path, OpenMode mode, Share share) {
  std::unique_ptr<File> file;
  return env.open(path, mode, share, file);
}

}  // namespace quorix
