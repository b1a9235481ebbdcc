#include "host/node_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "chunked_file.h"
#include "report/link_filter.h"
#include "reset_check.h"
#include "sample_host.h"
#include "test_support.h"

namespace quorix {
namespace {

std::string text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

std::vector<uint8_t> sampleNodeFile(std::vector<uint8_t> fragment) {
  std::vector<uint8_t> bytes = sample::nodeFileBytes(sample::sampleHost("/x"));
  bytes.insert(bytes.end(), fragment.begin(), fragment.end());
  return bytes;
}

// A node file on a file system that cannot map it: every other call is
// the real file's.
class UnmappableFile final : public File {
 public:
  explicit UnmappableFile(std::unique_ptr<File> inner) : inner_(std::move(inner)) {}
  Status read(void* data, size_t size, size_t& got) override { return inner_->read(data, size, got); }
  Status write(const void* data, size_t size) override { return inner_->write(data, size); }
  Status writeAt(uint64_t offset, const void* data, size_t size) override {
    ++positionedWrites;
    return inner_->writeAt(offset, data, size);
  }
  Status seek(int64_t offset, Whence whence, uint64_t& position) override {
    return inner_->seek(offset, whence, position);
  }
  Status sync() override { return inner_->sync(); }
  Status truncate() override { return inner_->truncate(); }
  bool regular() override { return inner_->regular(); }
  Status identity(FileIdentity& identity) override { return inner_->identity(identity); }
  Status close() override { return inner_->close(); }
  static inline int positionedWrites = 0;

