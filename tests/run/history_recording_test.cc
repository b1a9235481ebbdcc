// A reset's two readings of the node file: what the mail processor counts
// between the archive and the reset is archived too before it is zeroed,
// so the archive holds every number the reset removed.
#include "run/history_recording.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "common/byte_codec.h"
#include "e2e_fixture.h"
#include "host/node_record.h"
#include "run/run_driver.h"

namespace quorix {
namespace {

// The node file of a reset: when the reset rewinds it to zero the records
// it archived, the third record has counted `extra` more messages in today.
class CountingMeanwhile final : public File {
 public:
  // The file handed in is owned here, and every call goes through to it unchanged; only seek does
  // more.
  CountingMeanwhile(std::unique_ptr<File> inner, uint32_t extra) : inner_(std::move(inner)), extra_(extra) {}
  Status read(void* data, size_t size, size_t& got) override { return inner_->read(data, size, got); }
  Status write(const void* data, size_t size) override { return inner_->write(data, size); }
  Status writeAt(uint64_t offset, const void* data, size_t size) override {
    return inner_->writeAt(offset, data, size);
  }
  // The added count is tied to the rewind itself: the first absolute seek to offset 0 is taken as
  // the moment between the two readings. A seek to another offset, or relative to another origin,
  // passes straight through.
  Status seek(int64_t offset, Whence whence, uint64_t& position) override {
    if (offset == 0 && whence == Whence::Start && !counted_) {
      // Set before the file is touched, so the count is added at most once per wrapper, even when
      // the read below fails.
      counted_ = true;
      // Two whole records are skipped, which leaves the inbound field of the third.
      const uint64_t at = 2 * kNodeRecordSize + kInboundOffset;
      uint8_t bytes[4];
      size_t got = 0;
      uint64_t ignored = 0;
      // These calls go to the inner file, not to this object, so they cannot trigger the count
      // again.
      if (inner_->seek(static_cast<int64_t>(at), Whence::Start, ignored).ok() && inner_->read(bytes, 4, got).ok() &&
          got == 4) {
        store32(bytes, load32(bytes) + extra_);
        inner_->writeAt(at, bytes, 4).ignore();  // checked by the test's figures
      }
    }
    // The seek and read above moved the file's position; this last seek puts it where the caller
    // asked, so the caller notices nothing.
    return inner_->seek(offset, whence, position);
  }
  Status sync() override { return inner_->sync(); }
  Status mapShared(uint64_t offset, size_t size, std::unique_ptr<MappedRange>& range) override {
    return inner_->mapShared(offset, size, range);
  }
  Status truncate() override { return inner_->truncate(); }
  bool regular() override { return inner_->regular(); }
  Status identity(FileIdentity& identity) override { return inner_->identity(identity); }
  Status close() override { return inner_->close(); }

 private:
  std::unique_ptr<File> inner_;
  uint32_t extra_;
  bool counted_ = false;
};

class MailProcessorEnv final : public CapturingEnv {
 public:
  Status open(const std::string& path, OpenMode mode, Share share, std::unique_ptr<File>& file) override {
    Status status = CapturingEnv::open(path, mode, share, file);
    // Only a successful read-write open of the node file is wrapped. Each such open gets its own
    // wrapper with its own flag, so a second one that rewinds would add another 7.
    if (file && mode == OpenMode::ReadWrite && path.find("zumek.nd") != std::string::npos) {
      file = std::make_unique<CountingMeanwhile>(std::move(file), 7);
    }
    return status;
  }
};

// Returns -1 when the database cannot be opened, the query cannot be prepared or no row matches,
// which no message count can equal. Only the first row is read and the query sets no order, so it
// suits a database with a single reset archived for the address.
int64_t archivedMessagesInToday(const std::string& db, const std::string& address) {
  sqlite3* handle = nullptr;
  int64_t value = -1;
  if (sqlite3_open_v2(db.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* statement = nullptr;
    const char* sql =
        "SELECT msgs_in FROM reset_node JOIN node ON node.id = reset_node.node WHERE address = ?1 AND period = 0";
    if (sqlite3_prepare_v2(handle, sql, -1, &statement, nullptr) == SQLITE_OK) {
      sqlite3_bind_text(statement, 1, address.c_str(), -1, SQLITE_TRANSIENT);
      if (sqlite3_step(statement) == SQLITE_ROW) value = sqlite3_column_int64(statement, 0);
    }
    // The statement has to be finalized before the close, which would otherwise refuse with
    // SQLITE_BUSY; finalizing a null statement does nothing.
    sqlite3_finalize(statement);
  }
  sqlite3_close(handle);
  return value;
}

TEST(HistoryRecording, WhatIsCountedBetweenArchiveAndResetIsArchivedToo) {
  HostFixture host;
  MailProcessorEnv env;
  env.zumek = host.host;
  setTestClock(env.fakeClock);
  // A copy taken before the run, so the third record's address and count can still be read from it
  // once the reset has zeroed the file.
  const std::string before = host.nodeFile();
  const RecordView third(reinterpret_cast<const uint8_t*>(before.data()) + 2 * kNodeRecordSize);
  const uint32_t counted = periodCounts(third, 0).messagesIn;
  ExitCode code = runQuorix({"quorix", "-reset"}, env);
  ASSERT_EQ(code, ExitCode::Normal) << env.errText;
  EXPECT_EQ(env.errText, "");
  const std::string after = host.nodeFile();
  EXPECT_EQ(load32(reinterpret_cast<const uint8_t*>(after.data()) + 2 * kNodeRecordSize + kInboundOffset), 0u);
  // Widened to 64 bits before the 7 is added, so the expected sum cannot wrap. Together with the
  // zero above, this shows the late messages were moved to the archive, neither lost nor left
  // behind.
  EXPECT_EQ(archivedMessagesInToday(host.host + "/quorix.db", formatAddress(recordAddress(third))),
            int64_t{counted} + 7);
}

}  // namespace
}  // namespace quorix
