// The node file opened for the scan: records are read one at a time in file
// order, and a record reset in place is written back at its own offset only.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "host/node_record.h"
#include "platform/buffered_file.h"
#include "platform/env.h"
#include "platform/read_ahead.h"

namespace quorix {

class NodeFile {
 public:
  // Rewritten blocks are gathered and stored through a shared mapping of
  // the file, a window of `windowSize` bytes at a time, many with one
  // system call, so a reset of every record costs a few thousand calls
  // instead of one write per record; each record's blocks are stored
  // whole even when the run is killed. Where the file cannot be mapped they
  // are written one record at a time.
  static constexpr size_t kWindowSize = size_t{4} << 20;  // resident while mapped
  explicit NodeFile(std::unique_ptr<File> file, size_t windowSize = kWindowSize)
      : stream_(std::move(file)), windowSize_(windowSize) {}
  NodeFile(const NodeFile&) = delete;
  NodeFile& operator=(const NodeFile&) = delete;
  ~NodeFile() { stopReadAhead(); }

  // Reads the file ahead on a thread of its own, for a run that only reads
  // it (a report): the system copies the next records while the run
  // formats these. Asked before the first record is read. The records,
  // the end and a failed read are the same as without; every call but
  // nextRecord() and readRecord() ends the thread first and goes on where
  // the records handed out end. Where no thread can be had the file is
  // read as without.
  void readAhead();

  // The buffers the file is read ahead in: the scan's and those the threads
  // of the run that take its records (the data files', the history's) hold
  // while they work through them; what is left the reading thread fills.
  static constexpr size_t kAheadBuffers = 16;

  // The next whole record, in the stream's buffer (valid until the next
  // call); null at the end: a trailing fragment shorter than a record is
  // neither read nor changed. A read that fails is a failure, not the end.
  Status nextRecord(const uint8_t*& record);

  // Which read-ahead buffer the record read last lies in: a number of its
  // own for each buffer, 0 where the record lies in none (the file read
  // without the read-ahead: its bytes are valid until the next call only).
  uint64_t recordBuffer() const;
  // Keeps that buffer as it is, for another thread of the run, until the
  // hold ends (see ReadAhead::hold()); empty where recordBuffer() is 0.
  BufferHold holdRecordBuffer();

  // The next whole record, copied; `found` false at the end.
  Status readRecord(NodeRecord& record, bool& found);

  // Writes the two traffic blocks of `record` (offsets 117-292) over those
  // of the record last read, at that record's offset. No other byte of the
  // file is written, so what the mail processor changed meanwhile outside
  // the blocks (a name, a flag, a record of its own) stays as it wrote it.
  Status rewriteTrafficBlocks(const NodeRecord& record);

  // Reads the records again from the first (a reset reads them twice:
  // once to keep what it will zero, once to zero it).
  Status rewind();

  // Makes rewritten blocks durable.
  Status sync();
  Status close();

 private:
  // nextRecord() through the read-ahead.
  Status nextRecordAhead(const uint8_t*& record);
  // Ends the read-ahead, the file the stream's again.
  void stopReadAhead();
  // Ends it and puts the stream after the last record handed out.
  Status resumeStream();
  // Stores the blocks gathered for the window held; on failure they go
  // out with positioned writes, as everything after them.
  Status storeGathered();
  // Maps the window holding the record at `offset` (storing and releasing
  // the one held before); false where the file cannot be mapped there.
  Status mapWindowFor(uint64_t offset, bool& mapped);
  Status releaseWindow();
  // The file's length now, its read position left where the stream has it.
  Status fileLength(uint64_t& length);
  // How many of the gathered pieces lie within the file as it is now;
  // a failure when not all of them do.
  Status countWithinFile(size_t& within);
  // A positioned write of blocks that lie within the file as it is now:
  // the mail processor may have cut it shorter since the records were
  // read, and a write past its end would grow it again with records of
  // zeros.
  Status writeWithinFile(uint64_t offset, const uint8_t* data, size_t size);

  BufferedFile stream_;
  uint64_t lastOffset_ = 0;
  bool haveRecord_ = false;
  size_t windowSize_;
  std::unique_ptr<MappedRange> window_;
  uint64_t windowStart_ = 0;
  bool unmappable_ = false;  // a mapping failed: positioned writes from then on
  // Blocks of reset records not yet stored, with where they go.
  std::vector<uint8_t> gathered_;
  std::vector<MappedPiece> pieces_;
  // The read-ahead, while it runs: the buffer it handed out last, the
  // next record's place in it, and the first bytes of a record that
  // straddles two buffers (a record is never copied otherwise), until they
  // go into the room before the buffer that ends it.
  std::unique_ptr<ReadAhead> ahead_;
  const uint8_t* aheadData_ = nullptr;
  size_t aheadSize_ = 0;
  size_t aheadUsed_ = 0;
  std::array<uint8_t, kNodeRecordSize> straddling_{};
  size_t straddled_ = 0;      // bytes of the straddling record gathered
  uint64_t aheadOffset_ = 0;  // of the next record to hand out
};

// The statistics reset of one record: both blocks cleared, the inbound
// stamp set from one clock reading and the outbound stamp from a second,
// and the blocks written back in place.
Status resetNodeStatistics(NodeRecord& record, NodeFile& nodeFile, Clock& clock);

}  // namespace quorix