 private:
  std::unique_ptr<File> inner_;
};

// How the reset stores its blocks: through mapped windows of a size, or
// with positioned writes where the file cannot be mapped.
struct Storing {
  size_t windowSize = NodeFile::kWindowSize;
  bool mappable = true;
  bool readAhead = false;  // as a report reads: the first write ends it
};

// Resets every record that `filter` selects, as the run does.
std::vector<uint8_t> resetFile(const std::vector<uint8_t>& before, const LinkFilter& filter, FakeClock& clock,
                               int& recordsRead, Storing storing = {}) {
  TempDir dir;
  std::string path = dir.path() + "/zumek.nd";
  writeBytes(path, before);
  std::unique_ptr<File> opened = openFile(systemEnv(), path, OpenMode::ReadWrite, Share::DenyWrite);
  EXPECT_TRUE(opened);
  if (!storing.mappable) opened = std::make_unique<UnmappableFile>(std::move(opened));
  NodeFile nodeFile(std::move(opened), storing.windowSize);
  if (storing.readAhead) nodeFile.readAhead();
  NodeRecord record;
  recordsRead = 0;
  for (bool found = true;;) {
    Status read = nodeFile.readRecord(record, found);
    EXPECT_TRUE(read.ok()) << read.line();
    if (!read.ok() || !found) break;
    ++recordsRead;
    if (nodeSelected(filter, record)) {
      EXPECT_TRUE(resetNodeStatistics(record, nodeFile, clock).ok());
    }
  }
  EXPECT_TRUE(nodeFile.sync().ok());
  EXPECT_TRUE(nodeFile.close().ok());
  std::string after = readText(path);
  return std::vector<uint8_t>(after.begin(), after.end());
}

TEST(NodeFile, ResetClearsOnlyTheTrafficBlocks) {
  std::vector<uint8_t> fragment(300, 0x77);
  std::vector<uint8_t> before = sampleNodeFile(fragment);
  FakeClock clock;
  clock.seconds = 0xF0000001u;  // beyond 2038: the stamps stay unsigned 32-bit
  int read = 0;
  std::vector<uint8_t> after = resetFile(before, LinkFilter{}, clock, read);
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(read, 6);
  // Every record's traffic blocks zero but the two stamps, everything else
  // (the fragment included) as before.
  EXPECT_EQ(text(after), resetNodeFile(text(before), 0xF0000001u));
}

// Mapped a window at a time, windows smaller than the file, or not mapped
// at all: the same bytes change, and only the unmapped file is written
// one record at a time.
TEST(NodeFile, ResetStoresTheSameBytesMappedOrNot) {
  std::vector<uint8_t> records = sample::nodeFileBytes(sample::sampleHost("/x"));
  std::vector<uint8_t> before;
  while (before.size() < 40 * 512) before.insert(before.end(), records.begin(), records.end());
  before.insert(before.end(), 200, 0x77);  // a fragment behind the last record
  const size_t count = before.size() / 512;
  for (Storing storing :
       {Storing{}, Storing{4096, true}, Storing{NodeFile::kWindowSize, false}, Storing{4096, true, true}}) {
    SCOPED_TRACE(std::to_string(storing.windowSize) + (storing.mappable ? " mapped" : " unmapped") +
                 (storing.readAhead ? ", read ahead" : ""));
    FakeClock clock;
    clock.seconds = 1766361600u;
    int read = 0;
    UnmappableFile::positionedWrites = 0;
    std::vector<uint8_t> after = resetFile(before, LinkFilter{}, clock, read, storing);
    EXPECT_EQ(read, static_cast<int>(count));
    EXPECT_EQ(text(after), resetNodeFile(text(before), 1766361600u));
    EXPECT_EQ(UnmappableFile::positionedWrites, storing.mappable ? 0 : static_cast<int>(count));
  }
}

TEST(NodeFile, ResetOfOneSelectedRecordLeavesTheOthers) {
  std::vector<uint8_t> before = sampleNodeFile({});
  LinkFilter filter;
  filter.kind = LinkFilterKind::Address;
  filter.address = {2, 240, 123, 0};
  FakeClock clock;
  clock.seconds = 1000;
  int read = 0;
  std::vector<uint8_t> after = resetFile(before, filter, clock, read);
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(text(after), resetNodeFile(text(before), 1000, [](size_t record) { return record == 2; }));
  EXPECT_NE(after, before);
}

// The mail processor writes its node file without asking: what it changed
// after the reset read a record, outside the traffic blocks of that record
// or in the next records, is not written back over.
TEST(NodeFile, ResetKeepsWhatAnotherWriterChangedMeanwhile) {
  TempDir dir;
  const std::string path = dir.path() + "/zumek.nd";
  const std::vector<uint8_t> before = sampleNodeFile({});
  writeBytes(path, before);
  // Opened without a share restriction, so the other writer gets in on
  // Windows as well: what counts here is which bytes the reset writes.
  std::unique_ptr<File> opened = openFile(systemEnv(), path, OpenMode::ReadWrite, Share::Any);
  ASSERT_TRUE(opened);
  NodeFile nodeFile(std::move(opened), 4096);  // several windows
  std::unique_ptr<File> writer = openFile(systemEnv(), path, OpenMode::ReadWrite, Share::Any);
  ASSERT_TRUE(writer);
  FakeClock clock;
  NodeRecord record;
  std::vector<uint8_t> expected = before;
  bool found = false;
  for (size_t r = 0; nodeFile.readRecord(record, found).ok() && found; ++r) {
    // Behind the reset's read: the name's first letter, a byte of the
    // host's own past the blocks, and the same in the record after it.
    for (size_t at : {r * 512 + 8, r * 512 + 300, r * 512 + 512 + 116, r * 512 + 512 + 293}) {
      if (at >= expected.size()) continue;
      expected[at] = static_cast<uint8_t>(expected[at] ^ 0x5A);
      ASSERT_TRUE(writer->writeAt(at, &expected[at], 1).ok());
    }
    ASSERT_TRUE(resetNodeStatistics(record, nodeFile, clock).ok());
    std::copy(record.bytes.begin() + 117, record.bytes.begin() + 293,
              expected.begin() + static_cast<long>(r * 512 + 117));
  }
  ASSERT_TRUE(nodeFile.sync().ok());
  ASSERT_TRUE(nodeFile.close().ok());
  ASSERT_TRUE(writer->close().ok());
  const std::string after = readText(path);
  EXPECT_TRUE(std::vector<uint8_t>(after.begin(), after.end()) == expected);
}

// The mail processor rewrites its node file shorter while a reset runs:
// the records it dropped are gone, and the reset must not bring them back
// by writing their blocks past the new end (a file grown again with
// records of zeros). The run fails instead, and the file keeps the length
// the mail processor gave it.
TEST(NodeFile, ResetNeverWritesPastAnEndCutMeanwhile) {
  for (Storing storing : {Storing{}, Storing{4096, true}, Storing{NodeFile::kWindowSize, false}}) {
    SCOPED_TRACE(std::to_string(storing.windowSize) + (storing.mappable ? " mapped" : " unmapped"));
    TempDir dir;
    const std::string path = dir.path() + "/zumek.nd";
    const std::vector<uint8_t> before = sampleNodeFile({});
    ASSERT_GE(before.size(), 3 * kNodeRecordSize);
    writeBytes(path, before);
    std::unique_ptr<File> opened = openFile(systemEnv(), path, OpenMode::ReadWrite, Share::Any);
    ASSERT_TRUE(opened);
    if (!storing.mappable) opened = std::make_unique<UnmappableFile>(std::move(opened));
    NodeFile nodeFile(std::move(opened), storing.windowSize);
    FakeClock clock;
    NodeRecord record;
    bool failed = false;
    bool found = false;
    for (size_t r = 0; nodeFile.readRecord(record, found).ok() && found; ++r) {
      if (r == 1) {
        std::error_code cut;
        std::filesystem::resize_file(path, kNodeRecordSize, cut);
        if (cut) GTEST_SKIP() << "the file cannot be cut while it is open here";
      }
      if (!resetNodeStatistics(record, nodeFile, clock).ok()) failed = true;
    }
    if (!nodeFile.sync().ok()) failed = true;
    if (!nodeFile.close().ok()) failed = true;
    EXPECT_TRUE(failed) << "the reset of records that are gone is told as done";
    EXPECT_EQ(readText(path).size(), kNodeRecordSize);
  }
}

TEST(NodeFile, EmptyFileAndFragmentGiveNoRecord) {
  for (size_t size : {0u, 100u, 511u}) {
    std::vector<uint8_t> before(size, 0x42);
    FakeClock clock;
    int read = -1;
    EXPECT_EQ(resetFile(before, LinkFilter{}, clock, read), before);
    EXPECT_EQ(read, 0);
  }
}

// How a scan of the node file went: the records in order, and why it
// ended (a failure, or success at the end).
struct Scan {
  std::vector<std::string> records;
  std::string ended;
};

Scan scanNodeFile(NodeFile& nodeFile, Scan scan = {}) {
  for (;;) {
    const uint8_t* bytes = nullptr;
    Status read = nodeFile.nextRecord(bytes);
    if (!read.ok()) {
      scan.ended = read.line();
      return scan;
    }
    if (bytes == nullptr) return scan;
    scan.records.emplace_back(reinterpret_cast<const char*>(bytes), kNodeRecordSize);
  }
}

// Read ahead on a thread or not, the records are the same, and so is the
// end: a trailing fragment is no record, and a read that fails part way
// is told after the records before it, never taken for the end. Short
// reads put records across the read-ahead's buffers.
TEST(NodeFile, ReadAheadGivesTheSameRecordsAndFailures) {
  std::vector<uint8_t> records = sample::nodeFileBytes(sample::sampleHost("/x"));
  std::vector<uint8_t> file;
  while (file.size() < 300 * 512) file.insert(file.end(), records.begin(), records.end());
  file.insert(file.end(), 300, 0x77);
  auto bytes = std::make_shared<std::string>(file.begin(), file.end());
  for (size_t chunk : {size_t{1} << 20, size_t{64 * 1024}, size_t{700}, size_t{3}}) {
    for (int failAt : {0, 1, 2, 3}) {
      SCOPED_TRACE("reads of " + std::to_string(chunk) + ", read #" + std::to_string(failAt) + " failing");
      NodeFile plain(std::make_unique<ChunkedFile>(bytes, chunk, failAt));
      const Scan expected = scanNodeFile(plain);
      NodeFile ahead(std::make_unique<ChunkedFile>(bytes, chunk, failAt));
      ahead.readAhead();
      const Scan scan = scanNodeFile(ahead);
      EXPECT_TRUE(scan.records == expected.records) << scan.records.size() << " of " << expected.records.size();
      EXPECT_EQ(scan.ended, expected.ended);
      EXPECT_EQ(scan.ended.empty(), failAt == 0);
      if (failAt == 0) {
        EXPECT_EQ(scan.records.size(), file.size() / 512);
      }
    }
  }
}

// The mail processor appends records while a report reads the node file:
// those there when the scan gets to the end are read, the fragment of one
// being written included once it is whole, as they are without the
// thread. Then the scan reads the file again from the first record.
TEST(NodeFile, ReadAheadReadsWhatWasAppendedAndRewinds) {
  TempDir dir;
  const std::string path = dir.path() + "/zumek.nd";
  const std::vector<uint8_t> records = sample::nodeFileBytes(sample::sampleHost("/x"));
  std::vector<uint8_t> before = records;
  before.insert(before.end(), records.begin(), records.begin() + 100);  // a record half written
  writeBytes(path, before);
  NodeFile nodeFile(openFile(systemEnv(), path, OpenMode::Read, Share::Any));
  nodeFile.readAhead();
  const size_t count = records.size() / 512;
  Scan scan = scanNodeFile(nodeFile);
  ASSERT_EQ(scan.ended, "");
  ASSERT_EQ(scan.records.size(), count);
  std::unique_ptr<File> writer = openFile(systemEnv(), path, OpenMode::ReadWrite, Share::Any);
  ASSERT_TRUE(writer);
  ASSERT_TRUE(writer->writeAt(before.size(), records.data() + 100, records.size() - 100).ok());
  ASSERT_TRUE(writer->close().ok());
  scan = scanNodeFile(nodeFile, scan);
  ASSERT_EQ(scan.ended, "");
  ASSERT_EQ(scan.records.size(), 2 * count);
  for (size_t r = 0; r < 2 * count; ++r) {
    EXPECT_EQ(scan.records[r], std::string(records.begin() + static_cast<long>((r % count) * 512),
                                           records.begin() + static_cast<long>((r % count + 1) * 512)));
  }
  ASSERT_TRUE(nodeFile.rewind().ok());
  EXPECT_EQ(scanNodeFile(nodeFile).records, scan.records);
  EXPECT_TRUE(nodeFile.close().ok());
}

}  // namespace
}  // namespace quorix
