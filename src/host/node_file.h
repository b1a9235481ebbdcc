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

  // The next whole record; false at the end (a trailing fragment shorter
  // than a record is neither read nor changed).
  bool readRecord(NodeRecord& record);

  // Writes `record` over the record last read, at that record's offset.
  IoStatus rewriteRecord(const NodeRecord& record);

  // Makes rewritten records durable.
  IoStatus sync() { return stream_.sync(); }
  IoStatus close() { return stream_.close(); }

 private:
  BufferedFile stream_;
  uint64_t lastOffset_ = 0;
  bool haveRecord_ = false;
};

// The statistics reset of one record: both blocks cleared, the inbound
// stamp set from one clock reading and the outbound stamp from a second,
// and the record written back in place.
IoStatus resetNodeStatistics(NodeRecord& record, NodeFile& nodeFile, Clock& clock);

}  // namespace quorix
