// Records handed from the scan to other threads: every record once and in
// order, as the scan read it, whether it lies in a read-ahead buffer (no
// copy) or was read without one (copied); and the scan never waits for
// buffers its takers keep while they wait for more.
#include "host/record_handoff.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "chunked_file.h"
#include "host/node_file.h"

namespace quorix {
namespace {

std::shared_ptr<std::string> numberedRecords(size_t count) {
  auto bytes = std::make_shared<std::string>();
  for (size_t r = 0; r < count; ++r) {
    std::string record(kNodeRecordSize, static_cast<char>(r % 251));
    std::memcpy(record.data(), &r, sizeof r);
    bytes->append(record);
  }
  return bytes;
}

// What a taker received, record by record.
struct Taken {
  std::vector<std::string> records;
  std::thread thread;
  void start(RecordHandoff& handoff) {
    thread = std::thread([this, &handoff] {
      RecordBatch batch;
      while (handoff.take(batch)) {
        for (size_t r = 0; r < batch.size(); ++r) {
          records.emplace_back(reinterpret_cast<const char*>(batch[r].bytes), kNodeRecordSize);
        }
      }
    });
  }
};

// Two takers at once, as a run with data files and the history has them:
// one takes every record, one every 300th (its batches hold buffers long
// behind the scan). Reads of 1,000 bytes put most records across two
// buffers. A scan that waited for a buffer its takers kept would never end.
TEST(RecordHandoff, EveryRecordReachesItsTakerInOrder) {
  const size_t count = 20000;
  auto bytes = numberedRecords(count);
  for (const bool ahead : {true, false}) {
    SCOPED_TRACE(ahead ? "read ahead" : "read plainly");
    NodeFile nodeFile(std::make_unique<ChunkedFile>(bytes, 1000));
    if (ahead) nodeFile.readAhead();
    RecordHandoff every, sparse;
    Taken everyTaken, sparseTaken;
    everyTaken.start(every);
    sparseTaken.start(sparse);
    for (size_t r = 0;; ++r) {
      const uint8_t* record = nullptr;
      ASSERT_TRUE(nodeFile.nextRecord(record).ok());
      if (record == nullptr) break;
      every.add(RecordView(record), nodeFile);
      if (r % 300 == 0) sparse.add(RecordView(record), nodeFile);
    }
    ASSERT_TRUE(nodeFile.close().ok());  // the buffers outlast the file
    every.close();
    sparse.close();
    everyTaken.thread.join();
    sparseTaken.thread.join();
    ASSERT_EQ(everyTaken.records.size(), count);
    ASSERT_EQ(sparseTaken.records.size(), (count + 299) / 300);
    for (size_t r = 0; r < count; ++r) {
      ASSERT_TRUE(everyTaken.records[r] == bytes->substr(r * kNodeRecordSize, kNodeRecordSize)) << r;
    }
    for (size_t r = 0; r < sparseTaken.records.size(); ++r) {
      ASSERT_TRUE(sparseTaken.records[r] == bytes->substr(r * 300 * kNodeRecordSize, kNodeRecordSize)) << r;
    }
  }
}

// A taker that has not started yet (a history still opening): the scan
// goes on until the buffers are held, then waits for the taker, which
// then gets every record.
TEST(RecordHandoff, ASlowTakerHoldsTheScanBackButLosesNothing) {
  const size_t count = 5000;
  auto bytes = numberedRecords(count);
  NodeFile nodeFile(std::make_unique<ChunkedFile>(bytes, 64 * 1024));
  nodeFile.readAhead();
  RecordHandoff handoff;
  Taken taken;
  std::thread scan([&] {
    for (;;) {
      const uint8_t* record = nullptr;
      if (!nodeFile.nextRecord(record).ok() || record == nullptr) break;
      handoff.add(RecordView(record), nodeFile);
    }
    handoff.close();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  taken.start(handoff);
  scan.join();
  taken.thread.join();
  ASSERT_EQ(taken.records.size(), count);
  EXPECT_TRUE(taken.records.back() == bytes->substr((count - 1) * kNodeRecordSize));
}

}  // namespace
}  // namespace quorix
