// The node file opened for the scan: records are read one at a time in file
// order, and a record reset in place is written back at its own offset only.
#pragma once

#include <memory>

#include "host/node_record.h"
#include "platform/buffered_file.h"
#include "platform/env.h"

namespace quorix {

class NodeFile {
 public:
  explicit NodeFile(std::unique_ptr<File> file) : stream_(std::move(file)) {}

  // The next whole record, in the stream's buffer (valid until the next
  // call); null at the end: a trailing fragment shorter than a record is
  // neither read nor changed. A read that fails is a failure, not the end.
  Status nextRecord(const uint8_t*& record);

  // The next whole record, copied; `found` false at the end.
  Status readRecord(NodeRecord& record, bool& found);

  // Writes the two traffic blocks of `record` (offsets 117-292) over those
  // of the record last read, at that record's offset. No other byte of the
  // file is written, so what the mail processor changed meanwhile outside
  // the blocks (a name, a flag, a record of its own) stays as it wrote it.
  Status rewriteTrafficBlocks(const NodeRecord& record);

  // Makes rewritten blocks durable.
  Status sync();
  Status close();

 private:
  BufferedFile stream_;
  uint64_t lastOffset_ = 0;
  bool haveRecord_ = false;
};

// The statistics reset of one record: both blocks cleared, the inbound
// stamp set from one clock reading and the outbound stamp from a second,
// and the blocks written back in place.
Status resetNodeStatistics(NodeRecord& record, NodeFile& nodeFile, Clock& clock);

}  // namespace quorix
