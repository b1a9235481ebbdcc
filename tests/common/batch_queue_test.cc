// The queue between the scan and the data files' threads: every batch
// reaches the taker in order, whether the giver ends, waits for the taker
// to drain or runs ahead of it, with fewer batches waiting than wake it.
#include "common/batch_queue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

namespace quorix {
namespace {

TEST(BatchQueue, EveryBatchArrivesInOrderAndADrainWaitEnds) {
  for (uint32_t batches : {1u, 2u, 3u, 50u}) {
    BatchQueue queue(4 * sizeof(uint32_t));
    std::vector<uint32_t> got;
    std::thread taker([&] {
      std::vector<uint8_t> batch;
      while (queue.take(batch)) {
        for (size_t at = 0; at + 4 <= batch.size(); at += 4) {
          uint32_t value = 0;
          std::memcpy(&value, batch.data() + at, 4);
          got.push_back(value);
        }
      }
    });
    const uint32_t count = batches * 4;
    for (uint32_t i = 0; i < count; ++i) {
      queue.add(&i, sizeof i);
      // A drain waited for with one batch handed over, below the batches
      // that wake the taker: the wait ends.
      if (i == 3) queue.waitDrained();
    }
    queue.close();
    taker.join();
    ASSERT_EQ(got.size(), count) << batches;
    for (uint32_t i = 0; i < count; ++i) ASSERT_EQ(got[i], i);
  }
}

}  // namespace
}  // namespace quorix
