// Who a file is, told apart from every other file of the machine whatever
// its name: the device and file number (POSIX), the volume serial and file
// index (Windows). A name that names no file yet is known by the identity of
// the directory it would be made in and the name as that file system
// compares names, so two spellings of one file to be made are one too.
#pragma once

#include <cstdint>
#include <string>

namespace quorix {

// What a name is by itself, a symbolic link not followed.
enum class NameKind { Missing, Regular, Directory, Link, Other };

struct FileIdentity {
  NameKind kind = NameKind::Missing;  // the name itself, a link not followed
  bool exists = false;                // the name leads to a file (links followed)
  bool regular = false;               // ...and it is a regular file
  uint64_t volume = 0;                // the file's, when it exists
  uint64_t index = 0;
  uint32_t links = 0;      // its names (hard links)
  int64_t modifiedAt = 0;  // last written, seconds since 1970
  // A name that does not exist yet: the directory it would be made in,
  // when there is one, and the name as the file system compares names.
  bool placed = false;
  uint64_t directoryVolume = 0;
  uint64_t directoryIndex = 0;
  std::string name;
};

// True when both stand for one file: the same existing file, or the same
// name still to be made in the same directory.
inline bool sameIdentity(const FileIdentity& a, const FileIdentity& b) {
  if (a.exists || b.exists) return a.exists && b.exists && a.volume == b.volume && a.index == b.index;
  return a.placed && b.placed && a.directoryVolume == b.directoryVolume && a.directoryIndex == b.directoryIndex &&
         a.name == b.name;
}

// A file the process was started with open, behind descriptor (POSIX) or
// standard handle number (Windows: 0, 1, 2) `descriptor`.
struct InheritedFile {
  int descriptor = -1;
  FileIdentity identity;
};

}  // namespace quorix
