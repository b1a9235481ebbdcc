// The history as a reader sees it: one moment of it, from the look at the
// schema on.
#include "history/history_reader.h"

#include <gtest/gtest.h>

#include "common/civil_date.h"
#include "history/history_database.h"
#include "history_fixture.h"
#include "test_support.h"

namespace quorix {
namespace {

std::string date(int64_t day) {
  std::string text;
  appendIsoDate(text, day);
  return text;
}

// A reader opens a history of version 2 just before another run brings
// it up to date and records: the version read and the rows read are of
// the same moment, the one before that run.
TEST(HistoryReader, ReadsTheSchemaAndTheRowsOfOneMoment) {
  TempDir dir;
  const std::string path = dir.path() + "/quorix.db";
  const int64_t today = daysFromCivil(2026, 12, 22);
  {
    HistoryWriter w(path);
    w.run((today - 1) * 86400, date(today - 1));
    w.exec("DROP TABLE chunk_late");
    w.exec("PRAGMA user_version=2");
  }
  std::unique_ptr<HistoryReader> reader;
  ASSERT_TRUE(HistoryReader::open(systemEnv(), path, reader).ok());
  ASSERT_TRUE(reader);
  {
    HistoryOpenResult upgraded = openHistory(systemEnv(), path, date(today));
    ASSERT_TRUE(upgraded.database) << upgraded.status.text();
    ASSERT_TRUE(upgraded.database->exec("INSERT INTO run (taken, local_date) VALUES (1798502400, '2026-12-22')").ok());
  }
  std::optional<RecordedRuns> runs;
  ASSERT_TRUE(reader->runs(runs).ok());
  ASSERT_TRUE(runs);
  EXPECT_EQ(runs->lastDay, today - 1);
  // A reader opened now sees the run.
  ASSERT_TRUE(HistoryReader::open(systemEnv(), path, reader).ok());
  ASSERT_TRUE(reader->runs(runs).ok());
  EXPECT_EQ(runs->lastDay, today);
}

}  // namespace
}  // namespace quorix
