// A file that is only written to, in order: a stream in front of something
// else (memory, another file's stream). It has no place to read, seek or
// truncate, and no identity of its own; those calls fail.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/env.h"

namespace quorix {

class StreamOnlyFile : public File {
 public:
  Status read(void*, size_t, size_t& got) override {
    got = 0;
    return notHere();
  }
  Status writeAt(uint64_t, const void*, size_t) override { return notHere(); }
  Status seek(int64_t, Whence, uint64_t&) override { return notHere(); }
  Status truncate() override { return notHere(); }
  bool regular() override { return true; }
  Status identity(FileIdentity&) override { return notHere(); }

 private:
  static Status notHere() { return Status::invalidArgument(""); }
};

}  // namespace quorix
