// A data file for standard output (--json=-), held in memory until the
// report is complete: standard output cannot be taken back, so a report
// that fails part way must not have sent half a document down the pipe.
// Only written to, in order; its bytes go out in one piece at the end.
#pragma once

#include <string>

#include "run/stream_only_file.h"

namespace quorix {

class HeldFile final : public StreamOnlyFile {
 public:
  Status write(const void* data, size_t size) override {
    held_.append(static_cast<const char*>(data), size);
    return {};
  }
  Status sync() override { return {}; }
  Status close() override { return {}; }

  // Writes what is held to `out` and lets it go.
  Status sendTo(File& out);

 private:
  std::string held_;
};

}  // namespace quorix
