// The files of the host directory: the host's own configuration and node
// file, and the two quorix keeps beside them.
#pragma once

namespace quorix {

inline constexpr char kConfigFileName[] = "zumek.cf";
inline constexpr char kNodeFileName[] = "zumek.nd";
// The serial book: the MSGID serials the host's runs handed out lately.
inline constexpr char kSerialBookName[] = "quorix.ser";
// The netmail lock: the number of the message a run of the host published
// last and when, held while a run numbers and publishes.
inline constexpr char kNetmailLockName[] = "quorix.lck";

}  // namespace quorix
