// A data file for standard output (--json=-), held in memory until the
// report is complete: standard output cannot be taken back, so a report
// that fails part way must not have sent half a document down the pipe.
// Only written to, in order; its bytes go out in one piece at the end.
#pragma once

#include <string>

#include "platform/env.h"

namespace quorix {

class HeldFile final : public File {
 public:
  Status write(const void* data, size_t size) override {
    held_.append(static_cast<const char*>(data), size);
    return {};
  }
  Status sync() override { return {}; }
  Status close() override { return {}; }
  Status read(void*, size_t, size_t& got) override {
    got = 0;
    return notHere();
  }
  Status writeAt(uint64_t, const void*, size_t) override { return notHere(); }
  Status seek(int64_t, Whence, uint64_t&) override { return notHere(); }
  Status truncate() override { return notHere(); }
  bool regular() override { return true; }
  Status identity(FileIdentity&) override { return notHere(); }

  // Writes what is held to `out` and lets it go.
  Status sendTo(File& out);

 private:
  static Status notHere() { return Status::invalidArgument(""); }

  std::string held_;
};

}  // namespace quorix
