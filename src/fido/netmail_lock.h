// The netmail lock, quorix.lck in the host directory: held while a run
// numbers and publishes its messages, so no two runs of the host publish at
// once, and the record of the number a run of the host published last.
//
// The record: 6 bytes at the file's start, little-endian.
//   offset 0, 16 bits: the message number published last
//   offset 2, 32 bits: when, in seconds since 1970 (UTC)
// A tosser that exports and kills a message moves its mark past it only a
// moment later, and meanwhile the freed number must not be taken again: for
// kPublishedNumberKeepSeconds no run takes a number at or below it. A record
// shorter than 6 bytes is none; a time ahead of the clock (the clock set
// back) counts as recent, up to kClockSetBackSeconds ahead: a stamp further
// ahead (damaged bytes, a clock once set years wrong) guards no moment of a
// tosser's scan and would hold every number off for years, so it is none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "fido/posting.h"
#include "platform/env.h"

namespace quorix {

// How long the number published last is kept off, in seconds: far longer
// than a tosser's scan takes from killing a message to writing its mark.
inline constexpr uint32_t kPublishedNumberKeepSeconds = 300;

// How far ahead of the clock a record's time is still taken for the clock
// set back: a day.
inline constexpr uint32_t kClockSetBackSeconds = 86400;

inline constexpr size_t kLockRecordSize = 6;

// The netmail lock, taken, and the number published last within the
// keeping time (0: none).
struct NetmailLock {
  std::unique_ptr<File> file;
  int published = 0;
};

// Takes the host's netmail lock at `path` (none for an empty path), waiting
// while another run numbers and publishes, kLockWaitSeconds at most: a lock
// held longer (a run stopped with SIGSTOP, a hung network file system) is a
// failure that ends the posting. A lock that cannot be had otherwise (a
// read-only host directory, something other than a file in its place, a
// link or a file of other names) is told to `progress`, and the run numbers
// as it would without one: from the directory and the mark.
Status takeNetmailLock(Env& env, const std::string& path, PostingProgress& progress, NetmailLock& lock);

// Records the number just published (none for 0) and lets the next run in.
void releaseNetmailLock(Env& env, NetmailLock& lock, int published);

}  // namespace quorix
