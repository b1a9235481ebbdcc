/*
 * Writes the held text once, then frees it even on failure.
 */
#include "run/held_file.h"

namespace quorix {

Status HeldFile::sendTo(File& out) {
  Status written = out.write(held_.data(), held_.size());
  std::string().swap(held_);
  return written;
}

}  // namespace quorix
