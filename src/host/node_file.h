// The node file opened for the scan: records are read one at a time in file
// order, and a record reset in place is written back at its own offset only.
#pragma once

#include <memory>
#include <string>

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

  // Writes `record` over the record last read, at that record's offset.
  // Rewrites of consecutive records are gathered and written together; a
  // failure shows here or at sync().
  Status rewriteRecord(const NodeRecord& record);

  // Writes what is gathered and makes rewritten records durable.
  Status sync();
  Status close();

 private:
  Status writeGathered();

  BufferedFile stream_;
  uint64_t lastOffset_ = 0;
  bool haveRecord_ = false;
  // Rewritten records not yet written: consecutive ones from gatheredAt_.
  std::string gathered_;
  uint64_t gatheredAt_ = 0;
};

// The statistics reset of one record: both blocks cleared, the inbound
// stamp set from one clock reading and the outbound stamp from a second,
// and the record written back in place.
Status resetNodeStatistics(NodeRecord& record, NodeFile& nodeFile, Clock& clock);

}  // namespace quorix
